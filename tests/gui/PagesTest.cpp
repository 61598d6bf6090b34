// The two pages driven through their controls on emulated boards: start
// state, opening files through the dialogs (good and bad), a firmware burn on
// the worker thread and an OSD burn, with what the window shows meanwhile.
#include <QApplication>
#include <QClipboard>
#include <QItemSelection>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

#include "DataDumpView.h"
#include "FWUpdate.h"
#include "image/DataDump.h"
#include "GradientProgressCtrl.h"
#include "GuiTestSupport.h"
#include "UpdateOSD.h"

using guitest::Example;
using guitest::Rig;

namespace {

// Describes one emulated board. A test can append further options after a comma, as the unplug
// test does with fail-after=2000.
const char* kBoard = "pid=2404,bcd=011f,version=0102030405";
// Both filter strings are compared whole with the text recorded when a page opens its dialog, so a
// change of wording or extension order in a page has to be made here too.
const QString kFwDialog = QStringLiteral("File Hex File(*.hex)|*.hex|Bin Files(*.bin)|*.bin|Text Files(*.txt)|*.txt||");
const QString kOsdDialog = QStringLiteral("文件 文本文件(*.txt)|*.txt||");

// Runs `action` each time the watched widget is shown.
class OnShow : public QObject {
 public:
  // The filter is not owned by the watched widget: the helper has to stay in scope for as long as
  // the action should run, and Qt drops the filter when the helper is destroyed.
  OnShow(QWidget* watched, std::function<void()> action) : m_action(std::move(action)) { watched->installEventFilter(this); }
  // Returning false lets the event go on to the widget, so watching does not change what the page
  // does.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) m_action();
    return false;
  }

 private:
  std::function<void()> m_action;
};

// Runs `action` each time the watched widget is enabled or disabled.
class OnEnabledChange : public QObject {
 public:
  OnEnabledChange(QWidget* watched, std::function<void()> action) : m_action(std::move(action)) {
    watched->installEventFilter(this);
  }
  // Qt sends EnabledChange after the state has changed, so the action can ask isEnabled() for the
  // new one. Disabling or enabling a parent sends the event to its children as well, so a button
  // reports a change made to its whole page.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) m_action();
    return false;
  }

 private:
  std::function<void()> m_action;
};

// Runs `action` for each event of one type that reaches the watched object.
class OnEvent : public QObject {
 public:
  OnEvent(QObject* watched, QEvent::Type type, std::function<void()> action)
      : m_type(type), m_action(std::move(action)) {
    watched->installEventFilter(this);
  }
  // Unlike the two helpers above, the event type is chosen by the caller. With QEvent::MetaCall it
  // counts the queued calls delivered to an object, which is how signals from another thread
  // arrive.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == m_type) m_action();
    return false;
  }

 private:
  QEvent::Type m_type;
  std::function<void()> m_action;
};

// A file that can't be opened gives an empty array, the same result as an empty file.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The OSD files are hex text. simplified() turns line breaks and runs of blanks into single
// spaces, which are then removed: "54 00", a line break and "12" become "540012", and so the bytes
// 54 00 12.
QByteArray OsdBytes(const QString& path) { return QByteArray::fromHex(FileBytes(path).simplified().replace(' ', "")); }

