#pragma once
// Recipient address entries of the sending page: the lenient split of one entry line into
// address, display name and charset option (">J" ISO-2022-JP, ">U" UTF-8), and the strict
// check an address passes before any mail goes out.

#include <QString>

namespace pv::send {

struct AddressParts {
    QString address;
    QString name;
    QString charset; // "ISO-2022-JP", "UTF-8" or empty (the page's choice applies)
};

// The lenient split of an entry such as "山田 太郎" <taro@example.jp> >J
// (full-width quotes and brackets tolerated).
AddressParts SplitAddressEntry(const QString& entry);

// Why an address cannot be used in an SMTP envelope or a mail program's command line:
// empty when it is usable. One "@" with text on both sides, no blanks, no control
// characters, no angle brackets, quotes or commas.
QString addressProblem(const QString& address);

// Why a whole entry line cannot name one recipient: empty when it can. A line break or
// other control character, or a second address (a comma list "a@x, b@y", two addresses
// side by side), is refused: the lenient split would quietly keep only the last one.
QString entryProblem(const QString& entry);

} // namespace pv::send
