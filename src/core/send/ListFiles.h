#pragma once
// The sending page's files: the recipient list (UTF-8 with a byte-order mark, CR LF, one
// entry a line) and the template as RTF or plain text.

#include "core/base/Result.h"

#include <QString>
#include <QStringList>

namespace pv::send {

inline const QString kRecipientListFileName = QStringLiteral("$MailAddressList.txt");
inline const QString kTemplateFileName = QStringLiteral("$MailBody.rtf");
inline const QString kNotUtf8Message = QStringLiteral("utf-8文字コードセットで保存してください");

// The entries of a list file, empty lines left out. A file that is not UTF-8 is refused with
// kNotUtf8Message (the caller keeps its list).
Result<QStringList> readRecipientList(const QString& path);
Result<void> writeRecipientList(const QString& path, const QStringList& entries);

// A template file: RTF is recognised by its "{\rtf" start and read as text; anything else is
// read as UTF-8 (or code page 932 when it is not UTF-8).
Result<QString> readTemplateFile(const QString& path);
// Writes the template as RTF (our small writer) or, for a ".txt" path, as UTF-8 text.
Result<void> writeTemplateFile(const QString& path, const QString& text);

} // namespace pv::send
