// The operator's station: a refused job said in place of its header with
// what to do, the boards' tiles before Start, a passed board not burnt again
// after Stop and Start, a re-burn held until the operator allows it, and a
// status bar that speaks of production.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "BoardTile.h"
#include "BoardTiles.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "PagesJob.h"
#include "ProductionPage.h"
#include "production/FailureKind.h"
#include "production/JobFile.h"

using guitest::Example;
using guitest::Rig;

namespace {

constexpr int kTimeout = 30000;

// A job of the example firmware in a folder of its own, journal beside it.
QString MakeJob(const QTemporaryDir& dir) {
  const QString firmware = dir.filePath(QStringLiteral("firmware.hex"));
  QFile::copy(Example("firmware.hex"), firmware);
  QString error;
  auto job = JobFromPages(PagesSettings{firmware, {}, {}}, false, dir.path(), error);
  job->name = "Line 4";
  job->records = "line4.jsonl";
  std::string saveError;
  const QString path = dir.filePath(QStringLiteral("line4.qxjob"));
  qx::SaveJobFile(*job, path.toStdString(), saveError);
  return path;
}

QStringList TileStates(CProductionPage* page) {
  QStringList states;
  for (CBoardTile* tile : page->Tiles()->InOrder()) states << tile->StateText();
  return states;
}

QString Counters(const Rig& rig) {
  return rig.Find<QLabel>("passedCount")->text() + "/" + rig.Find<QLabel>("failedCount")->text();
}

void RunUntil(Rig& rig, const QString& counters) {
  QTest::mouseClick(rig.Find<QPushButton>("startButton"), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(Counters(rig), counters, kTimeout);
  QTest::mouseClick(rig.Find<QPushButton>("stopButton"), Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!rig.dlg->ProductionPage()->IsRunning(), kTimeout);
}

}  // namespace

class OperatorStationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_home.IsValid());
  }

  void aRefusedJobIsSaidInPlaceOfItsHeaderAndCheckedAgain() {
    QTemporaryDir dir;
    const QString job = MakeJob(dir);
    const QString firmware = dir.filePath(QStringLiteral("firmware.hex"));
    QFile::rename(firmware, firmware + QStringLiteral(".away"));
    Rig rig({"pid=2404,bcd=011f,version=0102030405"});
    rig.dlg->show();
    CProductionPage* page = rig.dlg->ProductionPage();
    QVERIFY(!page->OpenJob(job, true));
    QVERIFY(rig.prompts.boxes.isEmpty());  // said on the page, where the operator looks
    auto* refusal = rig.Find<QLabel>("jobRefusal");
    QVERIFY(refusal->isVisible());
    QVERIFY2(refusal->text().contains(QStringLiteral("firmware.hex")), qPrintable(refusal->text()));
    QVERIFY(refusal->text().contains(QString::fromStdString(qx::ActionText("call_engineer"))));
    QVERIFY(!rig.Find<QPushButton>("startButton")->isEnabled());
    QCOMPARE(rig.Status(0), QStringLiteral("Production"));
    QCOMPARE(rig.Status(1), QStringLiteral("Production stopped: 0 passed, 0 failed"));
    // The file put back, the operator checks again: the job runs.
    QFile::rename(firmware + QStringLiteral(".away"), firmware);
    QTest::mouseClick(rig.Find<QPushButton>("checkJobButton"), Qt::LeftButton);
    QVERIFY(!refusal->isVisible());
    QVERIFY(rig.Find<QPushButton>("startButton")->isEnabled());
    QCOMPARE(rig.Find<QLabel>("jobNameLabel")->text(), QStringLiteral("Line 4 (line4.qxjob)"));
  }

  void aBoardIsBurntOnceAndARe_burnWaitsForTheOperator() {
    QTemporaryDir dir;
    const QString job = MakeJob(dir);
    Rig rig({"pid=2404,bcd=011f,version=0102030405,serial=GOOD,port=1",
             "pid=2404,bcd=011f,version=0102030405,serial=BAD,port=2,stall=DATA_BYTE"});
    rig.dlg->show();
    CProductionPage* page = rig.dlg->ProductionPage();
    page->SetClockFactory([] { return std::make_unique<qx::ManualClock>(); });
    QVERIFY(page->OpenJob(job, true));
    // The boards present have their tiles before Start.
    QCOMPARE(TileStates(page), (QStringList{"waiting", "waiting"}));
    RunUntil(rig, QStringLiteral("1/1"));
    QCOMPARE(rig.Status(1), QStringLiteral("Production stopped: 1 passed, 1 failed"));
    QCOMPARE(page->Tiles()->InOrder()[0]->DetailText(), QString::fromStdString(qx::PassText(true)));
    // Stop, then Start: only the failed board is burnt again.
    RunUntil(rig, QStringLiteral("0/1"));
    QCOMPARE(TileStates(page), (QStringList{"PASS", "FAIL"}));

    // Unplugged and plugged in again, the board that passed is held as a re-burn until allowed.
    const std::string good = rig.backend->BoardPaths()[0];
    rig.backend->RemoveBoard(good);
    QTRY_COMPARE(page->Tiles()->Tile(good)->GetState(), CBoardTile::State::Empty);
    rig.backend->AddBoard(qx::test::Board("pid=2404,bcd=011f,version=0102030405,serial=GOOD,port=1"));
    QTRY_COMPARE(page->Tiles()->Tile(good)->GetState(), CBoardTile::State::Waiting);
    QTest::mouseClick(rig.Find<QPushButton>("startButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page->Tiles()->Tile(good)->GetState(), CBoardTile::State::Held, kTimeout);
    QVERIFY(page->Tiles()->Tile(good)->DetailText().contains(QStringLiteral("GOOD")));
    QTest::mouseClick(page->Tiles()->Tile(good)->findChild<QPushButton*>(QStringLiteral("reburnButton")),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page->Tiles()->Tile(good)->GetState(), CBoardTile::State::Passed, kTimeout);
    QTest::mouseClick(rig.Find<QPushButton>("stopButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->IsRunning(), kTimeout);
    QFile journal(dir.filePath(QStringLiteral("line4.jsonl")));
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = journal.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 5);  // GOOD, BAD; BAD; BAD again and GOOD's re-burn
    bool reburnt = false;
    for (const QByteArray& line : lines) {
      const QJsonObject record = QJsonDocument::fromJson(line).object();
      if (record["serial"] == QStringLiteral("GOOD") && record["reburn"].toBool()) reburnt = true;
    }
    QVERIFY(reburnt);
  }

 private:
  guitest::PrivateHome m_home;
};

QTEST_MAIN(OperatorStationTest)
#include "OperatorStationTest.moc"
