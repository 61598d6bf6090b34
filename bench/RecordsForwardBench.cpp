// Run by hand (bench/records_bench.sh): how many records a second the
// forwarder stores from a journal of 100,000 records, batched statements of
// a thousand, and the wall, CPU and peak memory of this process meanwhile.
//   RecordsForwardBench URL FOLDER [RECORDS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "production/BoardRecord.h"
#include "records/RecordForwarder.h"

namespace {

// User plus system time of the whole process, so the forwarder's own threads are counted too.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process, so writing the
// journal counts towards it as well.
long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL FOLDER [RECORDS]\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  // The folder must already exist, since opening the stream does not create it. An earlier
  // bench.jsonl there is overwritten.
  const std::string journal = std::string(argv[2]) + "/bench.jsonl";
  const int count = argc > 3 ? std::stoi(argv[3]) : 100000;
  {
    // The scope closes the journal, so every line is on file before the forwarder starts to read.
    std::ofstream out(journal, std::ios::binary | std::ios::trunc);
    qx::BoardRecord record;
    record.time = qx::IsoTimeUtcNow();
    record.host = "bench";
    // The raw string keeps its backslashes, which JSON must escape, so each record exercises that
    // too.
    record.boardPath = R"(\\?\usb#vid_2f61&pid_2404#a#{a5dcbf10-6530-11d2-901f-00c04fb951ed})";
    record.boardName = "Porta(a&)";
    record.vid = 0x2F61;
    record.pid = 0x2404;
    record.chipCode = 0x011F;
    record.imageFile = "fw.bin";
    record.imageSha256 = std::string(64, 'a');
    record.imageLength = 32768;
    record.memSize = 32768;
    record.crcType = "crc8";
    record.area = "main";
    record.crcExpected = record.crcRead = 0x5C;
    record.passed = record.verified = true;
    for (int i = 0; i < count; ++i) {
      record.serial = "B" + std::to_string(i);
      // Varies the time from 1.250 to 1.349 in a cycle of 100: record 250 gets 1.25 + 50 / 1000 =
      // 1.300.
      record.seconds = 1.25 + i % 100 / 1000.0;
      record.recordId = qx::NewRecordId();
      out << qx::RecordJson(record) << '\n';
    }
  }
  // A cursor left by an earlier run belongs to the journal just replaced, so it goes before the
  // forwarder is made. If there is none, the failed removal does no harm.
  std::remove(qx::CursorPathFor(journal).c_str());

  // Taken after the journal is written, so generating the records is not charged to the forwarder.
  const double cpuBefore = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  qx::ForwarderSettings settings;
  settings.journal = journal;
  settings.url = url;
  qx::RecordForwarder forwarder(settings, nullptr, [](const std::string& note) { std::fprintf(stderr, "%s\n", note.c_str()); });
  forwarder.Start(nullptr, qx::DbState::Unreachable);
  while (true) {
    const auto status = forwarder.Status();
    // A pending count of 0 is believed only after 200 ms, as it may be read before the forwarder
    // has looked at the journal. The wall time is therefore never under 0.2 s: a run of 1,000
    // records cannot report more than 5,000 a second, so use a large count.
    if (status.pending == 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The wall time ends before Stop, while the CPU time below also includes stopping.
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  forwarder.Stop(std::chrono::milliseconds(0));
  const double cpu = CpuSeconds() - cpuBefore;
  std::printf("%d records forwarded: wall %.3f s  %.0f records/s  cpu %.3f s  cpu/wall %.3f  peak rss %.1f MiB\n", count,
              wall, count / wall, cpu, cpu / wall, PeakKib() / 1024.0);
  return 0;
}
