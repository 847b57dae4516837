#pragma once
// The GnuPG command of a decryption: the "GPGPath" rules, the argument list, and the input
// and output names in the working folder ("Dcr_" + name with ".txt"), plain names only.

#include "core/base/Result.h"

#include <QString>
#include <QStringList>

namespace pv::pgp {

// "GPGPath" as the parameter list holds it: trimmed, "Dummy Data" counts as unset. The path
// must name an existing executable file (not a folder); otherwise the error is pathMessage
// (kGpgPathMissing or kGpg2PathMissing) with the gpg found on PATH as a hint.
Result<QString> resolveGpgPath(const QString& parameter, const QString& pathMessage);

// --status-fd 1 --enable-special-filenames --output -&FD --quiet --decrypt IN: gpg's status
// lines on standard output, its messages on standard error, the plaintext to the descriptor
// FD (read by the run, which writes the output file and stops at its limit). No passphrase is
// ever given on the command line.
QStringList gpgDecryptArguments(const QString& input, int outputDescriptor);

struct GpgFiles {
    QString input;
    QString output;
};

// Entry E: folder/E and folder/"Dcr_" + E with its extension replaced by ".txt" (both plain).
GpgFiles gpgFilesForEntry(const QString& folder, const QString& entryName);
// An armored text of the message file: folder/<base>.asc and folder/Dcr_<base>.txt.
GpgFiles gpgFilesForMessage(const QString& folder, const QString& messageFile);

// name with its extension replaced by ".txt" (".txt" appended when it has none).
QString withTxtExtension(const QString& name);

} // namespace pv::pgp
