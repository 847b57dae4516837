/*
 * Turns the configured host and path into a target, and the target into attach parameters.
 * ApplyConnectionSettings chooses between embedded and server, and connectionParamsFor follows
 * that flag: for an embedded target it leaves the host empty, which is what
 * ConnectionParams::embedded() tests. SaveFormTitle writes whatever caption it is given.
 */
#include "core/store/ConnectionRules.h"

#include <QDir>
#include <QSaveFile>

namespace pv::store {

QString databaseFileName(const QString& path) {
    // A missing separator gives -1, so a bare name is cut at 0 and returned whole;
    // "C:\db/mail.fdb" is cut after index 5 and gives "mail.fdb".
    const qsizetype cut =
        qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

ConnectionTarget ApplyConnectionSettings(const QString& ldbHost, const QString& ldbPath) {
    ConnectionTarget t;
    t.database = ldbPath;
    const QString prefix = kAppTitle + QStringLiteral(" -- ");
    if (ldbHost.isEmpty() || ldbHost.contains(QLatin1String("localhost"), Qt::CaseInsensitive)) {
        t.embedded = true;
        t.caption = prefix + databaseFileName(ldbPath);
    } else {
        t.embedded = false;
        t.server = ldbHost;
        t.caption = prefix + ldbHost + QLatin1Char(':') + databaseFileName(ldbPath);
    }
    return t;
}

ConnectionParams connectionParamsFor(const ConnectionTarget& target, const QString& user,
                                     std::shared_ptr<const PasswordSource> password) {
    ConnectionParams p;
    p.path = target.database;
    if (!target.embedded) {
        QString host = target.server.trimmed();
        const qsizetype slash = host.indexOf(QLatin1Char('/'));
        // "db1/3051" gives host "db1" and port 3051. With "db1/x" the suffix is still removed, but
        // the port stays 0, the client's default.
        if (slash > 0) {
            bool ok = false;
            const int port = host.mid(slash + 1).toInt(&ok);
            if (ok && port > 0 && port < 65536) p.port = port;
            host.truncate(slash);
        }
        p.host = host;
        p.password = std::move(password);
        // An unreachable host ends in an error after this long instead of a frozen wait.
        p.connectTimeoutSeconds = kServerConnectTimeoutSeconds;
    }
    // An empty user keeps the SYSDBA default of ConnectionParams.
    if (!user.isEmpty()) p.user = user;
    return p;
}

bool SaveFormTitle(const QString& dataFolder, const QString& caption) {
    if (dataFolder.isEmpty()) return false;
    // QSaveFile writes to a temporary file until commit(), so an early return leaves an existing
    // title file as it was.
    QSaveFile f(QDir(dataFolder).filePath(QStringLiteral("$FormTitle.txt")));
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Owner-only, as every file of the data folder (it names the database in use).
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += caption.toUtf8();
    bytes += "\r\n";
    if (f.write(bytes) != bytes.size()) return false;
    return f.commit();
}

} // namespace pv::store
