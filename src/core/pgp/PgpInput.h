#pragma once
// Which PGP data of a loaded .eml is handed to gpg: an armored block in a text part, the
// armor in the header block of a single-part message (rebuilt with its armor line), or an
// encrypted attachment of list I (the encrypted part of a PGP/MIME message).

#include "core/message/EmlReader.h"

#include <QString>

namespace pv::pgp {

struct PgpInput {
    enum class Kind { None, InlineText, HeaderArmor, EncryptedPart };
    Kind kind = Kind::None;
    QString armoredText; // InlineText, HeaderArmor
    bool jis = false;    // InlineText: the block declares iso-2022-jp
    QString caption;     // EncryptedPart: the list I entry
};

PgpInput findPgpInput(const message::EmlReadResult& eml);

} // namespace pv::pgp
