#pragma once
// The production page (tab "Production"): the station of the command line in
// the window. It runs one job: a job file opened here, or the firmware and
// OSD pages' settings made into a job it is handed. It burns the job into
// every board present and every board plugged in, once until it is unplugged,
// one engine thread per board. The engines' events reach the tiles as queued
// calls on the window's thread. In operator mode nothing that changes what is
// burnt can be reached.
#include <QWidget>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "PagesJob.h"
#include "production/BurnJob.h"
#include "production/BurnOnce.h"
#include "production/JobFile.h"
#include "production/ProductionRun.h"
#include "usb/UsbBackend.h"

namespace Ui {
class ProductionPage;
}
class CBoardTiles;
class CShiftChart;
class CRecordsDbPanel;
class CStationNameField;
class QLabel;
class QPushButton;
class QTimer;

class CProductionPage : public QWidget {
  Q_OBJECT

 public:
  using ClockFactory = std::function<std::unique_ptr<qx::IClock>()>;

  explicit CProductionPage(std::shared_ptr<qx::IUsbBackend> backend, QWidget* parent = nullptr);
  ~CProductionPage() override;

  // From Start until the run has ended, its database's connect and drain included.
  bool IsRunning() const;
  // A plug or unplug, on the window's thread.
  void OnHotplug(qx::HotplugEvent event, const std::string& path);
  void Start();
  // Takes no new boards; running burns go on to their end.
  void RequestStop();
  // Held off while a single-board page burns: Start, and opening a job in operator mode.
  void SetStartAllowed(bool allowed);
  // Each board's clock for the protocol waits; empty: the system clock.
  void SetClockFactory(ClockFactory factory) { m_makeClock = std::move(factory); }
  // Where the pages' settings come from while no job file is opened.
  void SetPagesSource(PagesSettingsSource source) { m_pagesSource = std::move(source); }
  // Opens a job file and checks its files; a refused job is said in a box and
  // keeps Start disabled. `operatorMode` locks the page for the job either way;
  // it is refused (false, nothing changed) while a single-board page burns.
  bool OpenJob(const QString& path, bool operatorMode);
  bool IsOperatorMode() const { return m_operator; }
  // The opened job; none while the pages' settings are used.
  const std::optional<qx::JobFile>& Job() const { return m_job; }

  CBoardTiles* Tiles() const { return m_tiles; }
  CShiftChart* Chart() const { return m_chart; }
  CRecordsDbPanel* RecordsDb() const { return m_dbPanel; }
  QString RecordsPath() const;
  static QString DefaultRecordsPath();

 signals:
  // True before the first board is touched, false once the last burn has ended.
  void ProductionRunning(bool running);
  // Locked for a job until the program is restarted; the window hides the other pages.
  void OperatorModeEntered();
  // The run's counts, whenever a board has finished (and 0, 0 at Start).
  void CountsChanged(int passed, int failed);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class Events;
  void ConnectControls();
  // The run with its job, records file and database, or none when it cannot start (said in a box).
  std::unique_ptr<qx::ProductionRun> PrepareRun();
  void RefuseJob(const qx::JobFile& job, const std::string& problem);
  // In a box; in operator mode, in place of the job's header, with what to do.
  void SayRefused(const QString& text);
  void ShowRefusal();
  // The boards present get their tiles before Start (those of the job's ports).
  void ShowPresentBoards();
  PagesSettings PagesNow() const;
  std::optional<qx::JobFile> CurrentJob();
  bool RefuseChangedJob(const qx::JobFile& job);
  void ShowJobFromDisk();
  void AskOpenJob();
  void SaveJob();
  void UsePages();
  void EnterOperatorMode();
  void UpdateChart();
  void ChooseRecordsFile();
  void OpenRecordsFolder();
  void CheckStopped();
  void Finish();
  // After the database's connect and drain, which run off the window's thread.
  void StartRun(bool connected, const QString& error);
  void OnRunEnded();
  void UpdateControls();
  void ShowCounters();

  // Events from the engines, on the window's thread.
  void OnBoardArrived(const qx::BoardIdentity& board);
  void OnBoardLeft(const qx::BoardIdentity& board);
  void OnBoardProgress(const qx::BoardIdentity& board, int percent);
  void OnBoardLog(const qx::BoardIdentity& board, const QString& line);
  void OnBoardFinished(const qx::BoardIdentity& board, const qx::BoardRecord& record);
  void OnBoardHeld(const qx::BoardIdentity& board, const QString& why);
  // The run's own messages (the records database's included), in the page's log of notes.
  void OnRunNote(const QString& text);
  void OnDatabaseChanged(const qx::ForwarderStatus& status, bool stateChanged);

  std::unique_ptr<Ui::ProductionPage> m_ui;
  std::shared_ptr<qx::IUsbBackend> m_backend;
  PagesSettingsSource m_pagesSource;
  std::optional<qx::JobFile> m_job;  // the opened job file
  bool m_jobRefused = false;         // its files did not match, or it did not load
  bool m_operator = false;
  QString m_jobPath;       // the job file opened last, checked again on request
  QString m_refusalText;   // why the job was refused
  QLabel* m_refusal;       // operator mode: the refusal in place of the job's header
  QPushButton* m_checkJob;
  // Who passed and is still seated, across Stop and Start.
  std::shared_ptr<qx::SeatedPasses> m_seated = std::make_shared<qx::SeatedPasses>();
  CBoardTiles* m_tiles;
  CShiftChart* m_chart;
  CRecordsDbPanel* m_dbPanel;
  CStationNameField* m_stationName;
  QTimer* m_stopPoll;
  QTimer* m_chartTick;  // boards per hour moves on while no board ends
  ClockFactory m_makeClock;
  bool m_startAllowed = true;
  bool m_stopping = false;
  bool m_announced = false;  // ProductionRunning(true) was said for the run
  int m_passed = 0;
  int m_failed = 0;
  std::vector<qx::BoardRecord> m_shiftRecords;  // since Start, as the records file got them
  std::chrono::system_clock::time_point m_shiftStart;
  // Declared before the run: the engines report to these until it is gone.
  std::unique_ptr<Events> m_events;
  std::future<void> m_refusedRun;  // a refused run's row written off the window's thread
  std::unique_ptr<qx::ProductionRun> m_run;
};
