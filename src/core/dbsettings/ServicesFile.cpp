/*
 * Finds out whether a services file already lists gds_db on 3050/tcp and appends the entry if not.
 * Checking and registering share the same line test, so the appended line is recognised by the
 * next check. Registering ends by checking the file again, and that answer, not the write alone,
 * decides on success.
 */
#include "core/dbsettings/ServicesFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace pv::dbsettings {

QString defaultServicesPath() {
    const QString env = qEnvironmentVariable("POSTVAULT_SERVICES_FILE");
    return env.isEmpty() ? QStringLiteral("/etc/services") : env;
}

bool registersGdsDb(const QByteArray& line) {
    QByteArray active = line;
    // Cutting at '#' drops comments, so "#gds_db 3050/tcp" becomes empty and fails the size test
    // below.
    if (const qsizetype hash = active.indexOf('#'); hash >= 0) active.truncate(hash);
    const QList<QByteArray> words = active.simplified().split(' ');
    if (words.size() < 2 || words[1].toLower() != "3050/tcp") return false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Word 1 is the port; the words around it are the name and the aliases.
        if (i == 1) continue;
        if (words[i].toLower() == "gds_db") return true;
    }
    return false;
}

namespace {

// nullopt when the file cannot be read.
std::optional<QByteArray> readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

bool anyLineRegisters(const QByteArray& bytes) {
    for (const QByteArray& line : bytes.split('\n'))
        if (registersGdsDb(line)) return true;
    return false;
}

} // namespace

ServicesState checkServices(const QString& path) {
    if (!QFileInfo(path).isFile()) return ServicesState::Missing;
    const auto bytes = readAll(path);
    // A file that exists but cannot be read counts as not registered.
    if (!bytes) return ServicesState::NotRegistered;
    return anyLineRegisters(*bytes) ? ServicesState::Registered : ServicesState::NotRegistered;
}

RegisterOutcome RegisterServerService(const QString& path) {
    if (!QFileInfo(path).isFile()) return RegisterOutcome::Missing;
    const auto bytes = readAll(path);
    if (bytes && anyLineRegisters(*bytes)) return RegisterOutcome::AlreadyRegistered;
    const QByteArray lineEnd = bytes && bytes->contains("\r\n") ? "\r\n" : "\n";
    QByteArray add;
    // Without this, a last line lacking its end would run together with the new entry.
    if (bytes && !bytes->isEmpty() && !bytes->endsWith('\n')) add += lineEnd;
    add += kServicesLine + lineEnd;
    // Appended in place: the system file keeps its owner, mode and other lines.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return RegisterOutcome::NotWritable;
    if (f.write(add) != add.size() || !f.flush()) return RegisterOutcome::NotWritable;
    f.close();
    // close() can still report a failed write-out, so the error is read after it.
    if (f.error() != QFileDevice::NoError) return RegisterOutcome::NotWritable;
    return checkServices(path) == ServicesState::Registered ? RegisterOutcome::Registered
                                                            : RegisterOutcome::NotWritable;
}

} // namespace pv::dbsettings
