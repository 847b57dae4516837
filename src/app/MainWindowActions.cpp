// The action table of the main window, its menus, the button bar, the font bar and the
// context menus. Menu items and buttons are items bound to their action: they carry
// their own caption and follow the action's enabled and checked state.
#include "app/MainWindow.h"

#include "app/VisualStyle.h"
#include "app/prompt/Prompt.h"

#include <QAction>
#include <QComboBox>
#include <QFontComboBox>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace pv::app {

namespace {
// One row becomes one QAction in buildActions. The name must be unique, because a second insert
// under the same name would replace the map entry while both actions stay children of the window.
struct ActionRow {
    const char* name;
    // Kept only as a dynamic property of the action; buildMenus lists its entries by hand, so
    // changing a category moves nothing between menus.
    const char* category;
    // May be empty: an item from makeItem brings its own caption, as OpenWithRTF does in
    // PopupMenu3.
    const char* caption;
    // Portable key text such as "Ctrl+P", read as Latin-1; an empty string leaves the action
    // without a key.
    const char* shortcut;
    bool enabled;
    bool checkable;
    // Has a visible effect only when checkable is set too; DispTAB1 is the one row that starts
    // checked.
    bool checked;
    // Also decides registration: a window-wide action is added to the main window at once, any
    // other must be added to the widget whose focus it depends on.
    Qt::ShortcutContext context;
};

// The key works wherever the focus is inside the window.
constexpr auto W = Qt::WindowShortcut;
// The key works only while the focus is in a widget holding the action or in one of its children,
// so Ctrl+C in another field keeps that field's own meaning.
constexpr auto L = Qt::WidgetWithChildrenShortcut;

// name, category, caption, shortcut, start enabled, checkable, checked, shortcut context
const ActionRow kActions[] = {
    {"MessageOpen", "ファイル (&F)", "メールを開く", "", true, false, false, W},
    {"BulkImport", "ファイル (&F)", "フォルダーから一括取り込み…", "", true, false, false, W},
    {"MessageSave", "ファイル (&F)", "メールを保存する", "", false, false, false, W},
    {"FontBarShow", "ファイル (&F)", "フォントメニューバー表示", "", false, false, false, W},
    {"ButtonBarShow", "ファイル (&F)", "ボタンメニューバー表示", "", false, false, false, W},
    {"FileExit1", "ファイル (&F)", "終了(&X)", "", true, false, false, W},
    {"SavetoDisk", "ファイル (&F)", "名前をつけて保存", "Ctrl+N", false, false, false, W},
    {"SaveToDiskA1", "ファイル (&F)", "", "", true, false, false, W},
    {"SaveToDiskA2", "ファイル (&F)", "", "", true, false, false, W},
    {"OpenWith", "ファイル (&F)", "規定のプログラムで開く", "Ctrl+O", false, false, false, W},
    {"OpenWithA1", "ファイル (&F)", "", "", true, false, false, W},
    {"OpenWithA2", "ファイル (&F)", "", "", true, false, false, W},
    {"OpenWithRTF", "ファイル (&F)", "", "", true, false, false, W},
    {"OpenWithTXT", "ファイル (&F)", "", "", true, false, false, W},
    {"DecryptTnefA1", "ファイル (&F)", "", "", true, false, false, W},
    {"DecryptGpg", "ファイル (&F)", "GnuPG復号", "", true, false, false, W},
    {"DecryptGpgA1", "ファイル (&F)", "", "", true, false, false, W},
    {"SaveToDiskDGpg", "ファイル (&F)", "GnuPG復号して保存", "", true, false, false, W},
    {"SaveToDiskD1Gpg", "ファイル (&F)", "", "", true, false, false, W},
    {"SaveToDiskD2Gpg", "ファイル (&F)", "", "", true, false, false, W},
    {"FileSetA", "ファイル (&F)", "一括選択", "", true, false, false, W},
    {"FileSetS", "ファイル (&F)", "個別選択", "", true, false, false, W},
    {"ListOnOff", "ファイル (&F)", "List OnOff", "", true, false, false, W},
    {"DBUpdate", "操作 (&C)", "DB更新", "", false, false, false, W},
    {"DBConnect", "操作 (&C)", "DB接続", "", true, true, false, W},
    {"DBSelect", "操作 (&C)", "DB検索", "", true, false, false, W},
    {"DispMsgDat", "操作 (&C)", "メッセージの表示", "", false, false, false, W},
    {"ExprtMsgFile", "操作 (&C)", "メッセージファイルのエクスポート", "", false, false, false, W},
    {"DelMsgDat", "操作 (&C)", "メッセージの削除", "", false, false, false, W},
    {"DBBackup", "操作 (&C)", "DBFile Backup", "", true, true, false, W},
    {"MLSender", "操作 (&C)", "Mail Sender", "", true, true, false, W},
    {"Zoom_IncMgn", "操作 (&C)", "表示倍率＋", "", false, false, false, W},
    {"Zoom_DecMgn", "操作 (&C)", "表示倍率－", "", false, false, false, W},
    {"EditorPrint", "操作 (&C)", "Doc印刷", "Ctrl+P", true, false, false, W},
    {"SetListFontSize", "操作 (&C)", "フォントサイズ", "", false, false, false, W},
    {"DBFileSet", "設定 (&S)", "DBファイル設定", "", true, false, false, W},
    {"DispTAB1", "設定 (&S)", "書誌情報TAB", "", true, true, true, W},
    {"DispTAB3", "設定 (&S)", "パラメータ設定TAB", "", true, true, false, W},
    {"Hcontents", "ヘルプ (&H)", "目次", "", true, false, false, W},
    {"Hkeyword", "ヘルプ (&H)", "キーワード", "", true, false, false, W},
    {"About", "ヘルプ (&H)", "バージョン情報", "", true, false, false, W},
    {"InsertC1", "編集 (&E)", "宛先名挿入 [$ToName]", "", true, false, false, W},
    {"InsertC2", "編集 (&E)", "差出人名挿入 [$FrmName]", "", true, false, false, W},
    {"InsertC3", "編集 (&E)", "差出人アドレス挿入 [$FrmAddress]", "", true, false, false, W},
    {"EditUndo1", "Edit", "元に戻す(&U)", "Ctrl+Z", true, false, false, L},
    {"EditCut1", "Edit", "切り取り(&T)", "Ctrl+X", true, false, false, L},
    {"EditCopy1", "Edit", "コピー(&C)", "Ctrl+C", true, false, false, L},
    {"EditPaste1", "Edit", "貼り付け(&P)", "Ctrl+V", true, false, false, L},
};
} // namespace

