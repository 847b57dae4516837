/*
 * Works out which database a command opens and, for an embedded one, whether its file is there.
 * cliDatabase merges the command line with the settings file and falls back to the data folder's
 * first database; cliDatabaseFor checks that result and may create it. defaultPlace carries the
 * decision between the two: it is true only when neither --db nor the settings gave a path and the
 * target is embedded.
 */
#include "cli/CliDatabase.h"

#include "core/message/MessageDate.h"
#include "core/settings/DataFolder.h"
#include "core/settings/DatabaseTarget.h"
#include "core/settings/IniFile.h"
#include "core/store/ConnectionRules.h"
#include "core/store/Startup.h"

#include "core/store/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace pv::cli {

store::ConnectionParams cliConnectionParams(const QString& host, const QString& path,
                                            const QString& user) {
    return store::connectionParamsFor(store::ApplyConnectionSettings(host, path), user,
                                      std::make_shared<store::EnvironmentPasswordSource>());
}

std::vector<OptionSpec> databaseOptions(std::initializer_list<OptionSpec> more) {
    std::vector<OptionSpec> options{{"--db"}, {"--host"}, {"--user"}};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

QString cliDataFolder() {
    auto locations = settings::DataLocations::fromSystem();
    locations.exeName = QStringLiteral("postvault");
    return settings::resolveDataFolder(locations).path;
}

CliDatabase cliDatabase(const CliArguments& a) {
    QString host = a.value(QStringLiteral("--host"));
    QString path = a.value(QStringLiteral("--db"));
    QString user = a.value(QStringLiteral("--user"));
    CliDatabase db;
    db.dataFolder = cliDataFolder();
    // The settings are read only when --db is absent or empty, so --db without --host does not
    // pick up a server stored there.
    if (path.isEmpty()) {
        auto ini = settings::IniFile::open(
            settings::iniFilePath(db.dataFolder, QStringLiteral("postvault")));
        // Settings that do not open are no error here: the path stays empty and the default place
        // below applies.
        if (ini) {
            const settings::DatabaseTarget stored = settings::readDatabaseTarget(*ini, QString());
            // This tests presence, not content: an explicit empty --host keeps the stored server
            // out, while an empty --user still takes the stored name.
            if (!a.has(QStringLiteral("--host"))) host = stored.host;
            path = stored.path;
            if (user.isEmpty()) user = stored.user;
        }
        if (path.isEmpty()) {
            path = QDir(db.dataFolder).filePath(store::kFirstDatabaseName);
            db.defaultPlace = true;
        }
    }
    const auto target = store::ApplyConnectionSettings(host, path);
    db.params = cliConnectionParams(target.embedded ? QString() : host, path, user);
    db.description = target.embedded ? path : host + QLatin1Char(':') + path;
    // The first database's path on a server does not count as the default place, so cliDatabaseFor
    // does not create it.
    db.defaultPlace = db.defaultPlace && target.embedded;
    return db;
}

Result<CliDatabase> cliDatabaseFor(const CliArguments& args, DatabaseUse use) {
    CliDatabase db = cliDatabase(args);
    // A path on a server cannot be tested from this machine, so server targets pass without a
    // check.
    if (!db.params.embedded() || QFileInfo::exists(db.params.path)) return db;
    // A path named by --db or the settings is not created even for a writing command, so a
    // mistyped --db ends as not found.
    if (!db.defaultPlace)
        return makeError(ErrorCode::NotFound,
                         QStringLiteral("no database at %1 (create one with \"postvault-cli "
                                        "init-db %1\")")
                             .arg(db.params.path));
    if (use == DatabaseUse::Read)
        return makeError(
            ErrorCode::NotFound,
            QStringLiteral("there is no database yet at %1; create it with \"postvault-cli "
                           "init-db\", store mail with \"postvault-cli import FILE...\" or "
                           "start Postvault once")
                .arg(db.params.path));
    // The window's first start: the data folder readable by this user only, then the
    // data folder's first database.
    if (!settings::createPrivateFolder(db.dataFolder))
        return makeError(ErrorCode::Io, QStringLiteral("フォルダーを作成できません: %1")
                                            .arg(QDir::toNativeSeparators(db.dataFolder)));
    if (auto r = store::createDatabaseFile(db.params.path); !r) return r.errorValue();
    return db;
}

std::optional<QDateTime> cliMessageDate(const QString& text) {
    return message::parseMessageDate(text);
}

Result<QDateTime> cliMessageDateOption(const CliArguments& args) {
    const QString date = args.value(QStringLiteral("--date"));
    if (const auto when = cliMessageDate(date)) return *when;
    return makeError(ErrorCode::Usage,
                     QStringLiteral("--date needs \"yyyy/mm/dd hh:nn:ss\", not '%1'").arg(date));
}

} // namespace pv::cli