// Reads back the chip of the rig's first board, past the page and its log, so a test can compare
// what was really written. The returned array is a copy of its own.
QByteArray Flash(Rig& rig, std::uint32_t address, qsizetype count) {
  const auto bytes = rig.backend->Chip(std::size_t{0})->ReadFlash(address, static_cast<std::uint32_t>(count));
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The event is sent to the button directly, so its handler has run by the time this returns. A
// disabled button ignores it, which the tests of held controls rely on.
void Click(Rig& rig, const char* button) { QTest::mouseClick(rig.Find<QPushButton>(button), Qt::LeftButton); }

void OpenFirmware(Rig& rig, const QString& path) {
  rig.prompts.files << path;
  Click(rig, "IDC_1001");
}

// The order is colour, command, font, and must match the order in which LoadOsdFiles queues the
// files: each click takes the next path.
const char* const kOsdOpenButtons[] = {"IDC_1032", "IDC_1041", "IDC_1042"};

void LoadOsdFiles(Rig& rig) {
  rig.prompts.files << Example("osd-color.txt") << Example("osd-cmd.txt") << Example("osd-font.txt");
  for (const char* button : kOsdOpenButtons) Click(rig, button);
}

// Closes a menu or modal box that an action opened, and names it.
void CloseWhatOpened(QStringList& opened) {
  // A context menu is a popup and not a modal window, so it is looked for separately. With nothing
  // open the list stays as it was, and an empty list means that nothing got through.
  if (QWidget* menu = QApplication::activePopupWidget()) {
    opened << QStringLiteral("menu");
    menu->close();
  } else if (QWidget* box = QApplication::activeModalWidget()) {
    opened << box->windowTitle();
    box->close();
  }
}

// Polls while events are processed, so the worker's queued signals reach the window. The click
// that starts the burn must already have set it running, or the wait ends on its first look.
void WaitForBurnEnd(Rig& rig) { QTRY_VERIFY_WITH_TIMEOUT(!rig.dlg->FwPage()->IsBurnRunning(), 60000); }

}  // namespace

// Each test builds its own Rig, so boards, queued files and recorded boxes don't carry over from
// one test to the next. Qt Test runs the private slots, and one whose name ends in _data supplies
// the rows for the slot of the same name.
class PagesTest : public QObject {
  Q_OBJECT

 private slots:
  void firmwarePageStartState() {
    Rig rig;
    QCOMPARE(rig.dlg->FwPage()->LogText(), QStringLiteral("CRC8 has been selected!\n"));
    QCOMPARE(rig.Find<QLineEdit>("IDC_1006")->text(), QStringLiteral("0"));
    QCOMPARE(rig.Find<QLineEdit>("IDC_1008")->text(), QStringLiteral("32"));
    QVERIFY(rig.Find<QLineEdit>("IDC_1006")->isReadOnly() && rig.Find<QLineEdit>("IDC_1008")->isReadOnly());
    QCOMPARE(rig.Find<QComboBox>("IDC_1020")->currentText(), QStringLiteral("32K"));
    QCOMPARE(rig.Find<QComboBox>("IDC_1022")->currentText(), QStringLiteral("CRC8"));
    // The window is not shown in this test, so isVisible() would be false for every control.
    // isHidden() tells whether the bar itself has been hidden.
    QVERIFY(rig.Find<QWidget>("IDC_1010")->isHidden());
  }

  void osdPageStartState() {
    Rig rig;
    // The addresses are hexadecimal without a prefix: 54000 is the 0x54000 at which
    // osdBurnThroughThePage reads the flash back.
    QCOMPARE(rig.Find<QLineEdit>("IDC_1030")->text(), QStringLiteral("54000"));
    QCOMPARE(rig.Find<QLineEdit>("IDC_1035")->text(), QStringLiteral("60000"));
    QCOMPARE(rig.Find<QLineEdit>("IDC_1039")->text(), QStringLiteral("68000"));
    QVERIFY(rig.dlg->OsdPage()->LogText().isEmpty());
    // Both pages have a bar named IDC_1010, so this one is looked up under the OSD page.
    QVERIFY(rig.dlg->OsdPage()->findChild<QProgressBar*>("IDC_1010")->isHidden());
  }

  void choosingCrc32IsLoggedAndResetsTheBar() {
    Rig rig;
    auto* bar = rig.Find<CGradientProgressCtrl>("IDC_1010");
    // Moved off zero first, so that the zero checked at the end can only come from a reset.
    bar->SetPos(40);
    rig.Find<QComboBox>("IDC_1022")->setCurrentIndex(1);
    QVERIFY(rig.dlg->FwPage()->LogText().endsWith(QStringLiteral("CRC32 has been selected!\n")));
    QCOMPARE(bar->GetPos(), 0);
  }