// An unknown name gives null, and the build methods use the result without a check, so a misspelt
// name crashes at start-up. The lookup is case-sensitive, which matters here: "SavetoDisk" and
// "SaveToDiskA1" differ in the case of one letter.
QAction* TFrmPostvault::action(const QString& name) const {
    return m_actions.value(name);
}

// The bar's own items in display order, without the separators. These are the mirrors made by
// makeItem, not the actions they trigger, and the window keeps ownership.
QList<QAction*> TFrmPostvault::buttonBarItems() const {
    return m_buttonItems;
}

// The three message items are found by the name of their action, such as "DelMsgDat"; the two font
// size items by "ListFontLarger" and "ListFontSmaller". Asking for "SetListFontSize" therefore
// gives null.
QAction* TFrmPostvault::listMenuItem(const QString& actionName) const {
    return m_listMenuItems.value(actionName);
}

// Has to run before the other build methods, which look up their actions by name. The table
// actions come first, then one per style, and the connections last because they fetch the finished
// actions from m_actions.
void TFrmPostvault::buildActions() {
    auto add = [this](const QString& name, const QString& category, const QString& caption,
                      const QString& shortcut, bool enabled, bool checkable, bool checked,
                      Qt::ShortcutContext context) {
        // The window is the parent and deletes the action; m_actions only refers to it.
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setProperty("category", category);
        a->setEnabled(enabled);
        // Checkable is set before the check state, which has no meaning for an action that cannot
        // be checked.
        a->setCheckable(checkable);
        a->setChecked(checked);
        if (!shortcut.isEmpty()) a->setShortcut(QKeySequence(shortcut));
        a->setShortcutContext(context);
        m_actions.insert(name, a);
        // The edit actions stay out here on purpose: added to the window, their children context
        // would cover every field in it. buildContextMenus adds them to MEditor instead.
        if (context == Qt::WindowShortcut)
            addAction(a); // window shortcuts work without a menu being shown
        return a;
    };
    // Captions and categories hold Japanese text and need UTF-8 decoding; the key texts are plain
    // ASCII.
    for (const ActionRow& r : kActions)
        add(QString::fromUtf8(r.name), QString::fromUtf8(r.category), QString::fromUtf8(r.caption),
            QString::fromLatin1(r.shortcut), r.enabled, r.checkable, r.checked, r.context);
    // Theme actions share the map with the table actions, so a style's actionName must not repeat
    // a name used there. buildMenus finds them again by walking the same style table.
    for (const StyleInfo& s : styleTable()) {
        QAction* a = add(QString::fromLatin1(s.actionName), QStringLiteral("アプリ・テーマ設定"),
                         s.menuCaption, QString(), true, true, false, W);
        // The number is copied into the lambda, so the connection does not depend on the loop's
        // reference.
        connect(a, &QAction::triggered, this, [this, n = s.number] { chooseStyle(n); });
    }
    QAction* exit = action(QStringLiteral("FileExit1"));
    exit->setToolTip(QStringLiteral("終了"));
    exit->setStatusTip(QStringLiteral("アプリケーションを終了します"));
    action(QStringLiteral("ListOnOff"))->setToolTip(QStringLiteral("フォルダを開きます"));

    // Goes through close() rather than ending the application directly, so the window's close
    // event still runs and can refuse.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    // Both zoom actions share one method; true enlarges and false reduces.
    connect(action(QStringLiteral("Zoom_IncMgn")), &QAction::triggered, this,
            [this] { ZoomExecute(true); });
    connect(action(QStringLiteral("Zoom_DecMgn")), &QAction::triggered, this,
            [this] { ZoomExecute(false); });
    connect(action(QStringLiteral("ButtonBarShow")), &QAction::triggered, this,
            &TFrmPostvault::ButtonBarShowExecute);
    connect(action(QStringLiteral("FontBarShow")), &QAction::triggered, this,
            &TFrmPostvault::FontBarShowExecute);
    // Listens to toggled rather than triggered, so a check state set from code shows or hides the
    // page as well. The start states were set before this connection, so building the actions
    // changes no page.
    connect(action(QStringLiteral("DispTAB1")), &QAction::toggled, this,
            [this](bool on) { setPageVisible(QStringLiteral("TabSheet1"), on); });
    connect(action(QStringLiteral("DispTAB3")), &QAction::toggled, this,
            [this](bool on) { setPageVisible(QStringLiteral("TabSheet3"), on); });
    // The two help entries differ only in the flag: false for the contents, true for the keyword
    // entry.
    connect(action(QStringLiteral("Hcontents")), &QAction::triggered, this,
            [this] { openHelp(false); });
    connect(action(QStringLiteral("Hkeyword")), &QAction::triggered, this,
            [this] { openHelp(true); });
    connect(action(QStringLiteral("About")), &QAction::triggered, this,
            &TFrmPostvault::showAboutBox);
}

