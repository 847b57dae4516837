// The main window under the offscreen platform: its named parts and start states, menu
// paths and shortcuts, style choice and restart, zoom, list font steps, the help
// argument, the close steps with the folder lock, the settings switch answered No, and
// a second copy of the program raising the first.
#include "Controls.h"
#include "OffscreenApplication.h"
#include "Screenshot.h"
#include "ScriptedPrompt.h"
#include "TestFiles.h"
#include "WholeWindowTest.h"

#include "app/AboutBox.h"
#include "app/AppStart.h"
#include "app/MainWindow.h"
#include "app/Splash.h"
#include "app/help/HelpWindow.h"
#include "app/prompt/Prompt.h"
#include "app/view/MessageViewPresenter.h"
#include "core/message/EmlReader.h"
#include "core/settings/IniFile.h"
#include "core/shell/FolderLock.h"
#include "core/shell/StartArgument.h"
#include "core/store/DatabaseCheck.h"
#include "core/store/MessageStore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

using namespace pv::app;
using pvtest::ScriptedPrompt;

namespace {
// Flattens a menu into one list of captions, so a single comparison checks wording, order and
// grouping together. A separator becomes "-" and therefore takes an index of its own; a submenu
// counts as one entry under its title.
QStringList itemTexts(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Finds a top-level menu by its full caption, mnemonic included, so "操作 (&C)" matches but "操作"
// does not. The callers use the result directly, so the title they pass has to be exact.
QMenu* topMenu(TFrmPostvault& w, const QString& title) {
    for (QAction* a : pvtest::control<QMenuBar>(w, "ActionMainMenuBar1")->actions())
        if (a->text() == title) return a->menu();
    return nullptr;
}

// Each row is section, key and value. Call it before building the window, which takes its settings
// from this file while it is constructed. A failing QVERIFY leaves only this helper; the calling
// test runs on.
void writeIni(const QString& path, const QList<std::array<QString, 3>>& rows) {
    pv::settings::IniFile ini;
    ini.setPath(path);
    for (const auto& r : rows)
        ini.writeString(r[0], r[1], r[2]);
    QVERIFY(ini.save().ok());
}
} // namespace

// Each test gets its own data folders, an empty prompt script and a restart count of zero from
// init, then builds its own window. Nothing is carried over from one test to the next through
// files, and no test waits for a person to answer a box.
class MainWindowTest : public QObject {
    Q_OBJECT
public:
    MainWindowTest() { pv::app::setupIconTheme(); }

private:
    // Held by pointer so init can replace it: assigning a new folder destroys the old one, which
    // deletes its contents from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Tests queue answers here before the step that asks, and read back what was shown through
    // shown and texts().
    ScriptedPrompt m_prompt;
    // Counts the restarts the program asked for; the launcher set in init raises it instead of
    // starting a process.
    int m_restarts = 0;
    // These two build paths only. init creates the user folder but leaves the common one absent,
    // so a test that needs it has to make it.
    QString user() const { return m_dir->filePath(QStringLiteral("user")); }
    QString common() const { return m_dir->filePath(QStringLiteral("common")); }

private slots:
    // Qt Test calls this before each test function. The folders and variables have to be in place
    // before a window is built, because the window settles its settings and data paths during
    // construction.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(user());
        QDir().mkpath(m_dir->filePath(QStringLiteral("exe")));
        // These variables point the program at the temporary folder, so the tests neither read nor
        // change the settings of whoever runs them.
        qputenv("POSTVAULT_USER_DATA_DIR", user().toUtf8());
        qputenv("POSTVAULT_COMMON_DATA_DIR", common().toUtf8());
        qputenv("POSTVAULT_EXE_DIR", m_dir->filePath(QStringLiteral("exe")).toUtf8());
        // Drops unused answers and recorded boxes of the previous test, so a check such as
        // shown.isEmpty() speaks of this test alone.
        m_prompt = ScriptedPrompt();
        setPrompt(&m_prompt);
        m_restarts = 0;
        TFrmPostvault::setRestartLauncher([this] { ++m_restarts; });
    }
    // Takes the scripted prompt out of the program again.
    // switchToCommonKeepsTheDatabaseOfAFirstStart also calls it by hand between its two rounds.
    void cleanup() { setPrompt(nullptr); }

