#pragma once
// Which parts of a message are its body and its attachments: plain text for the text view,
// HTML for the web view, and the rows of attachment list I, decided without a window.

#include "core/message/MimeReader.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pv::message {

// The first line of an armored PGP message in a body.
inline const QString kPgpArmor = QStringLiteral("-----BEGIN PGP MESSAGE-----");

// One row of attachment list I or II: its caption and its icon index. The icon extension is
// the extension whose file-type icon the row shows (".dat" for names without one).
struct AttachmentEntry {
    QString name;
    int iconIndex = 0;
    QString iconExtension;
    bool tnef = false; // the part's content type names application/ms-tnef
};

// One body-display step in document order: an attachment row (index into attachments),
// an HTML part shown or a plain-text part shown. The window replays these so that page
// switches and TNEF decoding happen in the order the parts stand in the message.
struct BodyStep {
    enum class Kind { Attachment, Html, Plain };
    Kind kind = Kind::Plain;
    int attachment = -1;      // Attachment: index into BodySelection::attachments
    bool switchesPage = true; // false for the body of a single-part plain message
};

struct BodySelection {
    int mDatType = 0;      // 0 none, 1 plain, 2 HTML (3 is applied by the caller)
    bool pgpFound = false; // an armored PGP block was met
    bool jisFlag = false;  // the armored block declares iso-2022-jp
    bool tnefFlag = false; // the last attachment examined was TNEF
    bool openActionsEnabled = false;
    std::optional<QString> plainText; // the text view's content, when a plain body was shown
    std::optional<QString> html;      // the HTML view's content, when an HTML body was shown
    QList<AttachmentEntry> attachments;
    QStringList tnefAttachments; // names of TNEF attachments, decoded in this order
    int finalPage = -1;          // page index the page control ends on, -1 unchanged
    QList<BodyStep> steps;       // the display steps in document order
    // With a text limit: the plain body part too large to be read whole (plainText is then
    // left empty and the caller streams the part's text); HTML over the limit is left empty.
    std::optional<MimePart> oversizedPlain;
};

// Body display rules for a loaded message. Part file names may be set to "ver.dat". A text
// part larger than textLimit bytes (as encoded; negative: no limit) is not read.
BodySelection selectBody(MimeReader& reader, qint64 textLimit = -1);

// Every "/" replaced by "_".
QString SafeAttachmentName(const QString& name);

// The first attachment part whose file name equals name, or whose description + ".dat"
// passed through SafeAttachmentName equals it; nullptr when none.
const MimePart* FindMessagePart(const MimeReader& reader, const QString& name);

// "\r\n\n" -> "\r\n" in one pass, then "\r\n\r\n" -> "\r\n" in one pass.
QString NormalizeLineBreaks(const QString& text);

// Lines of text split at CR LF, LF or CR.
QStringList splitLines(const QString& text);

} // namespace pv::message