// Makes a stand-alone item that mirrors target: a click on the item triggers the target, and the
// target's changes flow back. The target must not be null. With a null menu the item belongs to
// the window and the caller has to place it, as buildBars does.
QAction* TFrmPostvault::makeItem(QMenu* menu, QAction* target, const QString& caption) {
    auto* item = new QAction(caption, menu ? static_cast<QObject*>(menu) : this);
    // "DBConnect" gives "DBConnect_Item". An action shown in two menus gives two items of the same
    // name, as SavetoDisk does in both attachment menus, so search for such a name from the menu
    // and not from the window.
    item->setObjectName(target->objectName() + QStringLiteral("_Item"));
    item->setProperty("action", target->objectName());
    // Checkable and icon are copied once and not followed later: set them on the target before its
    // items are made. Enabled and checked are kept in step by the connections below.
    item->setCheckable(target->isCheckable());
    item->setChecked(target->isChecked());
    item->setEnabled(target->isEnabled());
    item->setIcon(target->icon());
    // A click flips a checkable item first and then triggers the target, which flips itself. With
    // both unchecked, the item becomes checked, the target follows, and the copy back finds them
    // equal. Setting the target's state here as well would flip it twice.
    connect(item, &QAction::triggered, target, [target] {
        // The item's own check mark is the action's: let the action toggle it.
        target->trigger();
    });
    // This signal follows a change of any property, and the handler copies the whole state. An
    // enabled state set directly on an item therefore holds only until the target next changes.
    connect(target, &QAction::changed, item, [item, target] {
        item->setEnabled(target->isEnabled());
        item->setChecked(target->isChecked());
    });
    // setChecked does not emit triggered, so the copy back cannot start another round through the
    // target.
    connect(target, &QAction::toggled, item, [item](bool on) { item->setChecked(on); });
    if (menu) menu->addAction(item);
    return item;
}

