#pragma once
// A decrypted PGP/MIME message that is itself multipart/signed carries a detached signature
// that gpg does not check while decrypting: the signed first part (its exact bytes, line ends
// as CR LF) and the signature, for a "gpg --verify" of their own.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pv::pgp {

struct SignedParts {
    bool found = false;
    QByteArray signedData; // the first body part, headers included, without the CR LF before
                           // the next delimiter
    QByteArray signature;  // the second part's content, transfer encoding undone
};

// The top-level multipart/signed parts of message; found is false for anything else.
SignedParts findSignedParts(const QByteArray& message);

// --status-fd 1 --verify SIG DATA
QStringList gpgVerifyArguments(const QString& signature, const QString& data);

} // namespace pv::pgp
