// The production page's records database row: no password ever reaches the
// settings or the screen, a job's database stands in for the typed one while
// the job is open, a server that makes the run's connect wait never stops
// the window's event loop and Stop gives that connect up, and what the
// forwarder has to say reaches the page.
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "GuiTestSupport.h"
#include "ProductionPage.h"
#include "RecordsDbPanel.h"
#include "production/ProductionRun.h"

namespace {

// The window with a firmware file opened, the production tab shown and the
// records going to a folder of the test's own.
struct Station {
  explicit Station(const QString& database) : rig({"pid=2404,bcd=011f,version=0102030405"}) {
    page = rig.dlg->ProductionPage();
    rig.dlg->show();
    page->SetClockFactory([] { return std::make_unique<qx::ManualClock>(); });
    records = dir.filePath(QStringLiteral("records.jsonl"));
    rig.Find<QLineEdit>("recordsPathEdit")->setText(records);
    rig.prompts.files << guitest::Example("firmware.hex");
    Click("IDC_1001");
    rig.dlg->SelectTab(2);
    page->RecordsDb()->SetUrl(database);
  }
  ~Station() { QSettings().remove(QStringLiteral("records/database")); }
  void Click(const char* button) { QTest::mouseClick(rig.Find<QPushButton>(button), Qt::LeftButton); }
  QString Counters() const {
    return rig.Find<QLabel>("passedCount")->text() + "/" + rig.Find<QLabel>("failedCount")->text();
  }
  QString Notes() const { return rig.Find<QPlainTextEdit>("runNotes")->toPlainText(); }
  QByteArray Journal() const {
    QFile file(records);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Stop pressed while the run's connect waits: the page is idle again within a second,
  // no board touched, nothing said in a box, and Start offered again.
  void StopDuringTheConnect() {
    QVERIFY(page->IsRunning() && page->RecordsDb()->Connecting());
    QVERIFY(rig.Find<QPushButton>("stopButton")->isEnabled());
    QElapsedTimer stopping;
    stopping.start();
    Click("stopButton");
    QVERIFY(!rig.Find<QPushButton>("stopButton")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!page->IsRunning(), 1000);
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(Counters(), QStringLiteral("0/0"));
    QVERIFY2(rig.prompts.boxes.isEmpty(), qPrintable(rig.prompts.boxes.join("; ")));
    QVERIFY(rig.Find<QPushButton>("startButton")->isEnabled());
    QVERIFY(Journal().isEmpty());
  }

  QTemporaryDir dir;
  QString records;
  guitest::Rig rig;
  CProductionPage* page;
};

}  // namespace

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

QByteArray AdminConninfo() {
  QFile conninfoFile(QStringLiteral(QX_PG_STATE "/conninfo"));
  return conninfoFile.open(QIODevice::ReadOnly) ? conninfoFile.readAll().trimmed() : QByteArray();
}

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

#ifndef _WIN32
  // A server that takes the connection and never answers: Stop gives the
  // connect up at once, and the page burns again after it.
  void stopGivesUpAConnectThatIsNeverAnswered() {
    QTemporaryDir socketDir;
    const QByteArray socketPath = socketDir.filePath(QStringLiteral(".s.PGSQL.5432")).toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(std::size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    QVERIFY(::listen(listener, 4) == 0);

    {
      Station station(QStringLiteral("host=%1 user=station dbname=production").arg(socketDir.path()));
      station.Click("startButton");
      // The connect is waiting once its connection is queued at the silent server.
      pollfd queued{listener, POLLIN, 0};
      QTRY_VERIFY_WITH_TIMEOUT(::poll(&queued, 1, 0) == 1, 5000);
      QCOMPARE(station.page->RecordsDb()->StateText(), QStringLiteral("Connecting to the database"));
      station.StopDuringTheConnect();

      station.page->RecordsDb()->SetUrl(QString());
      station.Click("startButton");
      QTRY_COMPARE_WITH_TIMEOUT(station.Counters(), QStringLiteral("1/0"), 30000);
      station.Click("stopButton");
      QTRY_VERIFY_WITH_TIMEOUT(!station.page->IsRunning(), 30000);
      QCOMPARE(station.Journal().count('\n'), 1);
    }
    ::close(listener);
  }
#endif

#ifdef QX_PG_STATE
  // The schema check of the run's connect waits on a lock another session
  // holds: Stop cancels the statement on the server and the page is idle at once.
  void stopCancelsAConnectWaitingOnALock() {
    const QByteArray admin = AdminConninfo();
    Session setup(admin);
    QVERIFY2(setup.Ok(), qPrintable(setup.Error()));
    QVERIFY(!setup.Run("DROP DATABASE IF EXISTS qx_gui_stop WITH (FORCE)").isNull());
    QVERIFY(!setup.Run("CREATE DATABASE qx_gui_stop").isNull());
    const QByteArray url = admin + " dbname=qx_gui_stop";
    Session holder(url);
    QVERIFY2(holder.Ok(), qPrintable(holder.Error()));
    QVERIFY(!holder.Run("SELECT pg_advisory_lock(5140682937143271042)").isNull());

    Station station(QString::fromUtf8(url));
    station.Click("startButton");
    const char* waiting = "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted";
    QTRY_COMPARE_WITH_TIMEOUT(setup.Run(waiting), QStringLiteral("1"), 20000);
    station.StopDuringTheConnect();
    QTRY_COMPARE_WITH_TIMEOUT(setup.Run(waiting), QStringLiteral("0"), 5000);  // the server no longer waits for us
    QCOMPARE(setup.Run("SELECT count(*) FROM pg_stat_activity WHERE datname = 'qx_gui_stop' AND application_name = 'qxprog'"),
             QStringLiteral("0"));
  }

  // A station's role that may read the records but not add them: the lasting
  // fault is the database's state on the page and a line of its notes, with
  // the server's words, while the record waits in the journal.
  void aRoleWithoutInsertRightsIsShownAsRefusedOnThePage() {
    const QByteArray admin = AdminConninfo();
    Session setup(admin);
    QVERIFY2(setup.Ok(), qPrintable(setup.Error()));
    QVERIFY(!setup.Run("DROP DATABASE IF EXISTS qx_gui_rights WITH (FORCE)").isNull());
    QVERIFY(!setup.Run("DROP ROLE IF EXISTS qx_gui_reader").isNull());
    QVERIFY(!setup.Run("CREATE DATABASE qx_gui_rights").isNull());
    QVERIFY(!setup.Run("CREATE ROLE qx_gui_reader LOGIN PASSWORD 'reader-only'").isNull());
    const QByteArray adminUrl = admin + " dbname=qx_gui_rights";
    qx::DbError failure;
    QVERIFY2(qx::RecordsDb::Connect(adminUrl.toStdString(), std::chrono::seconds(20), failure), failure.message.c_str());
    Session owner(adminUrl);
    QVERIFY(!owner.Run("GRANT SELECT ON ALL TABLES IN SCHEMA public TO qx_gui_reader").isNull());

    QTemporaryDir passDir;
    const QString passfile = passDir.filePath(QStringLiteral("pgpass"));
    QFile pass(passfile);
    QVERIFY(pass.open(QIODevice::WriteOnly));
    pass.write("*:*:*:qx_gui_reader:reader-only\n");
    pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    pass.close();
    const QString url = QString::fromUtf8(adminUrl) + QStringLiteral(" user=qx_gui_reader passfile=") + passfile;

    Station station(url);
    station.Click("startButton");
    QTRY_COMPARE_WITH_TIMEOUT(station.Counters(), QStringLiteral("1/0"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(station.page->RecordsDb()->StateText(), QStringLiteral("Database refused, 1 waiting"),
                              20000);
    QVERIFY2(station.Notes().contains(QStringLiteral("Records database refused: permission denied for table qx_records")),
             qPrintable(station.Notes()));
    QVERIFY(station.rig.Find<QPlainTextEdit>("runNotes")->isVisible());
    station.Click("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!station.page->IsRunning(), 30000);
    QCOMPARE(station.page->RecordsDb()->StateText(), QStringLiteral("Database refused, 1 waiting"));
    // The run's last word: the record waits in the journal for the next run.
    QVERIFY2(station.Notes().contains(QStringLiteral("1 record waits in ")), qPrintable(station.Notes()));
    QCOMPARE(station.Journal().count('\n'), 1);
    QCOMPARE(owner.Run("SELECT count(*) FROM qx_records"), QStringLiteral("0"));
  }

  // Another session holds the lock the first station's schema check takes:
  // the connect waits on the server while the window's timers go on firing.
  void theWindowTurnsWhileTheConnectWaitsOnALockOfAnotherSession() {
    const QByteArray admin = AdminConninfo();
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