    // No settings file is written first, so everything checked here is the program's default
    // state.
    void buildsWithNamedPartsAndStartStates() {
        TFrmPostvault w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Postvault管理"));
        // The lookup is by object name and plain QObject, so one loop covers widgets, menus and
        // timers alike; a failure prints the name that was not found.
        for (const char* name : {"ControlBar1",
                                 "ActionMainMenuBar1",
                                 "ButtonBar",
                                 "FontBar",
                                 "JvComboFnt",
                                 "JvComboFntSize",
                                 "ColorBox1",
                                 "Panel1",
                                 "Label9",
                                 "Editor",
                                 "Panel15",
                                 "Panel17",
                                 "Splitter1",
                                 "Panel2",
                                 "PageControl1",
                                 "ListView1",
                                 "ListView2",
                                 "ValueListEditor1",
                                 "Memo1",
                                 "Memo2",
                                 "MEditor",
                                 "StatusBar1",
                                 "Timer1",
                                 "PopupMenu1",
                                 "PopupMenu2",
                                 "PopupMenu3",
                                 "pmAttachments1",
                                 "pmAttachments2",
                                 "PopupActionBar2",
                                 "Edit1",
                                 "Edit8"})
            QVERIFY2(w.findChild<QObject*>(QString::fromLatin1(name)), name);

        // Nothing that needs a shown message, a stored-list row or a floating bar is offered
        // at start; what starts a task is.
        for (const char* name : {"MessageSave", "DBUpdate", "SavetoDisk", "OpenWith", "Zoom_IncMgn",
                                 "Zoom_DecMgn", "DispMsgDat", "ExprtMsgFile", "DelMsgDat",
                                 "SetListFontSize", "FontBarShow", "ButtonBarShow"})
            QVERIFY2(!w.action(name)->isEnabled(), name);
        // These need no shown message. DBConnect is enabled here as an action, while its button
        // further down is still off.
        for (const char* name : {"MessageOpen", "FileExit1", "DBConnect", "DBSelect", "DBBackup",
                                 "MLSender", "DBFileSet", "EditorPrint", "Hcontents", "About"})
            QVERIFY2(w.action(name)->isEnabled(), name);
        // A new settings file: both optional tabs off, the system style, no mode page.
        QVERIFY(!w.action("DispTAB1")->isChecked());
        QVERIFY(!w.action("DispTAB3")->isChecked());
        QVERIFY(w.action("Theme0")->isChecked());
        QVERIFY(!w.action("DBBackup")->isChecked());
        QVERIFY(!w.action("MLSender")->isChecked());
        // The category is the caption of the menu the action belongs to, mnemonic included.
        QCOMPARE(w.action("DBUpdate")->property("category").toString(),
                 QStringLiteral("操作 (&C)"));
        // The menu entry reads 終了(&X); the tool tip carries the word without the mnemonic.
        QCOMPARE(w.action("FileExit1")->toolTip(), QStringLiteral("終了"));
        QCOMPARE(w.action("FileExit1")->statusTip(),
                 QStringLiteral("アプリケーションを終了します"));

        // Pages in order; only the parameter-free ones start hidden.
        const QStringList pages = {"TabSheet4", "TabSheet2", "TabSheet5", "TabSheet1",
                                   "TabSheet3", "TabSheet6", "TabSheet7", "TabSheet8"};
        // captions[i] belongs to pages[i], so a page added or moved has to change in both lists at
        // the same place.
        const QStringList captions = {"HTML",        "添付ファイルⅠ",  "添付ファイルⅡ",
                                      "書誌情報",    "パラメータ設定", "Data",
                                      "DB File処理", "Mail 送信"};
        // Compared before the loop because a failure returns from the test, so the loop cannot ask
        // for a page that does not exist.
        QCOMPARE(w.pageControl()->count(), pages.size());
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(w.pageControl()->widget(i)->objectName(), pages[i]);
            QCOMPARE(w.pageControl()->tabText(i), captions[i]);
            // Tests that need a page make its tab visible first, through setPageVisible or the
            // menu.
            QVERIFY2(!w.pageControl()->isTabVisible(i), qPrintable(pages[i]));
        }
        QCOMPARE(pvtest::control<QLabel>(w, "Label9")->text(),
                 QStringLiteral("ここにメッセージ(ファイル)をドロップしてください"));
        // The width at the normal resolution; fontBoxesFollowTheTextPane checks that it grows to
        // 210 at 144 dpi.
        QCOMPARE(pvtest::control<QLabel>(w, "StatusBar1Panel0")->width(), 140);
        // In milliseconds, so 75 seconds. The timer must be idle until there is a wait to watch
        // over, or its message would appear for no reason.
        QCOMPARE(pvtest::control<QTimer>(w, "Timer1")->interval(), 75000);
        QVERIFY(!pvtest::control<QTimer>(w, "Timer1")->isActive());
        // The parameter grid shows the settings' list: unset rows, Reconnect set at the start;
        // the values can be edited, the keys cannot.
        QTableView* grid = pvtest::control<QTableView>(w, "ValueListEditor1");
        QCOMPARE(grid->columnWidth(0), 150);
        QAbstractItemModel* rows = grid->model();
        // Tests address rows by number, ZOOM as 7 and the subject as 13, so inserting a row above
        // them shifts those checks too.
        QCOMPARE(rows->rowCount(), 25);
        QCOMPARE(rows->index(7, 0).data().toString(), QStringLiteral("ZOOM"));
        // "Dummy Data" is the text of an unset row. It stays until something writes the row: a
        // zoom step turns it into "110", and a close without one saves it as it stands.
        QCOMPARE(rows->index(7, 1).data().toString(), QStringLiteral("Dummy Data"));
        QCOMPARE(w.parameters().value(u"Reconnect"), QStringLiteral("1"));
        // Column 1 holds the values and column 0 the keys.
        QVERIFY(rows->flags(rows->index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(rows->flags(rows->index(0, 0)) & Qt::ItemIsEditable));
        QCOMPARE(rows->headerData(0, Qt::Horizontal).toString(), QStringLiteral("項目"));
        QCOMPARE(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("値"));
        // What is typed into the grid is the list's row.
        QVERIFY(rows->setData(rows->index(13, 1), QStringLiteral("件名")));
        QCOMPARE(w.parameters().subject(), QStringLiteral("件名"));
        QCOMPARE(pvtest::control<QFontComboBox>(w, "JvComboFnt")->width(), 200);
        QCOMPARE(pvtest::control<QComboBox>(w, "JvComboFntSize")->count(), 16);
        QCOMPARE(pvtest::control<QComboBox>(w, "ColorBox1")->itemText(0), QStringLiteral("黒"));

        // Each button becomes "action:caption", with "(off)" added when disabled, so one
        // comparison covers order, the action behind it and state.
        QStringList buttons;
        for (QAction* b : w.buttonBarItems())
            buttons << b->property("action").toString() + QLatin1Char(':') + b->text() +
                           (b->isEnabled() ? QString() : QStringLiteral("(off)"));
        // DBConnect is listed as off although the action of that name was enabled above: a button
        // keeps its own enabled state and does not simply mirror the action.
        QCOMPARE(buttons, QStringList({"MessageOpen:メールを開く", "DBUpdate:DB更新(off)",
                                       "DBConnect:DB接続(off)", "DBSelect:DB検索",
                                       "Zoom_DecMgn:縮小表示(off)", "Zoom_IncMgn:拡大表示(off)"}));
        QCOMPARE(pvtest::control<QToolBar>(w, "ButtonBar")->toolButtonStyle(),
                 Qt::ToolButtonTextUnderIcon);

        QCOMPARE(itemTexts(pvtest::control<QMenu>(w, "pmAttachments1")),
                 QStringList({"名前をつけて保存 (&N)", "-", "規定のプログラムで開く (&W)", "-",
                              "GnuPG復号 (&G)", "GnuPG復号して保存 (&H)"}));
        // Separators count as actions, so index 4 is the fifth entry: save, line, open, line, then
        // GnuPG復号.
        QVERIFY(!pvtest::control<QMenu>(w, "pmAttachments1")
                     ->actions()
                     .at(4)
                     ->isEnabled()); // its item starts disabled
        QCOMPARE(itemTexts(pvtest::control<QMenu>(w, "pmAttachments2")),
                 QStringList({"名前をつけて保存 (&N)", "-", "規定のプログラムで開く (&W)", "-",
                              "GnuPG復号して保存 (&E)"}));
        QCOMPARE(itemTexts(pvtest::control<QMenu>(w, "PopupMenu1")),
                 QStringList({"メッセージの表示 (&R)", "メッセージファイルのエクスポート (&T)", "-",
                              "メッセージの削除 (&D)", "-", "フォントサイズ (&S) - 縮小",
                              "フォントサイズ (&L) - 拡大"}));
        QCOMPARE(itemTexts(pvtest::control<QMenu>(w, "PopupMenu2")),
                 QStringList({"テキストメッセージ印刷 (&T)", "-", "フォントメニューバー表示 (&F)",
                              "ボタンメニューバー表示 (&B)"}));
        // Index 0 is the entry that prints the text message.
        QVERIFY(!pvtest::control<QMenu>(w, "PopupMenu2")->actions().at(0)->isEnabled());
        QCOMPARE(itemTexts(pvtest::control<QMenu>(w, "PopupActionBar2")),
                 QStringList({"切り取り(&T)", "-", "すべてを削除(&A)"}));
        QCOMPARE(itemTexts(pvtest::control<QMenu>(w, "PopupMenu3")),
                 QStringList({"メッセージ・ボディ印刷 (&P)", "-", "宛先名挿入 [$ToName]",
                              "差出人名挿入 [$FrmName]", "差出人アドレス挿入 [$FrmAddress]", "-",
                              "元に戻す(&U)", "-", "切り取り(&T)", "コピー(&C)", "貼り付け(&P)",
                              "-", "規定のアプリで編集 (&E)"}));
        // Building the window on a first start must not raise a box.
        QVERIFY(m_prompt.shown.isEmpty());
    }

