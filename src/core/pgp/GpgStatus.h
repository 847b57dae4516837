#pragma once
// What gpg reported on its status channel ("[GNUPG:] KEYWORD args" lines): whether the
// decryption succeeded and the state of a signature, with the text status panel 2 shows.

#include <QByteArray>
#include <QString>

namespace pv::pgp {

enum class SignatureState { None, Good, Bad, UnknownKey, Expired, Error };

// Why a decryption failed, as far as the status lines tell.
enum class FailureCause {
    Unknown,
    NoSecretKey,          // NO_SECKEY, and no passphrase was asked
    BadPassphrase,        // BAD_PASSPHRASE, or an ERROR line with code 11 (GPG_ERR_BAD_PASSPHRASE)
    Cancelled,            // CANCELED_BY_USER, or an ERROR line with code 99 (GPG_ERR_CANCELED)
    PassphraseNotAccepted // the pinentry was shown (PINENTRY_LAUNCHED) and gpg said no more
};

struct GpgReport {
    bool decryptionOkay = false;   // DECRYPTION_OKAY
    bool decryptionFailed = false; // DECRYPTION_FAILED
    bool noSecretKey = false;      // NO_SECKEY
    bool pinentryLaunched = false; // PINENTRY_LAUNCHED
    bool badPassphrase = false;    // BAD_PASSPHRASE, ERROR ... 11
    bool cancelled = false;        // CANCELED_BY_USER, ERROR ... 99
    SignatureState signature = SignatureState::None;
    QString signer; // user id of GOODSIG / BADSIG / EXPSIG
    QString keyId;  // key id of the signature
};

GpgReport parseGpgStatus(const QByteArray& statusOutput);

// Panel 2 text for a signature; empty when the data was not signed.
QString signatureStatusText(const GpgReport& report);

FailureCause failureCause(const GpgReport& report);
// The cause in the user's words; empty when unknown (gpg's own words say more).
QString failureCauseText(const GpgReport& report);

} // namespace pv::pgp
