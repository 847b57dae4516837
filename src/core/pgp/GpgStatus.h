#pragma once
// What gpg reported on its status channel ("[GNUPG:] KEYWORD args" lines): whether the
// decryption succeeded and the state of a signature, with the text status panel 2 shows.

#include <QByteArray>
#include <QString>

namespace pv::pgp {

enum class SignatureState { None, Good, Bad, UnknownKey, Expired, Error };

struct GpgReport {
    bool decryptionOkay = false;   // DECRYPTION_OKAY
    bool decryptionFailed = false; // DECRYPTION_FAILED
    bool noSecretKey = false;      // NO_SECKEY
    SignatureState signature = SignatureState::None;
    QString signer; // user id of GOODSIG / BADSIG / EXPSIG
    QString keyId;  // key id of the signature
};

GpgReport parseGpgStatus(const QByteArray& statusOutput);

// Panel 2 text for a signature; empty when the data was not signed.
QString signatureStatusText(const GpgReport& report);

} // namespace pv::pgp
