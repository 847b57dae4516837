/*
 * Picks at most one piece of PGP data from a loaded mail, in a fixed order. An armored block found
 * in the body wins over attachments, and the first attachment whose name looks encrypted wins over
 * later ones. Nothing is decrypted here: the caller gets a kind and the field that goes with it.
 */
#include "core/pgp/PgpInput.h"

#include "core/pgp/DecryptedMessage.h"
#include "core/pgp/GpgTexts.h"

namespace pv::pgp {

namespace {

// The same test as the GnuPG actions of list I are offered by.
bool encryptedCaption(const QString& caption) {
    // Without a dot the extension stays empty, so only the word "encrypted" can match.
    const qsizetype dot = caption.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? caption.mid(dot) : QString();
    return caption.contains(QLatin1String("encrypted"), Qt::CaseInsensitive) ||
           ext.contains(QLatin1String("asc"), Qt::CaseInsensitive) ||
           ext.contains(QLatin1String("gpg"), Qt::CaseInsensitive) ||
           ext.contains(QLatin1String("pgp"), Qt::CaseInsensitive);
}

} // namespace

PgpInput findPgpInput(const message::EmlReadResult& eml) {
    PgpInput in;
    // A mail that could not be read yields Kind::None, as does one with no match.
    if (!eml.reader) return in;
    if (eml.body.pgpFound) {
        if (!eml.reader->hasParts()) {
            in.kind = PgpInput::Kind::HeaderArmor;
            in.armoredText = rebuildHeaderArmor(*eml.reader);
            if (in.armoredText.isEmpty()) { // the armor stands in the body itself
                in.armoredText = eml.body.plainText.value_or(QString());
            }
        } else {
            in.kind = PgpInput::Kind::InlineText;
            in.armoredText = eml.body.plainText.value_or(QString());
            in.jis = eml.body.jisFlag;
        }
        return in;
    }
    for (const auto& entry : eml.body.attachments) {
        if (encryptedCaption(entry.name)) {
            in.kind = PgpInput::Kind::EncryptedPart;
            in.caption = entry.name;
            return in;
        }
    }
    return in;
}

} // namespace pv::pgp
