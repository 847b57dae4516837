/*
 * Reads the on-disk structure version of a database and runs the gfix upgrade on it.
 * upgradeDatabase ties the upgrade steps together: it closes the connection, finds the tool, lets
 * buildUpgradeCommand assemble program, arguments and environment, passes them to ConvertFB5 and
 * opens the connection again. readDatabaseFormat and CheckDatabaseFormat are not called on that
 * path, so a caller who cares about the version has to test it beforehand.
 */
#include "core/store/DatabaseFormat.h"

#include "core/store/Statement.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace pv::store {

Result<DatabaseFormat> readDatabaseFormat(Connection& conn) {
    auto tx = conn.begin();
    if (!tx) return makeError(tx.error());
    auto stmt = Statement::prepare(
        *tx, QStringLiteral("select MON$ODS_MAJOR, MON$ODS_MINOR, MON$DATABASE_NAME "
                            "from MON$DATABASE"));
    if (!stmt) return makeError(stmt.error());
    auto cursor = stmt->open();
    if (!cursor) return makeError(cursor.error());
    auto row = cursor->next();
    if (!row) return makeError(row.error());
    if (!row.value()) return makeError(QStringLiteral("MON$DATABASE has no row"));
    DatabaseFormat f;
    f.odsMajor = int(cursor->integer(0));
    f.odsMinor = int(cursor->integer(1));
    f.databaseName = cursor->text(2).trimmed();
    return f;
}

bool CheckDatabaseFormat(const DatabaseFormat& format) {
    return format.odsMajor == 13 && format.odsMinor == 0;
}

QString findMaintenanceTool() {
    // applicationDirPath() needs an application object; without one only PATH is searched.
    if (QCoreApplication::instance()) {
        const QString beside =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("gfix"));
        if (QFileInfo(beside).isExecutable()) return beside;
    }
    return QStandardPaths::findExecutable(QStringLiteral("gfix"));
}

Result<UpgradeCommand> buildUpgradeCommand(const QString& toolPath, const QString& database,
                                           const AdminCredentials& admin) {
    const QString tool = toolPath.trimmed();
    if (tool.isEmpty()) return makeError(QStringLiteral("gfix が見つかりません"));
    if (database.isEmpty())
        return makeError(QStringLiteral("データベースファイルが設定されていません"));
    UpgradeCommand c;
    c.program = tool;
    c.arguments = {QStringLiteral("-upgrade"), database};
    c.environment = QProcessEnvironment::systemEnvironment();
    // Inherited values are dropped first, so the tool gets just the credentials given here, or
    // neither variable when admin is empty.
    c.environment.remove(QStringLiteral("ISC_USER"));
    c.environment.remove(QStringLiteral("ISC_PASSWORD"));
    if (!admin.user.isEmpty()) c.environment.insert(QStringLiteral("ISC_USER"), admin.user);
    if (admin.password) {
        if (const auto pw = admin.password->password())
            c.environment.insert(QStringLiteral("ISC_PASSWORD"), *pw);
    }
    return c;
}

Result<void> ConvertFB5(const UpgradeCommand& command) {
    QProcess process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    process.setProcessEnvironment(command.environment);
    // Error output joins standard output, so the single readAll() below also picks up what the
    // tool writes there.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that asks for input reads end of file at once instead of waiting for someone to type.
    process.setStandardInputFile(QProcess::nullDevice());

    bool failedToStart = false;
    QEventLoop loop;
    // Connected before start(), because a failed start may be signalled from inside that call.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        // A crash is followed by finished(), which ends the loop; a failed start is not, so it has
        // to quit the loop here.
        if (e == QProcess::FailedToStart) {
            failedToStart = true;
            loop.quit();
        }
    });
    process.start();
    if (QCoreApplication::instance()) {
        // If the process is already over, its signals have gone by and loop.exec() would wait for
        // a quit that never comes.
        if (!failedToStart && process.state() != QProcess::NotRunning) loop.exec();
    } else if (process.waitForStarted(-1)) {
        process.waitForFinished(-1);
    } else {
        failedToStart = true;
    }
    if (failedToStart || process.error() == QProcess::FailedToStart)
        return makeError(QStringLiteral("%1\r\n%2: %3")
                             .arg(kUpgradeFailed, command.program, process.errorString()));
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // The exit code has meaning only after a normal exit, so a crash is tested separately.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString text = QStringLiteral("%1\r\n%2 (終了コード %3)")
                           .arg(kUpgradeFailed, QFileInfo(command.program).fileName())
                           .arg(process.exitCode());
        if (!output.isEmpty()) text += QStringLiteral("\r\n") + output;
        return makeError(text);
    }
    return {};
}

UpgradeOutcome upgradeDatabase(Connection& conn, const QString& toolPath,
                               const AdminCredentials& admin) {
    UpgradeOutcome out;
    // Closed before the tool starts, so this connection does not hold the database while gfix
    // works on it. The parameters survive close() and still supply the connection string below.
    conn.close();
    const QString tool = toolPath.isEmpty() ? findMaintenanceTool() : toolPath;
    auto cmd = buildUpgradeCommand(tool, conn.params().connectionString(), admin);
    if (cmd)
        out.result = ConvertFB5(cmd.value());
    else
        out.result = makeError(kUpgradeFailed + QStringLiteral("\r\n") + cmd.error());
    // Tried whatever the outcome, even when no command could be built; an error from open() is
    // reduced to the flag.
    out.reopened = conn.open().ok();
    return out;
}

} // namespace pv::store
