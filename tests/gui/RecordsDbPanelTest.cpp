// The production page's records database row: no password ever reaches the
// settings or the screen, and a job's database stands in for the typed one
// while the job is open.
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "GuiTestSupport.h"
#include "RecordsDbPanel.h"

class RecordsDbPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_home.IsValid());
  }

  void refusesAUrlWithAPasswordAndKeepsNone() {
    CRecordsDbPanel panel;
    QString error;
    panel.SetUrl(QStringLiteral("postgresql://station:s3cret@db.example/production"));
    QVERIFY(!panel.CheckUrl(error));
    QVERIFY(error.contains(QStringLiteral("password")));
    QVERIFY(!error.contains(QStringLiteral("s3cret")));
    QVERIFY(QSettings().value(QStringLiteral("records/database")).toString().isEmpty());
  }

  void aJobsDatabaseStandsInForTheTypedOneWithoutShowingItsPassword() {
    CRecordsDbPanel panel;
    auto* field = panel.findChild<QLineEdit*>();
    const QString typed = QStringLiteral("postgresql://station@db-host/production");
    panel.SetUrl(typed);
    const std::string job = "postgresql://line3:s3cret@db.example/production";
    panel.SetJobUrl(job);
    QCOMPARE(panel.Url().toStdString(), job);
    QVERIFY(!field->text().contains(QStringLiteral("s3cret")) && !field->isEnabled());
    QString error;
    QVERIFY(panel.CheckUrl(error));  // the job's file keeps it, not the settings
    panel.RememberUrl();
    QVERIFY(QSettings().value(QStringLiteral("records/database")).toString().isEmpty());
    panel.SetJobUrl({});
    QCOMPARE(panel.Url(), typed);
    QVERIFY(field->isEnabled());
  }

 private:
  guitest::PrivateHome m_home;
};

QTEST_MAIN(RecordsDbPanelTest)
#include "RecordsDbPanelTest.moc"
