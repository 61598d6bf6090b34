// The main window: its state right after start, tabs, keys that must not
// close it, the about box, and the device combo and status bar following
// plug and unplug of emulated boards.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "FWUpdate.h"
#include "GuiTestSupport.h"
#include "TabCtrl.h"
#include "UpdateOSD.h"

using guitest::Rig;

namespace {

// The line break is part of the stored text that Status() returns; DisplayedText gives the same
// message without it.
const QString kConnected = QStringLiteral("The USB BB device is CONNECTED!\r\n");
const QString kDisconnected = QStringLiteral("The USB BB device is DISCONNECTED\r\n");

QStringList ComboItems(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Boards whose interface opens but cannot be initialised.
class UninitialisableBoards : public qx::EmulatedBackend {
 public:
  std::shared_ptr<qx::IUsbDeviceFile> OpenExclusive(const std::string& path) override {
    // The real emulated board is opened first and then wrapped. A failed opening stays null, so it
    // remains distinct from a failed initialisation.
    auto file = EmulatedBackend::OpenExclusive(path);
    return file ? std::make_shared<File>(std::move(file)) : nullptr;
  }

 private:
  // Transfers and the descriptor go through to the wrapped board; Initialize is what fails, with
  // 31 as the error. The test looks for that number in the box.
  struct File : qx::IUsbDeviceFile {
    explicit File(std::shared_ptr<qx::IUsbDeviceFile> board) : board(std::move(board)) {}
    bool Initialize() override { return false; }
    int LastError() const override { return 31; }
    qx::TransferStatus ControlTransfer(const qx::WINUSB_SETUP_PACKET& setup, std::uint8_t* data,
                                       std::uint32_t length, std::uint32_t* transferred) override {
      return board->ControlTransfer(setup, data, length, transferred);
    }
    bool GetDeviceDescriptor(qx::USB_DEVICE_DESCRIPTOR& out) override { return board->GetDeviceDescriptor(out); }
    std::shared_ptr<qx::IUsbDeviceFile> board;
  };
};

// The operator's pick from the open list, also of the item already shown.
void Pick(QComboBox* combo, int index) {
  // Setting the combo's index in code does not emit its activated signal. Choosing with Return in
  // the open list does, even for the entry already shown, so the pick goes through the popup.
  combo->showPopup();
  combo->view()->setCurrentIndex(combo->model()->index(index, 0));
  QTest::keyClick(combo->view(), Qt::Key_Return);
}

void ClickTab(CTabCtrl* tab, int index) {
  // tabRect is in the tab bar's own coordinates, so the click is sent to the bar and not to the
  // control around it.
  QTest::mouseClick(tab->TabBar(), Qt::LeftButton, {}, tab->TabBar()->tabRect(index).center());
}

}  // namespace

// Each test builds its own Rig and with it its own backend and boards, so no plugged board carries
// over from one test to another.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithFirmwarePageShownAndNoTabSelected() {
    Rig rig({"pid=2404,bcd=011f"});
    rig.dlg->show();
    // The focus check at the end needs an active window, not merely a visible one.
    QVERIFY(QTest::qWaitForWindowActive(rig.dlg.get()));
    QCOMPARE(rig.dlg->windowTitle(), QStringLiteral("QX USB Programmer"));
    // No tab is selected, yet the firmware page is visible below: the two are separate states at
    // the start.
    QCOMPARE(rig.dlg->Tab()->GetCurSel(), -1);
    QCOMPARE(rig.dlg->Tab()->TabBar()->tabText(0), QStringLiteral("FW Update"));
    QCOMPARE(rig.dlg->Tab()->TabBar()->tabText(1), QStringLiteral("OSD Update"));
    QVERIFY(rig.dlg->FwPage()->isVisible());
    QVERIFY(!rig.dlg->OsdPage()->isVisible());
    QCOMPARE(rig.Status(0), QStringLiteral("PID: 2404"));
    QCOMPARE(rig.Status(1), kConnected);
    QCOMPARE(rig.Status(2), QStringLiteral("Version:1.1.11"));
    QCOMPARE(rig.dlg->StatusBar()->DisplayedText(1), QStringLiteral("The USB BB device is CONNECTED!"));
    QCOMPARE(rig.dlg->DeviceCombo()->count(), 1);
    QCOMPARE(rig.dlg->DeviceCombo()->currentIndex(), 0);
    QCOMPARE(QApplication::focusWidget(), rig.dlg->DeviceCombo());
  }

  void startsWithoutABoard() {
    Rig rig;
    QCOMPARE(rig.Status(0), QStringLiteral(" "));
    // A start without boards has its own message, different from the one shown after the last
    // board is pulled.
    QCOMPARE(rig.Status(1), QStringLiteral("USB BB device not found!\r\n"));
    QCOMPARE(rig.dlg->DeviceCombo()->count(), 0);
    QCOMPARE(rig.dlg->DeviceCombo()->currentIndex(), -1);
  }

  void tabSwitchesKeepEveryText() {
    Rig rig({"pid=2404,bcd=011f"});
    rig.dlg->show();
    auto* address = rig.Find<QLineEdit>("IDC_1035");
    address->setText(QStringLiteral("61000"));
    rig.Find<QLineEdit>("IDC_1015")->setText(QStringLiteral("typed path"));
    const QString fwLog = rig.dlg->FwPage()->LogText();
    // Several rounds, so that a page which lost its texts on leaving or on coming back would show
    // it in the checks after the loop.
    for (int round = 0; round < 3; ++round) {
      ClickTab(rig.dlg->Tab(), 1);
      QCOMPARE(rig.dlg->Tab()->GetCurSel(), 1);
      QVERIFY(rig.dlg->OsdPage()->isVisible() && !rig.dlg->FwPage()->isVisible());
      ClickTab(rig.dlg->Tab(), 0);
      QVERIFY(rig.dlg->FwPage()->isVisible() && !rig.dlg->OsdPage()->isVisible());
    }
    QCOMPARE(address->text(), QStringLiteral("61000"));
    QCOMPARE(rig.Find<QLineEdit>("IDC_1015")->text(), QStringLiteral("typed path"));
    QCOMPARE(rig.dlg->FwPage()->LogText(), fwLog);
  }

  void enterAndEscapeDoNotCloseButClosingDoes() {
    Rig rig({"pid=2404"});
    rig.dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.dlg.get()));
    // The keys go to the combo, to the window itself and to the widget IDC_1030, as each may
    // handle them differently. The casts give the list entries one common type.
    for (QWidget* target : {static_cast<QWidget*>(rig.dlg->DeviceCombo()), static_cast<QWidget*>(rig.dlg.get()),
                            rig.Find<QWidget>("IDC_1030")}) {
      for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(target, key);
        QVERIFY2(rig.dlg->isVisible(), qPrintable(target->objectName()));
      }
    }
    // Shows that closing as such still works and that the window does not simply ignore every
    // attempt.
    QVERIFY(rig.dlg->close());
    QVERIFY(!rig.dlg->isVisible());
  }

  void aboutCommandOpensTheAboutBox() {
    Rig rig;
    rig.dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(rig.dlg.get()));
    QString title;
    // Queued before the key is sent, because the modal box keeps keyClick from returning. The
    // timer runs inside the box's event loop, notes the title and clicks IDC_1, which ends the
    // box.
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      QVERIFY(box);
      title = box->windowTitle();
      QTest::mouseClick(box->findChild<QPushButton*>("IDC_1"), Qt::LeftButton);
    });
    QTest::keyClick(rig.dlg.get(), Qt::Key_F1);
    QCOMPARE(title, QStringLiteral("关于 BB Device"));
    QVERIFY(!QApplication::activeModalWidget());
  }

  void pickingTheShownBoardAgainReopensIt() {
    Rig rig({"pid=2404,port=1", "pid=2202,port=2"});
    rig.dlg->show();
    QComboBox* combo = rig.dlg->DeviceCombo();
    // A reference to the device's own list, so later reads of hDevice see the handle as it is
    // then.
    const auto& list = rig.device.Devices();
    // A weak pointer watches the handle without keeping it open. That it expires after the pick
    // proves the old handle was let go, and the new hDevice proves a second opening.
    const std::weak_ptr<qx::IUsbDeviceFile> first = list[0].hDevice;
    QVERIFY(!first.expired());
    Pick(combo, 0);
    QVERIFY(first.expired());
    QVERIFY(list[0].hDevice);
    QCOMPARE(rig.Status(1), kConnected);

    // After a failed opening, picking the same board again retries it.
    auto elsewhere = rig.backend->OpenExclusive(list[1].devicePath);
    Pick(combo, 1);
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(rig.Status(1), kDisconnected);
    elsewhere.reset();
    // The index is 1 before and after, so this succeeds only if the pick itself, not a change of
    // index, starts the opening.
    Pick(combo, 1);
    QCOMPARE(rig.Status(1), kConnected);
    QCOMPARE(rig.Status(0), QStringLiteral("PID: 2202"));
  }

  void aBoardThatCannotBeInitialisedIsReportedInABox() {
    Rig rig(std::make_shared<UninitialisableBoards>(), {"pid=2404"});
    // The window opens the board while it is being built, so the box is already recorded when the
    // Rig is ready; the recorder is set up before the window.
    QCOMPARE(rig.prompts.boxes, QStringList{QStringLiteral("WinUsb_Initialize error code:31")});
    QCOMPARE(rig.Status(1), kDisconnected);
    QVERIFY(!rig.device.IsOpen());
  }

  void plugAndUnplugDriveComboAndStatusBar() {
    Rig rig;
    QComboBox* combo = rig.dlg->DeviceCombo();
    const std::string first = rig.backend->AddBoard(qx::test::Board("pid=2404,port=1"));
    // News of a plug arrives through the event loop, so the combo is awaited. The checks after it
    // read the status without another wait.
    QTRY_COMPARE(combo->count(), 1);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(rig.Status(1), kConnected);
    QCOMPARE(rig.Status(0), QStringLiteral("PID: 2404"));

    // A second board is listed; the open one stays selected.
    rig.backend->AddBoard(qx::test::Board("pid=8846,port=2"));
    QTRY_COMPARE(combo->count(), 2);
    // A new arrival must not take over from the board in use: index and status still belong to the
    // first.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(rig.Status(0), QStringLiteral("PID: 2404"));

    // Pulling the open board opens the one that remains.
    const QStringList before = ComboItems(combo);
    rig.backend->RemoveBoard(first);
    QTRY_COMPARE(combo->count(), 1);
    QCOMPARE(ComboItems(combo), QStringList{before[1]});
    // The board with pid 8846 is shown by this name and not as "PID: 8846". The changed text also
    // proves that the status now belongs to the remaining board.
    QCOMPARE(rig.Status(0), QStringLiteral("QX-M5"));
    QCOMPARE(rig.Status(1), kConnected);

    // One board is left, so the front of the list is the one that is open.
    rig.backend->RemoveBoard(rig.backend->BoardPaths().front());
    QTRY_COMPARE(combo->count(), 0);
    QCOMPARE(rig.Status(1), kDisconnected);
    QCOMPARE(rig.Status(0), QStringLiteral(" "));
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
