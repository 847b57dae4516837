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

} // namespace pv::send
