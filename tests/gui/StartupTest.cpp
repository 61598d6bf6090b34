// Start-up: one instance per user, the command line, the dialog font and the
// forms laid out in its units.
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "AboutDlg.h"
#include "DialogFont.h"
#include "FWUpdate.h"
#include "GuiTestSupport.h"
#include "SingleInstance.h"
#include "TabCtrl.h"

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void secondInstanceIsRefusedWithItsMessage() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lock"));
    guitest::Prompts prompts;
    CSingleInstance first(path);
    QVERIFY(CZIZID341EApp::TakeSingleInstance(first));
    {
      CSingleInstance second(path);
      QVERIFY(!CZIZID341EApp::TakeSingleInstance(second));
      QCOMPARE(prompts.boxes, QStringList{QStringLiteral("程序已经运行！")});
    }
    QVERIFY(first.Acquire());  // the first one runs on unaffected
  }

  void lockOfAnEndedInstanceDoesNotBlock() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lock"));
    { CSingleInstance crashed(path); QVERIFY(crashed.Acquire()); }
#ifndef _WIN32
    QVERIFY(QFile::exists(path));  // its file stays behind; on Windows the system closes its mutex
#endif
    CSingleInstance next(path);
    QVERIFY(next.Acquire());
  }

  void defaultLockIsTheUsersOwn() {
#ifdef _WIN32
    QCOMPARE(CSingleInstance::DefaultLockPath(), QStringLiteral("QX USB Programmer"));  // a mutex of the session
#else
    QVERIFY(CSingleInstance::DefaultLockPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
#endif
  }

  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("boards");
    QTest::addColumn<bool>("usable");
    QTest::newRow("none") << QStringList{"p"} << QStringList{} << true;
    QTest::newRow("two boards") << QStringList{"p", "--emulate", "pid=2404", "--emulate=pid=8846"}
                                << QStringList{"pid=2404", "pid=8846"} << true;
    QTest::newRow("stray argument") << QStringList{"p", "file.hex"} << QStringList{} << false;
    QTest::newRow("unknown option") << QStringList{"p", "--burn"} << QStringList{} << false;
    QTest::newRow("missing spec") << QStringList{"p", "--emulate"} << QStringList{} << false;
    QTest::newRow("version") << QStringList{"p", "--version"} << QStringList{} << true;
    QTest::newRow("operator on a job") << QStringList{"p", "--job", "line.qxjob", "--operator"} << QStringList{} << true;
    QTest::newRow("operator without a job") << QStringList{"p", "--operator"} << QStringList{} << false;
    QTest::newRow("operator full screen") << QStringList{"p", "--job", "j.qxjob", "--operator", "--fullscreen"}
                                          << QStringList{} << true;
    QTest::newRow("full screen without operator") << QStringList{"p", "--fullscreen"} << QStringList{} << false;
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QString error;
    const auto options = CZIZID341EApp::ParseOptions(arguments, error);
    QTEST(options.has_value(), "usable");
    if (options) QTEST(options->emulate, "boards");
    else QVERIFY(!error.isEmpty());
  }

  void versionIsAskedForBeforeAnEndOfOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("asks");
    QTest::newRow("alone") << QStringList{"p", "--version"} << true;
    QTest::newRow("among options") << QStringList{"p", "--emulate", "pid=2404", "--version"} << true;
    QTest::newRow("after --") << QStringList{"p", "--", "--version"} << false;
    QTest::newRow("program name only") << QStringList{"--version"} << false;
    QTest::newRow("none") << QStringList{"p", "--emulate", "pid=2404"} << false;
  }
  void versionIsAskedForBeforeAnEndOfOptions() {
    QFETCH(QStringList, arguments);
    QTEST(CZIZID341EApp::AsksForVersion(arguments), "asks");
  }

  void badBoardDescriptionIsNamed() {
    QString error;
    std::string note;
    QVERIFY(!CZIZID341EApp::CreateBackend({QStringLiteral("pid=zz")}, error, note));
    QVERIFY2(error.contains(QStringLiteral("pid=zz")), qPrintable(error));
  }

  void dialogFontHasTheTemplatesBaseUnits() {
#ifdef _WIN32
    // Windows hints glyphs fully, as its own text drawing does, which narrows
    // the Song faces here by a pixel: only the line heights are the template's.
    QCOMPARE(DialogBaseUnits(DialogFont()).height(), 13);
    QCOMPARE(DialogBaseUnits(AboutBoxFont()).height(), 12);
#else
    QCOMPARE(DialogBaseUnits(DialogFont()), QSize(7, 13));
    QCOMPARE(DialogBaseUnits(AboutBoxFont()), QSize(6, 12));
#endif
  }

  void formsFollowTheTemplatesInDialogUnits() {
    guitest::Rig rig;
    const QSize units(7, 13);
    QCOMPARE(rig.dlg->size(), QSize(810, 549));
    QCOMPARE(rig.dlg->minimumSize(), rig.dlg->maximumSize());
    QCOMPARE(rig.Find<QWidget>("IDC_1021")->geometry(), DialogUnitsToPixels(units, 8, 4, 453, 323));
    QCOMPARE(rig.Find<QPushButton>("IDC_1003")->geometry(), DialogUnitsToPixels(units, 374, 271, 48, 25));
    QCOMPARE(rig.Find<QWidget>("IDC_1040")->geometry(), DialogUnitsToPixels(units, 60, 225, 231, 14));
    // A combo's template height is its list; it shows 14 units tall.
    QCOMPARE(rig.Find<QComboBox>("IDC_1051")->geometry(), DialogUnitsToPixels(units, 383, 2, 73, 14));
    // The pages start 22 pixels below the tab control's top at 96 dpi.
    QCOMPARE(rig.dlg->FwPage()->geometry().topLeft(), QPoint(1, 22));
    // Hidden controls of the template stay hidden.
    QVERIFY(rig.Find<QWidget>("IDC_1021")->findChild<QWidget*>("IDC_1007")->isHidden());
  }

  void tabOrderIsTheTemplateOrder() {
    guitest::Rig rig;
    QWidget* w = rig.Find<QWidget>("IDC_1001");
    QStringList order;
    for (; order.size() < 4; w = w->nextInFocusChain())
      if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
    QCOMPARE(order, (QStringList{"IDC_1001", "IDC_1015", "IDC_1003", "IDC_1006"}));
  }

  void aboutBoxShowsTheProductAndClosesWithOk() {
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("关于 BB Device"));
    QVERIFY(about.findChild<QLabel*>("IDC_STATIC_2")->text() == QStringLiteral("QX USB Programmer，1.1.9 版"));
    about.show();
    QTest::mouseClick(about.findChild<QPushButton*>("IDC_1"), Qt::LeftButton);
    QCOMPARE(about.result(), int(QDialog::Accepted));
    QVERIFY(!about.isVisible());
  }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
