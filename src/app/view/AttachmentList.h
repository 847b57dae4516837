#pragma once
// Attachment list I: the rows of a message's attachment parts with their file-type icons,
// one TFileAssociationDetails per filling pass so that icon k belongs to row k.

#include "app/view/FileAssociationDetails.h"
#include "core/message/BodySelection.h"

#include <QString>
#include <memory>

class QListWidget;

namespace pv::view {

// Prepares list for a filling pass: empties it and returns the new icon object, whose
// icon size becomes the list's.
std::unique_ptr<TFileAssociationDetails> beginAttachmentList(QListWidget* list, int dpi);

// Adds one row: the entry's extension goes into details, the icons are brought up to date
// and the row shows the icon at the entry's index.
void addAttachmentRow(QListWidget* list, TFileAssociationDetails& details,
                      const pv::message::AttachmentEntry& entry);

// A whole pass over entries (pending window events are processed after each row so the
// window stays responsive while a long list fills).
std::unique_ptr<TFileAssociationDetails>
fillAttachmentList(QListWidget* list, const QList<pv::message::AttachmentEntry>& entries, int dpi);

} // namespace pv::view
