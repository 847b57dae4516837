#pragma once
// The side files of the data folder ($FormTitle.txt, histories, recipient list, ...):
// their names, reading them honouring a byte-order mark, writing them in their stated form,
// and the history rule of editable drop-down boxes.

#include "core/base/Result.h"
#include "core/base/TextCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pv::settings {

// File names inside the data folder.
inline const QString kFormTitleFile = QStringLiteral("$FormTitle.txt");   // UTF-8
inline const QString kDBFilePathFile = QStringLiteral("$DBFilePath.Txt"); // UTF-8
inline const QString kSubjectHistoryFile =
    QStringLiteral("$Subject_KeyStr.Txt");                                      // system code page
inline const QString kSenderHistoryFile = QStringLiteral("$Sender_KeyStr.Txt"); // system code page
inline const QString kMsgBodyKeysFile = QStringLiteral("$MsgBody_KeyStr.Txt");  // system code page
inline const QString kRnkNameFile = QStringLiteral("$RNK_Name.Txt");            // UTF-8
inline const QString kMskListFile = QStringLiteral("$MSK_List.Txt");            // UTF-8
inline const QString kMailAddressListFile = QStringLiteral("$MailAddressList.txt"); // UTF-8
inline const QString kMailBodyFile = QStringLiteral("$MailBody.rtf");               // rich text
inline const QString kSmtpPassFile = QStringLiteral("$SMTPPass_Code");              // binary
// The working folder inside the data folder.
inline const QString kWorkFolderName = QStringLiteral("mail_dat");

// The path of a side file in the data folder (an existing file differing only in letter
// case is found, as on Windows).
QString sideFilePath(const QString& dataFolder, const QString& fileName);

// Lines of a text file and the encoding they were read in.
struct TextLines {
    QStringList lines;
    base::TextFileEncoding encoding = base::TextFileEncoding::Utf8;
};

// Reads a text file: a byte-order mark (UTF-8, UTF-16LE/BE) is honoured; without one UTF-8
// when valid, else code page 932. Lines end at CR LF, LF or CR; a line end after the last
// line gives no extra empty line. A missing or unreadable file is an error.
Result<TextLines> readTextLines(const QString& path);

// Writes lines, each followed by CR LF, in the given encoding (with its byte-order mark if it
// has one). Code page 932 that cannot hold every character is written as UTF-8 instead.
// The file is replaced in one step.
Result<void> writeTextLines(const QString& path, const QStringList& lines,
                            base::TextFileEncoding encoding);

// The "UTF-8" side files: written with a byte-order mark, CR LF line ends.
inline Result<void> writeUtf8Lines(const QString& path, const QStringList& lines) {
    return writeTextLines(path, lines, base::TextFileEncoding::Utf8WithBom);
}
// The "system code page" side files (search histories) when new: UTF-8 here, no mark.
// An existing file is written back in the encoding it was read in (TextLines::encoding).
inline constexpr base::TextFileEncoding kSystemCodePageEncoding = base::TextFileEncoding::Utf8;

// Whole files as bytes ($MailBody.rtf, $SMTPPass_Code). The file is replaced in one step;
// a new or replaced $SMTPPass_Code is readable by its owner only.
Result<QByteArray> readBinaryFile(const QString& path);
Result<void> writeBinaryFile(const QString& path, const QByteArray& bytes);
// Creates an empty file when none exists ($SMTPPass_Code at start).
Result<void> ensureFileExists(const QString& path);

// $FormTitle.txt: the first line, trimmed; empty when the file is missing or unreadable.
QString readFormTitle(const QString& folder);
Result<void> writeFormTitle(const QString& dataFolder, const QString& caption);

// The history rule of editable drop-down boxes: text goes on top; the first later entry
// equal to it (exact comparison) is removed; entries beyond limit are dropped.
void addToHistory(QStringList& history, const QString& text, int limit = 20);

} // namespace pv::settings
