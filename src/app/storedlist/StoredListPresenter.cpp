/*
 * Drives the stored-message list: opening and closing it, sorting, searching, and showing,
 * exporting or deleting the current row. The window's actions and the grid's signals arrive here,
 * the model reads the rows through the session's connection, and hooks pass a chosen message on to
 * the message view. attach() must run before the list is opened, because it creates the list
 * window and connects the signals. Row changes, whether by the user or by setCurrentRow, lead
 * through rowChanged and the timer to the automatic display, which takes the same path as a double
 * click.
 */
#include "app/storedlist/StoredListPresenter.h"
#include "app/session/ViewMode.h"

#include "app/session/Session.h"

#include "app/prompt/Prompt.h"
#include "app/storedlist/StoredListWindow.h"
#include "core/search/SearchIndex.h"
#include "core/search/SearchRunner.h"
#include "core/shell/LogCategories.h"
#include "core/store/ExportName.h"
#include "core/store/StoredMessages.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>

namespace pv::storedlist {

using pv::store::ListField;

// The hooks clearMessageView, currentMessageId, showEml and showMsg are called without a test and
// must be set; the other hooks used here may be empty.
StoredListPresenter::StoredListPresenter(StoredListControls controls, pv::ui::PartContext& context,
                                         StoredListHooks hooks,
                                         std::unique_ptr<AutoViewTimer> timer)
    : m_c(controls), m_ctx(context), m_hooks(std::move(hooks)), m_timer(std::move(timer)) {
    if (!m_timer) m_timer = std::make_unique<QtAutoViewTimer>();
    m_timer->fired = [this] { showAutomatically(); };
    // Another view entered: list mode ends.
    connect(&m_ctx.viewMode(), &pv::ui::ViewMode::leaveRequested, this,
            [this](pv::ui::ViewMode::View view) {
                if (view == pv::ui::ViewMode::View::List) CloseStoredList();
            });
}

// The callback lives in the timer object, so a replacement has to be given it again. Unlike the
// constructor, this takes no null timer.
void StoredListPresenter::setAutoViewTimer(std::unique_ptr<AutoViewTimer> timer) {
    m_timer = std::move(timer);
    m_timer->fired = [this] { showAutomatically(); };
}

StoredListPresenter::~StoredListPresenter() {
    m_model.close();
}

void StoredListPresenter::attach() {
    connect(m_c.DBConnect, &QAction::triggered, this, [this] { DBConnectExecute(); });
    connect(m_c.DispMsgDat, &QAction::triggered, this, [this] { DispMsgDatExecute(); });
    connect(m_c.ExprtMsgFile, &QAction::triggered, this, [this] { ExprtMsgFileExecute(); });
    connect(m_c.DelMsgDat, &QAction::triggered, this, [this] { DelMsgDatExecute(); });

    m_window = new TDBListFrm(m_c.PageControl1);
    m_window->hide();
    m_window->setModel(&m_model);
    QTableView* grid = m_window->grid();
    if (m_c.PopupMenu1) m_window->addActions(m_c.PopupMenu1->actions());
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint& at) {
        if (m_c.PopupMenu1) m_c.PopupMenu1->popup(grid->viewport()->mapToGlobal(at));
    });
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { titleClicked(column); });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { doubleClicked(); });
    // A click on the row that is already current changes no row, so clicks are connected as well.
    // A click on another row calls rowChanged twice; with a valid wait time the second call just
    // starts the wait anew.
    connect(grid, &QAbstractItemView::clicked, this, [this] { rowChanged(); });
    // Connected after setModel, because a Qt view gets a new selection model with each model it is
    // given.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { rowChanged(); });
    // Widths go into the live settings at once, including those set by applyLayout. The range test
    // keeps columns outside the stored layout from indexing past it.
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int size) {
                if (column >= 0 && column < pv::settings::kGridColumnCount)
                    m_ctx.settings().grid[size_t(column)].width = size;
            });
    // Answers true once for each time the list was dragged out: the bit is cleared along with the
    // answer, so the next close finds it off.
    m_window->dockBackOnClose = [this] {
        pv::ui::ViewMode& mode = m_ctx.viewMode();
        if (!mode.has(pv::ui::ViewMode::ListDraggedOut)) return false;
        mode.clear(pv::ui::ViewMode::ListDraggedOut);
        return true;
    };
    m_window->floatingResized = [this](int w, int h) {
        m_ctx.settings().LstWidth = w;
        m_ctx.settings().LstHeight = h;
    };
    m_window->tornOff = [this] {
        if (m_hooks.tornOff) m_hooks.tornOff();
    };
}

