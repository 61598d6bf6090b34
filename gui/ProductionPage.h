#pragma once
// The production page (tab "Production"): the station of the command line in
// the window. It burns the firmware page's file with its options (and, when
// checked, the OSD page's files) into every board present and every board
// plugged in, once until it is unplugged, one engine thread per board. The
// engines' events reach the tiles as queued calls on the window's thread.
#include <QWidget>

#include <functional>
#include <memory>

#include "production/BurnJob.h"
#include "production/ProductionEvents.h"
#include "production/RecordLog.h"
#include "usb/UsbBackend.h"

namespace Ui {
class ProductionPage;
}
namespace qx {
class Station;
}
class CBoardTiles;
class CRecordsDbPanel;
class CFWUpdatePage;
class CUpdateOSDPage;
class QTimer;

class CProductionPage : public QWidget {
  Q_OBJECT

 public:
  using ClockFactory = std::function<std::unique_ptr<qx::IClock>()>;

  CProductionPage(std::shared_ptr<qx::IUsbBackend> backend, CFWUpdatePage& fwPage, CUpdateOSDPage& osdPage,
                  QWidget* parent = nullptr);
  ~CProductionPage() override;

  // From Start until the last burn after Stop has ended.
  bool IsRunning() const { return m_station != nullptr; }
  // A plug or unplug, on the window's thread.
  void OnHotplug(qx::HotplugEvent event, const std::string& path);
  void Start();
  // Takes no new boards; running burns go on to their end.
  void RequestStop();
  // Held off while a single-board page burns.
  void SetStartAllowed(bool allowed);
  // Each board's clock for the protocol waits; empty: the system clock.
  void SetClockFactory(ClockFactory factory) { m_makeClock = std::move(factory); }

  CBoardTiles* Tiles() const { return m_tiles; }
  CRecordsDbPanel* RecordsDb() const { return m_dbPanel; }
  QString RecordsPath() const;
  static QString DefaultRecordsPath();

 signals:
  // True before the first board is touched, false once the last burn has ended.
  void ProductionRunning(bool running);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  class Events;
  void ConnectControls();
  bool PrepareJob(qx::BurnJob& job);
  void ShowJob(const QString& file, qint64 length, const QString& sha256);
  void ShowJobFromDisk();
  void ChooseRecordsFile();
  void OpenRecordsFolder();
  void CheckStopped();
  void Finish();
  void UpdateControls();
  void ShowCounters();

  // Events from the engines, on the window's thread.
  void OnBoardArrived(const qx::BoardIdentity& board);
  void OnBoardLeft(const qx::BoardIdentity& board);
  void OnBoardProgress(const qx::BoardIdentity& board, int percent);
  void OnBoardLog(const qx::BoardIdentity& board, const QString& line);
  void OnBoardFinished(const qx::BoardIdentity& board, const qx::BoardRecord& record);

  std::unique_ptr<Ui::ProductionPage> m_ui;
  std::shared_ptr<qx::IUsbBackend> m_backend;
  CFWUpdatePage& m_fwPage;
  CUpdateOSDPage& m_osdPage;
  CBoardTiles* m_tiles;
  CRecordsDbPanel* m_dbPanel;
  QTimer* m_stopPoll;
  ClockFactory m_makeClock;
  bool m_startAllowed = true;
  bool m_stopping = false;
  int m_passed = 0;
  int m_failed = 0;
  // Declared before the station: the engines report to these until it is gone.
  std::unique_ptr<Events> m_events;
  std::unique_ptr<qx::RecordLog> m_records;
  std::unique_ptr<qx::Station> m_station;
};
