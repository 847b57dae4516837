/*
 * Fills an icon-mode list widget with attachment rows. A pass empties the widget and makes a new
 * icon object; each row then adds its extension to that object, refreshes the icons and picks one
 * by the entry's index. Rows of one pass must share that object, because the index is looked up in
 * its lists.
 */
#include "app/view/AttachmentList.h"

#include <QCoreApplication>
#include <QListWidget>
#include <algorithm>

namespace pv::view {

std::unique_ptr<TFileAssociationDetails> beginAttachmentList(QListWidget* list, int dpi) {
    auto details = std::make_unique<TFileAssociationDetails>(dpi);
    list->clear();
    list->setViewMode(QListView::IconMode);
    list->setIconSize(details->iconSize());
    list->setResizeMode(QListView::Adjust);
    list->setWordWrap(true);
    list->setMovement(QListView::Static);
    // Cells wide enough for a usual Japanese file name on two lines under its icon.
    const int side = details->iconSize().width();
    const int line = list->fontMetrics().height();
    // With 24-pixel icons and a 16-pixel line, a cell is max(110, 96) = 110 wide and 24 + 48 + 8 =
    // 80 high; 32-pixel icons widen it to 128.
    list->setGridSize(QSize(std::max(110, side * 4), side + 3 * line + 8));
    return details;
}

void addAttachmentRow(QListWidget* list, TFileAssociationDetails& details,
                      const pv::message::AttachmentEntry& entry) {
    details.AddExtension(entry.iconExtension);
    details.GetFileIconsAndDescriptions();
    auto* item = new QListWidgetItem(entry.name, list);
    // AddExtension skips blank extensions, so Images can be shorter than the list; an index
    // outside it leaves the row with its name only.
    if (entry.iconIndex >= 0 && entry.iconIndex < details.Images().size())
        item->setIcon(details.Images().at(entry.iconIndex));
    if (entry.iconIndex >= 0 && entry.iconIndex < details.Descriptions().size())
        item->setToolTip(details.Descriptions().at(entry.iconIndex));
}

std::unique_ptr<TFileAssociationDetails>
fillAttachmentList(QListWidget* list, const QList<pv::message::AttachmentEntry>& entries, int dpi) {
    auto details = beginAttachmentList(list, dpi);
    for (const auto& entry : entries) {
        addAttachmentRow(list, *details, entry);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return details;
}

} // namespace pv::view
