// The operator's language in the windows: in English no page, dialog, message
// box, menu or tile shows a Chinese character; in Chinese and under the C
// locale every text is the system's own.
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "AboutDlg.h"
#include "BoardTile.h"
#include "GuiTestSupport.h"
#include "Language.h"
#include "RecordsTable.h"
#include "SingleInstance.h"
#include "i18n/Translate.h"
#include "production/BoardRecord.h"

using guitest::Rig;

namespace {

// Three ranges count: 0x3000 to 0x303F, 0x3400 to 0x9FFF and 0xFF00 to 0xFFEF. The last takes in
// full-width punctuation, so a text whose one odd character is "！" (0xFF01) is caught although it
// holds no ideograph.
bool IsChinese(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Gives back the offending texts themselves, in their order and once per text however many
// characters match. An empty list is the passing result.
QStringList WithChinese(const QStringList& texts) {
  QStringList found;
  for (const QString& text : texts)
    if (std::any_of(text.begin(), text.end(), IsChinese)) found << text;
  return found;
}

// Every text `root` and its children show, hidden pages included.
QStringList ShownTexts(QWidget* root) {
  QStringList texts{root->windowTitle()};
  // findChildren descends through the whole tree and does not ask about visibility, which is how
  // pages behind the current tab get in. It leaves out the root, so that is put in front by hand.
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* w : widgets) {
    texts << w->toolTip();
    if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) texts << group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) texts << edit->text();
    // Takes the whole list of a combo box, since the entries not currently chosen show as soon as
    // it is opened.
    if (auto* combo = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    if (auto* tabs = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    // A column that was given no header item yields null and is passed over. Cell texts are not
    // collected, so a test that cares about them adds them itself.
    if (auto* table = qobject_cast<QTableWidget*>(w))
      for (int i = 0; i < table->columnCount(); ++i)
        if (table->horizontalHeaderItem(i)) texts << table->horizontalHeaderItem(i)->text();
  }
  return texts;
}

// The texts of the window's context menu (the system menu's About item).
QStringList ContextMenuTexts(QWidget* window) {
  QStringList texts;
  // Queued before the event is sent: the menu holds sendEvent until it is closed, and the timer
  // fires in the meantime. It reads the texts and closes the menu, which lets sendEvent return.
  // With no popup open the list stays empty and the caller's comparison fails.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (QAction* action : menu->actions()) texts << action->text();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(window, &event);
  return texts;
}

void Click(Rig& rig, const char* button) { QTest::mouseClick(rig.Find<QPushButton>(button), Qt::LeftButton); }

// The boxes and dialogs the two pages show for missing and unreadable files.
void ProvokePrompts(Rig& rig) {
  // One path is queued for one dialog. The later click on IDC_1032 then finds the queue empty and
  // gets the empty path that stands for a cancelled dialog.
  rig.prompts.files << QStringLiteral("/nonexistent/firmware.hex");
  Click(rig, "IDC_1001");  // firmware page: Open, an unreadable file
  Click(rig, "IDC_1003");  // Burn without an image: its worker shows the box
  // The second box comes from a worker, so it is awaited. Going on at once could change the order
  // of the boxes, which the tests address by index: 0 and 1 come from the firmware page, 2 to 4
  // from the OSD page.
  QTRY_COMPARE(rig.prompts.boxes.size(), 2);
  QTRY_VERIFY(rig.Find<QPushButton>("IDC_1032")->isEnabled());  // the OSD page is held off meanwhile
  Click(rig, "IDC_1032");  // OSD page: dialog cancelled
  rig.prompts.files << QStringLiteral("/nonexistent/osd.txt");
  Click(rig, "IDC_1041");  // an unreadable OSD file
  Click(rig, "IDC_1043");  // Burn with no files
}

// Two records from here differ in `passed` alone, so a difference between their table rows comes
// from that flag.
qx::BoardRecord Record(bool passed) {
  qx::BoardRecord record;
  record.time = "2026-12-17T05:12:15Z";
  record.boardName = "Port_#0001.Hub_#0001";
  record.passed = passed;
  return record;
}

// An empty `language` leaves the choice to the system. A failed check returns from this helper,
// not from the test that called it.
void Apply(const QString& language) {
  QString error;
  QVERIFY2(ApplyLanguage(*qApp, language, error), qPrintable(error));
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this after each test function, failed ones too. The language belongs to the
  // application object and would otherwise carry over into the next test.
  void cleanup() { Apply(QStringLiteral("zh")); }

  void englishPagesMenusAndAboutBoxShowNoChinese() {
    // Applied before the window is built, so that its texts are made in this language.
    Apply(QStringLiteral("en"));
    Rig rig({"pid=2404,bcd=011f"});
    rig.dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.dlg.get()));
    QCOMPARE(WithChinese(ShownTexts(rig.dlg.get())), QStringList());
    // Compared with the exact text: an empty list, as from a menu that never opened, would pass a
    // mere search for Chinese characters.
    QCOMPARE(ContextMenuTexts(rig.dlg.get()), QStringList{QStringLiteral("&About ZIZ(ID341E)...")});
    CAboutDlg about(rig.dlg.get());
    QCOMPARE(WithChinese(ShownTexts(&about)), QStringList());
    QCOMPARE(about.windowTitle(), QStringLiteral("About BB Device"));
  }

  void englishMessageBoxesAndFileDialogsShowNoChinese() {
    Apply(QStringLiteral("en"));
    Rig rig({"pid=2404,bcd=011f"});
    ProvokePrompts(rig);
    // The count comes first because the checks below index into the list; on a mismatch QCOMPARE
    // leaves the test here.
    QCOMPARE(rig.prompts.boxes.size(), 5);
    QVERIFY(rig.prompts.boxes[0].startsWith(QStringLiteral("Cannot read the file /nonexistent/firmware.hex: ")));
    QCOMPARE(rig.prompts.boxes[1], QStringLiteral("Please select a file"));
    QCOMPARE(rig.prompts.boxes[2], QStringLiteral("No file was chosen"));
    QVERIFY(rig.prompts.boxes[3].startsWith(QStringLiteral("Cannot read the file /nonexistent/osd.txt: ")));
    QCOMPARE(rig.prompts.boxes[4], QStringLiteral("Please choose the files to burn first"));
    QCOMPARE(WithChinese(rig.prompts.boxes + rig.prompts.dialogs), QStringList());

    QTemporaryDir dir;
    // `first` stays in scope and keeps the lock, so `second`, on the same path, must be turned
    // away. The refusal shows one more box, hence last() below.
    CSingleInstance first(dir.filePath(QStringLiteral("lock")));
    QVERIFY(CZIZID341EApp::TakeSingleInstance(first));
    CSingleInstance second(dir.filePath(QStringLiteral("lock")));
    QVERIFY(!CZIZID341EApp::TakeSingleInstance(second));
    QCOMPARE(rig.prompts.boxes.last(), QStringLiteral("The program is already running!"));
  }

  void englishTilesAndRecordsShowNoChinese() {
    Apply(QStringLiteral("en"));
    CBoardTile tile({"path", "Port_#0001.Hub_#0001", "A", "Port_#0001.Hub_#0001"});
    QStringList texts = ShownTexts(&tile);
    tile.SetBurning(50);
    // Each state's text is read before the next call replaces it: burning, then failed, then
    // passed.
    texts << tile.StateText();
    // The source text is Chinese, so if the translation handed it back unchanged, the final check
    // would find it.
    tile.SetFailed(QString::fromStdString(qx::Tr("Station", "发生异常错误")), QString(), "call_engineer");
    texts << ShownTexts(&tile) << tile.DetailText() << tile.ActionText();
    tile.SetPassed(false);
    texts << tile.DetailText();
    QTableWidget table;
    SetUpRecordsTable(&table);
    AddRecordRow(&table, Record(true));
    AddRecordRow(&table, Record(false));
    // ShownTexts reads a table's headers but not its cells, so column 3 is added for both the
    // passed and the failed record.
    texts << ShownTexts(&table) << table.item(0, 3)->text() << table.item(1, 3)->text();
    QCOMPARE(WithChinese(texts), QStringList());
  }

  void chineseKeepsTheSystemsOwnTexts() {
    Apply(QStringLiteral("zh"));
    Rig rig({"pid=2404,bcd=011f"});
    ProvokePrompts(rig);
    // Some of the system's own texts are English even here, so this test compares exact wordings
    // instead of looking for Chinese characters.
    QCOMPARE(rig.prompts.boxes[1], QStringLiteral("Please select a file"));
    QCOMPARE(rig.prompts.boxes[2], QStringLiteral("未选择任何文件"));
    QVERIFY(rig.prompts.boxes[3].startsWith(QStringLiteral("读取 /nonexistent/osd.txt 文件失败！")));
    QCOMPARE(rig.prompts.boxes[4], QStringLiteral("请先选择升级的文件"));
    QVERIFY(rig.prompts.boxes[0].startsWith(QStringLiteral("Read /nonexistent/firmware.hex File Fail！")));
    QVERIFY(rig.prompts.dialogs.contains(QStringLiteral("文件 文本文件(*.txt)|*.txt||")));
    rig.dlg->show();
    QCOMPARE(ContextMenuTexts(rig.dlg.get()), QStringList{QStringLiteral("关于 ZIZ(ID341E)(&A)...")});
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("关于 BB Device"));
    QCOMPARE(about.findChild<QLabel*>("IDC_STATIC_2")->text(), QStringLiteral("QX USB Programmer，1.1.9 版"));
  }

  // Without --lang the system's language decides: the C locale and Chinese
  // keep the system's texts, every other language is English.
  void systemLanguageDecidesWithoutTheOption() {
#ifdef _WIN32
    QSKIP("Windows gives the user's UI language, which no variable of the process changes");
#endif
    // LC_ALL outranks LANG and the other LC_ variables, so setting it alone settles the locale
    // whatever the machine uses.
    const QByteArray saved = qgetenv("LC_ALL");
    for (const auto& [locale, expected] : std::initializer_list<std::pair<const char*, const char*>>{
             {"C", "zh"}, {"POSIX", "zh"}, {"zh_CN.UTF-8", "zh"}, {"de_DE.UTF-8", "en"}, {"en_US.UTF-8", "en"}}) {
      qputenv("LC_ALL", locale);
      Apply(QString());
      QCOMPARE(QString::fromStdString(qx::CurrentLanguage()), QString::fromLatin1(expected));
      // Built afresh in each round, after Apply, so that its title follows the language just
      // chosen.
      CAboutDlg about;
      // Compares two truth values: for "de_DE.UTF-8" the title has no Chinese and "en" is
      // expected, true on both sides; for "C" both are false.
      QCOMPARE(WithChinese({about.windowTitle()}).isEmpty(), qstrcmp(expected, "en") == 0);
    }
    // A null array means the variable was not set at all, which differs from set but empty, so it
    // is removed again in that case.
    saved.isNull() ? qunsetenv("LC_ALL") : qputenv("LC_ALL", saved);
  }

  void unknownLanguageIsRefused() {
    QString error;
    QVERIFY(!ApplyLanguage(*qApp, QStringLiteral("fr"), error));
    QVERIFY(error.contains(QStringLiteral("zh, en")));
    // The cleanup after the preceding test left "zh" in force; a refused language must leave it
    // untouched.
    QCOMPARE(QString::fromStdString(qx::CurrentLanguage()), QStringLiteral("zh"));
  }
};

QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
