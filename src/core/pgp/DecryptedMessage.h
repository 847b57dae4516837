#pragma once
// What is done with gpg's output: the decrypted message read as a mail (its attachments for
// list II, the first HTML or plain text part to show, or the text lines of a save), the
// base64 section of a decrypted message without parts, the armored texts handed to gpg, and
// the check that a file is armored PGP data at all.

#include "core/base/Result.h"
#include "core/message/MimeReader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pv::pgp {

// A row of list II from a decrypted message: its caption and the extension whose icon it
// shows (".dat" for a detached signature and for names without an extension).
struct DecryptedEntry {
    QString name;
    QString iconExtension;
};

enum class DecryptFlow { Show, SaveListI, SaveListII };

struct ExtractParams {
    QString delimiter = QStringLiteral("--=-="); // "DLMTDStr1"
    bool removeLF = false;                       // "RemoveLF" is "1"
};

// "DLMTDStr1" and "RemoveLF" from the parameter list (unset or empty: the default).
ExtractParams extractParamsFrom(const QString& dlmtdStr1, const QString& removeLF);

// The base64 section between the first two delimiter lines of a decrypted message without
// parts, decoded as UTF-8; nothing when there is none. searchBoundary (the show flow): a
// "multipart/alternative;" line followed by a boundary="..." line gives the delimiter.
std::optional<QString> ExtractBase64Section(const QStringList& bodyLines,
                                            const ExtractParams& params, bool searchBoundary);

struct DecryptedView {
    std::shared_ptr<message::MimeReader> reader; // the decrypted message (IdMessage1A)
    bool hasParts = false;
    QList<DecryptedEntry> entries; // list II rows, in part order (not for SaveListII)
    std::optional<QString> html;   // Show: the first text part, when it is HTML
    std::optional<QString> text;   // Show: the text view's content
    QStringList saveLines;         // the save flows: the lines written
};

// Reads gpg's output file as a message and applies the flow's rules.
Result<DecryptedView> readDecryptedMessage(const QString& outputPath, DecryptFlow flow,
                                           const ExtractParams& params);

// The decrypted text of an inline block: ISO-2022-JP (code page 50220) when jis, else UTF-8.
QString decodeInlineOutput(const QByteArray& bytes, bool jis);

// The armored text of a single-part message whose header block holds the armor line: the
// header lines containing it, one empty line, then the body lines. Empty when there is none.
QString rebuildHeaderArmor(const message::MimeReader& reader);

struct ArmorCheck {
    bool armored = false;
    QString headerBlock; // the lines up to the first empty line
};
// The header block of a file (up to its first empty line) must hold the armor line.
ArmorCheck checkArmor(const QString& path);

// Writes text as UTF-8 (the input files of the inline flows) into a file only the user reads.
Result<void> writePrivateText(const QString& path, const QString& text);

} // namespace pv::pgp
