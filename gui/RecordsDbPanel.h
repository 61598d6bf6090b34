#pragma once
// The production page's records database: its URL (kept in the settings,
// never with a password), the database's state and the records waiting for
// it. While production runs it owns the forwarder behind the records file.
#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
namespace qx {
class RecordForwarder;
class RecordLog;
struct ForwarderStatus;
}  // namespace qx

class CRecordsDbPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CRecordsDbPanel(QWidget* parent = nullptr);
  ~CRecordsDbPanel() override;

  QString Url() const;
  void SetUrl(const QString& url);
  // Before the first board. Nothing to do without a URL; false with `error`
  // for a URL that holds a password or cannot be parsed, or a server that
  // refuses the credentials. A server that does not answer is retried.
  bool Begin(const std::string& journal, qx::RecordLog& records, QString& error);
  // After the last burn: forwards what it can in a few seconds.
  void End();
  void SetEditable(bool editable);
  QString StateText() const;

 private:
  void Show(const qx::ForwarderStatus& status);

  QLineEdit* m_url;
  QLabel* m_state;
  qx::RecordLog* m_records = nullptr;
  std::unique_ptr<qx::RecordForwarder> m_forwarder;
};
