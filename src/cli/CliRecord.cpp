/*
 * Reads one mail file into a record with its attachment names, and looks up the settings that
 * reading needs. readRecordForCli fetches the account list and passes it to
 * readRecordWithAccounts, which picks the reader by file suffix and brings both results into one
 * CliMailRecord. recordToJson then turns that into the reported object. No state is kept between
 * calls, so each settings lookup opens the INI file again.
 */
#include "cli/CliRecord.h"

#include "core/message/EmlReader.h"
#include "core/msg/MsgRecord.h"
#include "core/settings/DataFolder.h"
#include "core/settings/IniFile.h"
#include "core/settings/ParameterList.h"

#include <QFileInfo>
#include <QJsonArray>

namespace pv::cli {

namespace {

// iniFile, or where it is empty the settings file of the data folder in force.
QString settingsFileInForce(const QString& iniFile) {
    // A given path is returned unchecked; whether it opens is decided by the callers, which fall
    // back to unset values.
    if (!iniFile.isEmpty()) return iniFile;
    auto locations = settings::DataLocations::fromSystem();
    locations.exeName = QStringLiteral("postvault");
    return settings::iniFilePath(settings::resolveDataFolder(locations).path, locations.exeName);
}

} // namespace

// A settings file that does not open is no error here: a default ParameterList supplies the
// accounts, so reading mail goes on without configuration.
QStringList mailAccountsFromSettings(const QString& iniFile) {
    const QString path = settingsFileInForce(iniFile);
    // The parameter list as the window loads it; without a settings file every row is unset.
    auto ini = settings::IniFile::open(path);
    return ini ? settings::ParameterList::fromIni(*ini).mailAccounts()
               : settings::ParameterList().mailAccounts();
}

// The same fallback text covers a missing file and a missing key, so a caller cannot tell the two
// apart.
QString parameterFromSettings(const QString& iniFile, const QString& name) {
    const QString path = settingsFileInForce(iniFile);
    auto ini = settings::IniFile::open(path);
    return ini ? ini->readString(u"Condition", name, QStringLiteral("Dummy Data"))
               : QStringLiteral("Dummy Data");
}

Result<CliMailRecord> readRecordForCli(const QString& path, const QString& iniFile) {
    const QFileInfo info(path);
    // These tests mirror the ones in readRecordWithAccounts, which words the errors. Keep the two
    // in step: a condition added only there would still be reported, but after a needless settings
    // read.
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return readRecordWithAccounts(path, {}); // the same refusal, without reading settings
    return readRecordWithAccounts(path, mailAccountsFromSettings(iniFile));
}

Result<CliMailRecord> readRecordWithAccounts(const QString& path, const QStringList& accounts) {
    const QFileInfo info(path);
    // The order matters for the error code: a missing path also fails isFile and isReadable, so it
    // has to be caught first to give NotFound, and a folder has to be caught before the
    // readability test.
    if (!info.exists())
        return makeError(ErrorCode::NotFound, QStringLiteral("ファイルがありません: %1").arg(path));
    if (!info.isFile())
        return makeError(ErrorCode::NotAMail,
                         QStringLiteral("ファイルではありません (フォルダーです): %1").arg(path));
    if (!info.isReadable())
        return makeError(ErrorCode::Io, QStringLiteral("ファイルを開けません: %1").arg(path));
    CliMailRecord out;
    // The suffix alone picks the reader, in either letter case, so MAIL.MSG goes to the Outlook
    // reader and a file with any other suffix is read as MIME.
    if (path.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive)) {
        auto msg = msg::readMsgRecord(path, accounts);
        if (!msg) return msg.errorValue();
        out.record = msg->record;
        out.attachments = msg->attachmentNames;
        return out;
    }
    message::EmlReadOptions options;
    options.mailAccounts = accounts;
    const auto eml = message::readEml(path, options);
    // readEml reports failure through its opened flag and not through a Result, so it is converted
    // here. A message that opened is accepted whatever else the reader noted about it.
    if (!eml.opened) return makeError(eml.errorCode, eml.error);
    out.record = eml.record;
    for (const auto& entry : eml.body.attachments)
        out.attachments.append(entry.name);
    return out;
}

// QJsonObject keeps its keys sorted, so the order of these inserts does not show in the output.
// The key texts are what consumers of the JSON see, spelling included.
QJsonObject recordToJson(const CliMailRecord& mail) {
    const auto& r = mail.record;
    QJsonObject o;
    o.insert(QStringLiteral("Message_ID"), r.Message_ID);
    o.insert(QStringLiteral("Message_Date"), r.Message_Date);
    o.insert(QStringLiteral("Account_Key"), r.Account_Key);
    o.insert(QStringLiteral("Sender_Name"), r.Sender_Name);
    o.insert(QStringLiteral("Sender_Address"), r.Sender_Address);
    o.insert(QStringLiteral("Recieve_Name"), r.Recieve_Name);
    o.insert(QStringLiteral("Recieve_Address"), r.Recieve_Address);
    o.insert(QStringLiteral("Message_Subject"), r.Message_Subject);
    o.insert(QStringLiteral("Message_dtype"), r.Message_dtype);
    o.insert(QStringLiteral("Message_ftype"), r.Message_ftype);
    o.insert(QStringLiteral("SourceFile"), r.SourceFile);
    o.insert(QStringLiteral("MailBody"), r.MailBody);
    o.insert(QStringLiteral("attachments"), QJsonArray::fromStringList(mail.attachments));
    return o;
}

} // namespace pv::cli
