/*
 * Lists one folder's entries in a single item model that two stacked views share, an icon list and
 * a detail tree. fill() rebuilds the rows and stores each entry's path and folder flag on its
 * first cell. Every lookup and signal then reads them back through itemAt(). The views also share
 * one selection model, so selection code works through m_icons whichever view is showing.
 */
#include "app/browser/FileListView.h"

#include "app/view/FileAssociationDetails.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QMouseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QListView>
#include <QLocale>
#include <QStandardItemModel>
#include <QTreeView>

namespace pv::browser {

namespace {
// Both roles are set on the column 0 item only. Code that starts from another column must go
// through itemAt().
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;
} // namespace

FileListView::FileListView(QWidget* parent)
    : QStackedWidget(parent), m_model(new QStandardItemModel(this)), m_icons(new QListView(this)),
      m_details(new QTreeView(this)) {
    setObjectName(QStringLiteral("sListView"));
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("名前"), QStringLiteral("サイズ"), QStringLiteral("種類"),
         QStringLiteral("更新日時")});
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_icons),
                                 static_cast<QAbstractItemView*>(m_details)}) {
        // setModel() gives a view a new selection model, so the sharing after this loop would be
        // lost if it came first.
        v->setModel(m_model);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Focus events arrive at the view itself and mouse events at its viewport, so
        // eventFilter() has to watch both.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& i) { Q_EMIT doubleClicked(itemAt(i)); });
        connect(v, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& i) { Q_EMIT clicked(itemAt(i)); });
    }
    // Both views share one selection, so switching the style keeps it.
    m_details->setSelectionModel(m_icons->selectionModel());
    m_details->setRootIsDecorated(false);
    m_details->header()->setSectionsClickable(false);
    m_details->setUniformRowHeights(true);
    addWidget(m_icons);
    addWidget(m_details);
    setViewStyle(0);
}

// Out-of-range styles are clamped, so 7 becomes 3 and -1 becomes 0. Style 3 only switches to the
// tree; the other three reconfigure the same icon list.
void FileListView::setViewStyle(int style) {
    m_style = qBound(0, style, 3);
    if (m_style == 3) {
        setCurrentWidget(m_details);
        return;
    }
    // Styles 0 to 2 set the same properties each time, so nothing carries over from the style
    // shown before.
    m_icons->setViewMode(m_style <= 1 ? QListView::IconMode : QListView::ListMode);
    m_icons->setIconSize(m_style == 0 ? QSize(48, 48) : QSize(16, 16));
    m_icons->setFlow(m_style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    m_icons->setWrapping(true);
    m_icons->setResizeMode(QListView::Adjust);
    // An empty size turns the fixed grid off, and items are then spaced by their own size.
    m_icons->setGridSize(m_style == 0 ? QSize(96, 80) : QSize());
    setCurrentWidget(m_icons);
}

// The old rows and their selection go first, even if the new folder turns out to have no entries.
void FileListView::fill(const QString& folder,
                        const std::function<bool(const QString&, bool)>& allows) {
    m_model->removeRows(0, m_model->rowCount());
    // Hidden and system entries are read too, so leaving them out is up to allows().
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
    const QLocale locale;
    for (const QFileInfo& info : entries) {
        const bool isFolder = info.isDir();
        // An empty function lets everything through.
        if (allows && !allows(info.fileName(), isFolder)) continue;
        // Only the part after the last dot counts: "a.tar.gz" gives ".gz", and "Makefile" gives an
        // empty string.
        const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
        auto* name = new QStandardItem(
            isFolder ? QIcon::fromTheme(QStringLiteral("folder")) : pv::view::TFileAssociationDetails::iconFor(suffix),
            info.fileName());
        // selectItem() compares this string exactly, so its callers need the absolute path in the
        // same form.
        name->setData(info.absoluteFilePath(), kPathRole);
        name->setData(isFolder, kFolderRole);
        auto* size = new QStandardItem(isFolder ? QString() : locale.formattedDataSize(info.size()));
        auto* type = new QStandardItem(isFolder ? QStringLiteral("フォルダー")
                                                : pv::view::TFileAssociationDetails::typeNameFor(suffix));
        auto* time = new QStandardItem(locale.toString(info.lastModified(), QLocale::ShortFormat));
        // The cell order must match the header labels set in the constructor. The model takes
        // ownership of the four items.
        m_model->appendRow({name, size, type, time});
    }
    // Sent once after the whole rebuild, also when no row was added, so listeners see a finished
    // list.
    Q_EMIT itemsChanged();
}

// An empty list stays silent here, unlike in fill(). Removing the rows keeps the header labels,
// which the model's clear() would drop.
void FileListView::clearItems() {
    if (m_model->rowCount() == 0) return;
    m_model->removeRows(0, m_model->rowCount());
    Q_EMIT itemsChanged();
}

int FileListView::itemCount() const {
    return m_model->rowCount();
}

QList<pv::backup::BrowserItem> FileListView::items() const {
    QList<pv::backup::BrowserItem> out;
    for (int r = 0; r < m_model->rowCount(); ++r) out.append(itemAt(m_model->index(r, 0)));
    return out;
}

// The current index can stay on a row that has been deselected, so the row's selection is tested
// as well. With several rows selected, only the current one is returned.
std::optional<pv::backup::BrowserItem> FileListView::selectedItem() const {
    const QModelIndex i = m_icons->selectionModel()->currentIndex();
    if (!i.isValid() || !m_icons->selectionModel()->isRowSelected(i.row(), {})) return std::nullopt;
    return itemAt(i);
}

// Searches from the top for an exact, case-sensitive match. On success the row replaces the whole
// selection; otherwise the selection stays as it was.
bool FileListView::selectItem(const QString& path) {
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex i = m_model->index(r, 0);
        if (i.data(kPathRole).toString() == path) {
            m_icons->selectionModel()->setCurrentIndex(
                i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

int FileListView::columnCount() const {
    return m_model->columnCount();
}
// Widths belong to the tree and can be read or set while the icon list is showing.
int FileListView::columnWidth(int column) const {
    return m_details->columnWidth(column);
}
void FileListView::setColumnWidth(int column, int width) {
    m_details->setColumnWidth(column, width);
}

// Observes events without consuming them: each one is passed on, so the views still handle it
// themselves.
bool FileListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_icons || watched == m_details) {
        if (event->type() == QEvent::FocusIn) Q_EMIT focusEntered();
        if (event->type() == QEvent::FocusOut) Q_EMIT focusLeft();
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_icons->viewport() || watched == m_details->viewport())) {
        auto* view = watched == m_icons->viewport() ? static_cast<QAbstractItemView*>(m_icons)
                                                    : static_cast<QAbstractItemView*>(m_details);
        const auto* me = static_cast<QMouseEvent*>(event);
        // The views send their own doubleClicked only for a valid index, so a double-click on
        // empty space is reported from here, without an item.
        if (!view->indexAt(me->position().toPoint()).isValid()) Q_EMIT doubleClicked(std::nullopt);
    }
    return QStackedWidget::eventFilter(watched, event);
}

// A click can land in any column, so the data is fetched from column 0 of the same row. An invalid
// index gives an empty path and false.
pv::backup::BrowserItem FileListView::itemAt(const QModelIndex& index) const {
    const QModelIndex first = index.siblingAtColumn(0);
    return {first.data(kPathRole).toString(), first.data(kFolderRole).toBool()};
}


} // namespace pv::browser