    // Entries are addressed by position further down, so the lists compared first also vouch for
    // those indexes.
    void menuPathsAndShortcuts() {
        TFrmPostvault w;
        QCOMPARE(itemTexts(topMenu(w, "ファイル (&F)")),
                 QStringList({"メールを開く (&O)", "フォルダーから一括取り込み…",
                              "メールを保存する (&M)", "フォントメニューバー表示 (&F)",
                              "ボタンメニューバー表示 (&B)", "終了(&X)"}));
        QCOMPARE(itemTexts(topMenu(w, "操作 (&C)")),
                 QStringList({"DB更新 (&D)", "DB接続 (&C)", "DB検索 (&R)", "メッセージの表示 (&M)",
                              "メッセージファイルのエクスポート (&E)",
                              "DBファイルのバックアップ (&B)", "メールの一斉送信 (&S)"}));
        QMenu* settings = topMenu(w, "設定 (&S)");
        QCOMPARE(itemTexts(settings),
                 QStringList({"DBファイル設定(&D)", "書誌情報TAB(&T)", "パラメータ設定TAB(&A)",
                              "アプリ・テーマ設定 (&Z)"}));
        // Entry 3 of the settings menu is the one that opens the style submenu.
        QCOMPARE(itemTexts(settings->actions().at(3)->menu()),
                 QStringList({"システム設定を使用する(&Z)", "ライト(&Y)", "ダーク (&D)",
                              "オーロラ(&W)", "クラシック(&X)"}));
        QCOMPARE(itemTexts(topMenu(w, "ヘルプ (&H)")),
                 QStringList({"目次 (&I)", "キーワード(&Y)", "バージョン情報 (&V)"}));

        // A menu item runs its action and follows its state.
        QSignalSpy select(w.action("DBSelect"), &QAction::triggered);
        // DBSelect runs the search dialog modally: close it once it shows.
        QTimer::singleShot(0, [] {
            // The timer has to be set before trigger: trigger does not return while the dialog is
            // open, so only the dialog's own event loop can fire it. When no modal window is
            // active it does nothing.
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        // Index 2 is DB検索, counted from the list compared above.
        topMenu(w, "操作 (&C)")->actions().at(2)->trigger();
        QCOMPARE(select.count(), 1);
        // The entry is taken from the menu while the state is changed on the action found by name,
        // so the two checks prove that one follows the other.
        QAction* update = topMenu(w, "操作 (&C)")->actions().at(0);
        QVERIFY(!update->isEnabled());
        w.action("DBUpdate")->setEnabled(true);
        QVERIFY(update->isEnabled());

        // Tab visibility through the menu.
        settings->actions().at(1)->trigger();
        QVERIFY(w.action("DispTAB1")->isChecked());
        QVERIFY(w.pageVisible("TabSheet1"));
        settings->actions().at(1)->trigger();
        QVERIFY(!w.pageVisible("TabSheet1"));

        // The last pair has an empty sequence: MessageOpen must have no shortcut at all.
        const QList<std::pair<const char*, const char*>> keys = {
            {"SavetoDisk", "Ctrl+N"}, {"OpenWith", "Ctrl+O"}, {"EditorPrint", "Ctrl+P"},
            {"EditUndo1", "Ctrl+Z"},  {"EditCut1", "Ctrl+X"}, {"EditCopy1", "Ctrl+C"},
            {"EditPaste1", "Ctrl+V"}, {"MessageOpen", ""}};
        for (const auto& [name, seq] : keys)
            QCOMPARE(w.action(name)->shortcut(), QKeySequence(QString::fromLatin1(seq)));
        // These keys sit on the entries of the list's own pop-up menu, which listMenuItem returns,
        // and not on the actions that action() finds.
        QCOMPARE(w.listMenuItem("DispMsgDat")->shortcut(), QKeySequence("Ctrl+R"));
        QCOMPARE(w.listMenuItem("ExprtMsgFile")->shortcut(), QKeySequence("Ctrl+T"));
        QCOMPARE(w.listMenuItem("DelMsgDat")->shortcut(), QKeySequence("Ctrl+Del"));
        QCOMPARE(w.listMenuItem("ListFontSmaller")->shortcut(), QKeySequence("Ctrl+S"));
        QCOMPARE(w.listMenuItem("ListFontLarger")->shortcut(), QKeySequence("Ctrl+W"));

        // AutoView "1": leaving the parameter grid removes the three list shortcuts.
        w.show();
        // Qt moves the keyboard focus only within an active window, so the focus steps below would
        // not take effect before this.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.parameters().setValue(u"AutoView", "1");
        // The page has to be visible before it can be made current, and current before its grid
        // can take the focus.
        w.action("DispTAB3")->trigger();
        w.pageControl()->setCurrentWidget(w.page("TabSheet3"));
        pvtest::control<QTableView>(w, "ValueListEditor1")->setFocus();
        // The grid must really have the focus first, because it is the loss of focus that removes
        // the shortcuts.
        QTRY_VERIFY(pvtest::control<QTableView>(w, "ValueListEditor1")->hasFocus());
        // Any other widget would do; moving here is what takes the focus off the grid.
        pvtest::control<QFontComboBox>(w, "JvComboFnt")->setFocus();
        QCoreApplication::processEvents();
        QTRY_VERIFY(w.listMenuItem("DispMsgDat")->shortcut().isEmpty());
        QVERIFY(w.listMenuItem("DelMsgDat")->shortcut().isEmpty());
        // The font size entry keeps its key, so the removal does not clear the whole menu.
        QCOMPARE(w.listMenuItem("ListFontLarger")->shortcut(), QKeySequence("Ctrl+W"));

        // A shortcut reaches its action.
        w.action("SavetoDisk")->setEnabled(true);
        QSignalSpy save(w.action("SavetoDisk"), &QAction::triggered);
        w.activateWindow();
        QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(save.count(), 1);
    }

    // The path of a style change: choose, answer, close and save, then start again. The new style
    // is not applied to the running window but read from the settings file by the next one.
    void styleChoiceAsksToRestart() {
        // Theme is the key that becomes StyleNum.
        writeIni(user() + "/test_appui.ini", {{"Condition", "Theme", "1"}});
        {
            TFrmPostvault w;
            QCOMPARE(w.session().settings().StyleNum, 1);
            QVERIFY(w.action("Theme1")->isChecked());
            QVERIFY(!pvtest::control<QComboBox>(w, "ColorBox1")
                         ->isEnabled()); // only the system style offers colours

            // Choosing it again must also leave it checked, since a plain toggle would switch it
            // off.
            w.action("Theme1")->trigger(); // the style in force: nothing asked
            QVERIFY(m_prompt.shown.isEmpty());
            QVERIFY(w.action("Theme1")->isChecked());

            // Queued before the trigger, because the question is asked and answered inside that
            // call.
            m_prompt.answers.enqueue(Answer::No);
            w.action("Theme2")->trigger();
            QCOMPARE(m_prompt.texts(),
                     QStringList({"スタイル変更を有効にするために\r\nプログラムを再起動します"}));
            // After No everything is as before: the check mark is taken back, nothing restarts and
            // the setting keeps its value.
            QVERIFY(!w.action("Theme2")->isChecked());
            QCOMPARE(m_restarts, 0);
            QCOMPARE(w.session().settings().StyleNum, 1);

            m_prompt.answers.enqueue(Answer::Yes);
            // Shown first, so that the later check for not visible proves the restart closed it.
            w.show();
            w.action("Theme2")->trigger();
            QCOMPARE(m_restarts, 1);
            QVERIFY(!w.isVisible()); // closed by the restart, settings written
        }
        // Read back from disk because this is all the next start has to go by. The default of -1
        // would give away a missing key.
        pv::settings::IniFile ini = *pv::settings::IniFile::open(user() + "/test_appui.ini");
        QCOMPARE(ini.readInteger(u"Condition", u"Theme", -1), 2);

        TFrmPostvault next; // the next start shows the dark style
        QVERIFY(next.action("Theme2")->isChecked());
        // Lightness runs from 0 to 255, so a window colour below 80 is clearly dark.
        QVERIFY(qApp->palette().color(QPalette::Window).lightness() < 80);
        // A widget in a tool bar is shown and hidden through its action, so the item is checked
        // and not the colour box itself.
        QVERIFY(!pvtest::control<QToolBar>(next, "FontBar")
                     ->findChild<QAction*>("ColorBox1Item")
                     ->isVisible());

        TFrmPostvault byArgument({QStringLiteral("7")}); // out of range: style 0
        // The flag records that the style came from the command line, even though the number given
        // was replaced by 0.
        QVERIFY(byArgument.state().commandLineStyle);
        QVERIFY(byArgument.action("Theme0")->isChecked());
        QVERIFY(pvtest::control<QToolBar>(byArgument, "FontBar")
                    ->findChild<QAction*>("ColorBox1Item")
                    ->isVisible());
        // The file still holds Theme 2 from the restart above, so a 0 here can only come from the
        // argument.
        QCOMPARE(byArgument.session().settings().StyleNum, 0); // the file's Theme is not read
    }

    // Checks that a zoom step multiplies the current factor, and that ZoomFixedFlg decides whether
    // the result is also kept in the ZOOM parameter.
    void zoomStepsAndZoomFixed() {
        TFrmPostvault w;
        // Starts on a page other than the HTML one, so the jump that a zoom step makes to
        // TabSheet4 can be seen.
        w.setPageVisible("TabSheet1", true);
        w.pageControl()->setCurrentWidget(w.page("TabSheet1"));
        // Both start disabled, and triggering a disabled action does nothing.
        w.action("Zoom_IncMgn")->setEnabled(true);
        w.action("Zoom_DecMgn")->setEnabled(true);
        w.setHtmlZoomFactor(1.0);
        w.messageView().shown().ZoomFixedFlg = false;
        QAbstractItemModel* grid = pvtest::control<QTableView>(w, "ValueListEditor1")->model();
        // Set up before the step so that its change signal is caught.
        QSignalSpy redrawn(grid, &QAbstractItemModel::dataChanged);
        w.action("Zoom_IncMgn")->trigger();
        QCOMPARE(w.pageControl()->currentWidget(), w.page("TabSheet4"));
        // One step up is 1.0 x 1.1 = 1.1, stored as the percentage 110. The comparison is fuzzy
        // because the factor is a floating-point number.
        QVERIFY(qFuzzyCompare(w.htmlZoomFactor(), 1.1));
        QCOMPARE(w.parameters().value(u"ZOOM"), QStringLiteral("110"));
        // The grid shows the row the step wrote.
        QCOMPARE(grid->index(7, 1).data().toString(), QStringLiteral("110"));
        // Polled, as the redraw may come only once the event loop runs.
        QTRY_VERIFY(!redrawn.isEmpty());

        // With the flag set, a step still changes the view but leaves the parameter row alone,
        // hence the unchanged 110 below.
        w.messageView().shown().ZoomFixedFlg = true;
        w.action("Zoom_DecMgn")->trigger();
        // One step down multiplies by 0.9: 1.1 x 0.9 = 0.99, so a step up and a step down do not
        // lead back to exactly 1.0.
        QVERIFY(qFuzzyCompare(w.htmlZoomFactor(), 0.99));
        QCOMPARE(w.parameters().value(u"ZOOM"), QStringLiteral("110"));
    }

    void listFontSizeSteps() {
        TFrmPostvault w;
        // The default size from which the steps below start.
        QCOMPARE(w.session().settings().DBLstFrmFontSize, 8);
        QAction* larger = w.listMenuItem("ListFontLarger");
        QAction* smaller = w.listMenuItem("ListFontSmaller");
        // Both entries take their enabled state from the action SetListFontSize, which starts off.
        QVERIFY(!larger->isEnabled());
        w.action("SetListFontSize")->setEnabled(true);
        QVERIFY(larger->isEnabled() && smaller->isEnabled());
        QList<int> seen;
        for (int i = 0; i < 4; ++i) {
            larger->trigger();
            seen << w.session().settings().DBLstFrmFontSize;
        }
        // Four steps up from 8, one point each.
        QCOMPARE(seen, QList<int>({9, 10, 11, 12}));
        // Set directly, to start a way down from 11. The first step goes to 9 and skips 10, the
        // second goes to 8, so the way down is not the way up reversed.
        w.session().settings().DBLstFrmFontSize = 11;
        smaller->trigger();
        QCOMPARE(w.session().settings().DBLstFrmFontSize, 9);
        smaller->trigger();
        QCOMPARE(w.session().settings().DBLstFrmFontSize, 8);
    }

    void helpArgumentAndHelpActions() {
        {
            // The box is shown while the window is being built, so it is already recorded on the
            // next line.
            TFrmPostvault w({QStringLiteral("/HELP")});
            QCOMPARE(m_prompt.texts(),
                     QStringList({"コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10"}));
            // A help request skips the start preparation; the check after the block shows that
            // closing such a window writes no settings file either.
            QVERIFY(w.state().preparationSkipped);
            QVERIFY(!w.session().store().common_ConfigFlg);
            w.close();
        }
        QVERIFY(!QFileInfo::exists(user() + "/test_appui.ini")); // nothing saved

        // Help opens in the program's own window, no outside program needed.
        TFrmPostvault w;
        // The box from /HELP is still recorded in m_prompt, so later checks compare with this
        // count and not with zero.
        const qsizetype shownBefore = m_prompt.shown.size();
        w.action("Hcontents")->trigger();
        // The help window is a named child of the main window, which is how it can be found and
        // counted.
        auto* help = w.findChild<TFrmHelp*>(QStringLiteral("FrmHelp"));
        QVERIFY(help && help->isVisible());
        QVERIFY(help->browser()->source().toLocalFile().endsWith("/help/index.html"));
        QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("Postvault")));
        QCOMPARE(w.state().CompiledHelpFile, help->browser()->source().toLocalFile());
        help->resize(1024, 768);
        QVERIFY(!saveScreenshot(help, QStringLiteral("help-index-1024x768")).isEmpty());
        w.action("Hkeyword")->trigger();
        // The second help action reuses the open window and only changes its page.
        QCOMPARE(w.findChildren<TFrmHelp*>().size(), 1);
        QVERIFY(help->browser()->source().toLocalFile().endsWith("/help/keywords.html"));
        // A link of the manual is followed inside the window.
        emit help->browser()->anchorClicked(QUrl(QStringLiteral("settings.html#theme")));
        QVERIFY(help->browser()->source().toLocalFile().endsWith("/help/settings.html"));
        QCOMPARE(m_prompt.shown.size(), shownBefore);
        // A manual that is not there is an error box, never silence.
        w.state().CompiledHelpFile = m_dir->filePath("missing/index.html");
        // The open window is removed first, so the next call has none to reuse and must go by the
        // path just set.
        help->close();
        delete help;
        w.action("Hcontents")->trigger();
        QCOMPARE(m_prompt.texts().last(),
                 QStringLiteral("ヘルプファイルが見つかりません: ") + w.state().CompiledHelpFile);
    }

