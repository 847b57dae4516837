/*
 * Turns the status output of a gpg run into a GpgReport, and that report into the texts shown to
 * the user. parseGpgStatus goes once through the lines and collects flags, so the order of lines
 * matters only for the signature fields. The ranking of several failure flags is left to
 * failureCause, which failureCauseText puts into words; signatureStatusText does the same for the
 * signature state. The functions share nothing but the report passed between them.
 */
#include "core/pgp/GpgStatus.h"

#include <QList>

namespace pv::pgp {

namespace {

// gpg percent-escapes user ids on the status channel ("%25", "%0A").
QString unescape(const QByteArray& text) {
    // The escapes stand for single bytes, so they are undone before the UTF-8 decoding; a
    // multi-byte character escaped byte by byte comes out whole.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// The error code of an ERROR line's last field: a gpg-error number (source << 24 | code),
// or the "11_BAD_PASSPHRASE" form of some lines.
int errorCode(const QByteArray& args) {
    const QList<QByteArray> fields = args.split(' ');
    // The code comes after at least one other field. The -1 matches neither code that
    // parseGpgStatus tests, so a malformed line sets no flag.
    if (fields.size() < 2) return -1;
    const QByteArray last = fields.last();
    bool ok = false;
    // Cuts at the first underscore, so "11_BAD_PASSPHRASE" gives 11. A plain number such as
    // 67108875 (4 << 24 | 11) is read whole, and the mask below drops the source and leaves 11.
    const qulonglong value =
        last.left(last.indexOf('_') < 0 ? last.size() : last.indexOf('_')).toULongLong(&ok);
    return ok ? int(value & 0xFFFF) : -1;
}

} // namespace

GpgReport parseGpgStatus(const QByteArray& statusOutput) {
    GpgReport r;
    for (const QByteArray& rawLine : statusOutput.split('\n')) {
        // Trimming also removes the '\r' that is left when lines end in CRLF; it would otherwise
        // stick to the keyword and spoil the comparisons.
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith("[GNUPG:] ")) continue;
        // 9 is the length of "[GNUPG:] " with its space. From "GOODSIG 12AB Taro Yamada", keyword
        // is "GOODSIG", first is "12AB" and tail is "Taro Yamada", spaces kept.
        const QByteArray rest = line.mid(9);
        const qsizetype sp = rest.indexOf(' ');
        const QByteArray keyword = sp < 0 ? rest : rest.left(sp);
        const QByteArray args = sp < 0 ? QByteArray() : rest.mid(sp + 1);
        const qsizetype sp2 = args.indexOf(' ');
        const QByteArray first = sp2 < 0 ? args : args.left(sp2);
        const QByteArray tail = sp2 < 0 ? QByteArray() : args.mid(sp2 + 1);
        if (keyword == "DECRYPTION_OKAY") {
            r.decryptionOkay = true;
        } else if (keyword == "DECRYPTION_FAILED") {
            r.decryptionFailed = true;
        } else if (keyword == "NO_SECKEY") {
            r.noSecretKey = true;
        } else if (keyword == "PINENTRY_LAUNCHED") {
            r.pinentryLaunched = true;
        } else if (keyword == "BAD_PASSPHRASE") {
            r.badPassphrase = true;
        } else if (keyword == "CANCELED_BY_USER") {
            r.cancelled = true;
        } else if (keyword == "ERROR") {
            const int code = errorCode(args);
            if (code == 11) r.badPassphrase = true;
            if (code == 99) r.cancelled = true;
        } else if (keyword == "GOODSIG" || keyword == "BADSIG" || keyword == "EXPSIG" ||
                   keyword == "EXPKEYSIG" || keyword == "REVKEYSIG") {
            // A bad signature outweighs everything else reported for the same data.
            if (r.signature != SignatureState::Bad) {
                // Replaces an earlier good, expired, missing-key or error state. EXPSIG, EXPKEYSIG
                // and REVKEYSIG all end up as Expired.
                r.signature = keyword == "GOODSIG"  ? SignatureState::Good
                              : keyword == "BADSIG" ? SignatureState::Bad
                                                    : SignatureState::Expired;
                r.keyId = QString::fromLatin1(first);
                r.signer = unescape(tail);
            }
        } else if (keyword == "ERRSIG" || keyword == "NO_PUBKEY") {
            // Fills in only when no state is known yet, so a NO_PUBKEY after an ERRSIG for the
            // same signature changes nothing, and a verified result is not weakened.
            if (r.signature == SignatureState::None) {
                // ERRSIG's last field 9 means the public key is missing.
                const QList<QByteArray> fields = args.split(' ');
                // The sixth field is read by position, so fields after it do not disturb the test;
                // an ERRSIG with fewer than six becomes Error.
                const bool missingKey =
                    keyword == "NO_PUBKEY" || (fields.size() >= 6 && fields.at(5) == "9");
                r.signature = missingKey ? SignatureState::UnknownKey : SignatureState::Error;
                r.keyId = QString::fromLatin1(first);
            }
        }
    }
    return r;
}

// ERRSIG and NO_PUBKEY bring no user id, so the UnknownKey and Error texts name the key id instead
// of the signer.
QString signatureStatusText(const GpgReport& r) {
    switch (r.signature) {
    case SignatureState::None:
        return QString();
    case SignatureState::Good:
        return QStringLiteral("署名は正しく検証されました: %1").arg(r.signer);
    case SignatureState::Bad:
        return QStringLiteral("署名が正しくありません（改ざんのおそれがあります）: %1")
            .arg(r.signer);
    case SignatureState::UnknownKey:
        return QStringLiteral("署名を検証できません（公開鍵がありません: %1）").arg(r.keyId);
    case SignatureState::Expired:
        return QStringLiteral("署名の鍵が期限切れか失効しています: %1").arg(r.signer);
    case SignatureState::Error:
        return QStringLiteral("署名を検証できません: %1").arg(r.keyId);
    }
    return QString();
}

// The first match wins, so a cancelled prompt outranks a wrong passphrase. The pinentry is tested
// before the missing key because a message to several recipients can give NO_SECKEY for one key
// and still ask for the passphrase of another. decryptionOkay is not looked at, so the answer has
// meaning only for a failed run.
FailureCause failureCause(const GpgReport& r) {
    if (r.cancelled) return FailureCause::Cancelled;
    if (r.badPassphrase) return FailureCause::BadPassphrase;
    if (r.pinentryLaunched) return FailureCause::PassphraseNotAccepted;
    if (r.noSecretKey) return FailureCause::NoSecretKey;
    return FailureCause::Unknown;
}

QString failureCauseText(const GpgReport& r) {
    switch (failureCause(r)) {
    case FailureCause::Unknown:
        return QString();
    case FailureCause::NoSecretKey:
        return QStringLiteral("この暗号文を復号できる秘密鍵がありません");
    case FailureCause::BadPassphrase:
        return QStringLiteral("パスフレーズが正しくありません");
    case FailureCause::Cancelled:
        return QStringLiteral("パスフレーズの入力が取り消されました");
    case FailureCause::PassphraseNotAccepted:
        return QStringLiteral("パスフレーズが正しくないか、入力が取り消されました");
    }
    return QString();
}

} // namespace pv::pgp
