// The window's device selector on the Windows backend, over the stand-in for
// the system's calls: arrivals that Windows announces in upper case, the open
// board pulled out, and the same board plugged back into its port.
#include <QComboBox>
#include <QTest>

#include <chrono>
#include <memory>

#include "FakeWinUsbSystem.h"
#include "GuiTestSupport.h"
#include "usb/backends/WinUsbBackend.h"

namespace {

const QString kConnected = QStringLiteral("The USB BB device is CONNECTED!\r\n");
const QString kDisconnected = QStringLiteral("The USB BB device is DISCONNECTED\r\n");

}  // namespace

class WinUsbSelectorTest : public QObject {
  Q_OBJECT

 private slots:
  void theSelectorFollowsArrivalsAndRemovals() {
    auto system = std::make_shared<qx::test::FakeWinUsbSystem>();
    auto backend = qx::WinUsbBackend::Create(
        system, qx::WinUsbBackendOptions{std::chrono::milliseconds(300), std::chrono::milliseconds(5)});
    qx::CWinUsbDevice device(backend);
    qx::ManualClock clock;
    qx::CWaits waits(clock);
    guitest::Prompts prompts;
    guitest::UseProgramLook();
    CZIZID341EDlg dlg(device, waits);
    QComboBox* combo = dlg.DeviceCombo();
    const auto status = [&](int part) { return dlg.StatusBar()->GetText(part); };
    QCOMPARE(status(1), QStringLiteral("USB BB device not found!\r\n"));

    const std::string first = system->Plug({"pid=2404,bcd=011f", "", 1});
    QTRY_COMPARE(combo->count(), 1);
    QTRY_COMPARE(status(1), kConnected);
    QCOMPARE(status(0), QStringLiteral("PID: 2404"));

    // A second board is listed; the open one stays selected.
    const std::string second = system->Plug({"pid=8846,bcd=011f", "", 2});
    QTRY_COMPARE(combo->count(), 2);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(status(0), QStringLiteral("PID: 2404"));

    // Pulling the open board closes its handles and opens the one that remains.
    system->Pull(first);
    QTRY_COMPARE(combo->count(), 1);
    QTRY_COMPARE(status(0), QStringLiteral("QX-M5"));
    QCOMPARE(status(1), kConnected);
    QCOMPARE(system->OpenHandles(first), 0);

    // Plugged back into its port, the first board is announced and listed again.
    QCOMPARE(system->Plug({"pid=2404,bcd=011f", "", 1}), first);
    QTRY_COMPARE(combo->count(), 2);
    QCOMPARE(status(0), QStringLiteral("QX-M5"));

    system->Pull(second);
    QTRY_COMPARE(combo->count(), 1);
    QTRY_COMPARE(status(0), QStringLiteral("PID: 2404"));
    system->Pull(first);
    QTRY_COMPARE(combo->count(), 0);
    QCOMPARE(status(1), kDisconnected);
    QCOMPARE(status(0), QStringLiteral(" "));

    system->WaitForAnnouncements();
    backend->WaitForEvents();
    QCOMPARE(system->CallsFromNotificationThread(), 0);
    QCOMPARE(system->BadHandleCalls(), 0);
  }
};

QTEST_MAIN(WinUsbSelectorTest)
#include "WinUsbSelectorTest.moc"
