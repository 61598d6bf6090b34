/*
 * Takes one board from opening to its record. Run opens the device, burns the firmware and then
 * the OSD regions as the job asks, and collects the findings in an Outcome. MakeRecord turns that
 * into a BoardRecord, which is appended to the records, if the job keeps them, before the finished
 * event goes out. Fail reaches a record the same way without touching the device.
 */
#include "production/BoardEngine.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "osd/OsdBurn.h"
#include "platform/FileAccess.h"
#include "production/BoardViews.h"
#include "production/FailureDetail.h"
#include "production/FailureKind.h"
#include "production/FirmwareSetup.h"
#include "production/RecordLog.h"
#include "programming/FirmwareBurn.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"
#include "usb/TraceWriter.h"

namespace qx {
namespace {

constexpr const char* kDisconnected = "The USB BB device is DISCONNECTED";

void SetFailureKind(BoardRecord& record, const FailureKind& kind) {
  record.failure = kind.failure;
  record.action = kind.action;
}

}  // namespace

// What the run has found out so far. The defaults describe a board to which nothing was done, so
// MakeRecord can work from an Outcome at any stage. start is taken at construction and is what the
// record's seconds count from.
struct BoardEngine::Outcome {
  USB_DEVICE_DESCRIPTOR descriptor{};
  std::string chipVersion;
  std::optional<std::uint32_t> crcExpected, crcRead;
  int memSize = 0;
  bool crc32 = false;
  bool backup = false;
  bool passed = false;
  std::string firmwareCheck = BoardRecord::kNotBurnt;
  std::string osdCheck = BoardRecord::kNotBurnt;
  std::string reason;
  FailureFacts facts;
  std::string detail;  // set where the facts cannot tell it
  FailureEnd end = FailureEnd::Burn;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// The job and the event receiver are held by reference, so both must outlive the engine.
BoardEngine::BoardEngine(std::shared_ptr<IUsbBackend> backend, BoardIdentity board, const BurnJob& job,
                         IProductionEvents& events)
    : m_backend(std::move(backend)), m_board(std::move(board)), m_job(job), m_events(events) {}

BoardRecord BoardEngine::Run() {
  Outcome outcome;
  m_events.BoardStarted(m_board);
  if (m_reburn) m_events.BoardLog(m_board, "re-burn: serial " + m_board.serial + " already passed this job");
  std::ofstream traceFile;
  // The device and the waits get a raw pointer to this, so it is declared before them and
  // destroyed after them.
  std::unique_ptr<TraceWriter> trace;
  std::string tracePath;
  if (!m_job.traceBase.empty()) {
    tracePath = m_job.traceNames->Claim(BoardTracePath(m_job.traceBase, m_board.path));
    traceFile.open(NativePath(tracePath), std::ios::out | std::ios::trunc | std::ios::binary);
    trace = std::make_unique<TraceWriter>(traceFile);
  }
  CWinUsbDevice device(m_backend);
  // A job without makeClock, or one whose makeClock returns null, falls back to the system clock.
  std::unique_ptr<IClock> ownClock = m_job.makeClock ? m_job.makeClock() : nullptr;
  CWaits waits(ownClock ? *ownClock : SystemClock(), trace.get());
  device.SetTraceSink(trace.get());
  BoardLogSink boxes(m_board, m_events);
  std::string openError;  // the connection's own box, when it refused the board
  // A later box overwrites an earlier one. The callback stays in place during the burn, but
  // openError is read only when opening failed.
  device.SetMessageBox([&](const std::string& text) {
    boxes.Log(text);
    openError = text;
  });
  const bool opened = device.OpenPath(m_board.path) && device.GetDeviceDescriptor(&outcome.descriptor);
  if (!opened) {
    outcome.facts.opened = false;
    // The box's text is the more exact reason and is already in the log; the general line is
    // logged below in either case.
    outcome.reason = openError.empty() ? kDisconnected : openError;
    m_events.BoardLog(m_board, kDisconnected);
  } else {
    device.GetVidPid(&device.m_wVid, &device.m_wPid);
    // A part the job lacks counts as passed, and a failed firmware step keeps the OSD burn from
    // starting. A job with neither part passes once the board opens, though MakeRecord does not
    // mark it verified.
    outcome.passed = (!m_job.firmware || BurnFirmware(device, waits, outcome)) &&
                     (!m_job.osd || BurnOsd(device, waits, outcome));
  }
  device.Close();
  // Closing flushes what is still buffered, so a late write error shows in the stream's state
  // before the result is settled.
  traceFile.close();
  // trace is tested first because closing a stream that was never opened also marks it as failed.
  // A board that failed already keeps its own reason.
  if (trace && !traceFile && outcome.passed) {
    outcome.passed = false;
    outcome.reason = "cannot write the trace file " + tracePath;
    outcome.detail = "trace: " + outcome.reason;
    outcome.end = FailureEnd::Error;
  }
  BoardRecord record = MakeRecord(outcome);
  std::string error;
  if (m_job.records && !m_job.records->Append(record, error)) {
    // A board whose record is lost is never reported as a pass.
    record.passed = record.verified = false;
    record.reason = error;
    record.detail = "records: " + error;
    // Replaces the kind MakeRecord chose, just as the lines above replace the reason and detail,
    // even for a board that had already failed. The firmware and OSD checks keep what the burn
    // reported.
    SetFailureKind(record, ClassifyFailure({}, FailureEnd::Error));
    m_events.BoardLog(m_board, error);
  }
  m_events.BoardFinished(m_board, record);
  return record;
}

// Works from a fresh Outcome, so the USB IDs are zero and both checks say not burnt. An append
// error is only logged here: the record is a failure already and keeps the given reason.
BoardRecord BoardEngine::Fail(const std::string& reason) {
  Outcome outcome;
  outcome.reason = reason;
  outcome.end = FailureEnd::Error;
  BoardRecord record = MakeRecord(outcome);
  std::string error;
  if (m_job.records && !m_job.records->Append(record, error)) m_events.BoardLog(m_board, error);
  m_events.BoardFinished(m_board, record);
  return record;
}

bool BoardEngine::BurnFirmware(CWinUsbDevice& device, CWaits& waits, Outcome& outcome) {
  BoardLogSink sink(m_board, m_events);
  BoardFwView view(sink);
  const FwBurnRequest request{m_job.firmware->CopyPath(), outcome.descriptor.bcdDevice,
                              FwBurnOptionsOf(m_job.options)};
  // The burn gets the snapshot's CopyPath, while the facts and the record name SourcePath. The
  // results are copied out before success is judged, so a failed board's record still carries its
  // chip version and checksums.
  const FwBurnResult result = BurnFirmwareImage(device, waits, view, request);
  outcome.facts.stage = "firmware";
  outcome.facts.files = {m_job.firmware->SourcePath()};
  outcome.facts.fileLength = m_job.firmware->Length();
  outcome.facts.imageLength = result.imageLength;
  outcome.facts.transfer = result.failure;
  outcome.chipVersion = result.chipVersion;
  outcome.crcExpected = result.crcWritten;
  outcome.crcRead = result.crcRead;
  outcome.memSize = result.memSize;
  outcome.crc32 = result.crc32;
  outcome.backup = result.backup;
  const bool passed = result.Completed();
  // The chip refused what the job fixes before any request was sent.
  outcome.facts.jobMismatch = !passed && result.stage == FwBurnStage::Check;
  // Products without a read-back complete once every request was accepted.
  outcome.firmwareCheck =
      !passed ? BoardRecord::kFailed : result.verified ? BoardRecord::kVerified : BoardRecord::kWritten;
  if (!passed) outcome.reason = result.message;
  return passed;
}

bool BoardEngine::BurnOsd(CWinUsbDevice& device, CWaits& waits, Outcome& outcome) {
  BoardLogSink sink(m_board, m_events);
  BoardOsdView view(sink, *m_job.osd);
  OsdBurnRequest request{m_job.osd->files, {}};
  if (m_job.osdData) request.texts = m_job.osdData->texts;
  const OsdBurnResult result = BurnOsdRegions(device, waits, view, request);
  // Drops the firmware step's facts, so that an OSD failure is not described with the image's
  // lengths or transfer. The checksums stay in outcome for the record.
  outcome.facts = {};
  outcome.facts.stage = "OSD";
  outcome.facts.files.assign(m_job.osd->files.begin(), m_job.osd->files.end());
  outcome.facts.transfer = result.failure;
  const bool passed = result.Completed();
  // Nothing reads an OSD region back: a burn that went through is written, not verified.
  outcome.osdCheck = passed ? BoardRecord::kWritten : BoardRecord::kFailed;
  if (!passed) outcome.reason = result.message;
  return passed;
}

BoardRecord BoardEngine::MakeRecord(const Outcome& outcome) const {
  BoardRecord r;
  r.time = IsoTimeUtcNow();
  r.host = HostName();
  r.station = m_job.stationName;
  r.boardPath = m_board.path;
  r.boardName = m_board.name;
  r.serial = m_board.serial;
  r.vid = outcome.descriptor.idVendor;
  r.pid = outcome.descriptor.idProduct;
  r.chipCode = outcome.descriptor.bcdDevice;
  // Filled from the job even if the board never opened; firmwareCheck tells whether the image was
  // burnt.
  if (m_job.firmware) {
    r.imageFile = m_job.firmware->SourcePath();
    r.imageSha256 = m_job.firmware->Sha256();
    r.imageLength = m_job.firmware->Length();
  }
  if (m_job.osdData) {
    r.osdFiles = m_job.osdData->sources;
    r.osdSha256 = m_job.osdData->sha256;
  } else if (m_job.osd) {
    r.osdFiles = m_job.osd->files;
  }
  r.memSize = outcome.memSize;
  r.crcType = outcome.crc32 ? "crc32" : "crc8";
  r.area = outcome.backup ? "backup" : "main";
  r.chipVersion = outcome.chipVersion;
  r.crcExpected = outcome.crcExpected;
  r.crcRead = outcome.crcRead;
  r.passed = outcome.passed;
  r.firmwareCheck = outcome.firmwareCheck;
  r.osdCheck = outcome.osdCheck;
  const auto verifiedOrNone = [](const std::string& check) {
    return check == BoardRecord::kVerified || check == BoardRecord::kNotBurnt;
  };
  // A part that was not burnt does not stand in the way: "verified" with "none" gives true,
  // "verified" with "written" gives false. Since a passed OSD burn is only "written", a job with
  // OSD is never verified.
  r.verified = outcome.passed && (m_job.firmware || m_job.osd) && verifiedOrNone(r.firmwareCheck) &&
               verifiedOrNone(r.osdCheck);
  r.reason = outcome.passed ? "" : outcome.reason;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - outcome.start).count();
  r.jobName = m_job.jobName;
  r.jobSha256 = m_job.jobSha256;
  r.jobVersion = m_job.jobVersion;
  r.imageVersionMarker = m_job.imageVersionMarker;
  r.location = m_board.location;
  r.reburn = m_reburn;
  if (!outcome.passed) {
    FailureFacts facts = outcome.facts;
    facts.crcType = r.crcType;
    // After an OSD failure the checksums belong to firmware that went through, so they are kept
    // out of the explanation.
    facts.crcWritten = facts.stage == "firmware" ? outcome.crcExpected : std::nullopt;
    facts.crcRead = facts.stage == "firmware" ? outcome.crcRead : std::nullopt;
    // A detail set beforehand, as for the trace file, takes precedence over one built from the
    // facts.
    r.detail = outcome.detail.empty() ? DescribeFailure(facts) : outcome.detail;
    SetFailureKind(r, ClassifyFailure(facts, outcome.end));
  }
  return r;
}

}  // namespace qx
