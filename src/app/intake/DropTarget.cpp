/*
 * Turns drags over a panel into a list of drop items and hands the list on once the drop event is
 * over. The event filter sits on the panel and the listed children and routes the four drag
 * events: entering and moving can show the hint page, leaving and dropping put the former page
 * back. Enter, move and drop each ask the busy callback and dropOffersFiles afresh, because a flow
 * may start while a drag is under way.
 */
#include "app/intake/DropTarget.h"

#include "core/intake/FileGroupDescriptor.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>

namespace pv::app {

namespace {

// Folders, missing files and remote addresses are left out. Null data gives an empty list, which
// both callers take as "no local files".
QStringList localFiles(const QMimeData* data) {
    QStringList out;
    if (!data || !data->hasUrls()) return out;
    for (const QUrl& u : data->urls()) {
        if (u.isLocalFile() && QFileInfo(u.toLocalFile()).isFile()) out << u.toLocalFile();
    }
    return out;
}

// The platform's name of a Windows clipboard format ("FileGroupDescriptorW" appears as
// application/x-qt-windows-mime;value="FileGroupDescriptorW").
QString formatNamed(const QMimeData* data, const QString& name) {
    if (!data) return {};
    for (const QString& f : data->formats()) {
        if (f == name || f.endsWith(QStringLiteral("value=\"") + name + QLatin1Char('"'))) return f;
    }
    return {};
}

} // namespace

// Virtual files need both formats: the descriptor gives the names, FileContents the bytes. Only
// the format names are tested here, so dropItemsFromMime can still return nothing when the
// descriptor does not parse.
bool dropOffersFiles(const QMimeData* data) {
    if (!localFiles(data).isEmpty()) return true;
    return !formatNamed(data, QStringLiteral("FileGroupDescriptorW")).isEmpty() &&
           !formatNamed(data, QStringLiteral("FileContents")).isEmpty();
}

// Local files win: when the data carries both kinds, the virtual entries are not looked at.
QList<pv::intake::DropItem> dropItemsFromMime(const QMimeData* data) {
    using pv::intake::DropItem;
    const QStringList files = localFiles(data);
    if (!files.isEmpty()) return pv::intake::dropItemsFromFiles(files);

    QList<DropItem> out;
    const QString fgd = formatNamed(data, QStringLiteral("FileGroupDescriptorW"));
    if (fgd.isEmpty()) return out;
    auto entries = pv::intake::parseFileGroupDescriptorW(data->data(fgd));
    if (!entries) return out;
    // The platform hands over the content stream of the first file only; the others
    // come without content and are reported as unreadable.
    const QString fc = formatNamed(data, QStringLiteral("FileContents"));
    const QByteArray first = fc.isEmpty() ? QByteArray() : data->data(fc);
    for (int i = 0; i < entries->size(); ++i) {
        DropItem item;
        item.name = entries->at(i).name;
        // The lambda holds its own QByteArray, so the stream can be opened after the mime data has
        // gone, and more than once. Of three entries only entry 0 gets an open function; entries 1
        // and 2 carry just their names.
        if (i == 0 && !fc.isEmpty()) {
            item.open = [first] { return std::make_unique<pv::intake::BytesContentStream>(first); };
        }
        out.append(std::move(item));
    }
    return out;
}

DropTarget::DropTarget(QWidget* panel, QStackedWidget* stack, QWidget* hint,
                       const QList<QWidget*>& children, QObject* parent)
    : QObject(parent), m_panel(panel), m_stack(stack), m_hint(hint) {
    setObjectName(QStringLiteral("DropEmptyTarget1"));
    m_panel->setAcceptDrops(true);
    m_panel->installEventFilter(this);
    // A child that accepts drops receives the drag events in place of the panel, so it needs the
    // filter too. Null entries are skipped.
    for (QWidget* w : children) {
        if (!w) continue;
        w->setAcceptDrops(true);
        w->installEventFilter(this);
    }
}

bool DropTarget::eventFilter(QObject* watched, QEvent* event) {
    Q_UNUSED(watched);
    // Returning true keeps the watched widget's own drag handling from running; a text editor
    // would otherwise insert the dropped data as text.
    switch (event->type()) {
    case QEvent::DragEnter:
        DropEmptyTarget1Enter(event);
        return true;
    case QEvent::DragMove:
        DropEmptyTarget1DragOver(event);
        return true;
    case QEvent::DragLeave:
        DropEmptyTarget1Leave();
        return true;
    case QEvent::Drop:
        DropEmptyTarget1Drop(event);
        return true;
    default:
        return false;
    }
}

void DropTarget::DropEmptyTarget1Enter(QEvent* event) {
    auto* e = static_cast<QDragEnterEvent*>(event);
    if ((busy && busy()) || !dropOffersFiles(e->mimeData())) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    // Copy is preferred and link is the second choice. When the source offers move alone, the mask
    // test gives 0 and the drag is refused before the hint appears.
    const Qt::DropActions offered = e->possibleActions();
    e->setDropAction(offered & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    if (!(offered & (Qt::CopyAction | Qt::LinkAction))) {
        e->ignore();
        return;
    }
    e->accept();
    showHint();
}

void DropTarget::DropEmptyTarget1DragOver(QEvent* event) {
    auto* e = static_cast<QDragMoveEvent*>(event);
    if ((busy && busy()) || !dropOffersFiles(e->mimeData())) {
        e->ignore();
        return;
    }
    e->setDropAction(e->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    e->accept();
    showHint();
}

void DropTarget::DropEmptyTarget1Leave() {
    restore();
}

void DropTarget::DropEmptyTarget1Drop(QEvent* event) {
    auto* e = static_cast<QDropEvent*>(event);
    // Comes before the checks because no leave event follows a drop; a refused drop would
    // otherwise leave the hint standing.
    restore();
    if ((busy && busy()) || !dropOffersFiles(e->mimeData())) {
        e->ignore();
        return;
    }
    QList<pv::intake::DropItem> items = dropItemsFromMime(e->mimeData());
    e->setDropAction(e->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    e->accept();
    // The flow asks questions; it runs once the drag source has been released.
    QTimer::singleShot(0, this, [this, items = std::move(items)]() mutable {
        if (dropped) dropped(std::move(items));
    });
}

void DropTarget::showHint() {
    // Moves call this again and again. Only the first call saves the page; a later one would save
    // the hint itself as the page to return to.
    if (!m_hinting) {
        m_before = m_stack->currentWidget();
        m_hinting = true;
    }
    m_stack->setCurrentWidget(m_hint);
    m_panel->setAutoFillBackground(true);
    m_panel->setBackgroundRole(QPalette::ToolTipBase);
}

void DropTarget::restore() {
    // Makes a leave or drop without a shown hint harmless, so an old m_before is not brought back
    // over a page chosen since.
    if (!m_hinting) return;
    m_hinting = false;
    if (m_before) m_stack->setCurrentWidget(m_before);
    m_panel->setAutoFillBackground(false);
    m_panel->setBackgroundRole(QPalette::Window);
}

} // namespace pv::app
