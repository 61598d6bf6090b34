#pragma once
// The production page's records database row: its URL (kept in the settings,
// never with a password), or the one the opened job names, and the
// database's state and the records waiting for it as the production run
// reports them. It also does the run's work that waits on the server (the
// connect and check before the first board, the drain at the end) on a
// thread of its own: a server that holds a lock or answers slowly never
// freezes the window.
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QLineEdit;
namespace qx {
enum class DbState;
struct ForwarderStatus;
class ProductionRun;
}  // namespace qx

class CRecordsDbPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CRecordsDbPanel(QWidget* parent = nullptr);
  ~CRecordsDbPanel() override;

  // The database a run started now uses: the job's when it names one, else the one typed here.
  QString Url() const;
  void SetUrl(const QString& url);
  // The job's database in place of the one typed here, which comes back with an empty `url`.
  void SetJobUrl(const std::string& url);
  // Before a run: false with `error` for a typed URL that holds a password
  // (it would be kept in the settings).
  bool CheckUrl(QString& error) const;
  // Keeps the typed URL for the next start.
  void RememberUrl();
  void SetEditable(bool editable);
  QString StateText() const;
  // The state in the operator's language ("refused").
  static QString StateName(qx::DbState state);
  void ShowNoDatabase();
  // On the window's thread.
  void Show(const qx::ForwarderStatus& status);

  // Connects `run` to its database (ProductionRun::ForwardToDatabase) off the
  // window's thread; DatabaseReady follows on it, and TakeRun gives the run
  // back. A run without a database is ready at once.
  void Connect(std::unique_ptr<qx::ProductionRun> run);
  std::unique_ptr<qx::ProductionRun> TakeRun();
  // Ends `run` (ProductionRun::End, the drain included) off the window's
  // thread; shows the database's last state, then RunEnded follows.
  void EndRun(std::unique_ptr<qx::ProductionRun> run);
  // From Connect or EndRun until their signal.
  bool Busy() const { return m_busy; }
  // From Connect until DatabaseReady, while the worker waits on the server.
  bool Connecting() const { return m_busy && m_connecting; }
  // Gives the connect up (ProductionRun::CancelConnect): DatabaseReady
  // follows soon, not connected, and the run never touches a board.
  void CancelConnect();
  // Waits for the work running and ends the run held: before the run's event
  // receiver goes away.
  void FinishWork();

 signals:
  void DatabaseReady(bool connected, const QString& error);
  void RunEnded();

 private:
  void StartWork(std::function<void()> work);

  QLineEdit* m_url;
  QLabel* m_state;
  QString m_typedUrl;  // kept while the job's database is shown
  std::string m_jobUrl;
  bool m_editable = true;
  std::unique_ptr<qx::ProductionRun> m_run;  // the worker's alone while busy
  bool m_busy = false;
  bool m_connecting = false;
  std::thread m_worker;
};
