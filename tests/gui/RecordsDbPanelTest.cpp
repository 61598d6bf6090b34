// The production page's records database row: no password ever reaches the
// settings or the screen, a job's database stands in for the typed one while
// the job is open, and a server that makes the run's connect wait never
// stops the window's event loop.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "RecordsDbPanel.h"
#include "production/ProductionRun.h"

#ifdef QX_PG_STATE
#include <libpq-fe.h>

namespace {

// A session of the test's own on the real server.
class Session {
 public:
  explicit Session(const QByteArray& conninfo) : m_conn(PQconnectdb(conninfo.constData())) {
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
  }
  ~Session() { PQfinish(m_conn); }
  bool Ok() const { return PQstatus(m_conn) == CONNECTION_OK; }
  QString Error() const { return QString::fromUtf8(PQerrorMessage(m_conn)); }
  // The first value of the statement's result; null on failure.
  QString Run(const char* sql) {
    PGresult* result = PQexec(m_conn, sql);
    const auto status = PQresultStatus(result);
    QString value = status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                    : status == PGRES_COMMAND_OK                      ? QStringLiteral("")
                                                                      : QString();
    PQclear(result);
    return value;
  }

 private:
  PGconn* m_conn;
};

class NoEvents : public qx::IProductionRunEvents {};

}  // namespace
#endif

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

#ifdef QX_PG_STATE
  // Another session holds the lock the first station's schema check takes:
  // the connect waits on the server while the window's timers go on firing.
  void theWindowTurnsWhileTheConnectWaitsOnALockOfAnotherSession() {
    QFile conninfoFile(QStringLiteral(QX_PG_STATE "/conninfo"));
    QVERIFY(conninfoFile.open(QIODevice::ReadOnly));
    const QByteArray admin = conninfoFile.readAll().trimmed();
    Session setup(admin);
    QVERIFY2(setup.Ok(), qPrintable(setup.Error()));
    QVERIFY(!setup.Run("DROP DATABASE IF EXISTS qx_gui_lock WITH (FORCE)").isNull());
    QVERIFY(!setup.Run("CREATE DATABASE qx_gui_lock").isNull());
    const QByteArray url = admin + " dbname=qx_gui_lock";
    Session holder(url);
    QVERIFY2(holder.Ok(), qPrintable(holder.Error()));
    QVERIFY(!holder.Run("SELECT pg_advisory_lock(5140682937143271042)").isNull());

    QTemporaryDir dir;
    NoEvents events;
    auto run = std::make_unique<qx::ProductionRun>(std::make_shared<qx::EmulatedBackend>(), events);
    qx::ProductionRequest request;
    request.firmwareFile = guitest::Example("firmware.hex").toStdString();
    request.records = dir.filePath(QStringLiteral("records.jsonl")).toStdString();
    request.database = url.toStdString();
    std::string error;
    QVERIFY2(run->Prepare(request, error), error.c_str());

    CRecordsDbPanel panel;
    QSignalSpy ready(&panel, &CRecordsDbPanel::DatabaseReady);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    panel.Connect(std::move(run));
    QVERIFY(panel.Busy());
    // The connect is seen waiting on the server, and the timer fired meanwhile.
    const char* waiting = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted";
    QTRY_COMPARE_WITH_TIMEOUT(setup.Run(waiting), QStringLiteral("1"), 20000);
    const int ticksBefore = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksBefore + 5, 2000);
    QCOMPARE(setup.Run(waiting), QStringLiteral("1"));
    QVERIFY(ready.isEmpty());

    QVERIFY(!holder.Run("SELECT pg_advisory_unlock(5140682937143271042)").isNull());
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 1, 20000);
    QVERIFY2(ready.front().at(0).toBool(), qPrintable(ready.front().at(1).toString()));
    QVERIFY(!panel.Busy());
    QSignalSpy ended(&panel, &CRecordsDbPanel::RunEnded);
    panel.EndRun(panel.TakeRun());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QVERIFY(!panel.Busy());
    Session stored(url);
    QCOMPARE(stored.Run("SELECT count(*) FROM qx_records"), QStringLiteral("0"));
  }
#endif

 private:
  guitest::PrivateHome m_home;
};

QTEST_MAIN(RecordsDbPanelTest)
#include "RecordsDbPanelTest.moc"
