/*
 * Writes, reads and copies test files, reporting failures through reportFailure() at the location
 * passed in. The functions still return the path or empty bytes afterwards, so a caller that goes
 * on may hold a path with no file behind it.
 */
#include "TestFiles.h"

#include "TestFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pvtest {

QString writeFile(const QString& path, const QByteArray& bytes, SourceLocation at) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reportFailure(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()),
                      at.file_name(), int(at.line()));
        return path;
    }
    // QFile buffers writes, so an error such as a full disk may only show at the flush.
    if (f.write(bytes) != bytes.size() || !f.flush())
        reportFailure(QStringLiteral("short write to %1: %2").arg(path, f.errorString()),
                      at.file_name(), int(at.line()));
    return path;
}

QByteArray readFile(const QString& path, SourceLocation at) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        reportFailure(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()),
                      at.file_name(), int(at.line()));
        return {};
    }
    return f.readAll();
}

QString copyFile(const QString& source, const QString& target, SourceLocation at) {
    // QFile::copy() refuses to overwrite, so an existing target has to go first.
    if (QFile::exists(target)) QFile::remove(target);
    QFile from(source);
    if (!from.copy(target))
        reportFailure(
            QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, from.errorString()),
            at.file_name(), int(at.line()));
    return target;
}

} // namespace pvtest
