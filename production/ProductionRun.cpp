#include "production/ProductionRun.h"

#include "production/ImageFacts.h"
#include "production/InputFiles.h"
#include "production/RecordLog.h"
#include "production/RecordsForwarding.h"
#include "production/StationReporter.h"
#include "production/TraceNames.h"

namespace qx {

namespace {

// The job's database wins; the run's is the default.
const std::string& DatabaseUrlOf(const ProductionRequest& request) {
  return request.job && !request.job->database.empty() ? request.job->database : request.database;
}

}  // namespace

ProductionRun::ProductionRun(std::shared_ptr<IUsbBackend> backend, IProductionRunEvents& events)
    : m_backend(std::move(backend)), m_events(events) {}

ProductionRun::~ProductionRun() {
  if (!m_ended) End();
}

bool ProductionRun::Prepare(const ProductionRequest& request, std::string& error) {
  if (const auto name = request.stationName ? StationName(*request.stationName) : "";
      name.size() > kLongestStationName) {
    error = "the station's name is " + std::to_string(name.size()) +
            " bytes long: a station's name has at most " + std::to_string(kLongestStationName) + " bytes";
    return false;
  }
  m_stationName = request.stationName;
  if (!(request.job ? TakeJob(*request.job, error) : TakeFiles(request, error))) {
    Refuse(request);
    return false;
  }
  if (!request.traceBase.empty() && !CheckTraceFolder(request.traceBase, error)) {
    Refuse(request);
    return false;
  }
  // The run's own --records wins (a unit keeps its journals in its data folder); the job's is the default.
  m_recordsPath = request.records.empty() && request.job ? JobRecordsPath(*request.job) : request.records;
  m_databaseUrl = DatabaseUrlOf(request);
  m_databaseDrain = request.databaseDrain;
  if (m_recordsPath.empty() && !m_databaseUrl.empty()) m_recordsPath = DefaultJournalPath(m_databaseUrl);
  m_records = std::make_unique<RecordLog>();
  if (!m_recordsPath.empty() && !m_records->Open(m_recordsPath, error)) {
    Refuse(request);
    return false;
  }
  m_job.records = m_recordsPath.empty() ? nullptr : m_records.get();
  m_job.traceBase = request.traceBase;
  if (m_stationName) m_job.stationName = StationName(*m_stationName);
  m_job.makeClock = request.makeClock;
  return true;
}

void ProductionRun::Refuse(const ProductionRequest& request) {
  m_stationName = request.stationName;
  if (m_databaseUrl.empty())
    m_databaseUrl = DatabaseUrlOf(request);
  if (request.job && m_job.jobName.empty() && !request.job->path.empty()) {
    // The refused job as its file names it: what the line manager looks for.
    m_job.jobName = request.job->name;
    m_job.jobSha256 = request.job->sha256;
    m_job.jobVersion = request.job->version;
  }
  StartReporting();
  if (m_reporter) m_reporter->FinishLater("refused");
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
  StartReporting();
  return true;
}

void ProductionRun::StartReporting() {
  if (!m_stationName || m_databaseUrl.empty() || m_reporter) return;
  StationState state;
  state.host = HostName();
  state.station = StationName(*m_stationName);
  state.jobName = m_job.jobName;
  state.jobSha256 = m_job.jobSha256;
  state.jobVersion = m_job.jobVersion;
  StationReporterOptions options{m_databaseUrl};
  options.note = [&events = m_events](const std::string& note) { events.RunNote(note); };
  m_reporter = std::make_unique<StationReporter>(std::move(options), state, m_events);
}

void ProductionRun::ReportState(const std::string& state) {
  if (m_reporter) m_reporter->SetState(state);
}

Station& ProductionRun::Boards() {
  if (!m_station) {
    // The station's row sees each board's events on their way to the front end.
    IProductionEvents& events = m_reporter ? static_cast<IProductionEvents&>(*m_reporter) : m_events;
    m_station = std::make_unique<Station>(m_backend, m_job, events);
    m_stationMade = m_station.get();
  }
  return *m_station;
}

void ProductionRun::StartStation(const StationOptions& options) {
  m_started = true;
  Boards().StartStation(options);
  ReportState("waiting");
}
void ProductionRun::RunBatch(const std::vector<BoardIdentity>& boards) {
  m_started = true;
  Boards().RunBatch(boards);
}
BoardIdentity ProductionRun::Identify(const std::string& path) { return Boards().Identify(path); }
std::vector<BoardIdentity> ProductionRun::PresentBoards() { return Boards().PresentBoards(); }
void ProductionRun::OnHotplug(HotplugEvent event, const std::string& path) { Boards().OnHotplug(event, path); }
bool ProductionRun::AllowReburn(const std::string& path) { return Boards().AllowReburn(path); }
void ProductionRun::Stop() {
  Boards().Stop();
  ReportState("stopping");
}
bool ProductionRun::Finished() { return Boards().Finished(); }
bool ProductionRun::WaitFinished(std::chrono::milliseconds upTo) { return Boards().WaitFinished(upTo); }
std::vector<BoardIdentity> ProductionRun::RunningBoards() { return Boards().RunningBoards(); }
StationTally ProductionRun::Tally() { return Boards().Tally(); }

ProductionSummary ProductionRun::End() {
  ProductionSummary summary;
  m_ended = true;
  ReportState("stopping");  // a station that reached its count stops by itself
  if (m_station) {
    m_station->Stop();
    m_station->Wait(nullptr, std::chrono::milliseconds(50));
    summary.tally = m_station->Tally();
    m_stationMade = nullptr;
    m_station.reset();
  }
  if (m_forwarding) summary.database = m_forwarding->End(m_databaseDrain);
  if (m_reporter) m_reporter->Finish("stopped");
  m_reporter.reset();
  // Refused after Prepare (no board to burn, a database address the page
  // refuses): no empty journal of this run's making is left behind.
  if (!m_started && m_records) m_records->DiscardIfUnused();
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
