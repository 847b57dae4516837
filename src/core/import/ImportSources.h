#pragma once
// What a bulk import reads: the paths a user names, each a mail file (.eml, .msg), an mbox
// file, an Outlook data file (.pst, .ost), a Maildir folder or a folder searched recursively for all of these. Files are known
// by their content (an Outlook compound file, an mbox "From " line, a header block), so a
// Maildir file or a saved message without its extension is found anywhere. Index files of
// mail programs (.msf and the like) and hidden files inside a walked folder are passed over
// quietly; every other entry that is passed over is listed with its reason (no mail, a link
// that leads out of the named folder or back into a folder already read, a FIFO or device,
// an unreadable entry), so nothing is left out unseen. The walk never follows a link out of
// the folder the user named and reads each folder and file once (by device and inode), so
// link loops end. Names are kept as the bytes the system gave: a name that is no valid
// UTF-8 is still read (through a copy under a plain name) and shown with its odd bytes
// escaped.

#include <QByteArray>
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
    QString path;         // for the summary (odd bytes of a name escaped as \xNN)
    QByteArray localPath; // the name as the system has it, for opening
    qint64 size = 0;
    bool outlook = false; // MailFile only: an Outlook .msg
    bool maildir = false; // MailFile only: a message file without the .eml extension
    bool oddName = false; // the name is no valid UTF-8: read through a copy
    QString reason;       // Skipped only
    bool named = false;   // named by the user (a skip of it is a refusal)
};

inline const QString kNotFound = QStringLiteral("ファイルがありません");
inline const QString kNotMail = QStringLiteral("メールファイルではありません");
inline const QString kLinkOutside = QStringLiteral("リンク先が指定のフォルダーの外にあります");
inline const QString kLinkDangling = QStringLiteral("リンク先がありません");
inline const QString kAlreadyRead = QStringLiteral("既に読んだフォルダーまたはファイルへのリンクです");
inline const QString kNotRegular = QStringLiteral("通常のファイルではありません");
inline const QString kUnreadable = QStringLiteral("読み取れません");
inline const QString kTooLarge = QStringLiteral("メールとしては大きすぎます");

// A single message file larger than this is refused without being read.
inline constexpr qint64 kMaxMailFileSize = qint64(4) << 30;

// Sources in a stable order (names sorted within each folder; Maildir "cur" before "new").
std::vector<ImportSource> collectImportSources(const QStringList& paths);

// True for the index and state files of mail programs that hold no message.
bool isIndexFile(const QString& fileName);

// A file name's bytes for the summary: valid UTF-8 as it is, other bytes as \xNN.
QString displayName(const QByteArray& bytes);

} // namespace pv::import
