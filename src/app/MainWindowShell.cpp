// The shell's own behaviours of the main window: the preparation run while it is created,
// settings applied and collected, the close steps, styles, zoom, font boxes, caret panel,
// bars, resolution, list font size, help, the watchdog and the restart.
#include "app/MainWindow.h"
#include "app/storedlist/StoredListPresenter.h"

#include "app/parameters/ParameterGrid.h"
#include "app/sending/SendingPage.h"
#include "app/view/MessageViewPresenter.h"
#include "core/backup/BackupNaming.h"

#include "app/AboutBox.h"
#include "app/VisualStyle.h"
#include "app/help/HelpWindow.h"
#include "app/prompt/Prompt.h"
#include "core/settings/DataFolder.h"
#include "core/settings/SettingsSwitch.h"
#include "core/shell/AppPaths.h"
#include "core/shell/CleanLaunch.h"
#include "core/shell/Delay.h"
#include "core/shell/DpiLayout.h"
#include "core/shell/LogCategories.h"
#include "core/shell/StartArgument.h"
#include "core/shell/WindowRules.h"
#include "core/store/DatabaseCheck.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWebEngineView>

namespace pv::app {

namespace {
std::function<void()> g_restartLauncher;

const QString kDropHint = QStringLiteral("ここにメッセージ(ファイル)をドロップしてください");
const QString kRestartQuestion =
    QStringLiteral("スタイル変更を有効にするために\r\nプログラムを再起動します");
const QString kWatchdogText = QStringLiteral("GPG(Kleopatra) "
                                             "が機能していません\r\nパスキー入力画面が表示しないと"
                                             "きはKleopatraを起動して再度実行してください");

// Colours as the settings keep them: a Windows colour value 0x00BBGGRR; negative values
// name system colours, which stand for the palette's text colour here.
QColor colorFromWin(int value) {
    if (value < 0) return QColor();
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}
int winFromColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace

void TFrmPostvault::setRestartLauncher(std::function<void()> launcher) {
    g_restartLauncher = std::move(launcher);
}

// ---- preparation -------------------------------------------------------------------

void TFrmPostvault::prepare(const Options& options) {
    m_session.openSettings(pv::settings::DataLocations::fromSystem());
    m_parameterGrid->model().reset(); // the grid shows the store's list from now on

    // The run state starts cleared (member initialisers). There is no compatibility
    // layer on this platform, so that check finds nothing.

    // The command line: the help text, a style number or a mail file to show.
    const pv::shell::StartArgument arg = pv::shell::parseStartArgument(options.argument);
    if (arg.kind == pv::shell::StartArgument::Kind::Help) {
        prompt().information(this, pv::shell::kCommandLineHelpText);
        m_state.preparationSkipped = true;
        return;
    }
    if (arg.kind == pv::shell::StartArgument::Kind::Style) {
        m_state.commandLineStyle = true;
        applyStyle(arg.style);
    }
    // A mail file named on the command line opens once the window is shown; one that is
    // not there is reported then.
    if (arg.kind == pv::shell::StartArgument::Kind::File ||
        arg.kind == pv::shell::StartArgument::Kind::MissingFile)
        m_startFile = arg.file;

    // The data page hidden, the drop hint, the stored list, an empty view.
    setPageVisible(QStringLiteral("TabSheet6"), false);
    Label9->setText(kDropHint);
    createStoredListWindow();
    ClearMessageView();

    // Data folder, settings file, help file, settings.
    m_state.CompiledHelpFile = pv::shell::helpContentsPath();
    loadSettings();

    // Resolution, font boxes, bars.
    adaptToResolution(screen() ? qRound(screen()->logicalDotsPerInchX()) : 96);
    updateFontBoxes();

    // The database folder lock and the working folder for opened files.
    m_session.takeDatabaseLock();
    m_state.WorkFolder = store().MyAppDataPath + QLatin1Char('/') + pv::settings::kWorkFolderName;
    (void)pv::settings::createPrivateFolder(m_state.WorkFolder); // holds copies of the user's mail

    // The side files: identifier history, SMTP password, mask lines and bulk body; the
    // folder browser.
    loadIdentifierHistory();
    loadSmtpPassword();
    loadMaskLinesAndBody();
    setupFolderBrowser();
}

void TFrmPostvault::loadSettings() {
    (void)store().load({.styleFromCommandLine = m_state.commandLineStyle}, std::nullopt);
    qCDebug(pv::log::settings) << "settings:" << store().IniFilePath << "common"
                               << store().common_ConfigFlg;
    applyLoadedSettings();
}

void TFrmPostvault::applyLoadedSettings() {
    pv::settings::Settings& v = values();
    QList<pv::settings::WindowRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect a = s->availableGeometry();
        screens << pv::settings::WindowRect{a.left(), a.top(), a.width(), a.height()};
    }
    if (QScreen* primary = QGuiApplication::primaryScreen()) { // the primary one first
        const QRect a = primary->availableGeometry();
        screens.prepend({a.left(), a.top(), a.width(), a.height()});
    }
    pv::settings::WindowRect r = v.windowRect;
    r.width = std::max(r.width, minimumWidth());
    r.height = std::max(r.height, minimumHeight());
    if (!v.windowSizeStored && !screens.isEmpty()) {
        // A first start opens larger where the screen allows, centred on it.
        const pv::settings::WindowRect& s = screens.first();
        r.width = std::max(r.width, std::min(1280, s.width * 4 / 5));
        r.height = std::max(r.height, std::min(860, s.height * 4 / 5));
        r.left = s.left + (s.width - r.width) / 2;
        r.top = s.top + (s.height - r.height) / 2;
    }
    r = pv::settings::placeOnScreen(r, screens);
    v.windowRect = r;
    move(r.left, r.top);
    resize(r.width, r.height);
    m_panel1Height = std::max(10, v.panel1Height);
    Splitter1->setSizes({m_panel1Height, std::max(20, height() - m_panel1Height)});

