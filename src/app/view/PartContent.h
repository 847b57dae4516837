#pragma once
// Content of a message's parts for the HTML view: the part a "cid:" reference names and
// its decoded bytes, so images carried inside the message can show without any fetch.

#include "core/message/MimeReader.h"

#include <QByteArray>
#include <QString>

namespace pv::view {

// The part's Content-ID without its angle brackets; empty when it has none.
QString partContentId(const pv::message::MimePart& part);

// The first part whose Content-ID equals id (angle brackets and case of the id ignored);
// nullptr when none.
const pv::message::MimePart* findPartByContentId(const pv::message::MimeReader& reader,
                                                 const QString& id);

// The decoded content of a leaf part; empty for anything else. At most maxBytes are
// returned (a larger part gives an empty result, so a hostile size does not fill memory).
QByteArray partBytes(const pv::message::MimePart& part, qint64 maxBytes = 64LL * 1024 * 1024);

} // namespace pv::view
