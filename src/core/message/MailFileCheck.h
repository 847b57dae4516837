#pragma once
// Telling a mail file from anything else before its fields are read: an empty file, a binary
// file or a text without a single header line is no mail, and a load reports it as such
// instead of showing an empty record.

#include <QByteArrayView>
#include <QString>

namespace pv::message {

// The text a load reports for such a file (the same words the open flow uses for a file of
// another type).
inline const QString kNotAMailFile = QStringLiteral("メールファイルではありません");

// True when bytes begin with a header field: after an optional byte-order mark and an mbox
// "From " line, the first line is "Name: value" (a field name of printable ASCII) without
// NUL bytes, or an armored PGP block ("-----BEGIN PGP "). An empty file, binary data and
// text without a header are no mail.
// Only the first kMailCheckPrefix bytes are looked at.
inline constexpr qsizetype kMailCheckPrefix = 64 * 1024;
bool looksLikeMail(QByteArrayView bytes);

} // namespace pv::message
