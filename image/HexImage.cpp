#include "image/HexImage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "image/HugePages.h"

namespace qx {
namespace {

enum RecordType : unsigned { kData = 0x00, kEndOfFile = 0x01, kSegmentBase = 0x02, kLinearBase = 0x04 };

// No data record may reach this address: the image could not hold it.
constexpr std::uint64_t kAddressLimit = std::uint64_t{1} << 31;
// A base beyond any address the image can hold; keeps the arithmetic in range.
constexpr std::uint64_t kBaseCeiling = std::uint64_t{1} << 40;
// Byte count, two offset bytes, type and checksum: the bytes of a record with no data.
constexpr std::size_t kRecordFrame = 5;
constexpr std::size_t kMaxRecordBytes = kRecordFrame + 255;

// Two characters, the first in the low byte of the index, to the byte they
// write in hexadecimal; -1 unless both are hexadecimal digits.
constexpr std::array<std::int16_t, 65536> kPairValue = [] {
  constexpr auto digit = [](int c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::array<std::int16_t, 65536> table{};
  for (int i = 0; i < 65536; ++i) {
    const int high = digit(i & 0xFF), low = digit(i >> 8);
    table[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
  }
  return table;
}();

int PairValue(const char* pair) {
  return kPairValue[static_cast<unsigned char>(pair[0]) | static_cast<unsigned>(static_cast<unsigned char>(pair[1])) << 8];
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters the loader drops wherever they stand.
bool IsLayoutCharacter(char c) { return c == '\r' || c == '\n' || c == ' '; }

// One record's bytes: count, offset (2), type, data, checksum.
struct Record {
  std::array<std::uint8_t, kMaxRecordBytes> bytes;
  unsigned Count() const { return bytes[0]; }
  unsigned Offset() const { return static_cast<unsigned>(bytes[1]) << 8 | bytes[2]; }
  unsigned Type() const { return bytes[3]; }
  const std::uint8_t* Data() const { return bytes.data() + 4; }

  // The data bytes as one big-endian number, shifted left by `shift`.
  std::uint64_t Base(unsigned shift) const {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < Count(); ++i) value = std::min(value << 8 | Data()[i], kBaseCeiling);
    return value << shift;
  }
};

std::string CharacterName(char c) {
  char text[16];
  const auto u = static_cast<unsigned char>(c);
  if (u > 0x20 && u < 0x7F)
    std::snprintf(text, sizeof text, "'%c'", c);
  else
    std::snprintf(text, sizeof text, "byte 0x%02X", u);
  return text;
}

// Decodes a record's text, which holds no layout character, into `record`;
// true when it is a sound record. Text after an end-of-file record's checksum
// is not read.
bool DecodeRecord(std::string_view text, Record& record) {
  if (text.size() < 2) return false;
  const int count = PairValue(text.data());
  const std::size_t needed = 2 * (kRecordFrame + static_cast<std::size_t>(count));
  if (count < 0 || text.size() < needed) return false;
  int bad = 0;
  unsigned sum = 0;
  for (std::size_t k = 0; k < needed / 2; ++k) {
    const int value = PairValue(text.data() + 2 * k);
    bad |= value;
    sum += static_cast<unsigned>(value);
    record.bytes[k] = static_cast<std::uint8_t>(value);
  }
  return bad >= 0 && (sum & 0xFF) == 0 && (text.size() == needed || record.Type() == kEndOfFile);
}

// Why DecodeRecord refused `text`.
std::string RecordFault(std::string_view text) {
  const auto notHexFrom = [&](std::size_t from, std::size_t to) -> std::string {
    for (std::size_t i = from; i < to; ++i)
      if (!IsHexDigit(text[i])) return CharacterName(text[i]) + " is not a hexadecimal digit";
    return {};
  };
  char why[96];
  const int count = text.size() < 2 ? 0 : PairValue(text.data());
  const std::size_t needed = 2 * (kRecordFrame + static_cast<std::size_t>(std::max(count, 0)));
  if (auto fault = notHexFrom(0, std::min(text.size(), needed)); !fault.empty()) return fault;
  if (text.size() < 2) return "the record is cut short";
  if (text.size() < needed) {
    std::snprintf(why, sizeof why, "the record is cut short (%zu of the %zu digits its byte count %02X demands)",
                  text.size(), needed, static_cast<unsigned>(count));
    return why;
  }
  const unsigned type = PairValue(text.data() + 6);
  if (text.size() > needed && type != kEndOfFile) {
    if (auto fault = notHexFrom(needed, text.size()); !fault.empty()) return fault;
    std::snprintf(why, sizeof why, "the record has %zu digits, its byte count %02X says %zu", text.size(),
                  static_cast<unsigned>(count), needed);
    return why;
  }
  unsigned sum = 0;
  for (std::size_t k = 0; k + 1 < needed / 2; ++k) sum += static_cast<unsigned>(PairValue(text.data() + 2 * k));
  std::snprintf(why, sizeof why, "wrong checksum %02X (the record's bytes need %02X)",
                static_cast<unsigned>(PairValue(text.data() + needed - 2)), (0x100 - (sum & 0xFF)) & 0xFF);
  return why;
}

// The image as the data records build it, in file order: later records
// overwrite earlier ones, and bytes no record gives stay 0xFF.
class ImageBuilder {
 public:
  explicit ImageBuilder(std::size_t textSize) {
    // Roughly what the text can describe; only touched as it is written.
    m_bytes.reserve(std::min(textSize / 2, kMaxImageBytes));
    AdviseHugePages(m_bytes.data(), m_bytes.capacity());
  }

  void Add(std::uint64_t address, const std::uint8_t* data, std::size_t count) {
    const std::uint64_t end = address + count;
    m_highestEnd = std::max(m_highestEnd, end);
    m_dataCount += count;
    // Past the cap the image is refused for its size; its bytes are not needed.
    if (end > kMaxImageBytes || count == 0) return;
    if (end > m_bytes.size()) m_bytes.resize(static_cast<std::size_t>(end), 0xFF);
    std::memcpy(m_bytes.data() + address, data, count);
  }

  // The unpadded length is the highest end of the data, or the data count when
  // that is larger.
  ImageParseResult Finish() && {
    const std::uint64_t length = std::max(m_highestEnd, m_dataCount);
    if (length > kMaxImageBytes) return {std::nullopt, kImageTooLargeMessage, {}};
    LoadedImage image;
    image.unpaddedLength = static_cast<std::size_t>(length);
    image.padRemainder = static_cast<int>(length % 32);
    const std::size_t padding = image.padRemainder ? 32 - static_cast<std::size_t>(image.padRemainder) : 0;
    m_bytes.resize(image.unpaddedLength + padding, 0xFF);
    image.bytes = std::move(m_bytes);
    return {std::move(image), {}, {}};
  }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::uint64_t m_highestEnd = 0;
  std::uint64_t m_dataCount = 0;
};

struct HexFault {
  std::size_t line = 0;
  std::string why;
};

// Reads the records in file order up to the end-of-file record (or the end of
// the text). The text of every record follows a colon, the first one's
// included (the file's first character stands for it, whatever it is); the
// layout characters are dropped. False at the first record that is refused.
bool ReadRecords(std::string_view text, ImageBuilder& image, HexFault& fault) {
  if (text.empty()) return true;
  std::size_t line = text[0] == '\n' ? 2 : 1;
  std::uint64_t base = 0;
  Record record{};
  std::string stripped;
  for (std::size_t start = 1; start <= text.size();) {
    const char* colon = static_cast<const char*>(std::memchr(text.data() + start, ':', text.size() - start));
    const std::size_t next = colon ? static_cast<std::size_t>(colon - text.data()) : text.size();
    const std::size_t recordLine = line;
    // Usually the layout characters all follow the record's digits.
    std::size_t end = next;
    for (; end > start && IsLayoutCharacter(text[end - 1]); --end) line += text[end - 1] == '\n';
    std::string_view body = text.substr(start, end - start);
    start = next + 1;
    if (body.empty()) continue;  // nothing but a colon on its line
    bool sound = DecodeRecord(body, record);
    if (!sound && std::any_of(body.begin(), body.end(), IsLayoutCharacter)) {
      stripped.clear();
      for (char c : body)
        if (!IsLayoutCharacter(c)) stripped += c;
      line += static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n'));
      body = stripped;
      if (body.empty()) continue;
      sound = DecodeRecord(body, record);
    }
    std::string why = sound ? std::string() : RecordFault(body);
    const unsigned type = record.Type();
    if (why.empty() && type == kData && base + record.Offset() + record.Count() >= kAddressLimit)
      why = "data beyond the largest address an image can hold";
    if (why.empty() && type != kData && type != kEndOfFile && type != kSegmentBase && type != kLinearBase) {
      char named[48];
      std::snprintf(named, sizeof named, "record type %02X is not one the loader reads", type);
      why = named;
    }
    if (!why.empty()) {
      fault = {recordLine, std::move(why)};
      return false;
    }
    if (type == kEndOfFile) break;
    if (type == kData)
      image.Add(base + record.Offset(), record.Data(), record.Count());
    else
      base = record.Base(type == kLinearBase ? 16 : 4);
  }
  return true;
}

}  // namespace

ImageParseResult ParseHexImage(std::span<const char> text) {
  const std::string_view records(text.data(), text.size());
  ImageBuilder image(records.size());
  HexFault fault;
  if (!ReadRecords(records, image, fault))
    return {std::nullopt, kFormatIncorrectMessage, "line " + std::to_string(fault.line) + ": " + fault.why};
  return std::move(image).Finish();
}

}  // namespace qx