    action(QStringLiteral("DispTAB1"))->setChecked(v.tab1Visible);
    setPageVisible(QStringLiteral("TabSheet1"), v.tab1Visible);
    action(QStringLiteral("DispTAB3"))->setChecked(v.tab3Visible);
    setPageVisible(QStringLiteral("TabSheet3"), v.tab3Visible);

    m_parameterGrid->model().reset(); // the grid shows the list just loaded
    applyListMenuShortcuts();

    if (!m_state.commandLineStyle) applyStyle(v.StyleNum);

    QFont font(v.fontName);
    font.setPointSize(v.fontSize > 0 ? v.fontSize : 9);
    Editor->document()->setDefaultFont(font);
    const QColor color = colorFromWin(v.fontColor);
    // Text colours are chosen under the system style only; the other styles bring their own.
    if (color.isValid() && styleInForce() == 0) {
        QPalette pal = Editor->palette();
        pal.setColor(QPalette::Text, color);
        Editor->setPalette(pal);
    }
}

void TFrmPostvault::collectSettings() {
    pv::settings::Settings& v = values();
    const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    const QPoint pos = isMaximized() || isMinimized() ? g.topLeft() : this->pos();
    v.windowRect = {pos.x(), pos.y(), g.width(), g.height()};
    // A hidden upper region (the sending page is open) keeps the height it had when shown.
    v.panel1Height = upperRegionHeight();
    v.tab1Visible = pageVisible(QStringLiteral("TabSheet1"));
    v.tab3Visible = pageVisible(QStringLiteral("TabSheet3"));
    const QFont f = currentTextFont();
    v.fontName = f.family();
    v.fontSize = f.pointSize() > 0 ? f.pointSize() : v.fontSize;
    v.fontColor = fontColorSetting();
}

void TFrmPostvault::releaseDataFolder() {
    // The list's read transaction ends before its connection does.
    if (m_storedList) m_storedList->model().close();
    m_session.closeConnection();
    m_session.releaseDatabaseLock();
    m_messageView->htmlView().releaseProfile();
}

// ---- close -------------------------------------------------------------------------

void TFrmPostvault::closeQuery() {
    if (m_state.OlkFlg) {
        releaseOutlook();
        pv::shell::Delay(100);
    }
    const QString webData = pv::shell::webViewDataFolder(store().MyAppDataPath);
    if (!store().MyAppDataPath.isEmpty() && QFileInfo(webData).isDir()) {
        action(QStringLiteral("Zoom_IncMgn"))->setEnabled(false);
        action(QStringLiteral("Zoom_DecMgn"))->setEnabled(false);
        // The view and its profile end first, so the engine lets go of the folder.
        m_messageView->htmlView().releaseProfile();
        pv::shell::Delay(100);
        if (!pv::settings::removeFolderTree(webData))
            prompt().error(this, pv::settings::kFolderLeftText);
    }
    if (!m_state.WorkFolder.isEmpty() && QFileInfo(m_state.WorkFolder).isDir()) {
        if (!pv::settings::removeFolderTree(m_state.WorkFolder))
            prompt().error(this, pv::settings::kFolderLeftText);
    }
}

bool TFrmPostvault::closeSteps() {
    if (!store().common_ConfigFlg) return true;
    m_session.releaseDatabaseLock();
    collectSettings();
    if (m_sending) m_state.mailBodyRtf = m_sending->store();
    pv::settings::SideFileContents side;
    side.rnkNames = m_state.rnkNames;
    side.maskLines = m_state.maskLines;
    side.mailBodyRtf = m_state.mailBodyRtf;
    if (auto r = store().save(side); !r) {
        qCWarning(pv::log::settings) << "settings not saved:" << r.error();
        // Reported once; the settings file as it was stays whole (it is replaced only by a
        // complete new one), and the window still closes.
        prompt().error(this, errorText(r.errorValue()));
        return false;
    }
    return true;
}

void TFrmPostvault::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    // A sending run finishes the recipient it is handling first.
    if (m_sending) m_sending->finishBeforeClose();
    closeQuery();
    // A settings file that cannot be written has been reported by closeSteps; the close
    // goes on, as everything it could not keep is still in the old file.
    (void)closeSteps();
    m_closed = true;
    event->accept();
}

