/*
 * Turns the settings and names of a decryption into what a gpg run needs: an executable path, an
 * argument list and an input/output pair in the working folder.
 */
#include "core/pgp/GpgCommand.h"

#include "core/base/FileNames.h"
#include "core/pgp/GpgTexts.h"

#include <QFileInfo>

namespace pv::pgp {

Result<QString> resolveGpgPath(const QString& parameter, const QString& pathMessage) {
    // Unset, missing, folder and non-executable paths all end in the same error. A bare "gpg" is
    // tested as a file in the current directory, not looked up on PATH.
    QString path = parameter.trimmed();
    if (path == QLatin1String("Dummy Data")) path.clear();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return makeError(gpgPathMessage(pathMessage));
    return info.absoluteFilePath();
}

QStringList gpgDecryptArguments(const QString& input, int outputDescriptor) {
    return {QStringLiteral("--status-fd"),
            QStringLiteral("1"),
            QStringLiteral("--enable-special-filenames"),
            QStringLiteral("--output"),
            QStringLiteral("-&%1").arg(outputDescriptor),
            QStringLiteral("--quiet"),
            QStringLiteral("--decrypt"),
            input};
}

QString withTxtExtension(const QString& name) {
    // Only the last dot counts, and not a leading one: "a.tar.gz" gives "a.tar.txt", ".asc" gives
    // ".asc.txt".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".txt");
}

GpgFiles gpgFilesForEntry(const QString& folder, const QString& entryName) {
    const QString plain = base::plainFileName(entryName);
    return {base::pathInside(folder, plain),
            base::pathInside(folder, QStringLiteral("Dcr_") + withTxtExtension(plain))};
}

GpgFiles gpgFilesForMessage(const QString& folder, const QString& messageFile) {
    // Only the last suffix goes, so "a.b.msg" gives "a.b.asc" and "Dcr_a.b.txt".
    QString stem = QFileInfo(messageFile).completeBaseName();
    stem = base::plainFileName(stem, QStringLiteral("message"));
    return {base::pathInside(folder, stem + QStringLiteral(".asc")),
            base::pathInside(folder, QStringLiteral("Dcr_") + stem + QStringLiteral(".txt"))};
}

} // namespace pv::pgp