// Runs after buildActions, whose actions it fetches, and before buildBars, which puts the menu bar
// into a tool bar.
void TFrmPostvault::buildMenus() {
    // Created without a parent; ControlBar1 takes it over in buildBars.
    ActionMainMenuBar1 = new QMenuBar;
    ActionMainMenuBar1->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    ActionMainMenuBar1->setMinimumSize(380, 25);
    ActionMainMenuBar1->setFont(QFont(QStringLiteral("Segoe UI")));
    // Keeps the menu inside the window. On a platform with a global menu bar it would otherwise
    // leave its tool bar and appear at the top of the screen.
    ActionMainMenuBar1->setNativeMenuBar(false);
    auto a = [this](const char* n) { return action(QString::fromLatin1(n)); };
    auto item = [this](QMenu* m, QAction* target, const char* caption) {
        return makeItem(m, target, QString::fromUtf8(caption));
    };

    QMenu* file = ActionMainMenuBar1->addMenu(QStringLiteral("ファイル (&F)"));
    file->setObjectName(QStringLiteral("MenuFile"));
    item(file, a("MessageOpen"), "メールを開く (&O)");
    item(file, a("BulkImport"), "フォルダーから一括取り込み…");
    item(file, a("MessageSave"), "メールを保存する (&M)");
    item(file, a("FontBarShow"), "フォントメニューバー表示 (&F)");
    item(file, a("ButtonBarShow"), "ボタンメニューバー表示 (&B)");
    item(file, a("FileExit1"), "終了(&X)");

    QMenu* op = ActionMainMenuBar1->addMenu(QStringLiteral("操作 (&C)"));
    op->setObjectName(QStringLiteral("MenuOperation"));
    // Not every action of this category is listed here: DelMsgDat is in PopupMenu1, the zoom
    // actions are on the button bar, and EditorPrint is in the editors' context menus.
    item(op, a("DBUpdate"), "DB更新 (&D)");
    item(op, a("DBConnect"), "DB接続 (&C)");
    item(op, a("DBSelect"), "DB検索 (&R)");
    item(op, a("DispMsgDat"), "メッセージの表示 (&M)");
    item(op, a("ExprtMsgFile"), "メッセージファイルのエクスポート (&E)");
    item(op, a("DBBackup"), "DBファイルのバックアップ (&B)");
    item(op, a("MLSender"), "メールの一斉送信 (&S)");

    QMenu* set = ActionMainMenuBar1->addMenu(QStringLiteral("設定 (&S)"));
    set->setObjectName(QStringLiteral("MenuSettings"));
    item(set, a("DBFileSet"), "DBファイル設定(&D)");
    // DispTAB1 starts checked, and makeItem copies that, so this entry shows its mark from the
    // beginning.
    item(set, a("DispTAB1"), "書誌情報TAB(&T)");
    item(set, a("DispTAB3"), "パラメータ設定TAB(&A)");
    QMenu* themes = set->addMenu(QStringLiteral("アプリ・テーマ設定 (&Z)"));
    themes->setObjectName(QStringLiteral("MenuThemes"));
    for (const StyleInfo& s : styleTable()) {
        // Found only because buildActions made one action for each row of the same table.
        QAction* t = action(QString::fromLatin1(s.actionName));
        themes->addAction(t); // the theme actions carry the menu captions themselves
    }

    QMenu* help = ActionMainMenuBar1->addMenu(QStringLiteral("ヘルプ (&H)"));
    help->setObjectName(QStringLiteral("MenuHelp"));
    item(help, a("Hcontents"), "目次 (&I)");
    item(help, a("Hkeyword"), "キーワード(&Y)");
    item(help, a("About"), "バージョン情報 (&V)");
}

