// The production page's records database row: no password ever reaches the
// settings, and a database that does not answer leaves the records waiting,
// counted, without stopping the start.
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "RecordsDbPanel.h"
#include "production/RecordLog.h"

class RecordsDbPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_home.isValid());
    qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
  }

  void refusesAUrlWithAPasswordAndKeepsNone() {
    CRecordsDbPanel panel;
    qx::RecordLog records;
    QString error;
    panel.SetUrl(QStringLiteral("postgresql://station:s3cret@db.example/production"));
    QVERIFY(!panel.Begin(m_home.filePath(QStringLiteral("r.jsonl")).toStdString(), records, error));
    QVERIFY(error.contains(QStringLiteral("password")));
    QVERIFY(!error.contains(QStringLiteral("s3cret")));
    QVERIFY(QSettings().value(QStringLiteral("records/database")).toString().isEmpty());
  }

  void anUnansweringDatabaseCountsTheRecordsWaiting() {
    const std::string journal = m_home.filePath(QStringLiteral("w.jsonl")).toStdString();
    const QString url = QStringLiteral("host=%1/nowhere user=station dbname=production").arg(m_home.path());
    {
      CRecordsDbPanel panel;
      qx::RecordLog records;
      std::string openError;
      QVERIFY(records.Open(journal, openError));
      panel.SetUrl(url);
      QString error;
      QVERIFY2(panel.Begin(journal, records, error), qPrintable(error));
      QTRY_COMPARE(panel.StateText(), QStringLiteral("Database unreachable, 0 waiting"));
      qx::BoardRecord record;
      record.time = "2026-12-17T08:00:00Z";
      QVERIFY(records.Append(record, openError));
      panel.End();
      QCOMPARE(panel.StateText(), QStringLiteral("Database unreachable, 1 waiting"));
    }
    // The URL without a password is kept for the next start.
    QCOMPARE(CRecordsDbPanel().Url(), url);
  }

 private:
  QTemporaryDir m_home;
};

QTEST_MAIN(RecordsDbPanelTest)
#include "RecordsDbPanelTest.moc"
