/*
 * Turns the command line's database options into connection parameters plus a text for messages,
 * and parses the date that names a message. cliDatabase fills host, path and user from the options
 * first and then, when no path was given, from the settings file, before handing them to
 * cliConnectionParams. The date helpers touch neither settings nor database, so a command can
 * reject a bad date before it connects.
 */
#include "cli/CliDatabase.h"

#include "core/message/MessageDate.h"
#include "core/settings/DataFolder.h"
#include "core/settings/IniFile.h"
#include "core/store/ConnectionRules.h"
#include "core/store/Startup.h"

#include <QDir>

namespace pv::cli {

// The password goes in as a source object rather than as text. cliDatabase ends here too, so both
// ways of choosing a database share one password rule.
store::ConnectionParams cliConnectionParams(const QString& host, const QString& path,
                                            const QString& user) {
    return store::connectionParamsFor(store::ApplyConnectionSettings(host, path), user,
                                      std::make_shared<store::EnvironmentPasswordSource>());
}

CliDatabase cliDatabase(const CliArguments& a) {
    QString host = a.value(QStringLiteral("--host"));
    QString path = a.value(QStringLiteral("--db"));
    QString user = a.value(QStringLiteral("--user"));
    // An empty --db counts as not given. The settings are consulted in this case alone, so with
    // --db present a missing --host stays empty instead of picking up the configured Server.
    if (path.isEmpty()) {
        auto locations = settings::DataLocations::fromSystem();
        locations.exeName = QStringLiteral("postvault");
        const QString folder = settings::resolveDataFolder(locations).path;
        auto ini = settings::IniFile::open(settings::iniFilePath(folder, locations.exeName));
        if (ini) {
            // An explicit --host wins over Server, even when the path still comes from DBPath.
            if (!a.has(QStringLiteral("--host")))
                host = ini->readString(u"MailDB", u"Server", QStringLiteral("localhost"));
            path = ini->readString(u"MailDB", u"DBPath", QString());
            if (user.isEmpty()) user = ini->readString(u"MailDB", u"User", QString());
        }
        // Reached both when there is no settings file and when DBPath is unset or blank; the
        // database is then looked for in the data folder itself.
        if (path.isEmpty()) path = QDir(folder).filePath(store::kFirstDatabaseName);
    }
    // Resolved once here to learn whether the target is embedded, which decides both the host
    // passed on and the description.
    const auto target = store::ApplyConnectionSettings(host, path);
    CliDatabase db;
    db.params = cliConnectionParams(target.embedded ? QString() : host, path, user);
    // Host srv with path /data/a.fdb reads srv:/data/a.fdb, while an embedded target shows the
    // path alone.
    db.description = target.embedded ? path : host + QLatin1Char(':') + path;
    return db;
}

std::optional<QDateTime> cliMessageDate(const QString& text) {
    return message::parseMessageDate(text);
}

Result<QDateTime> cliMessageDateOption(const CliArguments& args) {
    const QString date = args.value(QStringLiteral("--date"));
    // An absent --date ends up here as well if its value is empty, and the message then quotes the
    // text that was refused.
    if (const auto when = cliMessageDate(date)) return *when;
    return makeError(ErrorCode::Usage,
                     QStringLiteral("--date needs \"yyyy/mm/dd hh:nn:ss\", not '%1'").arg(date));
}

} // namespace pv::cli
