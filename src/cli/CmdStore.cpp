// postvault-cli store --db PATH [--host HOST] [--user USER] [--ini FILE] [--batch N] FILE...
// Stores each mail file as the store action does; one line per file. The server password
// comes from the environment variable PV_DB_PASSWORD.
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"
#include "core/store/ConnectionRules.h"
#include "core/store/MessageStore.h"

#include <vector>

namespace {

using namespace pv::store;

QString describe(const QString& file, const StoreResult& r) {
    switch (r.status) {
    case StoreStatus::Inserted:
        return QStringLiteral("stored: %1").arg(file);
    case StoreStatus::Updated:
        return QStringLiteral("updated: %1").arg(file);
    default: {
        QString text = r.message;
        if (!r.detail.isEmpty() && !text.contains(r.detail))
            text += QStringLiteral(" (") + r.detail + QLatin1Char(')');
        return QStringLiteral("refused: %1: %2")
            .arg(file, text.replace(QLatin1String("\r\n"), QLatin1String(" ")));
    }
    }
}

int runStore(const QStringList& args) {
    QString db, host, user, ini;
    int batch = 1;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--db") && hasValue)
            db = args[++i];
        else if (a == QLatin1String("--host") && hasValue)
            host = args[++i];
        else if (a == QLatin1String("--user") && hasValue)
            user = args[++i];
        else if (a == QLatin1String("--ini") && hasValue)
            ini = args[++i];
        else if (a == QLatin1String("--batch") && hasValue)
            batch = qMax(1, args[++i].toInt());
        else
            files << a;
    }
    if (db.isEmpty() || files.isEmpty()) {
        pv::cli::printError(QStringLiteral("usage: postvault-cli store --db PATH [--host HOST] "
                                           "[--user USER] [--ini FILE] [--batch N] FILE..."));
        return 2;
    }
    Connection conn(connectionParamsFor(ApplyConnectionSettings(host, db), user,
                                        std::make_shared<EnvironmentPasswordSource>()));
    if (auto r = conn.open(); !r) {
        pv::cli::printError(r.error());
        return 1;
    }

    int failures = 0;
    for (qsizetype start = 0; start < files.size(); start += batch) {
        auto tx = conn.begin();
        if (!tx) {
            pv::cli::printError(tx.error());
            return 1;
        }
        std::vector<std::pair<QString, StoreResult>> done;
        {
            MessageWriter writer(tx.value());
            for (qsizetype i = start; i < qMin<qsizetype>(start + batch, files.size()); ++i) {
                StoreResult res;
                auto mail = pv::cli::readRecordForCli(files[i], ini);
                if (!mail) {
                    res.status = StoreStatus::SourceUnreadable;
                    res.message = mail.error();
                } else {
                    res = writer.write(mail->record);
                }
                done.emplace_back(files[i], res);
            }
        }
        if (auto c = tx->commit(); !c) {
            for (auto& [file, res] : done) {
                if (res.ok()) {
                    res.status = StoreStatus::IndexFailed;
                    res.message = kStoreIdxFailed + c.error();
                }
            }
        }
        for (const auto& [file, res] : done) {
            if (!res.ok()) ++failures;
            pv::cli::printLine(describe(file, res));
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

PV_CLI_COMMAND("store",
               "store --db PATH [--host HOST] [--batch N] FILE...   store mail files in the "
               "database",
               runStore)
