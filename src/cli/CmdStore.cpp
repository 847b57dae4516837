// postvault-cli store --db PATH [--host HOST] [--user USER] [--ini FILE] [--batch N] FILE...
// Stores each mail file as the store action does; one line per file. The server password
// comes from the environment variable PV_DB_PASSWORD.
#include "cli/CliArguments.h"
#include "cli/CliRecord.h"
#include "cli/CommandRegistry.h"
#include "core/store/ConnectionRules.h"
#include "core/store/MessageStore.h"

#include <vector>

namespace {

using namespace pv::store;
using namespace pv::cli;

// One line per file, whatever line breaks the engine's text holds.
QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.simplified();
}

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
        return QStringLiteral("refused: %1: %2").arg(file, oneLine(text));
    }
    }
}

int runStore(const QStringList& args) {
    const auto a = parseCommandLine(args,
                                    {{"--db", OptionKind::Text, true},
                                     {"--host"},
                                     {"--user"},
                                     {"--ini", OptionKind::ExistingFile},
                                     {"--batch", OptionKind::Number, false, 1}},
                                    {1, -1, "FILE"});
    if (!a) return reportUsage("store", a.error());
    const QString db = a->value(QStringLiteral("--db")), host = a->value(QStringLiteral("--host"));
    const QString user = a->value(QStringLiteral("--user")),
                  ini = a->value(QStringLiteral("--ini"));
    const qsizetype batch = qsizetype(a->number(QStringLiteral("--batch"), 1));
    const QStringList files = a->positional;
    Connection conn(cliConnectionParams(host, db, user));
    if (auto r = conn.open(); !r) return reportError("store", r.errorValue());

    int failures = 0;
    for (qsizetype start = 0; start < files.size(); start += batch) {
        auto tx = conn.begin();
        if (!tx) return reportError("store", tx.errorValue());
        std::vector<std::pair<QString, StoreResult>> done;
        {
            MessageWriter writer(tx.value());
            for (qsizetype i = start; i < qMin<qsizetype>(start + batch, files.size()); ++i) {
                StoreResult res;
                auto mail = pv::cli::readRecordForCli(files[i], ini);
                if (!mail) {
                    res.status = StoreStatus::SourceUnreadable;
                    res.message = errorLine(mail.errorValue());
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
            printLine(describe(file, res));
        }
    }
    return failures == 0 ? ExitOk : ExitFailed;
}

} // namespace

PV_CLI_COMMAND("store",
               "store --db PATH [--host HOST] [--user USER] [--ini FILE] [--batch N] FILE...",
               "store mail files in the database, one line per file", runStore)