// Needs the menu bar from buildMenus and the actions from buildActions. The menu and font bars
// share the top row; the button bar gets the row below.
void TFrmPostvault::buildBars() {
    ControlBar1 = new QToolBar(QStringLiteral("メニュー"), this);
    ControlBar1->setObjectName(QStringLiteral("ControlBar1"));
    ControlBar1->setFloatable(false);
    ControlBar1->setMovable(true);
    // The tool bar takes ownership of the menu bar here.
    ControlBar1->addWidget(ActionMainMenuBar1);
    addToolBar(Qt::TopToolBarArea, ControlBar1);

    FontBar = new QToolBar(QStringLiteral("フォント"), this);
    FontBar->setObjectName(QStringLiteral("FontBar"));
    FontBar->setMovable(true);
    FontBar->setFloatable(true);
    JvComboFnt = new QFontComboBox;
    JvComboFnt->setObjectName(QStringLiteral("JvComboFnt"));
    JvComboFnt->setFixedWidth(200);
    JvComboFntSize = new QComboBox;
    JvComboFntSize->setObjectName(QStringLiteral("JvComboFntSize"));
    // Editable, so sizes outside the list can be typed; the textActivated handler below checks
    // what was entered.
    JvComboFntSize->setEditable(true);
    JvComboFntSize->setFixedWidth(50);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        JvComboFntSize->addItem(QString::number(s));
    ColorBox1 = new QComboBox;
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    ColorBox1->setFixedWidth(120);
    // The items must carry a QColor as their data, since the handler below reads the chosen colour
    // from there and not from the text.
    fillColorBox();
    FontBar->addWidget(JvComboFnt);
    FontBar->addWidget(JvComboFntSize);
    // A widget in a tool bar is shown and hidden through the action returned here, not through the
    // widget itself; the name makes that action findable.
    QAction* colorItem = FontBar->addWidget(ColorBox1);
    colorItem->setObjectName(QStringLiteral("ColorBox1Item"));
    addToolBar(Qt::TopToolBarArea, FontBar);

    // Starts a new row, so the button bar stands under the bars added so far.
    addToolBarBreak(Qt::TopToolBarArea);
    ButtonBar = new QToolBar(QStringLiteral("ボタン"), this);
    ButtonBar->setObjectName(QStringLiteral("ButtonBar"));
    ButtonBar->setMovable(true);
    ButtonBar->setFloatable(true);
    ButtonBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A null action marks a separator, and the other fields are then not read.
    struct Button {
        const char* action;
        const char* caption;
        const char* icon;
        bool startEnabled;
    };
    const Button buttons[] = {
        {"MessageOpen", "メールを開く", "mail-message", true},
        {nullptr, nullptr, nullptr, true},
        {"DBUpdate", "DB更新", "document-save", false},
        {"DBConnect", "DB接続", "network-connect", false},
        {nullptr, nullptr, nullptr, true},
        {"DBSelect", "DB検索", "edit-find", true},
        {"Zoom_DecMgn", "縮小表示", "zoom-out", false},
        {"Zoom_IncMgn", "拡大表示", "zoom-in", false},
    };
    for (const Button& b : buttons) {
        if (!b.action) {
            ButtonBar->addSeparator();
            continue;
        }
        QAction* target = action(QString::fromLatin1(b.action));
        // The icon goes on the action before makeItem copies it. Menu items built earlier do not
        // receive it.
        target->setIcon(QIcon::fromTheme(QString::fromLatin1(b.icon)));
        QAction* it = makeItem(nullptr, target, QString::fromUtf8(b.caption));
        // Replaces the "_Item" name from makeItem, so "DBUpdate_Button" can be told apart from the
        // menu's "DBUpdate_Item".
        it->setObjectName(target->objectName() + QStringLiteral("_Button"));
        // The row can hold a button back but cannot enable it against its action. DBConnect starts
        // enabled in the table, yet false && true leaves its button disabled until the action next
        // changes.
        it->setEnabled(b.startEnabled && target->isEnabled());
        ButtonBar->addAction(it);
        // The button exists only after addAction has put the item on the bar, hence the lookup
        // here.
        if (auto* tb = qobject_cast<QToolButton*>(ButtonBar->widgetForAction(it)))
            tb->setMinimumSize(58, 53); // wider when the caption needs it
        m_buttonItems << it;
    }
    addToolBar(Qt::TopToolBarArea, ButtonBar);

    // barDragEnded is called for docking, floating, showing and hiding, so it has to cope with
    // calls that follow no drag. The connections come after both bars have been placed.
    for (QToolBar* bar : {ButtonBar, FontBar}) {
        connect(bar, &QToolBar::topLevelChanged, this, [this, bar] { barDragEnded(bar); });
        connect(bar, &QToolBar::visibilityChanged, this, [this, bar] { barDragEnded(bar); });
    }

    // This signal also fires when code changes the box, for example to show the font at the
    // cursor, so FUpdating must be set during such changes; otherwise they would be applied to the
    // text as if chosen by the user.
    connect(JvComboFnt, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        if (m_state.FUpdating) return;
        // Starts from the current font, so that only the family differs; the null second argument
        // hands over no colour.
        QFont font = currentTextFont();
        font.setFamily(f.family());
        applyFontToTarget(&font, nullptr);
    });
    connect(JvComboFntSize, &QComboBox::textActivated, this, [this](const QString& text) {
        if (m_state.FUpdating) return;
        bool ok = false;
        // Surrounding blanks are accepted: " 12 " gives 12. "12.5" and "abc" fail to convert, and
        // "0" and "-3" fail the range test; in those cases the message quotes the entry and the
        // text's font stays as it was.
        const int size = text.trimmed().toInt(&ok);
        if (!ok || size <= 0) {
            prompt().error(this, QStringLiteral("'%1' は整数値ではありません").arg(text));
            return;
        }
        QFont font = currentTextFont();
        font.setPointSize(size);
        applyFontToTarget(&font, nullptr);
    });
    connect(ColorBox1, &QComboBox::activated, this, [this](int index) {
        if (m_state.FUpdating) return;
        // Data that is not a colour would convert to an invalid QColor.
        const QColor c = ColorBox1->itemData(index).value<QColor>();
        applyFontToTarget(nullptr, &c);
    });
}