void StoredListPresenter::applyLayout() {
    pv::settings::GridLayout& layout = m_ctx.settings().grid;
    // An incomplete layout is reset before the loop reads an entry for each grid column.
    pv::settings::resetGridLayoutIfIncomplete(layout);
    QStringList titles;
    QTableView* grid = m_window->grid();
    for (int i = 0; i < pv::settings::kGridColumnCount; ++i) {
        const auto& col = layout[size_t(i)];
        titles << col.title;
        grid->setColumnHidden(i, !col.visible);
        if (col.width > 0) grid->setColumnWidth(i, col.width);
    }
    m_model.setTitles(titles);
}

// A size of 0 or less keeps the present size, as QFont accepts only positive point sizes. Before
// attach() there is no window and the call does nothing.
void StoredListPresenter::setListFontSize(int pointSize) {
    if (!m_window) return;
    QFont f = m_window->font();
    if (pointSize > 0) f.setPointSize(pointSize);
    m_window->setFont(f);
}

int StoredListPresenter::currentRow() const {
    if (!m_window) return -1;
    const QModelIndex i = m_window->grid()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Shared row check of display, export and delete. Without a current row it shows the caller's own
// error text and returns nothing, so the caller can simply stop.
std::optional<StoredListPresenter::PickedMessage>
StoredListPresenter::pickedMessage(const QString& noRowError) {
    const int row = currentRow();
    if (row < 0) {
        prompt().error(m_c.window, noRowError);
        return std::nullopt;
    }
    return PickedMessage{row, m_model.textAt(row, ListField::MESSAGE_ID), m_model.dateAt(row)};
}

// Moving to another row raises currentRowChanged, so a call can start the automatic display unless
// m_reloading is set. A row outside the model clears the current row.
void StoredListPresenter::setCurrentRow(int row) {
    QTableView* grid = m_window->grid();
    if (row < 0 || row >= m_model.rowCount()) {
        grid->setCurrentIndex(QModelIndex());
        return;
    }
    // The first shown column, so the whole row is selected as the grid does.
    int column = 0;
    // With columns 0 and 1 hidden this ends at 2. The bound stops it at the last column even if
    // all are hidden, so the index stays within the model.
    while (column < m_model.columnCount() - 1 && grid->isColumnHidden(column))
        ++column;
    grid->setCurrentIndex(m_model.index(row, column));
}

void StoredListPresenter::enableRowActions() {
    const bool rows = m_model.hasRows();
    // The search stays available while the list is open: a search that found nothing must
    // be able to search again.
    m_c.DBSelect->setEnabled(true);
    for (QAction* a : {m_c.DispMsgDat, m_c.DelMsgDat, m_c.ExprtMsgFile, m_c.SetListFontSize})
        a->setEnabled(rows);
}

void StoredListPresenter::DBConnectExecute() {
    // List mode: the backup and sending views are left.
    m_ctx.viewMode().leave(pv::ui::ViewMode::View::Backup);
    m_ctx.viewMode().leave(pv::ui::ViewMode::View::Sending);
    m_ctx.setStatus(0, QString());
    m_ctx.setStatus(2, QString());
    // The open model decides the direction, not the action's check mark, which Qt has already
    // flipped when a checkable action is triggered.
    if (m_model.isOpen()) {
        m_hooks.clearMessageView();
        CloseStoredList();
        return;
    }
    OpenStoredList();
}

void StoredListPresenter::OpenStoredList() {
    pv::store::Connection* conn = m_ctx.session().connection();
    if (!conn) {
        // Takes back the check mark the click has set, since no list was opened.
        m_c.DBConnect->setChecked(false);
        return;
    }
    // m_order is not reset on closing, so a reopened list keeps the order last chosen by a title
    // click.
    if (auto r = m_model.open(*conn, m_order); !r) {
        m_c.DBConnect->setChecked(false);
        prompt().error(m_c.window, pv::app::errorText(r.errorValue()));
        return;
    }
    if (!m_layoutApplied) {
        // The settings are loaded by now: the grid's font size and column layout.
        m_layoutApplied = true;
        setListFontSize(m_ctx.settings().DBLstFrmFontSize);
        applyLayout();
    }
    m_ctx.viewMode().set(pv::ui::ViewMode::ListOpen);
    m_c.DBConnect->setChecked(true);
    m_c.DBConnect->setIcon(QIcon::fromTheme(QStringLiteral("network-disconnect")));
    enableRowActions();
    m_window->dock();
    // This selection also passes through rowChanged, so with AutoView on the first message can
    // appear after the wait.
    if (m_model.hasRows()) setCurrentRow(0);
    status(kListConnected);
    if (m_hooks.applyListMenuShortcuts) m_hooks.applyListMenuShortcuts();
}

void StoredListPresenter::CloseStoredList() {
    // Also reached through leaveRequested, when another view is entered and the list may not be
    // open at all.
    if (!m_model.isOpen()) return;
    // Stopped before the model closes, so that a wait still running does not end on a closed list.
    m_timer->stop();
    m_hooks.clearMessageView();
    m_model.close();
    m_c.DBConnect->setChecked(false);
    m_c.DBConnect->setIcon(QIcon::fromTheme(QStringLiteral("network-connect")));
    for (QAction* a : {m_c.DispMsgDat, m_c.DelMsgDat, m_c.ExprtMsgFile, m_c.SetListFontSize})
        a->setEnabled(false);
    m_ctx.viewMode().clear(pv::ui::ViewMode::ListOpen);
    m_window->close();
    if (m_c.DBUpdate) m_c.DBUpdate->setEnabled(false);
}

void StoredListPresenter::reloadList() {
    if (!m_model.isOpen()) return;
    QTableView* grid = m_window->grid();
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : -1;
    // Held as a separate value, because refilter works on the same model the filter is read from.
    const pv::store::ListFilter filter = m_model.filter();
    // No automatic display while the rows are read again: the shown message stays.
    m_reloading = true;
    const auto r = m_model.refilter(filter);
    // The row is restored by its number, not by its message: row 7 becomes current again if at
    // least 8 rows remain, whichever message is there now. With fewer rows none is chosen here.
    // m_reloading is still set, so this selection starts no display.
    if (r && row >= 0 && row < m_model.rowCount()) setCurrentRow(row);
    m_reloading = false;
    enableRowActions();
    if (!r) prompt().error(m_c.window, pv::app::errorText(r.errorValue()));
}

void StoredListPresenter::search(const pv::search::SearchFilter& filter) {
    // DBConnectExecute would close an open list, so it is called only when the list is closed.
    if (!listOpen()) DBConnectExecute();
    pv::store::Connection* connection = m_ctx.session().connection();
    // Opening can fail or find no connection, so both are tested again before the search uses
    // them.
    if (!listOpen() || !connection) return;
    // Made at the first search and handed to the later ones, so the statements can be used again.
    if (!m_searchStatements) m_searchStatements = std::make_unique<pv::search::SearchStatements>();
    pv::search::SearchOptions options;
    options.statements = m_searchStatements.get();
    auto list = pv::search::listFilterFor(*connection, filter, options);
    if (!list)
        qCWarning(pv::log::search)
            << "search failed, the list uses the exact filter:" << list.error();
    else if (list->outcome.path == pv::search::SearchPath::Index)
        qCDebug(pv::log::search) << "index:" << list->outcome.candidates << "candidates";
    else
        qCDebug(pv::log::search) << "scan:" << list->outcome.scanReason;
    // If the index search failed, the caller's own filter is applied instead, so the user still
    // gets a result.
    const pv::store::ListFilter narrowed = list ? list->filter : filter.filter;
    if (auto r = applyFilter(narrowed); !r)
        prompt().error(m_c.window, pv::app::errorText(r.errorValue()));
}

pv::Result<void> StoredListPresenter::applyFilter(const pv::store::ListFilter& filter) {
    if (!m_model.isOpen()) return makeError(QStringLiteral("list is not open"));
    auto r = m_model.refilter(filter);
    // Runs after a failure too, so the actions match the rows the model now has. The error itself
    // is left to the caller to show.
    enableRowActions();
    if (r && m_model.hasRows()) setCurrentRow(0);
    return r;
}

void StoredListPresenter::titleClicked(int column) {
    // The column number is cast to ListField below, so it must lie within the field count.
    if (!m_model.isOpen() || column < 0 || column >= pv::store::kListFieldCount) return;
    int& clicks = m_sortClicks;
    // One click counter serves all columns: the first click passes true, the second false, even if
    // it is on another title. The counter also moves on when the reorder fails.
    m_order = pv::store::ListOrder{ListField(column), clicks % 2 == 0};
    ++clicks;
    m_window->grid()->clearSelection();
    if (auto r = m_model.reorder(m_order); !r)
        prompt().error(m_c.window, pv::app::errorText(r.errorValue()));
    enableRowActions();
}

// The timer's display comes through here as well, so it has the same effect as a double click.
void StoredListPresenter::doubleClicked() {
    if (!m_model.isOpen()) return;
    if (m_c.DBUpdate && m_c.DBUpdate->isEnabled()) m_c.DBUpdate->setEnabled(false);
    DispMsgDatExecute();
}

void StoredListPresenter::rowChanged() {
    // reloadList moves the current row itself; without this test a reload would start a new
    // display.
    if (m_reloading) return;
    if (m_ctx.parameter(QStringLiteral("AutoView")) != QLatin1String("1")) return;
    // The parameter grid holds the live value (the user may have just edited it).
    const QString waitText = m_ctx.parameter(QStringLiteral("WaitTime"));
    bool whole = false;
    // " 3 " gives 3 and a wait of 3000 ms, and "0" gives no wait. An empty text, "2.5" and "-1"
    // are refused below.
    const int seconds = waitText.trimmed().toInt(&whole, 10);
    if (!whole || seconds < 0) {
        // Drops a wait started under an earlier valid value, so no display follows the error
        // message.
        m_timer->stop();
        prompt().error(m_c.window,
                       QStringLiteral("'%1' は有効な整数値ではありません").arg(waitText));
        return;
    }
    m_timer->restart(seconds * 1000);
}

void StoredListPresenter::showAutomatically() {
    if (m_model.isOpen()) doubleClicked();
}

void StoredListPresenter::DispMsgDatExecute() {
    if (m_hooks.resetMsgReadCounter) m_hooks.resetMsgReadCounter();
    m_ctx.viewMode().set(pv::ui::ViewMode::ShownStored);
    if (!m_model.isOpen()) return;
    const auto picked = pickedMessage(kDisplayRowError);
    if (!picked) return;
    const QString id = picked->id;
    const QDateTime date = picked->date;
    // The message is on screen already, so it is brought forward without being fetched from the
    // database again.
    if (id == m_hooks.currentMessageId()) {
        if (m_hooks.bringMessageForward) m_hooks.bringMessageForward();
        return;
    }
    status(kLoadingMessage);
    pv::store::Connection* conn = m_ctx.session().connection();
    // The connection is used without a test because OpenStoredList opens the model only when there
    // is one.
    auto fetched = pv::store::FetchStoredFile(*conn, id, date, m_ctx.workFolder());
    if (!fetched) {
        prompt().error(m_c.window, fetched.error() + QStringLiteral("\r\n") + kSetDatabaseFile);
        return;
    }
    const QString path = fetched->path;
    // Without a stored extension the file name supplies it: "a.EML" gives ".EML", which matches
    // since case is ignored. A name with no suffix gives "." and ends in the error below.
    const QString ext = fetched->fileExt.isEmpty()
                            ? QLatin1Char('.') + QFileInfo(fetched->fileName).suffix()
                            : fetched->fileExt;
    if (ext.compare(QLatin1String(".eml"), Qt::CaseInsensitive) == 0)
        m_hooks.showEml(path);
    else if (ext.compare(QLatin1String(".msg"), Qt::CaseInsensitive) == 0)
        m_hooks.showMsg(path);
    else
        prompt().error(m_c.window, kNotAMailFile);
    // The working copy and the Outlook read copy are not kept.
    const QFileInfo info(path);
    // Removed as soon as the show hook returns, so the hook must have finished reading the file by
    // then. For "a.msg" the second file is "tmp_a.msg" in the same folder.
    QFile::remove(path);
    QFile::remove(info.dir().filePath(QStringLiteral("tmp_") + info.fileName()));
    if (m_c.MessageSave) m_c.MessageSave->setEnabled(true);
}

void StoredListPresenter::ExprtMsgFileExecute() {
    QString tmpl = m_ctx.parameter(QStringLiteral("ExpFileName"));
    // This text counts as unset, like an empty one. The default is written back to the parameter
    // list, even when no list is open, so the name in use can be seen and edited.
    if (tmpl.isEmpty() || tmpl == QLatin1String("Dummy Data")) {
        tmpl = pv::store::kDefaultExportTemplate;
        m_ctx.setParameter(QStringLiteral("ExpFileName"), tmpl);
    }
    if (!m_model.isOpen()) return;
    const auto picked = pickedMessage(kExportRowError);
    if (!picked) return;
    const int row = picked->row;
    const QString id = picked->id;
    const QDateTime date = picked->date;
    const QString subject = m_model.textAt(row, ListField::MESSAGE_SUBJECT);
    const QString storedName = m_model.textAt(row, ListField::MESSAGE_FILENAME);
    const QString suffix = QFileInfo(storedName).suffix();
    QString filter;
    if (suffix.compare(QLatin1String("eml"), Qt::CaseInsensitive) == 0)
        filter = QStringLiteral("emlファイル (*.eml)");
    else if (suffix.compare(QLatin1String("msg"), Qt::CaseInsensitive) == 0)
        filter = QStringLiteral("msgファイル (*.msg)");
    else
        filter = QStringLiteral("textファイル (*.txt)");
    QString folder = m_ctx.settings().MLStore_Path;
    // "/data/mail//" becomes "/data/mail". At least one character is kept, so the root folder "/"
    // does not turn into an empty path.
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    const QString name = pv::store::proposedExportName(tmpl, subject, date, storedName);
    // Without a set folder the bare name is proposed and the dialog settles the place.
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    // The dialog asks before replacing an existing file.
    QString chosen = prompt().saveFileName(m_c.window, kExportCaption, proposed, filter);
    if (chosen.isEmpty()) return;
    // "report" becomes "report.eml" when the stored file is an .eml; a name that already has a
    // suffix is kept as typed.
    if (QFileInfo(chosen).suffix().isEmpty() && !suffix.isEmpty())
        chosen += QLatin1Char('.') + suffix; // the default extension
    // Straight from the database to the chosen file, replaced only when complete; the
    // working copy of the message on screen is not touched.
    auto r = pv::store::exportStoredFile(*m_ctx.session().connection(), id, date, chosen);
    if (!r) {
        // The text marks its gap with %s, which QString::arg does not fill, hence the replace.
        prompt().error(m_c.window, QString(kExportFailed).replace(QLatin1String("%s"), r.error()));
        return;
    }
    status(kExportSaved);
}

void StoredListPresenter::DelMsgDatExecute() {
    m_ctx.viewMode().set(pv::ui::ViewMode::ShownStored);
    if (!m_model.isOpen()) return;
    const auto picked = pickedMessage(kExportRowError);
    if (!picked) return;
    const int row = picked->row;
    const QString id = picked->id;
    const QDateTime date = picked->date;
    const QString text =
        QStringLiteral("【件名】：") + m_model.textAt(row, ListField::MESSAGE_SUBJECT) +
        QStringLiteral("\r\n【日時】：") + date.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")) +
        QStringLiteral("\r\n【送信者】：") + m_model.textAt(row, ListField::SENDER_NAME) +
        QStringLiteral("\r\n") + kDeleteQuestion;
    // Yes is the proposed answer; anything else, including a cancelled box, leaves the message
    // stored.
    if (prompt().question(m_c.window, text, pv::app::Answer::Yes) != pv::app::Answer::Yes) {
        status(kDeleteCancelled);
        return;
    }
    // The database comes first: if the deletion fails, the row stays in the list and still stands
    // for a stored message.
    if (auto r = pv::store::DeleteStoredMessage(*m_ctx.session().connection(), id, date); !r) {
        prompt().error(m_c.window, r.error() + QStringLiteral("\r\n") + kDeleteFailed);
        return;
    }
    status(kDeleted);
    m_model.removeStoredRow(row);
    // Deleting the last remaining row leaves an empty list, and the row actions must then go off.
    enableRowActions();
    // The same row number now holds the following message. After deleting row 9 of 10, nine rows
    // remain and the smaller of 9 and 8 picks row 8, the new last one.
    if (m_model.hasRows()) setCurrentRow(qMin(row, m_model.rowCount() - 1));
}

} // namespace pv::storedlist