void TFrmPostvault::restartProgram() {
    if (!close()) return;
    // A lock kept by a close that saved nothing must not bar the new copy.
    m_session.abandonDatabaseLock();
    // The new copy must find the database free: this copy detaches before it starts.
    if (m_storedList) m_storedList->model().close();
    m_session.closeConnection();
    if (g_restartLauncher)
        g_restartLauncher();
    else
        pv::shell::startCleanCopy(QCoreApplication::applicationFilePath());
    QCoreApplication::quit();
}

int TFrmPostvault::upperRegionHeight() const {
    if (isVisible() && Panel1->isVisible() && Panel1->height() > 0) return Panel1->height();
    return m_panel1Height;
}

// ---- first show, activation, caption -------------------------------------------------

void TFrmPostvault::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_firstShown) return;
    m_firstShown = true;
    // The upper region gets its remembered height once the splitter has its real size.
    QTimer::singleShot(0, this, [this] {
        const int total = Splitter1->height();
        Splitter1->setSizes({m_panel1Height, std::max(1, total - m_panel1Height)});
    });
    JvComboFnt->setFocus();
    JvComboFntSize->setFocus();
    if (ColorBox1->isVisible()) ColorBox1->setFocus();
    if (action(QStringLiteral("MLSender"))->isChecked())
        MEditor->setFocus();
    else
        Editor->setFocus();
    if (!m_startFile.isEmpty()) {
        const QString file = m_startFile;
        m_startFile.clear();
        QTimer::singleShot(0, this, [this, file] { openFileFromCommandLine(file); });
    }
}

bool TFrmPostvault::event(QEvent* event) {
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick && !isMaximized()) {
        captionDoubleClicked();
        return true; // a normal-sized window is never maximised by it
    }
    return QMainWindow::event(event);
}

void TFrmPostvault::captionDoubleClicked() {
    if (!values().Ldb_Path1.isEmpty()) setStatusText(2, values().Ldb_Path1);
}

void TFrmPostvault::PageControl1UnDock(bool storedListOpen) {
    const int i = PageControl1->currentIndex();
    m_viewMode.setWord(pv::shell::pmodeAfterUndock(
        m_viewMode.word(), i >= 0 ? PageControl1->tabText(i) : QString(), storedListOpen));
}

