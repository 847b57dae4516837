#pragma once
// What a bulk import reads: the paths a user names, each a mail file (.eml, .msg), an mbox
// file, an Outlook data file (.pst, .ost), a Maildir folder or a folder searched recursively for
// all of these. Index files of mail programs (.msf and the like) are passed over quietly; other
// files that are no mail are listed as skipped with their reason, so nothing is left out unseen.

#include <QString>
#include <QStringList>
#include <vector>

namespace pv::import {

enum class SourceKind {
    MailFile, // one message: .eml (or a Maildir file) or .msg
    Mbox,     // many messages in one file
    Pst,      // an Outlook data file (.pst, .ost): its items, one .msg file each
    Skipped,  // no mail: named in the summary with its reason
};

struct ImportSource {
    SourceKind kind = SourceKind::MailFile;
    QString path;
    qint64 size = 0;
    bool outlook = false; // MailFile only: an Outlook .msg
    bool maildir = false; // MailFile only: a Maildir entry (any name)
    QString reason;       // Skipped only
    bool named = false;   // named by the user (a skip of it is a refusal)
};

inline const QString kNotFound = QStringLiteral("ファイルがありません");
inline const QString kNotMail = QStringLiteral("メールファイルではありません");

// Sources in a stable order (names sorted within each folder; Maildir "cur" before "new").
std::vector<ImportSource> collectImportSources(const QStringList& paths);

// True for the index and state files of mail programs that hold no message.
bool isIndexFile(const QString& fileName);

} // namespace pv::import