// Runs after buildActions and buildBars, and once the editors and attachment lists exist, because
// menus are attached to all of them at the end.
void TFrmPostvault::buildContextMenus() {
    auto a = [this](const char* n) { return action(QString::fromLatin1(n)); };
    auto item = [this](QMenu* m, QAction* target, const char* caption) {
        return makeItem(m, target, QString::fromUtf8(caption));
    };

    pmAttachments1 = new QMenu(this);
    pmAttachments1->setObjectName(QStringLiteral("pmAttachments1"));
    item(pmAttachments1, a("SavetoDisk"), "名前をつけて保存 (&N)");
    pmAttachments1->addSeparator();
    item(pmAttachments1, a("OpenWith"), "規定のプログラムで開く (&W)");
    pmAttachments1->addSeparator();
    // The action itself starts enabled in the table; only this item is greyed, until the action's
    // next change overwrites the state.
    item(pmAttachments1, a("DecryptGpg"), "GnuPG復号 (&G)")->setEnabled(false);
    item(pmAttachments1, a("SaveToDiskDGpg"), "GnuPG復号して保存 (&H)")->setEnabled(false);

    pmAttachments2 = new QMenu(this);
    pmAttachments2->setObjectName(QStringLiteral("pmAttachments2"));
    item(pmAttachments2, a("SavetoDisk"), "名前をつけて保存 (&N)");
    pmAttachments2->addSeparator();
    item(pmAttachments2, a("OpenWith"), "規定のプログラムで開く (&W)");
    pmAttachments2->addSeparator();
    item(pmAttachments2, a("SaveToDiskDGpg"), "GnuPG復号して保存 (&E)")->setEnabled(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Gives the item a name of its own and the list's shortcut scope. The key is left to
    // applyListMenuShortcuts, because it depends on a setting.
    auto listItem = [&](const char* target, const char* caption, const char* name) {
        QAction* it = item(PopupMenu1, a(target), caption);
        it->setObjectName(QString::fromLatin1(name));
        it->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        return it;
    };
    // Keyed by the action's name and not by the item's, since applyListMenuShortcuts looks the
    // items up that way.
    m_listMenuItems.insert(QStringLiteral("DispMsgDat"),
                           listItem("DispMsgDat", "メッセージの表示 (&R)", "ListDispMsgDat"));
    m_listMenuItems.insert(
        QStringLiteral("ExprtMsgFile"),
        listItem("ExprtMsgFile", "メッセージファイルのエクスポート (&T)", "ListExprtMsgFile"));
    PopupMenu1->addSeparator();
    m_listMenuItems.insert(QStringLiteral("DelMsgDat"),
                           listItem("DelMsgDat", "メッセージの削除 (&D)", "ListDelMsgDat"));
    PopupMenu1->addSeparator();
    // The two font size items share SetListFontSize's enabled state but do opposite steps.
    for (bool larger : {false, true}) {
        // Not made with makeItem: both would trigger the same action, which could not tell the
        // direction. The loop runs false first, so the reducing item stands on top.
        auto* it = new QAction(larger ? QStringLiteral("フォントサイズ (&L) - 拡大")
                                      : QStringLiteral("フォントサイズ (&S) - 縮小"),
                               PopupMenu1);
        it->setObjectName(larger ? QStringLiteral("ListFontLarger")
                                 : QStringLiteral("ListFontSmaller"));
        // Here Ctrl+S makes the list font smaller and Ctrl+W larger; neither saves nor closes
        // anything. The widget scope below keeps these keys from applying across the window.
        it->setShortcut(QKeySequence(larger ? QStringLiteral("Ctrl+W") : QStringLiteral("Ctrl+S")));
        it->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The signal connected below reports only later changes, so the present state is copied
        // once by hand; the table starts it disabled.
        it->setEnabled(a("SetListFontSize")->isEnabled());
        QAction* target = a("SetListFontSize");
        connect(target, &QAction::changed, it,
                [it, target] { it->setEnabled(target->isEnabled()); });
        connect(it, &QAction::triggered, this, [this, larger] { changeListFontSize(larger); });
        PopupMenu1->addAction(it);
        m_listMenuItems.insert(
            larger ? QStringLiteral("ListFontLarger") : QStringLiteral("ListFontSmaller"), it);
    }
    // Comes after the message items are in m_listMenuItems; before that the lookups would find
    // nothing and no key would be set.
    applyListMenuShortcuts();

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // PopupMenu3 has its own item for the same action, left enabled, so the two menus can differ
    // at the start. The action's next change brings both to its own state.
    item(PopupMenu2, a("EditorPrint"), "テキストメッセージ印刷 (&T)")->setEnabled(false);
    PopupMenu2->addSeparator();
    item(PopupMenu2, a("FontBarShow"), "フォントメニューバー表示 (&F)");
    item(PopupMenu2, a("ButtonBarShow"), "ボタンメニューバー表示 (&B)");

    PopupActionBar2 = new QMenu(this);
    PopupActionBar2->setObjectName(QStringLiteral("PopupActionBar2"));
    auto* cut = PopupActionBar2->addAction(QStringLiteral("切り取り(&T)"));
    cut->setObjectName(QStringLiteral("BackupListCut"));
    // EditCut1 uses Ctrl+X as well; both have a widget scope, so the focus decides which one
    // answers.
    cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    cut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    PopupActionBar2->addSeparator();
    auto* all = PopupActionBar2->addAction(QStringLiteral("すべてを削除(&A)"));
    all->setObjectName(QStringLiteral("BackupListClear"));
    all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    all->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    item(PopupMenu3, a("EditorPrint"), "メッセージ・ボディ印刷 (&P)");
    PopupMenu3->addSeparator();
    // These actions are added directly because their table captions serve as menu text, so there
    // is no mirror item to keep in step.
    PopupMenu3->addAction(a("InsertC1"));
    PopupMenu3->addAction(a("InsertC2"));
    PopupMenu3->addAction(a("InsertC3"));
    PopupMenu3->addSeparator();
    PopupMenu3->addAction(a("EditUndo1"));
    PopupMenu3->addSeparator();
    PopupMenu3->addAction(a("EditCut1"));
    PopupMenu3->addAction(a("EditCopy1"));
    PopupMenu3->addAction(a("EditPaste1"));
    PopupMenu3->addSeparator();
    item(PopupMenu3, a("OpenWithRTF"), "規定のアプリで編集 (&E)");
    // The standard edit commands act on the bulk editor, and only while it has the focus.
    for (const char* n : {"EditUndo1", "EditCut1", "EditCopy1", "EditPaste1"})
        MEditor->addAction(a(n));
    // The slots are bound to MEditor itself, so choosing one of these actions from the menu works
    // on the bulk editor and not on whichever field has the focus.
    connect(a("EditUndo1"), &QAction::triggered, MEditor, &QTextEdit::undo);
    connect(a("EditCut1"), &QAction::triggered, MEditor, &QTextEdit::cut);
    connect(a("EditCopy1"), &QAction::triggered, MEditor, &QTextEdit::copy);
    connect(a("EditPaste1"), &QAction::triggered, MEditor, &QTextEdit::paste);

    // Where the menus open.
    auto attach = [this](QWidget* w, QMenu* m) {
        // Makes the widget report the request instead of opening a menu of its own, such as a text
        // editor's standard one.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // The position arrives in the widget's coordinates and is mapped to the screen through
        // that same widget, which lets several widgets share PopupMenu2. popup() returns at once
        // and does not block the caller.
        connect(w, &QWidget::customContextMenuRequested, m,
                [w, m](const QPoint& pos) { m->popup(w->mapToGlobal(pos)); });
    };
    // On the window this also takes the place of the menu for switching tool bars that QMainWindow
    // offers by default.
    attach(this, PopupMenu2);
    attach(Editor, PopupMenu2);
    attach(ControlBar1, PopupMenu2);
    attach(ButtonBar, PopupMenu2);
    attach(FontBar, PopupMenu2);
    attach(ListView1, pmAttachments1);
    attach(ListView2, pmAttachments2);
    attach(MEditor, PopupMenu3);
}

// Can be repeated whenever the setting changes, since it sets or removes all three keys each time.
// The font size keys do not depend on the setting and are left alone.
void TFrmPostvault::applyListMenuShortcuts() {
    // hasSettings() is tested first, so values() is not asked before settings exist; without
    // settings the keys are active.
    const bool autoView = m_session.hasSettings() && values().parameters.autoView();
    const struct {
        const char* action;
        const char* keys;
    } rows[] = {{"ExprtMsgFile", "Ctrl+T"}, {"DispMsgDat", "Ctrl+R"}, {"DelMsgDat", "Ctrl+Del"}};
    for (const auto& r : rows) {
        // An item that is not in the map yet is skipped. With automatic view on, an empty sequence
        // removes a key set by an earlier call.
        if (QAction* it = m_listMenuItems.value(QString::fromLatin1(r.action)))
            it->setShortcut(autoView ? QKeySequence() : QKeySequence(QString::fromLatin1(r.keys)));
    }
}

} // namespace pv::app
