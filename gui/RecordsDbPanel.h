#pragma once
// The production page's records database row: its URL (kept in the settings,
// never with a password), or the one the opened job names, and the
// database's state and the records waiting for it as the production run
// reports them.
#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
namespace qx {
struct ForwarderStatus;
}  // namespace qx

class CRecordsDbPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CRecordsDbPanel(QWidget* parent = nullptr);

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
  void ShowNoDatabase();
  // On the window's thread.
  void Show(const qx::ForwarderStatus& status);

 private:
  QLineEdit* m_url;
  QLabel* m_state;
  QString m_typedUrl;  // kept while the job's database is shown
  std::string m_jobUrl;
  bool m_editable = true;
};
