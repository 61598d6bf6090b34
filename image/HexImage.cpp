#include "image/HexImage.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "protocol/HexPair.h"

namespace qx {
namespace {

enum RecordType : unsigned { kData = 0x00, kEndOfFile = 0x01, kSegmentBase = 0x02, kLinearBase = 0x04 };

// No data record may reach this address: the image could not hold it.
constexpr std::uint64_t kAddressLimit = std::uint64_t{1} << 31;
// A base beyond any address the image can hold; keeps the arithmetic in range.
constexpr std::uint64_t kBaseCeiling = std::uint64_t{1} << 40;

class Record {
 public:
  explicit Record(std::string_view text) : m_text(text) {}
  unsigned Count() const { return Pair(0); }
  unsigned Offset() const { return Pair(1) << 8 | Pair(2); }
  unsigned Type() const { return Pair(3); }
  std::uint8_t Data(unsigned i) const { return static_cast<std::uint8_t>(Pair(4 + i)); }

  // The data bytes as one big-endian number, shifted left by `shift`.
  std::uint64_t Base(unsigned shift) const {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < Count(); ++i) value = std::min(value << 8 | Data(i), kBaseCeiling);
    return value << shift;
  }

 private:
  // A pair beyond the record's text reads as an empty piece.
  unsigned Pair(unsigned index) const {
    const std::size_t at = std::size_t{2} * index;
    if (at >= m_text.size()) return 0;
    return PairToByte(m_text.data() + at, m_text.size() - at);
  }

  std::string_view m_text;
};

// Calls `visit` for each record until it returns false. The text of every
// record follows a colon, the first one's included (the file's first character
// stands for it, whatever it is).
template <typename Visit>
void ForEachRecord(std::string_view records, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = records.find(':', start);
    if (!visit(Record(records.substr(start, colon - start))) || colon == std::string_view::npos) return;
    start = colon + 1;
  }
}

bool IsLayoutCharacter(char c) { return c == '\r' || c == '\n' || c == ' '; }

// Drops the first character and the line breaks and spaces, in place.
std::string_view RecordsText(std::span<char> text) {
  if (text.empty()) return {};
  const auto end = std::remove_if(text.begin() + 1, text.end(), IsLayoutCharacter);
  return std::string_view(text.data() + 1, static_cast<std::size_t>(end - text.begin()) - 1);
}

bool IsBaseRecord(unsigned type) { return type == kSegmentBase || type == kLinearBase; }
unsigned BaseShift(unsigned type) { return type == kLinearBase ? 16 : 4; }

// The unpadded length: the highest end of the data, or the data count when that
// is larger. False when the file is refused.
bool MeasureImage(std::string_view records, std::uint64_t& length) {
  std::uint64_t base = 0, highestEnd = 0, dataCount = 0;
  bool accepted = true;
  ForEachRecord(records, [&](const Record& record) {
    const unsigned type = record.Type();
    if (type == kData) {
      const std::uint64_t end = base + record.Offset() + record.Count();
      accepted = end < kAddressLimit;
      highestEnd = std::max(highestEnd, end);
      dataCount += record.Count();
    } else if (IsBaseRecord(type)) {
      base = record.Base(BaseShift(type));
    } else {
      accepted = type == kEndOfFile;
      return false;
    }
    return accepted;
  });
  length = std::max(highestEnd, dataCount);
  return accepted;
}

void PlaceData(std::string_view records, std::uint8_t* image) {
  std::uint64_t base = 0;
  ForEachRecord(records, [&](const Record& record) {
    const unsigned type = record.Type();
    if (type == kData) {
      std::uint8_t* out = image + base + record.Offset();
      for (unsigned i = 0, n = record.Count(); i < n; ++i) out[i] = record.Data(i);
    } else if (IsBaseRecord(type)) {
      base = record.Base(BaseShift(type));
    }
    return type != kEndOfFile;
  });
}

}  // namespace

ImageParseResult ParseHexImage(std::span<char> text) {
  const std::string_view records = RecordsText(text);
  std::uint64_t length = 0;
  if (!MeasureImage(records, length)) return {std::nullopt, kFormatIncorrectMessage};
  auto result = BlankImage(static_cast<std::size_t>(std::min<std::uint64_t>(length, kMaxImageBytes + 1)));
  if (result.image) PlaceData(records, result.image->bytes.data());
  return result;
}

}  // namespace qx
