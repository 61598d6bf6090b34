// The production page driven through its controls on emulated boards, each
// board waiting on a clock of its own: boards present and arriving, a faulty
// board among good ones, Stop and closing during a burn, the records file.
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFontInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>

#include <condition_variable>
#include <mutex>

#include "BoardLogWindow.h"
#include "BoardTile.h"
#include "BoardTiles.h"
#include "FWUpdate.h"
#include "GuiTestSupport.h"
#include "production/FailureKind.h"
#include "ProductionPage.h"
#include "RecordsDbPanel.h"
#include "RememberedPaths.h"
#include "ShiftChart.h"
#include "UpdateOSD.h"
#include "production/FailureDetail.h"
#include "production/ImageFacts.h"

using guitest::Example;
using guitest::Rig;

namespace {

// Both board descriptions share one identity. A chip with bcd=011f reports 32K (0x8000) of memory
// in the records, while the bcd=0117 board in the options test reports 24K.
const char* kBoard = "pid=2404,bcd=011f,version=0102030405";
// The same board with a stall at DATA_BYTE. Its burn ends with "FW Write Aborted!", and the detail
// names the firmware's data stream.
const char* kFaulty = "pid=2404,bcd=011f,version=0102030405,stall=DATA_BYTE";
// The longest wait, in milliseconds, for one polled condition. The QTRY macros return as soon as
// the condition holds, so a passing test does not spend this time.
constexpr int kTimeout = 30000;

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike. Records() relies on this: with no records file yet it returns an empty list.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the emulated chip directly rather than through the page, so the result is independent of
// what the page reports. The returned array is a copy and stays valid while burning goes on.
QByteArray Flash(Rig& rig, const std::string& path, std::uint32_t address, qsizetype count) {
  const auto bytes = rig.backend->Chip(path)->ReadFlash(address, static_cast<std::uint32_t>(count));
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Holds every board's protocol waits until opened, so a test can act while burns run.
class Gate {
 public:
  // Opening is final: nothing sets the flag back, so later waits pass straight through. Opening
  // twice does no harm, which matters because ~Line opens the gate again after a test has already
  // done so.
  void Open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
  }
  // The condition is checked under the lock before and after each wake-up. A burn that arrives
  // after Open() therefore does not block, and a spurious wake-up does not let one through.
  void Pass() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

// A virtual clock whose waits stop at the gate and then advance the time by arithmetic, so a
// released burn spends no real time waiting. m_now has no lock of its own; the factory in
// HoldBurns makes a new clock on each call, and only the gate is shared between them.
class GatedClock : public qx::IClock {
 public:
  explicit GatedClock(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
  qx::WaitClock::time_point Now() override { return m_now; }
  void Sleep(qx::WaitClock::duration duration) override {
    m_gate->Pass();
    m_now += duration;
  }
  void SleepUntil(qx::WaitClock::time_point deadline) override {
    m_gate->Pass();
    // A deadline already passed leaves the time where it is, so the clock never runs backwards. At
    // time 50, a deadline of 30 keeps 50 and a deadline of 80 moves it to 80.
    m_now = std::max(m_now, deadline);
  }
  // Sent through SleepUntil so that a busy wait is held at the gate too; otherwise a burn could
  // slip past it while a test expects it to be held.
  void SpinUntil(qx::WaitClock::time_point deadline) override { SleepUntil(deadline); }

 private:
  // Shared ownership keeps the gate alive for as long as any clock may still wait on it, whichever
  // of the clocks and the Line is destroyed first.
  std::shared_ptr<Gate> m_gate;
  qx::WaitClock::time_point m_now{};
};

// The window with a firmware file opened on its first page, a records file in
// a folder of its own and the production tab shown.
struct Line {
  // page is taken from rig, so rig must stay declared before it: members are initialised in
  // declaration order, not in the order written here.
  explicit Line(const std::vector<std::string>& boards) : rig(boards), page(rig.dlg->ProductionPage()) {
    rig.dlg->show();
    page->SetClockFactory([] { return std::make_unique<qx::ManualClock>(); });
    records = dir.filePath(QStringLiteral("records.jsonl"));
    // Each Line writes into its own temporary folder, so record counts start at zero and one
    // test's boards are not seen by the next.
    rig.Find<QLineEdit>("recordsPathEdit")->setText(records);
    // The answer to the file prompt is queued before the click that asks for it. The same order is
    // needed wherever a test opens a file through a button.
    rig.prompts.files << Example("firmware.hex");
    Click("IDC_1001");
    rig.dlg->SelectTab(2);
  }
  // The body runs before any member is destroyed, so held burns are released while the window, the
  // page and the boards still exist.
  ~Line() { gate->Open(); }  // a failed test must not leave burns waiting forever

  void Click(const char* button) { QTest::mouseClick(rig.Find<QPushButton>(button), Qt::LeftButton); }
  // Replaces the factory set in the constructor, so it is called before Start is clicked. The
  // lambda holds its own reference to the gate.
  void HoldBurns() {
    page->SetClockFactory([gate = gate] { return std::make_unique<GatedClock>(gate); });
  }
  QString Text(const char* label) const { return rig.Find<QLabel>(label)->text(); }
  // Passed, failed and total in one string, so a single polled comparison covers all three:
  // "2/1/3" is two passed and one failed out of three.
  QString Counters() const { return Text("passedCount") + "/" + Text("failedCount") + "/" + Text("totalCount"); }
  // Reads the file afresh on each call. The newline after the last record leaves an empty piece,
  // which is skipped. A line that is not valid JSON still counts, as an empty object, so a damaged
  // record shows up as missing fields and not as a smaller count.
  std::vector<QJsonObject> Records() const {
    std::vector<QJsonObject> lines;
    for (const QByteArray& line : FileBytes(records).split('\n'))
      if (!line.isEmpty()) lines.push_back(QJsonDocument::fromJson(line).object());
    return lines;
  }
  // Null when no tile was made for that board, which is how the Stop test shows that a late board
  // was ignored.
  CBoardTile* Tile(const std::string& path) const { return page->Tiles()->Tile(path); }
  QStringList TileStates() const {
    QStringList states;
    for (CBoardTile* tile : page->Tiles()->InOrder()) states << tile->StateText();
    return states;
  }
  // The single-board pages' controls production holds off.
  QList<QWidget*> SingleBoardControls() const {
    QList<QWidget*> controls{rig.dlg->DeviceCombo()};
    for (const char* name : {"IDC_1001", "IDC_1003", "IDC_1048", "IDC_1049"}) controls << rig.Find<QWidget>(name);
    for (QPushButton* button : rig.dlg->OsdPage()->findChildren<QPushButton*>()) controls << button;
    return controls;
  }
  // True only when every control is in the given state. AllEnabled(false) is thus not the opposite
  // of AllEnabled(true): with some controls on and some off, both return false.
  bool AllEnabled(bool enabled) const {
    const auto controls = SingleBoardControls();
    return std::all_of(controls.begin(), controls.end(), [&](QWidget* w) { return w->isEnabled() == enabled; });
  }

  QTemporaryDir dir;
  QString records;
  Rig rig;
  CProductionPage* page;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

}  // namespace

// "Line 3": the example firmware and OSD files, copied beside the job.
void SaveLine3Job(const QTemporaryDir& jobDir) {
  for (const char* name : {"firmware.hex", "osd-color.txt", "osd-cmd.txt", "osd-font.txt"})
    QVERIFY(QFile::copy(Example(name), jobDir.filePath(QString::fromLatin1(name))));
  // The paths point at the copies in the job's folder, the same folder given to JobFromPages, so
  // the job does not depend on where the examples are kept.
  PagesSettings pages{jobDir.filePath(QStringLiteral("firmware.hex")), {}, {}};
  pages.osd.files = {jobDir.filePath(QStringLiteral("osd-color.txt")).toStdString(),
                     jobDir.filePath(QStringLiteral("osd-cmd.txt")).toStdString(),
                     jobDir.filePath(QStringLiteral("osd-font.txt")).toStdString()};
  QString error;
  auto job = JobFromPages(pages, true, jobDir.path(), error);
  QVERIFY2(job, qPrintable(error));
  job->name = "Line 3";
  // A bare file name: the journal is written beside the job file, where the operator mode test
  // reads it back.
  job->records = "line3.jsonl";
  std::string saveError;
  QVERIFY(qx::SaveJobFile(*job, jobDir.filePath(QStringLiteral("line3.qxjob")).toStdString(), saveError));
}

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Remembered settings outlive a single test, so the tests that check a
// remembered path or database URL clear it again at their end.
class ProductionPageTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before the other slots and runs none of them if it fails, so no test writes
  // records unless the private folder is there.
  void initTestCase() {
    // The records' default folder is the user's data folder: a private one here.
    QVERIFY(m_home.IsValid());
  }

  void productionBurnsBoardsPresentAndArrivingAndAFaultyOneFails() {
    Line line({kBoard, kFaulty});
    // Taken before the late board is added, so present[0] is the good board and present[1] the
    // faulty one for the rest of the test.
    const auto present = line.rig.backend->BoardPaths();
    line.rig.Find<QLineEdit>("IDC_1015")->setText(QStringLiteral("typed, not opened"));  // the opened file counts
    QVERIFY(line.rig.device.IsOpen());
    line.Click("startButton");
    QVERIFY(line.page->IsRunning());
    // Production takes the boards for itself, so the single-board connection must already be
    // closed when the click returns. This is checked directly, without polling.
    QVERIFY(!line.rig.device.IsOpen());
    QVERIFY(line.AllEnabled(false));
    QVERIFY(!line.rig.Find<QPushButton>("startButton")->isEnabled());

    // Added while the run is on, so the page has to notice the arrival itself. The counters reach
    // 2/1/3 only if this board is burnt as well.
    const std::string late = line.rig.backend->AddBoard(qx::test::Board(kBoard));
    QTRY_COMPARE_WITH_TIMEOUT(line.Counters(), QStringLiteral("2/1/3"), kTimeout);
    QCOMPARE(line.TileStates(), (QStringList{"PASS", "FAIL", "PASS"}));  // in port order
    // What to do with the failed board first, then the line that ended its run; the detail is in its log.
    QCOMPARE(line.Tile(present[1])->ActionText(), QString::fromStdString(qx::ActionText("set_aside")));
    QCOMPARE(line.Tile(present[1])->DetailText(), QStringLiteral("FW Write Aborted!"));
    QVERIFY(line.Tile(present[1])->RunLog().join('\n').contains(
        QStringLiteral("firmware, data stream: the board refused transfer ")));
    QCOMPARE(line.Tile(present[0])->DetailText(), QString::fromStdString(qx::PassText(true)));
    QVERIFY(line.Tile(late));

    // The page was given the hex file; the binary file holds the same image as plain bytes, which
    // must appear from address 0. The faulty board is left out because its write was cut short.
    const QByteArray image = FileBytes(Example("firmware.bin"));
    for (const std::string& path : {present[0], late}) QCOMPARE(Flash(line.rig, path, 0, image.size()), image);
    const auto records = line.Records();
    QCOMPARE(records.size(), std::size_t{3});
    const QString sha = QCryptographicHash::hash(FileBytes(Example("firmware.hex")), QCryptographicHash::Sha256).toHex();
    int failed = 0;
    for (const QJsonObject& record : records) {
      // Records are matched to boards by path and not by position, since the boards burn side by
      // side and may finish in any order.
      const bool faulty = record["board_path"].toString().toStdString() == present[1];
      QCOMPARE(record["result"].toString(), faulty ? QStringLiteral("fail") : QStringLiteral("pass"));
      QCOMPARE(record["reason"].toString(), faulty ? QStringLiteral("FW Write Aborted!") : QString());
      QCOMPARE(record["image_sha256"].toString(), sha);
      QCOMPARE(record["mem_size"].toInt(), 0x8000);  // the chip's own size
      failed += faulty;
    }
    QCOMPARE(failed, 1);
    // The shift's figures are the records' own.
    const qx::ShiftFigures& figures = line.page->Chart()->Figures();
    QCOMPARE(figures.boards, int(records.size()));
    QCOMPARE(figures.passed, int(records.size()) - failed);
    QCOMPARE(figures.failed, failed);
    QCOMPARE(figures.failureReasons, (std::vector<std::pair<std::string, int>>{{"FW Write Aborted!", failed}}));
    // Only the sum over the intervals is checked, so the test does not depend on where the burns
    // fall in time: boards that finish on either side of an interval's edge still add up to three.
    int charted = 0;
    for (const auto& interval : figures.intervals) charted += interval.passed + interval.failed;
    QCOMPARE(charted, int(records.size()));
    // Two of three boards passed: 2 / 3 = 66.7 %.
    QVERIFY(line.page->Chart()->RateText().endsWith(QStringLiteral("yield 66.7 %")));
    QCOMPARE(line.page->Chart()->ReasonTexts(), QStringList{QStringLiteral("1 × FW Write Aborted!")});
    auto* table = line.rig.Find<QTableWidget>("recordsTable");
    QCOMPARE(table->rowCount(), 3);
    // The file's length and the image's, as inspect names them.
    const QString lengths = QString::fromStdString(qx::LengthsText(qx::ReadImageFacts(Example("firmware.hex").toStdString())));
    QVERIFY(lengths.startsWith(QStringLiteral("file %1 bytes, image ")
                                   .arg(QString::fromStdString(qx::GroupedNumber(FileBytes(Example("firmware.hex")).size())))));
    // The label shows only the first 16 of the hash's 64 hex digits, while the records carry all
    // of them.
    QVERIFY2(line.Text("imageLabel").startsWith(QStringLiteral("firmware.hex, %1, SHA-256 %2").arg(lengths, sha.left(16))),
             qPrintable(line.Text("imageLabel")));

    line.Click("stopButton");
    // Stop only asks for the end; the run is over some time later, hence the polling. The
    // connection and the single-board controls are looked at only after that, since they come back
    // with the end of the run.
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
    QVERIFY(line.rig.device.IsOpen());
    QVERIFY(line.AllEnabled(true));
    // Unplugged after the run, a board's tile stays in its slot, empty, with its last result.
    line.rig.backend->RemoveBoard(late);
    QTRY_COMPARE(line.Tile(late)->StateText(), QStringLiteral("empty, last: PASS"));
  }

  void stopDuringABurnFinishesItAndGivesTheComboItsBoardBack() {
    Line line({kBoard, kBoard});
    const auto present = line.rig.backend->BoardPaths();
    line.rig.dlg->DeviceCombo()->setCurrentIndex(1);  // the operator picks a board
    // setCurrentIndex does not emit activated, which QComboBox sends only for a user's choice. The
    // signal is emitted by hand so that the window connects to the second board as it would for an
    // operator.
    emit line.rig.dlg->DeviceCombo()->activated(1);
    QCOMPARE(line.rig.device.CurrentPath(), present[1]);
    line.HoldBurns();
    line.Click("startButton");
    // Both burns must be under way before Stop is clicked. With the gate shut they cannot finish,
    // so the state checked below cannot change under the test.
    QTRY_VERIFY_WITH_TIMEOUT(line.TileStates() == (QStringList{"burning", "burning"}), kTimeout);

    line.Click("stopButton");
    QVERIFY(line.page->IsRunning());
    // Between Stop and the end of the last burn neither button works: a new run cannot start over
    // the old one, and Stop has already been given.
    QVERIFY(!line.rig.Find<QPushButton>("startButton")->isEnabled() && !line.rig.Find<QPushButton>("stopButton")->isEnabled());
    QVERIFY(line.AllEnabled(false));
    const std::string late = line.rig.backend->AddBoard(qx::test::Board(kBoard));  // no new boards now
    // Three entries in the selector prove that the arrival has been noticed. Without this wait,
    // the later checks that the board got no tile and no data could pass simply because nobody had
    // seen it yet.
    QTRY_COMPARE(line.rig.dlg->DeviceCombo()->count(), 3);
    QCOMPARE(line.Counters(), QStringLiteral("0/0/0"));

    line.gate->Open();
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
    QCOMPARE(line.Counters(), QStringLiteral("2/0/2"));
    QCOMPARE(line.TileStates(), (QStringList{"PASS", "PASS"}));
    QCOMPARE(line.Records().size(), std::size_t{2});
    QVERIFY(!line.Tile(late));
    // Erased flash reads as 0xFF, so these four bytes show that nothing was written to the late
    // board.
    QCOMPARE(Flash(line.rig, late, 0, 4), QByteArray(4, '\xFF'));
    QVERIFY(line.AllEnabled(true));
    QVERIFY(line.rig.Find<QPushButton>("startButton")->isEnabled());
    QVERIFY(line.rig.device.IsOpen());
    // The connection returns to the board the operator picked, not to the first in the list. That
    // is why the test chose index 1 at the start.
    QCOMPARE(line.rig.device.CurrentPath(), present[1]);
    QCOMPARE(line.rig.Status(1), QStringLiteral("The USB BB device is CONNECTED!\r\n"));
  }

  void closingTheWindowDuringProductionStopsAndWaitsForTheBurn() {
    Line line({kBoard});
    line.HoldBurns();
    line.Click("startButton");
    QTRY_VERIFY_WITH_TIMEOUT(line.TileStates() == QStringList{"burning"}, kTimeout);
    bool stoppingWhenReleased = false;
    // close() does not return until the burn ends, and the burn waits at the gate, so the gate has
    // to be opened from inside close(). The timer fires when close() processes events; that moment
    // is also the only one at which the stopping state can be seen.
    QTimer::singleShot(0, line.page, [&] {
      stoppingWhenReleased = line.page->IsRunning() && !line.rig.Find<QPushButton>("stopButton")->isEnabled();
      line.gate->Open();
    });
    line.rig.dlg->close();
    QVERIFY(stoppingWhenReleased);
    QVERIFY(!line.page->IsRunning());
    QVERIFY(!line.rig.dlg->isVisible());
    // The burn was finished, not dropped: closing still leaves one complete record, and it is a
    // pass.
    QCOMPARE(line.Records().size(), std::size_t{1});
    QCOMPARE(line.Records()[0]["result"].toString(), QStringLiteral("pass"));
  }

  void productionTakesTheFirmwarePagesOptionsAndTheOsdFiles_data() {
    QTest::addColumn<int>("memIndex");  // the operator's Memory Size; -1: none chosen
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("results");  // the 32K chip's, then the 24K chip's
    QTest::newRow("each chip's own size") << -1 << "Memory by each chip, CRC32, Main, then the OSD files"
                                          << QStringList{"32768 pass", "24576 pass"};
    // Index 0 is 24K. The 32K chip then fails with a size mismatch, and its record holds the
    // chosen size, 24576, instead of the chip's own 32768. The 24K chip passes in both rows.
    QTest::newRow("the operator's size") << 0 << "Memory 24K, CRC32, Main, then the OSD files"
                                         << QStringList{"24576 fail Memory Size MisMatch!", "24576 pass"};
  }
  void productionTakesTheFirmwarePagesOptionsAndTheOsdFiles() {
    QFETCH(int, memIndex);
    QFETCH(QString, options);
    QFETCH(QStringList, results);
    Line line({kBoard, "pid=2404,bcd=0117,version=0102030405"});
    const auto boards = line.rig.backend->BoardPaths();
    if (memIndex >= 0) line.rig.Find<QComboBox>("IDC_1020")->setCurrentIndex(memIndex);
    line.rig.Find<QComboBox>("IDC_1022")->setCurrentIndex(1);  // CRC32
    const char* osdButtons[] = {"IDC_1032", "IDC_1041", "IDC_1042"};
    const char* osdFiles[] = {"osd-color.txt", "osd-cmd.txt", "osd-font.txt"};
    // One file is queued and one button clicked per step, so each prompt gets the file that
    // belongs to its button. The two arrays are paired by index and must keep the same order.
    for (int i = 0; i < 3; ++i) {
      line.rig.prompts.files << Example(osdFiles[i]);
      line.Click(osdButtons[i]);
    }
    // The field is read as hexadecimal without a prefix: "61000" puts the command data at 0x61000,
    // where the flash is compared below.
    line.rig.Find<QLineEdit>("IDC_1035")->setText(QStringLiteral("61000"));
    line.rig.Find<QCheckBox>("alsoOsdCheck")->setChecked(true);
    QCOMPARE(line.Text("optionsLabel"), options);
    line.Click("startButton");
    // The total counts failures as well as passes, so the same wait serves both rows, including
    // the one in which a board fails.
    QTRY_COMPARE_WITH_TIMEOUT(line.Text("totalCount"), QStringLiteral("2"), kTimeout);
    line.Click("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);

    // The example is hex text. simplified() turns line breaks and runs of blanks into single
    // spaces, which are then removed: "A1 0B", a line break and "2C" become "A10B2C", three bytes.
    const QByteArray cmd = QByteArray::fromHex(FileBytes(Example("osd-cmd.txt")).simplified().replace(' ', ""));
    for (std::size_t i = 0; i < boards.size(); ++i) {
      const auto records = line.Records();
      const auto record = std::find_if(records.begin(), records.end(), [&](const QJsonObject& r) {
        return r["board_path"].toString().toStdString() == boards[i];
      });
      QVERIFY(record != records.end());
      const QString result = QStringLiteral("%1 %2 %3").arg((*record)["mem_size"].toInt()).arg((*record)["result"].toString(),
                                                                                                (*record)["reason"].toString());
      // A pass has an empty reason, which leaves a blank at the end, as in "32768 pass ".
      // trimmed() removes it so that the text matches the row.
      QCOMPARE(result.trimmed(), results[int(i)]);
      QCOMPARE((*record)["crc_type"].toString(), QStringLiteral("crc32"));
      if (results[int(i)].endsWith(QStringLiteral("pass"))) QCOMPARE(Flash(line.rig, boards[i], 0x61000, cmd.size()), cmd);
    }
  }

  void startRefusesBeforeAnyBoardIsTouched_data() {
    QTest::addColumn<QString>("records");  // relative to a fresh folder; "-" keeps the default
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<QString>("box");
    QTest::newRow("records file is a folder") << "." << true << "Cannot start: cannot write the records file";
    QTest::newRow("records folder missing") << "missing/records.jsonl" << true << "Cannot start: cannot write the records file";
    QTest::newRow("no firmware file") << "-" << false << "Open a firmware file on the FW Update page first.";
  }
  // Each row must be refused with exactly one message, and the window must be left as it was: no
  // run, the connection still open, the selector usable and the flash still erased.
  void startRefusesBeforeAnyBoardIsTouched() {
    QFETCH(QString, records);
    QFETCH(bool, firmware);
    QFETCH(QString, box);
    Rig rig({kBoard});
    rig.dlg->show();
    QTemporaryDir dir;
    // "." gives the temporary folder itself, which cannot be opened as a file.
    // "missing/records.jsonl" lies in a folder that was never created.
    if (records != "-") rig.Find<QLineEdit>("recordsPathEdit")->setText(dir.filePath(records));
    if (firmware) {
      rig.prompts.files << Example("firmware.hex");
      QTest::mouseClick(rig.Find<QPushButton>("IDC_1001"), Qt::LeftButton);
    }
    rig.dlg->SelectTab(2);
    QTest::mouseClick(rig.Find<QPushButton>("startButton"), Qt::LeftButton);
    QCOMPARE(rig.prompts.boxes.size(), 1);
    QVERIFY2(rig.prompts.boxes[0].startsWith(box), qPrintable(rig.prompts.boxes[0]));
    QVERIFY(!rig.dlg->ProductionPage()->IsRunning());
    QVERIFY(rig.device.IsOpen() && rig.dlg->DeviceCombo()->isEnabled());
    QCOMPARE(Flash(rig, rig.backend->BoardPaths()[0], 0, 4), QByteArray(4, '\xFF'));
  }

  void productionTilesGoInSlotOrderAndKeepTheirSlot() {
    guitest::UseProgramLook();
    CBoardTiles tiles;
    // The boards are listed out of slot order on purpose. "Port_#0010.Hub_#0001" is shown as "hub
    // 1 · port 10". The first board has no location, so its name stands in for the slot and it is
    // sorted last.
    const std::vector<qx::BoardIdentity> boards = {{"d", "Port(Quarvex)", "", ""},
                                                   {"e", "Port3", "", "Port_#0003.Hub_#0001-2"},
                                                   {"c", "Port1", "", "Port_#0001.Hub_#0002"},
                                                   {"b", "Port10", "", "Port_#0010.Hub_#0001"},
                                                   {"a", "Port2", "", "Port_#0002.Hub_#0001"}};
    for (const auto& board : boards) tiles.Add(board);
    tiles.Add(boards[3]);  // a board already shown keeps its one tile
    const auto order = [&tiles] {
      QStringList names;
      for (CBoardTile* tile : tiles.InOrder()) names << tile->SlotText() + "=" + QString::fromStdString(tile->Board().name);
      return names;
    };
    // Ports are compared as numbers, so 2 comes before 10, and hub 1-2 lies between hub 1 and hub
    // 2. Sorting the texts would put port 10 first.
    QCOMPARE(order(), (QStringList{"hub 1 · port 2=Port2", "hub 1 · port 10=Port10", "hub 1-2 · port 3=Port3",
                                   "hub 2 · port 1=Port1", "Port(Quarvex)=Port(Quarvex)"}));
    tiles.Tile("b")->SetFailed(QStringLiteral("FW Write Aborted!"), QStringLiteral("firmware, data stream: refused"),
                               "set_aside");
    QCOMPARE(tiles.Tile("b")->ActionText(), QString::fromStdString(qx::ActionText("set_aside")));
    QVERIFY(tiles.Tile("b")->RunLog().contains(QStringLiteral("firmware, data stream: refused")));
    // Removing a board empties its tile but does not delete it: the count stays at five and the
    // last result can still be read.
    tiles.Remove("b");
    QCOMPARE(tiles.Count(), 5);
    QCOMPARE(tiles.Tile("b")->GetState(), CBoardTile::State::Empty);
    QCOMPARE(tiles.Tile("b")->StateText(), QStringLiteral("empty, last: FAIL"));
    // The action and the line that ended the run are shown; the technical detail stays in the log.
    QCOMPARE(tiles.Tile("b")->DetailText(), QStringLiteral("FW Write Aborted!"));
    // Another board seated in the slot takes the same tile, in the same place.
    CBoardTile* reseated = tiles.Add({"f", "PortX", "X", "Port_#0010.Hub_#0001"});
    QCOMPARE(reseated, tiles.Tile("f"));
    QCOMPARE(reseated->GetState(), CBoardTile::State::Waiting);
    QCOMPARE(order()[1], QStringLiteral("hub 1 · port 10=PortX"));
  }

  // Boards pulled and plugged in again by the emulated timeline: each slot keeps its tile and its place.
  void tilesKeepTheirSlotsThroughUnplugAndReplug() {
    Line line({});
    line.Click("startButton");
    // The run starts with no boards, and the plan brings them in. Port 1 loses FIRST at 1000 and
    // gets SECOND at 2000, so its tile must end with the second board's pass. The board on port 2
    // leaves after failing and is not replaced.
    line.rig.backend->Plan({qx::test::Board(std::string(kBoard) + ",port=1,serial=FIRST,leave=1000"),
                            qx::test::Board(std::string(kFaulty) + ",port=2,leave=1000"),
                            qx::test::Board(std::string(kBoard) + ",port=3"),
                            qx::test::Board(std::string(kBoard) + ",port=1,serial=SECOND,arrive=2000")});
    const auto tileStates = [&line] {
      QStringList shown;
      for (CBoardTile* tile : line.page->Tiles()->InOrder())
        shown << tile->SlotText() + " " + QString::fromStdString(tile->Board().serial) + " " + tile->StateText();
      return shown;
    };
    // The double spaces come from boards without a serial: the empty text stands between the slot
    // and the state.
    QTRY_COMPARE_WITH_TIMEOUT(tileStates(), (QStringList{"hub 1 · port 1 SECOND PASS", "hub 1 · port 2  empty, last: FAIL",
                                                    "hub 1 · port 3  PASS"}),
                              kTimeout);
    line.Click("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
  }

  // Why a board failed: the tile says it, a click shows the board's whole last run, the table keeps failures in sight.
  void aFailureStaysInSightWithItsDetailAndItsLog() {
    Line line({std::string(kFaulty) + ",port=1"});
    line.Click("startButton");
    // The failure has to be recorded before the good boards are added. Only then does its place in
    // the table's first row show that failures are kept on top, and not merely that it came last.
    QTRY_COMPARE_WITH_TIMEOUT(line.Counters(), QStringLiteral("0/1/1"), kTimeout);
    QCOMPARE(line.rig.Status(1), QStringLiteral("Production running: 0 passed, 1 failed"));
    // Ports 2 to 9 are eight good boards, which with the failed one make 8/1/9.
    for (int port = 2; port <= 9; ++port) line.rig.backend->AddBoard(qx::test::Board(std::string(kBoard) + ",port=" + std::to_string(port)));
    QTRY_COMPARE_WITH_TIMEOUT(line.Counters(), QStringLiteral("8/1/9"), kTimeout);
    auto* table = line.rig.Find<QTableWidget>("recordsTable");
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("FAIL"));  // on top, however many passed after it
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("hub 1 · port 1"));
    QVERIFY(table->item(0, 7)->text().startsWith(QStringLiteral("firmware, data stream: the board refused transfer ")));
    QCOMPARE(table->item(1, 4)->text(), QStringLiteral("PASS"));

    // Tiles are in slot order, so the failed board on port 1 is the first.
    CBoardTile* failed = line.page->Tiles()->InOrder().front();
    QTest::mouseClick(failed, Qt::LeftButton);
    auto* log = line.page->Tiles()->findChild<CBoardLogWindow*>();
    QVERIFY(log && log->isVisible());
    QCOMPARE(log->windowTitle(), QStringLiteral("hub 1 · port 1: last run"));
    // Inside this loop "line" is the text being looked for and hides the Line object of the same
    // name, which is in view again after the loop.
    for (const char* line : {"FW Verison (Hex)", "FW Write Aborted!", "FAIL: FW Write Aborted!", "the board refused transfer"})
      QVERIFY2(log->Text().contains(QString::fromLatin1(line)), line);
    line.Click("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
    QCOMPARE(line.rig.Status(1), QStringLiteral("The USB BB device is CONNECTED!\r\n"));
  }

  // On a line monitor the production page grows with the window; the other pages keep their fixed size.
  void theProductionPageGrowsWithTheWindow() {
    Line line({kBoard, kBoard});
    const QSize fixed = line.rig.dlg->size();
    auto* tiles = line.page->Tiles();
    const int tilesWidth = tiles->width();
    line.rig.dlg->resize(fixed.width() + 600, fixed.height() + 300);
    QTRY_COMPARE(line.rig.dlg->width(), fixed.width() + 600);
    // All of the 600 added pixels must go to the tiles. Comparing with the width measured before
    // the resize keeps the check independent of the page's actual layout sizes.
    QCOMPARE(tiles->width(), tilesWidth + 600);
    QVERIFY(line.rig.Find<QTableWidget>("recordsTable")->height() > 114);
    // The Line button stays at the end of the database's row.
    const QRect database = line.rig.Find<QWidget>("recordsDbPanel")->geometry();
    const QRect lineButton = line.rig.Find<QPushButton>("lineButton")->geometry();
    QVERIFY(lineButton.left() > database.right());
    // The button counts as being in the same row when the two vertical ranges overlap, so their
    // heights and exact alignment may differ.
    QVERIFY(lineButton.top() < database.bottom() && lineButton.bottom() > database.top());
    line.rig.dlg->SelectTab(0);
    QCOMPARE(line.rig.dlg->size(), fixed);
  }

  void theRecordsFileIsRememberedBetweenStarts() {
    QString used;
    {
      Line line({kBoard});
      used = line.records;
      line.Click("startButton");
      QTRY_COMPARE_WITH_TIMEOUT(line.Counters(), QStringLiteral("1/0/1"), kTimeout);
      line.Click("stopButton");
      QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
    }
    Rig next;  // the program started again
    QCOMPARE(next.Find<QLineEdit>("recordsPathEdit")->text(), used);
    RememberPath(kRecordsPathKey, QString());
  }

  void productionRecordsDefaultToTheDataFolderWhichOpenFolderShows() {
    RememberPath(kRecordsPathKey, QString());  // nothing remembered: the default
    Rig rig;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QVERIFY(m_home.Holds(data));
    auto* path = rig.Find<QLineEdit>("recordsPathEdit");
    QCOMPARE(path->text(), data + QStringLiteral("/records.jsonl"));
    path->setText(QStringLiteral("line3.jsonl"));  // a bare name stays in the data folder
    QCOMPARE(rig.dlg->ProductionPage()->RecordsPath(), data + QStringLiteral("/line3.jsonl"));
    path->setText(CProductionPage::DefaultRecordsPath());
    QList<QUrl> opened;
    // Replaces the opening of a folder on the desktop with a recorder that reports success. The
    // lambda refers to a local list, so it has to be taken out again before the function ends.
    SetOpenUrlFunction([&](const QUrl& url) {
      opened << url;
      return true;
    });
    QTest::mouseClick(rig.Find<QPushButton>("openRecordsFolderButton"), Qt::LeftButton);
    SetOpenUrlFunction(nullptr);
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(data)});
    QVERIFY(rig.prompts.boxes.isEmpty());
  }


  void aJobSavedFromThePagesRunsItsRecordsNameItAndAChangedFileIsRefused() {
    Line line({kBoard});
    QTemporaryDir jobDir;
    const QString firmware = jobDir.filePath(QStringLiteral("firmware.hex"));
    // A copy is used because the test later alters the firmware file, and the shared example must
    // stay as it is for the other tests.
    QVERIFY(QFile::copy(Example("firmware.hex"), firmware));
    line.rig.prompts.files << firmware;
    line.rig.dlg->SelectTab(0);
    line.Click("IDC_1001");
    line.rig.dlg->SelectTab(2);
    const QString jobPath = jobDir.filePath(QStringLiteral("line3.qxjob"));
    // The prompt's answer has no extension. The page must add ".qxjob" itself, and the job takes
    // the name "line3" from the file.
    SetSaveFileFunction([&](QWidget*, const QString&, const QString&) { return jobDir.filePath(QStringLiteral("line3")); });
    line.Click("saveJobButton");
    SetSaveFileFunction(nullptr);
    QVERIFY2(line.rig.prompts.boxes.isEmpty(), qPrintable(line.rig.prompts.boxes.join("; ")));
    QVERIFY(line.page->Job() && QFile::exists(jobPath));
    QCOMPARE(line.Text("jobNameLabel"), QStringLiteral("line3 (line3.qxjob)"));

    line.Click("startButton");
    QTRY_COMPARE_WITH_TIMEOUT(line.Counters(), QStringLiteral("1/0/1"), kTimeout);
    line.Click("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
    const QString jobSha = QCryptographicHash::hash(FileBytes(jobPath), QCryptographicHash::Sha256).toHex();
    QCOMPARE(line.Records()[0]["job_name"].toString(), QStringLiteral("line3"));
    QCOMPARE(line.Records()[0]["job_sha256"].toString(), jobSha);

    // One byte of the firmware changed: the job is refused naming the file, and Start stays disabled.
    QByteArray bytes = FileBytes(firmware);
    // The new value differs whatever the byte was: '1' becomes '2' and anything else becomes '1'.
    // The length stays the same, so only the hash can give the change away.
    bytes[1] = bytes[1] == '1' ? '2' : '1';
    QFile changed(firmware);
    QVERIFY(changed.open(QIODevice::WriteOnly) && changed.write(bytes) == bytes.size());
    changed.close();
    QVERIFY(!line.page->OpenJob(jobPath, false));
    QCOMPARE(line.rig.prompts.boxes.size(), 1);
    QVERIFY2(line.rig.prompts.boxes[0].startsWith(QStringLiteral("The job %1 is refused: ").arg(jobPath)) &&
                 line.rig.prompts.boxes[0].contains(QStringLiteral("firmware.hex: SHA-256 is ")),
             qPrintable(line.rig.prompts.boxes[0]));
    QVERIFY(!line.rig.Find<QPushButton>("startButton")->isEnabled());
    // Calls Start() directly, past the disabled button, to show that the page itself refuses to
    // run after a refused job.
    line.page->Start();
    QVERIFY(!line.page->IsRunning());
    QCOMPARE(line.Records().size(), std::size_t{1});
  }

  // A database that does not answer leaves the records waiting, counted,
  // without stopping the start; a job's database is used in place of the typed one.
  void theJobsDatabaseIsForwardedToAndAnUnansweringOneCountsTheRecordsWaiting() {
#ifdef _WIN32
    QSKIP("the Windows build has no records database client");
#endif
    Line line({kBoard});
    // The host is a path inside the test's own folder that is never created, so nothing can answer
    // there and the outcome does not depend on the machine.
    const QString url = QStringLiteral("host=%1/nowhere user=station dbname=production").arg(line.dir.path());
    QTemporaryDir jobDir;
    QVERIFY(QFile::copy(Example("firmware.hex"), jobDir.filePath(QStringLiteral("firmware.hex"))));
    QString error;
    auto job = JobFromPages({jobDir.filePath(QStringLiteral("firmware.hex")), {}, {}}, false, jobDir.path(), error);
    QVERIFY2(job, qPrintable(error));
    job->name = "Line 3";
    job->database = url.toStdString();
    std::string saveError;
    QVERIFY(qx::SaveJobFile(*job, jobDir.filePath(QStringLiteral("line3.qxjob")).toStdString(), saveError));
    // Clears the typed URL first, so the one found after opening the job can only be the job's.
    line.page->RecordsDb()->SetUrl(QString());
    QVERIFY(line.page->OpenJob(jobDir.filePath(QStringLiteral("line3.qxjob")), false));
    QCOMPARE(line.page->RecordsDb()->Url(), url);

    // With the burn held, no record exists yet and "0 waiting" is a lasting state the test can
    // wait for. Once the gate opens, the one record brings the count to 1.
    line.HoldBurns();
    line.Click("startButton");
    QTRY_COMPARE_WITH_TIMEOUT(line.page->RecordsDb()->StateText(), QStringLiteral("Database unreachable, 0 waiting"),
                              kTimeout);
    line.gate->Open();
    QTRY_COMPARE_WITH_TIMEOUT(line.Counters(), QStringLiteral("1/0/1"), kTimeout);
    line.Click("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
    QCOMPARE(line.page->RecordsDb()->StateText(), QStringLiteral("Database unreachable, 1 waiting"));
    QVERIFY2(line.rig.prompts.boxes.isEmpty(), qPrintable(line.rig.prompts.boxes.join("; ")));
    // The pages' settings again: the typed URL, kept for the next start when it was used.
    line.Click("usePagesButton");
    // The URL is empty again because that was the typed value before the job was opened: the job's
    // database was not copied into the page's own setting.
    QVERIFY(line.page->RecordsDb()->Url().isEmpty());
    line.page->RecordsDb()->SetUrl(url);
    line.Click("startButton");
    // The board that passed is still seated: it is not burnt again, but the typed database is used.
    QTRY_VERIFY_WITH_TIMEOUT(line.page->RecordsDb()->StateText().startsWith(QStringLiteral("Database unreachable")),
                             kTimeout);
    // The run starts once the database's connect on its worker is done (a Stop before would give it up).
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->RecordsDb()->Busy(), kTimeout);
    line.Click("stopButton");
    QTRY_VERIFY_WITH_TIMEOUT(!line.page->IsRunning(), kTimeout);
    // A newly made panel reads the stored setting, so this shows that the typed URL was kept. The
    // setting is then removed so that later tests do not start with a database.
    QCOMPARE(CRecordsDbPanel().Url(), url);
    QSettings().remove(QStringLiteral("records/database"));
  }

  void operatorModeOffersNoWayToChangeWhatIsBurnt() {
    QTemporaryDir jobDir;
    SaveLine3Job(jobDir);

    Rig rig({kBoard});
    rig.dlg->show();
    CProductionPage* page = rig.dlg->ProductionPage();
    page->SetClockFactory([] { return std::make_unique<qx::ManualClock>(); });
    QVERIFY(page->OpenJob(jobDir.filePath(QStringLiteral("line3.qxjob")), true));
    QVERIFY(rig.dlg->IsOperatorMode() && page->isVisible());
    QCOMPARE(rig.Find<QLabel>("jobNameLabel")->text(), QStringLiteral("Line 3 (line3.qxjob)"));
    QVERIFY(QFontInfo(rig.Find<QLabel>("jobNameLabel")->font()).pixelSize() > QFontInfo(page->font()).pixelSize());

    // Every control the operator can reach, stopped and while running.
    const auto reachable = [&] {
      QStringList names;
      for (QWidget* w : rig.dlg->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(rig.dlg.get()) || !w->isEnabled()) continue;
        const auto* text = qobject_cast<QPlainTextEdit*>(w);
        // A header only sizes the records table's columns; it edits nothing.
        const auto* view = qobject_cast<QHeaderView*>(w) ? nullptr : qobject_cast<QAbstractItemView*>(w);
        const bool takesInput = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                qobject_cast<QTextEdit*>(w) || (text && !text->isReadOnly()) ||
                                (view && view->editTriggers() != QAbstractItemView::NoEditTriggers);
        if (takesInput)
          names << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
      }
      // Tabs are not widgets of their own, so the loop above does not find them. They are added by
      // index, and only the production tab, number 2, may remain.
      if (auto* tabs = rig.dlg->findChild<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
          if (tabs->isTabVisible(i) && tabs->isTabEnabled(i)) names << QStringLiteral("tab %1").arg(i);
      names.sort();
      return names;
    };
    // Besides Start and Stop, only views: the records folder and the line.
    QVERIFY2(reachable() == (QStringList{"lineButton", "openRecordsFolderButton", "startButton", "tab 2"}), qPrintable(reachable().join(QStringLiteral(", "))));
    QTest::mouseClick(rig.Find<QPushButton>("startButton"), Qt::LeftButton);
    QVERIFY(page->IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(rig.Find<QPushButton>("stopButton")->isEnabled(), kTimeout);  // the connect's worker is done
    QVERIFY2(reachable() == (QStringList{"lineButton", "openRecordsFolderButton", "stopButton", "tab 2"}), qPrintable(reachable().join(QStringLiteral(", "))));
    QTRY_COMPARE_WITH_TIMEOUT(rig.Find<QLabel>("totalCount")->text(), QStringLiteral("1"), kTimeout);
    QTest::mouseClick(rig.Find<QPushButton>("stopButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->IsRunning(), kTimeout);
    QVERIFY2(reachable() == (QStringList{"lineButton", "openRecordsFolderButton", "startButton", "tab 2"}), qPrintable(reachable().join(QStringLiteral(", "))));
    // The job's records journal, the job named in it, and its OSD files burnt.
    const auto lines = FileBytes(jobDir.filePath(QStringLiteral("line3.jsonl"))).split('\n');
    QCOMPARE(QJsonDocument::fromJson(lines[0]).object()["job_name"].toString(), QStringLiteral("Line 3"));
    const QByteArray cmd = QByteArray::fromHex(FileBytes(Example("osd-cmd.txt")).simplified().replace(' ', ""));
    // The job was saved without setting an OSD address, so the command data is at 0x60000, not at
    // the 0x61000 typed in the options test.
    QCOMPARE(Flash(rig, rig.backend->BoardPaths()[0], 0x60000, cmd.size()), cmd);
    QVERIFY(rig.prompts.boxes.isEmpty());
  }

  // Operator mode takes the boards from the single-board connection: never
  // from under a firmware page's burn, and for good once it has begun, however
  // a burn ends after it.
  void operatorModeWaitsForAPageBurnAndKeepsTheBoardsForProduction() {
    QTemporaryDir jobDir;
    SaveLine3Job(jobDir);
    const QString jobPath = jobDir.filePath(QStringLiteral("line3.qxjob"));
    Rig rig({kBoard, std::string(kBoard) + ",port=2"});
    rig.dlg->show();
    CProductionPage* page = rig.dlg->ProductionPage();
    rig.prompts.files << Example("firmware.hex");
    QTest::mouseClick(rig.Find<QPushButton>("IDC_1001"), Qt::LeftButton);
    rig.Find<QCheckBox>("operatorModeCheck")->setChecked(true);
    // Each flag starts at the value that would fail the checks below, so the test cannot pass if
    // the signal never comes.
    bool openHeld = false, opened = true, operatorDuringBurn = true;
    connect(rig.dlg->FwPage(), &CFWUpdatePage::BurnRunning, this, [&](bool running) {
      // Only the start of the burn is of interest. The attempt to open the job is made inside this
      // handler, while the page's burn is certain to be running.
      if (!running) return;
      openHeld = !rig.Find<QPushButton>("openJobButton")->isEnabled();
      opened = page->OpenJob(jobPath, true);
      operatorDuringBurn = rig.dlg->IsOperatorMode();
    });
    QTest::mouseClick(rig.Find<QPushButton>("IDC_1003"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!rig.dlg->FwPage()->IsBurnRunning(), kTimeout);
    QVERIFY(openHeld);
    QVERIFY(!opened && !operatorDuringBurn);
    // The one message is the refusal of the job during the burn; the burn itself ran to its
    // verified end undisturbed.
    QCOMPARE(rig.prompts.boxes.size(), 1);
    QVERIFY2(rig.dlg->FwPage()->LogText().contains(QStringLiteral("CRC Verification Successful")),
             qPrintable(rig.dlg->FwPage()->LogText()));
    QVERIFY(rig.Find<QPushButton>("openJobButton")->isEnabled());

    QVERIFY(page->OpenJob(jobPath, true));
    QVERIFY(rig.dlg->IsOperatorMode() && !rig.device.IsOpen());
    // A burn's end heard after operator mode began gives the selector nothing back.
    emit rig.dlg->FwPage()->BurnRunning(true);
    emit rig.dlg->FwPage()->BurnRunning(false);
    QVERIFY(!rig.dlg->DeviceCombo()->isEnabled());
    QVERIFY(!rig.device.IsOpen());
    // Changing the list of boards is another occasion on which the window might connect by itself.
    // The selector follows the change down to one entry, but the connection must stay closed.
    rig.backend->RemoveBoard(rig.backend->BoardPaths().front());
    QTRY_COMPARE(rig.dlg->DeviceCombo()->count(), 1);
    QVERIFY(!rig.device.IsOpen());
  }

 private:
  // A member of the test class, so the private folder exists before the first slot runs and lasts
  // until after the last one.
  guitest::PrivateHome m_home;
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ProductionPageTest)
#include "ProductionPageTest.moc"