  void firmwareBurnThroughThePage() {
    Rig rig({kBoard});
    // A child of a window that is not shown gets no Show event, and without one the OnShow action
    // below would not run.
    rig.dlg->show();
    OpenFirmware(rig, Example("firmware.hex"));
    QCOMPARE(rig.prompts.dialogs, QStringList{kFwDialog});
    QVERIFY(rig.dlg->FwPage()->LogText().contains(QStringLiteral("FW Verison (Hex): 01 02 03 04 05\n")));

    auto* bar = rig.Find<CGradientProgressCtrl>("IDC_1010");
    // The flags start as true, so the test also fails if the bar is never shown and nothing is
    // sampled.
    bool pageEnabled = true, comboEnabled = true, osdBurnEnabled = true;
    const OnShow duringBurn(bar, [&] {
      pageEnabled = rig.dlg->FwPage()->isEnabled();
      comboEnabled = rig.dlg->DeviceCombo()->isEnabled();
      osdBurnEnabled = rig.Find<QPushButton>("IDC_1043")->isEnabled();
    });
    QList<int> positions;
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) { positions << v; });

    Click(rig, "IDC_1003");
    WaitForBurnEnd(rig);

    QVERIFY(!pageEnabled && !comboEnabled && !osdBurnEnabled);
    // The values 0 and 100 alone would not prove progress; at least one step has to fall between
    // them.
    QVERIFY2(std::any_of(positions.begin(), positions.end(), [](int v) { return v > 0 && v < 100; }), "progress shown");
    QVERIFY2(rig.dlg->FwPage()->LogText().contains(QStringLiteral("FW Write Completed!\n")),
             qPrintable(rig.dlg->FwPage()->LogText()));
    QVERIFY(rig.dlg->FwPage()->isEnabled() && rig.dlg->DeviceCombo()->isEnabled());
    QVERIFY(rig.Find<QPushButton>("IDC_1043")->isEnabled());
    QVERIFY(bar->isHidden());
    QCOMPARE(rig.Find<QLabel>("IDC_1019")->text(), QString());
    QVERIFY(rig.prompts.boxes.isEmpty());
    // The page was given the .hex file, and the flash is compared with the .bin one, so this
    // checks the parsing of the records as well as the write.
    const QByteArray image = FileBytes(Example("firmware.bin"));
    QCOMPARE(Flash(rig, 0, image.size()), image);
  }

  void aBurnTellsTheWindowEachProgressStepOnce() {
    // The burn repeats a 5 % step for every byte in it (thousands of calls
    // for an image of some kilobytes); each would wake the window's thread.
    Rig rig({kBoard});
    OpenFirmware(rig, Example("firmware.hex"));
    auto* bar = rig.Find<CGradientProgressCtrl>("IDC_1010");
    QList<int> positions;
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) { positions << v; });
    int posted = 0;
    // valueChanged is silent when a bar is set to the value it already has, so repeated steps
    // would not show in positions. Counting the calls delivered to the page does reveal them.
    const OnEvent countPosted(rig.dlg->FwPage(), QEvent::MetaCall, [&] { ++posted; });

    Click(rig, "IDC_1003");
    WaitForBurnEnd(rig);

    QVERIFY2(rig.dlg->FwPage()->LogText().contains(QStringLiteral("FW Write Completed!\n")),
             qPrintable(rig.dlg->FwPage()->LogText()));
    QList<int> steps;
    for (int percent = 5; percent <= 100; percent += 5) steps << percent;
    // The expected steps are 5, 10 and so on to 100, twenty in all. Only the first twenty values
    // are compared, so a later reset of the bar does not matter.
    QCOMPARE(positions.mid(0, steps.size()), steps);
    // The bound leaves room for other queued calls, such as log lines and the end of the burn,
    // beside the twenty steps, yet is far below one call for each byte.
    QVERIFY2(posted < 100, qPrintable(QString::number(posted)));
  }

  void unplugAndClicksDuringABurn() {
    // The board goes in the middle of the image stream, whenever the window
    // shows the progress: the burn does not wait for the window.
    Rig rig({std::string(kBoard) + ",fail-after=2000"});
    rig.dlg->show();
    OpenFirmware(rig, Example("firmware.bin"));
    // Opening the firmware has already recorded one dialog, so the check after the burn is against
    // this count and not against zero.
    const int dialogsBefore = int(rig.prompts.dialogs.size());
    auto* bar = rig.Find<CGradientProgressCtrl>("IDC_1010");
    const OnShow duringBurn(bar, [&] {
      // Clicks the burn button itself, the firmware page's other buttons and the OSD burn while
      // the burn holds them.
      for (const char* name : {"IDC_1003", "IDC_1001", "IDC_1048", "IDC_1049", "IDC_1043"}) Click(rig, name);
    });
    // Pulled, for the window to see, once the image stream has begun.
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
      // The value changes more than once, and front() needs a list that is not empty, so the board
      // is removed only while one is still listed.
      if (v > 0 && !rig.backend->BoardPaths().empty()) rig.backend->RemoveBoard(rig.backend->BoardPaths().front());
    });
    Click(rig, "IDC_1003");
    WaitForBurnEnd(rig);
    QCOMPARE(rig.prompts.dialogs.size(), dialogsBefore);  // no Open got through
    QVERIFY(rig.dlg->FwPage()->isEnabled());
    // The window may learn of the unplugging after the burn has ended, so the status is waited for
    // and not read at once.
    QTRY_COMPARE(rig.Status(1), QStringLiteral("The USB BB device is DISCONNECTED\r\n"));
    const QString log = rig.dlg->FwPage()->LogText();
    QVERIFY2(log.endsWith(QStringLiteral("FW Write Aborted!\n")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("FW Write Completed!")));
  }

  // A click that lands as the burn ends, whether the page has just been
  // enabled again or the window has just heard of the end: either a second
  // burn runs or the click is refused, and the window is usable afterwards.
  void aBurnClickAtTheEndOfABurn_data() {
    QTest::addColumn<bool>("atTheEnd");
    QTest::addColumn<int>("burns");
    // The second column is the number of completed burns expected in the log: 1 when the extra
    // click is refused, 2 when it starts another burn.
    QTest::newRow("as the page is enabled again") << false << 1;
    QTest::newRow("as the window hears the burn ended") << true << 2;
  }
  void aBurnClickAtTheEndOfABurn() {
    QFETCH(bool, atTheEnd);
    QFETCH(int, burns);
    Rig rig({kBoard});
    rig.dlg->show();
    OpenFirmware(rig, Example("firmware.bin"));
    auto* burn = rig.Find<QPushButton>("IDC_1003");
    int clicks = 0;
    // A second burn ends with the same signals as the first, so without the guard it would start a
    // third. The count goes up before the click because the click is handled at once and can lead
    // back here.
    const auto clickOnce = [&] {
      if (clicks > 0) return;
      ++clicks;
      Click(rig, "IDC_1003");
    };
    // The event also comes when the button is disabled at the start of the burn, hence the check
    // of its state.
    OnEnabledChange enabled(burn, [&] {
      if (!atTheEnd && burn->isEnabled()) clickOnce();
    });
    connect(rig.dlg->FwPage(), &CFWUpdatePage::BurnRunning, this, [&](bool running) {
      if (atTheEnd && !running) clickOnce();
    });

    Click(rig, "IDC_1003");
    QTRY_VERIFY_WITH_TIMEOUT(!rig.dlg->FwPage()->IsBurnRunning(), 20000);

    QCOMPARE(clicks, 1);
    const QString log = rig.dlg->FwPage()->LogText();
    QCOMPARE(log.count(QStringLiteral("FW Write Completed!")), burns);
    QVERIFY(!rig.dlg->FwPage()->Logic().IsBurning());
    QVERIFY(rig.dlg->FwPage()->isEnabled() && burn->isEnabled());
    QVERIFY(rig.dlg->DeviceCombo()->isEnabled() && rig.Find<QPushButton>("IDC_1043")->isEnabled());
    // close() returns true only if the window accepts it, so no burn may still be holding the
    // window open.
    QVERIFY(rig.dlg->close());
  }

  // The panel shows the dump's rows from the page's own image buffer, so the
  // largest image opens without turning into tens of megabytes of text.
  void theDataPanelShowsTheImageRowByRow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    // Size 0 means the example file as it stands; any other size makes the test write a file of
    // that many bytes.
    QTest::newRow("example") << QStringLiteral("firmware.bin") << 0;
    QTest::newRow("16 MiB") << QStringLiteral("large.bin") << (16 << 20);
  }
  void theDataPanelShowsTheImageRowByRow() {
    QFETCH(QString, name);
    QFETCH(int, size);
    Rig rig;
    QTemporaryDir dir;
    QString path = Example(qPrintable(name));
    if (size > 0) {
      path = dir.filePath(name);
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QByteArray bytes(size, '\0');
      // i * 7 alone repeats every 256 bytes; i / 4096 shifts each 4 KiB block by one more. Offset
      // 0 gives 0, while offset 4096 gives 28672 + 1, whose low byte is 1, so a row taken from a
      // neighbouring block shows up as wrong.
      for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 4096);
      // The file object ends with this block, which closes and flushes it before the page reads
      // the path.
      file.write(bytes);
    }
    OpenFirmware(rig, path);
    const auto image = rig.dlg->FwPage()->Logic().m_pImage;
    QVERIFY(image);

    auto* panel = rig.Find<CDataDumpView>("IDC_1017");
    QCOMPARE(panel->Model()->Image(), image);  // shared, not copied
    const int rows = panel->Model()->rowCount();
    // Rounds up, so a last row of fewer than 16 bytes is counted: 33 bytes make 3 rows. The 16 MiB
    // image makes 1048576.
    QCOMPARE(rows, int((image->size() + 15) / 16));
    // The formatter parts its lines with CRLF, while the joined rows and the copied text use a
    // bare newline.
    const auto dumpOf = [](std::span<const std::uint8_t> bytes) {
      return QString::fromStdString(qx::FormatDataDump(bytes)).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    const std::span<const std::uint8_t> bytes(*image);
    if (size == 0) {
      QStringList shown;
      for (int row = 0; row < rows; ++row) shown << panel->Model()->index(row).data().toString();
      QCOMPARE(shown.join('\n'), dumpOf(bytes));
    } else {
      // Formatting every row of the large image would build the huge text that the panel avoids,
      // so only its last row is compared. The size is a multiple of 16, so that row is full.
      QCOMPARE(panel->Model()->index(rows - 1).data().toString(), dumpOf(bytes.last(16)));
    }

    // Selected rows copy as the panel's lines.
    panel->selectionModel()->select(QItemSelection(panel->Model()->index(0), panel->Model()->index(1)),
                                    QItemSelectionModel::Select);
    QTest::keySequence(panel, QKeySequence::Copy);
    // Rows 0 and 1 hold 16 bytes each, hence the first 32 bytes.
    QCOMPARE(QGuiApplication::clipboard()->text(), dumpOf(bytes.first(32)));

    OpenFirmware(rig, QString());  // a cancelled dialog keeps the image, and the panel shows it
    QCOMPARE(panel->Model()->Image(), image);
  }

  void badFirmwareFilesKeepTheLoadedImage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    // A row without content writes no file, so the path in the temporary folder does not exist.
    QTest::newRow("missing file") << "missing.hex" << QByteArray() << "Read ";
    // The bytes 01 00 00 06 00 F9 add up to 0x100, so the checksum is right and the record can
    // only be refused for its type, 06.
    QTest::newRow("unknown record type") << "bad.hex" << QByteArray(":0100000600F9\r\n:00000001FF\r\n")
                                         << "The file format is incorrect!";
    QTest::newRow("dialog cancelled") << "" << QByteArray() << "Read ";
    // An empty message means that no box is expected.
    QTest::newRow("another extension") << "notes.doc" << QByteArray("text") << "";
  }
  // The page shows what Burn sends: the path and the rows of the image kept.
  void badFirmwareFilesKeepTheLoadedImage() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    Rig rig({kBoard});
    OpenFirmware(rig, Example("firmware.bin"));
    // Kept so that the check after the bad file can tell the same buffer from a new one with equal
    // content.
    const auto image = rig.dlg->FwPage()->Logic().m_pImage;
    QVERIFY(image);

    QTemporaryDir dir;
    QString path = name.isEmpty() ? QString() : dir.filePath(name);
    if (!content.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    OpenFirmware(rig, path);
    QCOMPARE(rig.prompts.boxes.size(), message.isEmpty() ? 0 : 1);  // another extension loads nothing, silently
    if (!message.isEmpty()) QVERIFY2(rig.prompts.boxes[0].startsWith(message), qPrintable(rig.prompts.boxes[0]));
    QCOMPARE(rig.dlg->FwPage()->Logic().m_pImage, image);
    QCOMPARE(rig.Find<QLineEdit>("IDC_1015")->text(), Example("firmware.bin"));
    QCOMPARE(rig.Find<CDataDumpView>("IDC_1017")->Model()->Image(), image);
    QCOMPARE(rig.dlg->FwPage()->ProductionFile(), Example("firmware.bin"));
    QVERIFY(rig.dlg->FwPage()->isEnabled());
  }

  void imageTooLargeForTheChipIsRefusedAtBurn() {
    Rig rig({kBoard});  // a 32 KiB chip
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("large.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 40 * 1024 is 40960 bytes, 8192 more than the 32768 of the chip.
    file.write(QByteArray(40 * 1024, '\x5a'));
    // The file object lives on to the end of the test, so it has to be closed here for the page to
    // read all of it.
    file.close();
    OpenFirmware(rig, file.fileName());
    Click(rig, "IDC_1003");
    WaitForBurnEnd(rig);
    QVERIFY(!rig.prompts.boxes.isEmpty());
    QVERIFY(!rig.dlg->FwPage()->LogText().contains(QStringLiteral("FW Write Completed!")));
    QVERIFY(rig.dlg->FwPage()->isEnabled() && rig.dlg->DeviceCombo()->isEnabled());
  }

  void osdBurnThroughThePage() {
    Rig rig({kBoard});
    rig.dlg->show();
    // Controls on a tab that is not current are not shown, so without this the bar would send no
    // Show event when the burn starts.
    rig.dlg->SelectTab(1);
    const QString files[] = {Example("osd-color.txt"), Example("osd-cmd.txt"), Example("osd-font.txt")};
    const char* buttons[] = {"IDC_1032", "IDC_1041", "IDC_1042"};
    for (int i = 0; i < 3; ++i) {
      rig.prompts.files << files[i];
      Click(rig, buttons[i]);
    }
    QCOMPARE(rig.prompts.dialogs, QStringList(3, kOsdDialog));
    QCOMPARE(rig.Find<QLineEdit>("IDC_1036")->text(), files[1]);

    auto* bar = rig.dlg->OsdPage()->findChild<QProgressBar*>("IDC_1010");
    // These start as false and are set only when the bar appears, so a burn that never shows its
    // bar fails the test.
    bool buttonsHeld = false, fwBurnHeld = false;
    const OnShow duringBurn(bar, [&] {
      buttonsHeld = !rig.Find<QPushButton>("IDC_1043")->isEnabled() && !rig.Find<QPushButton>("IDC_1032")->isEnabled();
      fwBurnHeld = !rig.Find<QPushButton>("IDC_1003")->isEnabled() && !rig.dlg->DeviceCombo()->isEnabled();
    });
    // No wait follows: the OSD burn runs inside the click, and is over when this returns.
    Click(rig, "IDC_1043");

    QVERIFY(buttonsHeld && fwBurnHeld);
    QVERIFY(rig.prompts.boxes.isEmpty());
    QVERIFY(!rig.dlg->OsdPage()->LogText().isEmpty());
    QVERIFY(bar->isHidden());
    QCOMPARE(bar->value(), 0);
    QVERIFY(rig.Find<QPushButton>("IDC_1043")->isEnabled() && rig.Find<QPushButton>("IDC_1003")->isEnabled());
    // The three start addresses the page shows, in the order of files, so files[1] is read back
    // from 0x60000.
    const std::uint32_t addresses[] = {0x54000, 0x60000, 0x68000};
    for (int i = 0; i < 3; ++i) {
      const QByteArray expected = OsdBytes(files[i]);
      QCOMPARE(Flash(rig, addresses[i], expected.size()), expected);
    }
  }

  // Its clicks are taken during the burn's pauses: nothing may then reach the
  // device or open a box that holds the burn, and closing waits for the end.
  void nothingElseRunsDuringAnOsdBurn() {
    Rig rig({kBoard});
    rig.dlg->show();
    // Keyboard shortcuts belong to the active window; without this the F1 press below could do
    // nothing merely for lack of focus.
    QVERIFY(QTest::qWaitForWindowActive(rig.dlg.get()));
    OpenFirmware(rig, Example("firmware.bin"));
    LoadOsdFiles(rig);
    const QString fwLog = rig.dlg->FwPage()->LogText();
    const qsizetype dialogs = rig.prompts.dialogs.size();

    QStringList live, opened;
    // Starts as true, so the check below fails unless the handler has really tried to close the
    // window.
    bool closed = true;
    bool acted = false;
    // Once the colour region's data is on its way.
    auto* bar = rig.dlg->OsdPage()->findChild<QProgressBar*>("IDC_1010");
    connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
      // Lets the body run once, at the first value above zero. With 0, 5, 10 the 0 returns before
      // acted is touched, the 5 sets it and goes on, and the 10 returns.
      if (value == 0 || std::exchange(acted, true)) return;
      for (const char* name : {"IDC_1001", "IDC_1003", "IDC_1048", "IDC_1049"}) {
        if (rig.Find<QPushButton>(name)->isEnabled()) live << QString::fromLatin1(name);
        // A file is ready for each click, so an Open that got through would load it and show in
        // the dialog count and the log.
        rig.prompts.files << Example("firmware.hex");
        Click(rig, name);
      }
      if (rig.dlg->DeviceCombo()->isEnabled()) live << QStringLiteral("device combo");
      // Must be set before the key press: a modal box would run its own event loop inside
      // keyClick, and only a timer that fires in that loop can close it. If nothing opens, the
      // timer finds nothing to record.
      QTimer::singleShot(0, [&] { CloseWhatOpened(opened); });
      QTest::keyClick(rig.dlg.get(), Qt::Key_F1);
      QTimer::singleShot(0, [&] { CloseWhatOpened(opened); });
      QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(10, 10), rig.dlg->mapToGlobal(QPoint(10, 10)));
      QApplication::sendEvent(rig.dlg.get(), &menu);
      // Counts as closed if the window accepts the request or disappears while the burn still
      // runs.
      closed = rig.dlg->close() || !rig.dlg->isVisible();
    });
    Click(rig, "IDC_1043");

    QVERIFY(acted);
    QVERIFY2(live.isEmpty(), qPrintable(live.join(' ')));
    QVERIFY2(opened.isEmpty(), qPrintable(opened.join(' ')));
    QVERIFY(!closed);
    QCOMPARE(rig.dlg->FwPage()->LogText(), fwLog);     // no version or CRC read, no new image
    QCOMPARE(rig.prompts.dialogs.size(), dialogs);      // no file dialog
    // The font is the last region, so this line in the log shows that the burn ran to its end
    // despite the interruptions.
    QVERIFY(rig.dlg->OsdPage()->LogText().endsWith(QStringLiteral("Osd Font Flash Burn Done!\n")));
    QTRY_VERIFY(!rig.dlg->isVisible());  // closed once the burn had ended
  }

  void theOsdPageIsHeldOffDuringAFirmwareBurn() {
    Rig rig({kBoard});
    rig.dlg->show();
    OpenFirmware(rig, Example("firmware.bin"));
    LoadOsdFiles(rig);
    const qsizetype dialogs = rig.prompts.dialogs.size();
    QStringList live;
    // The window is shown and the firmware page's bar appears as the burn begins, so the clicks
    // land while the worker is busy.
    const OnShow duringBurn(rig.Find<CGradientProgressCtrl>("IDC_1010"), [&] {
      for (const char* name : {"IDC_1032", "IDC_1041", "IDC_1042", "IDC_1043"}) {
        if (rig.Find<QPushButton>(name)->isEnabled()) live << QString::fromLatin1(name);
        // Queued so that a button that did respond would open a dialog, which the count below
        // would reveal.
        rig.prompts.files << Example("osd-color.txt");
        Click(rig, name);
      }
    });
    Click(rig, "IDC_1003");
    WaitForBurnEnd(rig);

    QVERIFY2(live.isEmpty(), qPrintable(live.join(' ')));
    QCOMPARE(rig.prompts.dialogs.size(), dialogs);
    // Files for all three regions were loaded, so an OSD burn that got through would have had its
    // input and written to this log.
    QVERIFY(rig.dlg->OsdPage()->LogText().isEmpty());
    for (const char* name : {"IDC_1032", "IDC_1041", "IDC_1042", "IDC_1043"})
      QVERIFY2(rig.Find<QPushButton>(name)->isEnabled(), name);
  }

  void osdPromptsForMissingInput() {
    Rig rig({kBoard});
    Click(rig, "IDC_1032");  // dialog cancelled
    // The dialog returns a path this time, but the file can't be read, which leads to a different
    // box from that of a cancelled dialog.
    rig.prompts.files << QStringLiteral("/nonexistent/osd.txt");
    Click(rig, "IDC_1041");
    rig.prompts.files << Example("osd-color.txt") << Example("osd-cmd.txt");
    Click(rig, "IDC_1032");
    Click(rig, "IDC_1041");
    Click(rig, "IDC_1043");  // the font file is missing
    // One box each for the cancelled dialog, the unreadable file and the burn without a font file;
    // the two good files add none.
    QCOMPARE(rig.prompts.boxes.size(), 3);
    QCOMPARE(rig.prompts.boxes[0], QStringLiteral("未选择任何文件"));
    QVERIFY(rig.prompts.boxes[1].startsWith(QStringLiteral("读取 /nonexistent/osd.txt 文件失败！")));
    QCOMPARE(rig.prompts.boxes[2], QStringLiteral("请先选择升级的文件"));
    QVERIFY(rig.dlg->OsdPage()->LogText().isEmpty());

    Click(rig, "IDC_1005");  // Clear keeps addresses and paths
    QCOMPARE(rig.Find<QLineEdit>("IDC_1036")->text(), Example("osd-cmd.txt"));
  }
};

// The test class is declared in a source file and not in a header, so its moc output has to be
// included here, after the class.
QTEST_MAIN(PagesTest)
#include "PagesTest.moc"