void TFrmPostvault::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // Keep the main window in front of the floating list window while it is in use.
        if (!DBSetFrm && DBListFrm && DBListFrm->isVisible() && DBListFrm->isWindow()) raise();
    }
    QMainWindow::changeEvent(event);
}

bool TFrmPostvault::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Editor || watched == MEditor) {
        if (event->type() == QEvent::FocusIn) {
            m_state.EditorEnterOn = true;
            updateCaretPanel();
        } else if (event->type() == QEvent::FocusOut) {
            m_state.EditorEnterOn = false;
        } else if (event->type() == QEvent::Enter) {
            // The print action follows whether the editor under the mouse holds text.
            auto* edit = static_cast<QTextEdit*>(watched);
            action(QStringLiteral("EditorPrint"))->setEnabled(!edit->document()->isEmpty());
        }
    } else if (watched == ValueListEditor1 && event->type() == QEvent::FocusOut) {
        applyListMenuShortcuts();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- styles ------------------------------------------------------------------------

void TFrmPostvault::applyStyle(int n) {
    if (n < 0 || n > 4) n = 0;
    applyVisualStyle(n);
    if (QAction* a = action(QStringLiteral("Theme%1").arg(n))) a->setChecked(true);
    ColorBox1->setEnabled(n == 0);
    if (QAction* item = FontBar->findChild<QAction*>(QStringLiteral("ColorBox1Item")))
        item->setVisible(n == 0);
}

void TFrmPostvault::chooseStyle(int n) {
    QAction* chosen = action(QStringLiteral("Theme%1").arg(n));
    if (pv::shell::chooseStyle(values().StyleNum, n) == pv::shell::StyleChoice::Unchanged) {
        chosen->setChecked(true);
        return;
    }
    if (prompt().question(this, kRestartQuestion, Answer::Yes) == Answer::Yes) {
        values().StyleNum = n;
        if (n == 0) {
            ColorBox1->setCurrentIndex(0);
            values().fontColor = 0;
        }
        restartProgram();
    } else {
        chosen->setChecked(false);
    }
}

// ---- zoom and HTML view --------------------------------------------------------------

void TFrmPostvault::attachHtmlView(QWebEngineView* view) {
    EdgeBrowser1 = view;
    if (view) view->setObjectName(QStringLiteral("EdgeBrowser1"));
}

// The zoom lives in the message view, which applies it to each web view it makes.
double TFrmPostvault::htmlZoomFactor() const {
    return m_messageView->htmlView().zoomFactor();
}

void TFrmPostvault::setHtmlZoomFactor(double factor) {
    m_messageView->htmlView().setZoomFactor(factor);
}

void TFrmPostvault::ZoomExecute(bool zoomIn) {
    if (PageControl1->currentWidget() != TabSheet4) PageControl1->setCurrentWidget(TabSheet4);
    const double f = pv::shell::zoomStep(htmlZoomFactor(), zoomIn);
    setHtmlZoomFactor(f);
    if (!m_messageView->shown().ZoomFixedFlg)
        parameters().setValue(u"ZOOM", QString::number(pv::shell::zoomPercent(f)));
}

// ---- font boxes and caret --------------------------------------------------------------

void TFrmPostvault::fillColorBox() {
    // The standard and extended colours, named in Japanese.
    const struct {
        const char16_t* name;
        QColor color;
    } colors[] = {
        {u"黒", QColor(0, 0, 0)},
        {u"栗色", QColor(128, 0, 0)},
        {u"緑", QColor(0, 128, 0)},
        {u"オリーブ", QColor(128, 128, 0)},
        {u"紺", QColor(0, 0, 128)},
        {u"紫", QColor(128, 0, 128)},
        {u"青緑", QColor(0, 128, 128)},
        {u"灰色", QColor(128, 128, 128)},
        {u"銀色", QColor(192, 192, 192)},
        {u"赤", QColor(255, 0, 0)},
        {u"ライム", QColor(0, 255, 0)},
        {u"黄", QColor(255, 255, 0)},
        {u"青", QColor(0, 0, 255)},
        {u"赤紫", QColor(255, 0, 255)},
        {u"水色", QColor(0, 255, 255)},
        {u"白", QColor(255, 255, 255)},
        {u"マネーグリーン", QColor(192, 220, 192)},
        {u"スカイブルー", QColor(166, 202, 240)},
        {u"クリーム", QColor(255, 251, 240)},
        {u"中間の灰色", QColor(160, 160, 164)},
    };
    for (const auto& c : colors) {
        QPixmap swatch(12, 12);
        swatch.fill(c.color);
        ColorBox1->addItem(QIcon(swatch), QString::fromUtf16(c.name), c.color);
    }
}

QFont TFrmPostvault::currentTextFont() const {
    if (Editor->textCursor().hasSelection()) return Editor->currentCharFormat().font();
    return Editor->document()->defaultFont();
}

QColor TFrmPostvault::currentTextColor() const {
    if (Editor->textCursor().hasSelection()) {
        const QTextCharFormat f = Editor->currentCharFormat();
        if (f.hasProperty(QTextFormat::ForegroundBrush)) return f.foreground().color();
    }
    return Editor->palette().color(QPalette::Text);
}

int TFrmPostvault::fontColorSetting() const {
    if (styleInForce() != 0)
        return m_session.store().values.fontColor; // the colour box is not offered
    return ColorBox1->currentIndex() <= 0 ? 0 : winFromColor(currentTextColor());
}

void TFrmPostvault::updateFontBoxes() {
    m_state.FUpdating = true;
    const QFont f = currentTextFont();
    JvComboFnt->setCurrentFont(f);
    const int size = f.pointSize();
    const int idx = size > 0 ? JvComboFntSize->findText(QString::number(size)) : 0;
    JvComboFntSize->setCurrentIndex(idx);
    if (idx < 0) JvComboFntSize->setEditText(QString());
    const QColor c = currentTextColor();
    int colorIdx = -1;
    for (int i = 0; i < ColorBox1->count(); ++i) {
        if (ColorBox1->itemData(i).value<QColor>().rgb() == c.rgb()) {
            colorIdx = i;
            break;
        }
    }
    ColorBox1->setCurrentIndex(colorIdx);
    m_state.FUpdating = false;
    updateCaretPanel();
}

void TFrmPostvault::updateCaretPanel() {
    QTextEdit* edit = action(QStringLiteral("MLSender"))->isChecked() ? MEditor : Editor;
    if (!m_state.EditorEnterOn || edit->document()->isEmpty()) return;
    const QTextCursor c = edit->textCursor();
    const int line = c.blockNumber() + 1;
    const int col = c.position() - c.block().position() + 1;
    setStatusText(0, pv::shell::caretText(line, col));
}

void TFrmPostvault::applyFontToTarget(const QFont* font, const QColor* color) {
    if (action(QStringLiteral("MLSender"))->isChecked()) {
        QTextCharFormat fmt;
        if (font) {
            m_fontDialogFont.setFamily(font->family());
            m_fontDialogFont.setPointSize(JvComboFntSize->currentText().toInt() > 0
                                              ? JvComboFntSize->currentText().toInt()
                                              : font->pointSize());
            fmt.setFont(*font, QTextCharFormat::FontPropertiesSpecifiedOnly);
            QFont def = MEditor->document()->defaultFont();
            def.setFamily(font->family());
            if (font->pointSize() > 0) def.setPointSize(font->pointSize());
            MEditor->document()->setDefaultFont(def);
        }
        if (color) fmt.setForeground(*color);
        MEditor->mergeCurrentCharFormat(fmt);
        MEditor->setFocus();
        return;
    }
    if (Editor->textCursor().hasSelection()) {
        QTextCharFormat fmt;
        if (font) fmt.setFont(*font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        if (color) fmt.setForeground(*color);
        Editor->mergeCurrentCharFormat(fmt);
    } else {
        if (font) Editor->document()->setDefaultFont(*font);
        if (color) {
            QPalette pal = Editor->palette();
            pal.setColor(QPalette::Text, *color);
            Editor->setPalette(pal);
        }
    }
    Editor->setFocus();
}

// ---- bars, tabs, resolution, list font size --------------------------------------------

void TFrmPostvault::barDragEnded(QToolBar* bar) {
    // A bar dragged out of the band (floating or closed) can be put back by its show action.
    const bool out = bar->isFloating() || bar->isHidden();
    action(bar == ButtonBar ? QStringLiteral("ButtonBarShow") : QStringLiteral("FontBarShow"))
        ->setEnabled(out);
}

void TFrmPostvault::ButtonBarShowExecute() {
    addToolBar(Qt::TopToolBarArea, ButtonBar);
    ButtonBar->show();
    action(QStringLiteral("ButtonBarShow"))->setEnabled(false);
}

void TFrmPostvault::FontBarShowExecute() {
    insertToolBar(ButtonBar, FontBar);
    FontBar->show();
    action(QStringLiteral("FontBarShow"))->setEnabled(false);
}

void TFrmPostvault::adaptToResolution(int dpi) {
    const pv::shell::DpiLayout l = pv::shell::dpiLayout(dpi);
    m_state.CDpi = dpi;
    m_state.CFunc = l.cFunc;
    m_state.browserImageSize = l.browserImageSize;
    ButtonBar->setIconSize(QSize(l.buttonImageSize, l.buttonImageSize));
    StatusPanels[0]->setFixedWidth(l.statusPanel0Width);
    StatusPanels[1]->setFixedWidth(l.statusPanel1Width);
    Splitter1->setHandleWidth(l.splitterHeight);
    FontBar->setMinimumHeight(ActionMainMenuBar1->sizeHint().height());
}

void TFrmPostvault::changeListFontSize(bool larger) {
    int& size = values().DBLstFrmFontSize;
    size = larger ? pv::shell::listFontLarger(size) : pv::shell::listFontSmaller(size);
    if (DBListFrm) {
        QFont f = DBListFrm->font();
        f.setPointSize(size);
        DBListFrm->setFont(f);
    }
}

// ---- help, version dialog, watchdog ----------------------------------------------------

void TFrmPostvault::openHelp(bool index) {
    const QString path = index ? pv::shell::helpIndexPath() : m_state.CompiledHelpFile;
    // The manual opens in a window of our own, which needs no outside program; one window
    // for the whole run.
    auto* help = findChild<TFrmHelp*>(QStringLiteral("FrmHelp"), Qt::FindDirectChildrenOnly);
    if (!help) help = new TFrmHelp(m_state.CompiledHelpFile, pv::shell::helpIndexPath(), this);
    if (!help->showPage(path)) {
        prompt().error(this, QStringLiteral("ヘルプファイルが見つかりません: ") + path);
        return;
    }
    help->show();
    help->raise();
    help->activateWindow();
}

void TFrmPostvault::showAboutBox() {
    TAboutBox box(this);
    box.exec();
}

void TFrmPostvault::Timer1Timer() {
    if (!m_state.TerminateState) {
        prompt().information(this, kWatchdogText);
        m_state.TerminateState = true;
    }
}

} // namespace pv::app

namespace pv::app {

// The side files read at start are kept so the close writes back what was read; the
// features that edit them show them in their controls.
void TFrmPostvault::loadIdentifierHistory() {
    using namespace pv::settings;
    auto r = readTextLines(sideFilePath(store().MyAppDataPath, kRnkNameFile));
    // Without the file the built-in identifiers are offered (and written at the close).
    m_state.rnkNames = r ? r->lines : pv::backup::builtInIdentifiers();
}

void TFrmPostvault::loadSmtpPassword() {
    using namespace pv::settings;
    const QString path = sideFilePath(store().MyAppDataPath, kSmtpPassFile);
    (void)ensureFileExists(path);
    auto r = readBinaryFile(path);
    m_state.smtpPassCode = r ? *r : QByteArray();
}

void TFrmPostvault::loadMaskLinesAndBody() {
    using namespace pv::settings;
    auto m = readTextLines(sideFilePath(store().MyAppDataPath, kMskListFile));
    m_state.maskLines = m ? m->lines : QStringList();
    auto b = readBinaryFile(sideFilePath(store().MyAppDataPath, kMailBodyFile));
    if (b)
        m_state.mailBodyRtf = *b;
    else
        m_state.mailBodyRtf.reset();
}

} // namespace pv::app