    // Every entry of the menu bar and of the window's pop-up menus is explained in the manual,
    // and the subjects users look up have a keyword.
    void theManualCoversEveryMenuEntry() {
        // The manual is read from the help folder beside the test program, so it has to be there
        // when the test runs.
        const QDir helpDir(QCoreApplication::applicationDirPath() + "/help");
        QString manual;
        for (const QString& page : helpDir.entryList({"*.html"}, QDir::Files)) {
            // Going through a document gives the text as a reader sees it, so tags and entities
            // inside a caption do not spoil the search.
            QTextDocument doc;
            doc.setHtml(QString::fromUtf8(pvtest::readFile(helpDir.filePath(page))));
            manual += doc.toPlainText() + '\n';
        }
        // Fails early when no page was found; otherwise every caption would be reported as
        // missing.
        QVERIFY(!manual.isEmpty());
        // Reduces a caption to the words the manual uses: "メールを開く (&O)" becomes "メールを開く", and
        // "フォルダーから一括取り込み…" loses its ellipsis. The pattern removes a mnemonic of one character in
        // brackets.
        const auto plain = [](QString caption) {
            caption.remove(QRegularExpression(QStringLiteral("\\s*\\(&.\\)")));
            caption.remove('&');
            caption.remove(QStringLiteral("…"));
            return caption.trimmed();
        };
        TFrmPostvault w;
        QStringList missing;
        // The search goes through all levels below the window, so submenus are included.
        QList<QMenu*> menus = w.findChildren<QMenu*>();
        for (QMenu* menu : menus) {
            const QString title = plain(menu->title());
            if (!title.isEmpty() && !manual.contains(title)) missing << title;
            for (QAction* a : menu->actions()) {
                const QString caption = plain(a->text());
                if (a->isSeparator() || caption.isEmpty()) continue;
                if (!manual.contains(caption)) missing << caption;
            }
        }
        // A caption such as 名前をつけて保存 occurs in more than one menu but is reported once. All gaps
        // are printed together.
        missing.removeDuplicates();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));

        QTextDocument keywords;
        keywords.setHtml(QString::fromUtf8(pvtest::readFile(helpDir.filePath("keywords.html"))));
        for (const char* subject :
             {"一斉送信", "SMTP", "バックアップ", "サーバー", "一括取り込み", "postvault-cli"})
            QVERIFY2(keywords.toPlainText().contains(QString::fromUtf8(subject)), subject);
        // The top links are apart, not one word.
        QTextDocument index;
        index.setHtml(QString::fromUtf8(pvtest::readFile(helpDir.filePath("index.html"))));
        QVERIFY(!index.toPlainText().contains(QStringLiteral("目次キーワード")));
    }

    void unwritableSettingsAreReportedOnceAndTheWindowCloses() {
        // A real file has to exist beforehand, as the test later checks that its contents survive
        // the failed save.
        writeIni(user() + "/test_appui.ini", {{"Condition", "FontSize", "12"}});
        // Taken before the window is built, so any write by the program would show as a
        // difference.
        const QByteArray before = pvtest::readFile(user() + "/test_appui.ini");
        TFrmPostvault w;
        w.show();
        // The file is replaced by a folder of that name: no settings file can be written.
        QVERIFY(QFile::rename(user() + "/test_appui.ini", user() + "/kept.ini"));
        QVERIFY(QDir().mkpath(user() + "/test_appui.ini"));
        // The failed save is reported but must not hold the window open: close still returns true.
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
        QCOMPARE(m_prompt.shown.size(), 1);
        QVERIFY(m_prompt.texts()[0].contains(QStringLiteral("に書き込めませんでした")));
        QCOMPARE(pvtest::readFile(user() + "/kept.ini"), before); // what the user had is whole
    }

    void missingMailFileOnTheCommandLineIsReported() {
        const QString gone = m_dir->filePath("Helpdesk/inquiry.eml");
        // The argument is neither a style number nor /HELP, so it is taken as a mail file to open.
        TFrmPostvault w(TFrmPostvault::Options{gone});
        QVERIFY(!w.state().preparationSkipped); // not a help request
        w.show();
        // Polled because the report may come only after show has returned.
        QTRY_COMPARE(m_prompt.shown.size(), 1);
        QCOMPARE(m_prompt.texts()[0],
                 QStringLiteral("コマンドラインで指定されたメールファイルが見つかりません:\r\n") +
                     gone);
        w.close();
    }

    void normalCloseRemovesLockAndWorkFolder() {
        const QString dbDir = m_dir->filePath("db");
        QDir().mkpath(dbDir);
        // An empty file is enough: the test needs a path and a folder to lock, not any stored
        // mail.
        QFile db(dbDir + "/mail.fdb");
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.close();
        // An empty Server together with a local path is what makes the session embedded, and the
        // folder lock is taken for that case.
        writeIni(user() + "/test_appui.ini",
                 {{"MailDB", "Server", ""}, {"MailDB", "DBPath", db.fileName()}});
        TFrmPostvault w;
        QVERIFY(w.session().embedded());
        QVERIFY(w.session().locked());
        // A held lock has a handle of 0 or more; lockHeldElsewhereStartsWithoutIt shows -1 for one
        // not obtained.
        QVERIFY(w.session().lockHandle() >= 0);
        // The lock is a file in the folder of the database, while the work folder mail_dat lies
        // with the user's settings.
        QVERIFY(QFileInfo::exists(dbDir + "/Semafore"));
        QVERIFY(QFileInfo(user() + "/mail_dat").isDir());
        // The mask covers Qt's permission bits for the group (0x0070) and for others (0x0007);
        // none of them may be set.
        QCOMPARE(QFileInfo(user() + "/mail_dat").permissions() & 0x0077, 0); // the user's alone
        pv::shell::FolderLock other;
        // A second attempt fails even within the same process, as long as the window holds the
        // lock.
        QVERIFY(!other.take(db.fileName())); // held against everyone else

        // A value typed into the parameter grid is what the close writes.
        QAbstractItemModel* grid = pvtest::control<QTableView>(w, "ValueListEditor1")->model();
        // Row 13 is the subject, read back below under the key Subject.
        QVERIFY(grid->setData(grid->index(13, 1), QStringLiteral("見積")));

        w.show();
        QVERIFY(w.close());
        // After a normal close neither the lock nor the work folder may remain, otherwise the next
        // start would meet traces of this one.
        QVERIFY(!QFileInfo::exists(dbDir + "/Semafore"));
        QVERIFY(!QFileInfo::exists(user() + "/mail_dat"));
        QVERIFY(m_prompt.shown.isEmpty());
        pv::settings::IniFile ini = *pv::settings::IniFile::open(user() + "/test_appui.ini");
        QCOMPARE(ini.readString(u"MailDB", u"DBPath", {}), db.fileName());
        // A row nobody touched is saved with its placeholder text.
        QCOMPARE(ini.readString(u"Condition", u"ZOOM", {}), QStringLiteral("Dummy Data"));
        QCOMPARE(ini.readString(u"Condition", u"Subject", {}), QStringLiteral("見積"));
    }

    // The sending page hides the upper region: its remembered height is the one it had
    // before, also when the window closes with the page open.
    void closingWithTheSendingPageKeepsTheUpperHeight() {
        // The window height leaves room for an upper region of 240, so the layout has no need to
        // squeeze it.
        writeIni(user() + "/test_appui.ini",
                 {{"Window", "Panel1Height", "240"}, {"Window", "Height", "700"}});
        {
            TFrmPostvault w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTRY_COMPARE(pvtest::control<QWidget>(w, "Panel1")->height(), 240);
            // setChecked emits toggled but not triggered, so the page change has to follow the
            // checked state and not the click.
            w.action("MLSender")->setChecked(true);
            QTest::qWait(50);
            QVERIFY(!pvtest::control<QWidget>(w, "Panel1")->isVisible());
            QVERIFY(w.close());
        }
        pv::settings::IniFile ini = *pv::settings::IniFile::open(user() + "/test_appui.ini");
        // The region is hidden at the moment of closing, so the height saved has to be the
        // remembered one and not what the hidden widget reports.
        QCOMPARE(ini.readInteger(u"Window", u"Panel1Height", -1), 240);
        {
            // Back from the page, the region has its height again.
            TFrmPostvault w;
            // A second window on the same settings file, to prove that the saved height is also
            // used again.
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.action("MLSender")->setChecked(false);
            QTRY_COMPARE(pvtest::control<QWidget>(w, "Panel1")->height(), 240);
            QVERIFY(w.close());
        }
    }

    void engineWordsComeOnTheirOwnLineAfterDetail() {
        const QString engine = QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint");
        // The engine's words already stand at the end of the message. They are moved behind the
        // label 詳細 and not repeated, so they appear once.
        QCOMPARE(
            withDetail(QStringLiteral("更新できませんでした(Message_IdxTbl)") + engine, engine),
            QStringLiteral("更新できませんでした(Message_IdxTbl)\r\n詳細:\r\n") + engine);
        // Here the message lacks the engine's words, so they are added; the line break at their
        // end is dropped.
        QCOMPARE(withDetail(QStringLiteral("接続できません"), engine + "\n"),
                 QStringLiteral("接続できません\r\n詳細:\r\n") + engine);
        // With no detail the message stays as it is, without an empty label.
        QCOMPARE(withDetail(QStringLiteral("接続できません"), QString()),
                 QStringLiteral("接続できません"));
    }

    void lockHeldElsewhereStartsWithoutIt() {
        const QString dbFile = m_dir->filePath("mail.fdb");
        QFile f(dbFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        writeIni(user() + "/test_appui.ini",
                 {{"MailDB", "Server", ""}, {"MailDB", "DBPath", dbFile}});
        // Plays another running program. It is declared before the window and so outlives it,
        // keeping the lock held until the end of the test.
        pv::shell::FolderLock other;
        QVERIFY(other.take(dbFile));
        TFrmPostvault w;
        // Failing to get the lock does not change the kind of session: it stays embedded, merely
        // without a lock, and no box is shown.
        QVERIFY(w.session().embedded());
        QVERIFY(!w.session().locked());
        QCOMPARE(w.session().lockHandle(), -1);
        QVERIFY(w.close());
        // On closing, the window may remove only a lock it holds itself.
        QVERIFY(QFileInfo::exists(m_dir->filePath("Semafore"))); // the other's lock stays
        QVERIFY(m_prompt.shown.isEmpty());
    }

    // Runs the whole switch once for each answer. Both must move the database; the answer decides
    // only whether the user's settings are copied along.
    void switchToCommonKeepsTheDatabaseOfAFirstStart() {
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            // Qt Test calls these two around the function, not around each turn of the loop, so
            // they are called by hand to give the second answer fresh folders and an empty prompt
            // record.
            cleanup();
            init();
            QDir().mkpath(common());
            const QString moved = common() + QStringLiteral("/Postvault.fdb");
            {
                // The block ends the window before the files are checked. The connection reference
                // is used only inside it.
                TFrmPostvault w;
                pv::store::Connection& conn = pvtest::startDatabase(w);
                w.show();
                const QString db = user() + QStringLiteral("/Postvault.fdb");
                // No settings file named a database, so the path is the default one in the user's
                // data folder.
                QCOMPARE(w.session().settings().Ldb_Path1, db);
                QCOMPARE(QFileInfo(db).permissions() & 0x0077, 0); // the user's alone
                const auto mail =
                    pv::message::readEml(QStringLiteral(PV_FIXTURES_DIR "/store/first.eml"));
                // One stored message serves as the mark by which the moved database is recognised
                // below.
                QVERIFY(pv::store::DBUpdateExecute(conn, mail.record, {}).result.ok());
                // On the stack although it has a parent: declared after the window, it is
                // destroyed first, so the window does not delete it a second time.
                TAboutBox box(&w);
                QCOMPARE(box.Button1->text(), QStringLiteral("共通設定にする"));
                // One answer is queued for three boxes: the first is the question, the others only
                // tell what happens.
                m_prompt.answers.enqueue(answer);
                box.show();
                QTest::mouseClick(box.Button1, Qt::LeftButton);
                QCOMPARE(
                    m_prompt.texts(),
                    QStringList(
                        {"現在の設定を共通設定にコピーしますか？「No」のときは、すでに"
                         "ある共通設定になります",
                         QStringLiteral("データベース「%1」を「%2」に移しました。").arg(db, moved),
                         "プログラムを再起動します"}));
                // Polled, as the restart may come after the click has been handled.
                QTRY_COMPARE(m_restarts, 1);
                QVERIFY(!w.isVisible());
                QCOMPARE(w.session().store().common_ConfigFlg, answer == Answer::Yes);
                // The connection has to be closed by the move; a file moved while still open would
                // not be a dependable database.
                QVERIFY(!conn.isOpen());
            }
            QVERIFY(!QFileInfo::exists(user())); // nothing of the user's was left in it
            // The move must not leave a lock behind in the new folder, where the next start has to
            // take its own.
            QVERIFY(!QFileInfo::exists(common() + QStringLiteral("/Semafore")));
            // The database is where the next start looks, and holds its message.
            QCOMPARE(pv::store::storedMessageCountAt(moved).value(), qint64(1));
            // After Yes the copied settings must name the new place: the old path now leads into a
            // folder that no longer exists.
            if (answer == Answer::Yes) {
                const auto ini =
                    pv::settings::IniFile::open(common() + QStringLiteral("/test_appui.ini"));
                QVERIFY(ini.ok());
                QCOMPARE(ini->readString(u"MailDB", u"DBPath", QString()), moved);
            } else {
                // The close wrote nothing: the common settings name no database, so the next
                // start takes the one in the data folder.
                QVERIFY(!QFileInfo::exists(common() + QStringLiteral("/test_appui.ini")));
            }
        }
    }

    void fontBoxesFollowTheTextPane() {
        TFrmPostvault w;
        w.show();
        // The test follows the focus between pane and box, which needs an active window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        pvtest::control<QStackedWidget>(w, "Panel1Stack")->setCurrentWidget(w.textPane());
        w.textPane()->setPlainText(QStringLiteral("一行目\n二行目のテキスト"));
        w.textPane()->setFocus();
        // Polled because the flag is set when the focus arrives in the pane.
        QTRY_VERIFY(w.state().EditorEnterOn);
        QTextCursor c = w.textPane()->textCursor();
        c.setPosition(6);
        c.setPosition(9, QTextCursor::KeepAnchor); // "行目の" on line 2
        QTextCharFormat big;
        big.setFontPointSize(14);
        // Merging changes the size only and leaves the other attributes of the text as they are.
        c.mergeCharFormat(big);
        w.textPane()->setTextCursor(c);
        // Showing the selection's attributes applies nothing back.
        QCOMPARE(pvtest::control<QComboBox>(w, "JvComboFntSize")->currentText(),
                 QStringLiteral("14"));
        QCOMPARE(w.statusText(0), QStringLiteral("Line:   2 Col:   6"));
        // The flag must be down again once the boxes are filled; the default size of 9 on the next
        // line shows that filling them did not format the document.
        QVERIFY(!w.state().FUpdating);
        QCOMPARE(w.textPane()->document()->defaultFont().pointSize(), 9);

        // Choosing a size applies it to the selection only, and the focus returns.
        pvtest::control<QComboBox>(w, "JvComboFntSize")->setFocus();
        const int idx =
            pvtest::control<QComboBox>(w, "JvComboFntSize")->findText(QStringLiteral("20"));
        // Setting the index in code does not emit textActivated, which Qt keeps for a choice by
        // the user, so the signal is sent separately.
        pvtest::control<QComboBox>(w, "JvComboFntSize")->setCurrentIndex(idx);
        emit pvtest::control<QComboBox>(w, "JvComboFntSize")->textActivated(QStringLiteral("20"));
        QCOMPARE(w.currentTextFont().pointSize(), 20);
        QCOMPARE(w.textPane()->document()->defaultFont().pointSize(), 9);
        QTRY_VERIFY(w.textPane()->hasFocus());
        QCOMPARE(w.fontColorSetting(), 0); // the first colour entry is stored as 0

        // Sizes scale with the resolution against 96 dpi: 140 x 144 / 96 = 210 for the first
        // status panel.
        w.adaptToResolution(144);
        QCOMPARE(pvtest::control<QLabel>(w, "StatusBar1Panel0")->width(), 210);
        QCOMPARE(pvtest::control<QLabel>(w, "StatusBar1Panel1")->width(), 75);
        QCOMPARE(pvtest::control<QSplitter>(w, "Splitter1")->handleWidth(), 8);
        QCOMPARE(pvtest::control<QToolBar>(w, "ButtonBar")->iconSize(), QSize(32, 32));
        w.close();
    }

    // Calls the timer's handler directly instead of waiting 75 seconds. TerminateState tells it
    // whether the awaited process has already ended.
    void watchdogEndsAWaitThatNeverFinishes() {
        TFrmPostvault w;
        QVERIFY(!pvtest::control<QTimer>(w, "Timer1")->isActive());
        w.state().TerminateState = true;
        w.Timer1Timer(); // the process ended meanwhile: nothing shown
        QVERIFY(m_prompt.shown.isEmpty());
        w.state().TerminateState = false;
        // With the process still marked as running, the handler shows the message and sets the
        // flag itself, which is how the wait is ended.
        w.Timer1Timer();
        QVERIFY(w.state().TerminateState);
        QCOMPARE(
            m_prompt.texts(),
            QStringList({"GPG(Kleopatra) が機能していません\r\nパスキー入力画面が表示しないときは"
                         "Kleopatraを起動して再度実行してください"}));
    }

    void splashShowsThePictureOrNothing() {
        writeIni(user() + "/test_appui.ini", {{"Condition", "Theme", "3"}});
        // Reads the style straight from the settings file, before any main window exists.
        QCOMPARE(themeOfSettingsFile(), 3); // the splash already shows the chosen style
        TFrmSplush splash;
        splash.show();
        QCOMPARE(splash.size(), QSize(297, 297));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        // No "Postvault.jpg" beside the test program: an empty window.
        QVERIFY(splash.Image1->pixmap().isNull());
    }

    // Makes pictures of the window in both styles; the checks prove only that each picture was
    // saved, not how it looks.
    void screenshotOfTheMainWindow() {
        TFrmPostvault w;
        w.resize(900, 640);
        // A page has to be visible before it can be chosen as the current one.
        w.setPageVisible("TabSheet1", true);
        w.setPageVisible("TabSheet3", true);
        w.setPageVisible("TabSheet4", true);
        w.pageControl()->setCurrentWidget(w.page("TabSheet3"));
        w.setStatusText(2, QStringLiteral("メッセージを表示しました"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString path = saveScreenshot(&w, QStringLiteral("main_window"));
        QVERIFY(!path.isEmpty());
        qInfo("screenshot: %s", qPrintable(path));
        TAboutBox box(&w);
        box.show();
        QVERIFY(!saveScreenshot(&box, QStringLiteral("about_box")).isEmpty());
        w.close();
        // Applies the dark style at once, without the question and restart that the menu would
        // bring.
        w.applyStyle(2);
        pvtest::control<QStackedWidget>(w, "Panel1Stack")->setCurrentWidget(w.textPane());
        w.textPane()->setPlainText(QStringLiteral("ダークスタイルの本文\nLine 2"));
        w.textPane()->setPalette(QPalette()); // the pane's own colour is a system-style choice
        // Lets the pending style and palette changes reach the widgets before the picture is
        // taken.
        QCoreApplication::processEvents();
        QVERIFY(!saveScreenshot(&w, QStringLiteral("main_window_dark")).isEmpty());
        // The style changes the look of the whole application, so it is set back to the system
        // style at the end.
        w.applyStyle(0);
    }
};

PV_WINDOW_TEST_MAIN(MainWindowTest)

#include "MainWindowTest.moc"
