#pragma once
// The plain text of an HTML body, for a message that holds its body only as HTML (Outlook
// gives such a message's body property the same way): markup dropped, line breaks where
// blocks end, character references decoded.

#include <QString>

namespace pv::msg {

QString plainTextFromHtml(const QString& html);

} // namespace pv::msg
