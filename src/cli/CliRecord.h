#pragma once
// The message record of a mail file as the CLI reports and stores it: .eml through the
// MIME reader, .msg through the Outlook file reader, with MailAccount1..10 from the
// settings in force (or a given INI file).

#include "core/base/Result.h"
#include "core/message/MessageRecord.h"

#include <QJsonObject>
#include <QStringList>

namespace pv::cli {

struct CliMailRecord {
    message::MessageRecord record;
    QStringList attachments; // list I captions in order
};

// iniFile empty: the settings file of the data folder in force.
QStringList mailAccountsFromSettings(const QString& iniFile);

// A parameter of the parameter list (section "Condition") from the settings in force or
// iniFile; "Dummy Data" when it is not set.
QString parameterFromSettings(const QString& iniFile, const QString& name);

// An error only when the file cannot be opened at all.
Result<CliMailRecord> readRecordForCli(const QString& path, const QString& iniFile);
// The same with MailAccount1..10 already read (a command storing many files reads the
// settings once).
Result<CliMailRecord> readRecordWithAccounts(const QString& path, const QStringList& accounts);

QJsonObject recordToJson(const CliMailRecord& mail);

} // namespace pv::cli
