#include "production/ProductionRun.h"

#include "production/ImageFacts.h"
#include "production/InputFiles.h"
#include "production/RecordLog.h"
#include "production/RecordsForwarding.h"

namespace qx {

ProductionRun::ProductionRun(std::shared_ptr<IUsbBackend> backend, IProductionRunEvents& events)
    : m_backend(std::move(backend)), m_events(events) {}

ProductionRun::~ProductionRun() {
  if (!m_ended) End();
}

bool ProductionRun::Prepare(const ProductionRequest& request, std::string& error) {
  if (!(request.job ? TakeJob(*request.job, error) : TakeFiles(request, error))) return false;
  // The run's own --records wins (a unit keeps its journals in its data folder); the job's is the default.
  m_recordsPath = request.records.empty() && request.job ? JobRecordsPath(*request.job) : request.records;
  m_databaseUrl = request.job && !request.job->database.empty() ? request.job->database : request.database;
  m_databaseDrain = request.databaseDrain;
  if (m_recordsPath.empty() && !m_databaseUrl.empty()) m_recordsPath = DefaultJournalPath(m_databaseUrl);
  m_records = std::make_unique<RecordLog>();
  if (!m_recordsPath.empty() && !m_records->Open(m_recordsPath, error)) return false;
  m_job.records = m_recordsPath.empty() ? nullptr : m_records.get();
  m_job.traceBase = request.traceBase;
  m_job.makeClock = request.makeClock;
  return true;
}

// The job's files as they are now, each checked against the job before its private copy is burnt.
bool ProductionRun::TakeJob(const JobFile& file, std::string& error) {
  m_mismatches = CheckJobFiles(file);
  for (const auto& mismatch : m_mismatches) m_events.RunNote(mismatch.problem);
  if (!m_mismatches.empty()) {
    error = file.path + ": refused, its files do not match the job";
    return false;
  }
  if (!MakeBurnJob(file, m_job, error)) return false;
  if (file.path.empty()) m_job.jobName.clear();
  return true;
}

// Every file is read and checked before the records file is opened and any board touched.
bool ProductionRun::TakeFiles(const ProductionRequest& request, std::string& error) {
  if (!request.firmwareFile.empty()) {
    if (!CheckReadable(request.firmwareFile, error)) return false;
    if (!(m_job.firmware = ImageSnapshot::Take(request.firmwareFile, error))) {
      error = WithShownName(error, request.firmwareFile);
      return false;
    }
    if (!CheckFirmwareLoads(*m_job.firmware, error)) return false;
    m_job.imageVersionMarker = ReadImageFacts(m_job.firmware->CopyPath()).versionMarker;
  }
  if (request.osd && !(m_job.osdData = OsdSnapshot::Take(*request.osd, error))) return false;
  m_job.options = request.options;
  m_job.osd = request.osd;
  return true;
}

bool ProductionRun::ForwardToDatabase(std::string& error) {
  if (m_databaseUrl.empty()) return true;
  auto forwarding = std::make_unique<RecordsForwarding>();
  IProductionRunEvents& events = m_events;
  if (!forwarding->Begin(
          m_databaseUrl, m_recordsPath, *m_records,
          [&events](const ForwarderStatus& status, bool changed) { events.DatabaseChanged(status, changed); },
          [&events](const std::string& note) { events.RunNote(note); }, error, &m_connectCancel)) {
    m_records->DiscardIfUnused();  // no empty journal left behind by a refused start
    return false;
  }
  m_forwarding = std::move(forwarding);
  return true;
}

Station& ProductionRun::Boards() {
  if (!m_station) {
    m_station = std::make_unique<Station>(m_backend, m_job,
                                          m_boardEvents ? *m_boardEvents : static_cast<IProductionEvents&>(m_events));
    m_stationMade = m_station.get();
  }
  return *m_station;
}

void ProductionRun::StartStation(const StationOptions& options) { Boards().StartStation(options); }
void ProductionRun::RunBatch(const std::vector<BoardIdentity>& boards) { Boards().RunBatch(boards); }
BoardIdentity ProductionRun::Identify(const std::string& path) { return Boards().Identify(path); }
std::vector<BoardIdentity> ProductionRun::PresentBoards() { return Boards().PresentBoards(); }
void ProductionRun::OnHotplug(HotplugEvent event, const std::string& path) { Boards().OnHotplug(event, path); }
bool ProductionRun::AllowReburn(const std::string& path) { return Boards().AllowReburn(path); }
void ProductionRun::Stop() { Boards().Stop(); }
bool ProductionRun::Finished() { return Boards().Finished(); }
bool ProductionRun::WaitFinished(std::chrono::milliseconds upTo) { return Boards().WaitFinished(upTo); }
std::vector<BoardIdentity> ProductionRun::RunningBoards() { return Boards().RunningBoards(); }
StationTally ProductionRun::Tally() { return Boards().Tally(); }

ProductionSummary ProductionRun::End() {
  ProductionSummary summary;
  m_ended = true;
  if (m_station) {
    m_station->Stop();
    m_station->Wait(nullptr, std::chrono::milliseconds(50));
    summary.tally = m_station->Tally();
    m_stationMade = nullptr;
    m_station.reset();
  }
  if (m_forwarding) summary.database = m_forwarding->End(m_databaseDrain);
  return summary;
}

std::optional<std::vector<BoardIdentity>> ProductionRun::Abandon() {
  Station* station = m_stationMade.load();
  std::optional<std::vector<BoardIdentity>> running = std::vector<BoardIdentity>{};
  if (station) running = station->RunningBoardsIfFree();
  // Waits only for a line being written, so the journal ends on a whole line.
  if (m_records) m_records->Seal();
  ImageSnapshot::RemoveAllCopies();
  return running;
}

}  // namespace qx
