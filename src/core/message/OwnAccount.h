#pragma once
// Own-account matching: the receiver's display name found from the MailAccount1..10
// parameters, each holding a display name followed by an address in angle brackets.

#include <QString>
#include <QStringList>

namespace pv::message {

// Returns the new Recieve_Name. "Dummy Data" and empty parameter values never match.
QString matchOwnAccount(const QString& recieveName, const QString& recieveAddress,
                        const QStringList& mailAccounts);

} // namespace pv::message
