#pragma once
// Outlook data files (.pst, .ost) read through libpff: every folder walked, each item
// turned into an Outlook .msg file (all its properties, recipients, attachments and embedded
// messages) with the folder path it was found in. One item at a time, so memory follows
// the largest item, never the file. Encrypted files are read as they are (libpff needs no
// password); a file libpff cannot open is one error.

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pv::pst {

inline const QString kPstOpenFailedText =
    QStringLiteral("このファイルはOutlookのデータファイル(.pst/.ost)として開けません");
inline const QString kPstItemDamagedText = QStringLiteral("この項目は壊れていて読めません");
inline const QString kPstInternalItemText =
    QStringLiteral("Outlookの内部データ(メッセージではありません)");

// True for the names of Outlook data files (.pst, .ost).
bool isPstFileName(const QString& fileName);

struct PstItem {
    QString folderPath;   // inside the file: "Top of Personal Folders/Inbox"
    quint32 identifier;   // the item's descriptor number inside the file
    int number = 0;       // 1 for the first item of the walk
    QString messageClass; // "IPM.Note", "IPM.Appointment", ...
    QString subject;
    QByteArray searchKey;      // PidTagSearchKey, empty when the item has none
    QString internetMessageId; // PidTagInternetMessageId, empty when the item has none
    // The time the item is dated by (delivered, else submitted, else created) in FILETIME
    // units; 0 when it has none.
    quint64 messageTime = 0;
    QByteArray msg;     // the .msg file; empty when passed over
    QString passedOver; // why the item is not given as a message (empty: it is)
    QString detail;     // libpff's own text for a damaged item
};

class PstFile {
public:
    // kPstOpenFailedText (kind NotAMail when it is no Outlook data file, else BadInput with
    // libpff's text as detail).
    static Result<std::unique_ptr<PstFile>> open(const QString& path);
    ~PstFile();
    PstFile(const PstFile&) = delete;
    PstFile& operator=(const PstFile&) = delete;

    // Items in the walk's order (a folder's items, then its subfolders'), without reading them.
    int itemCount();

    // The next item of the walk (a folder's items, then its subfolders'); nothing at the end.
    // Each item is read when it is asked for.
    std::optional<PstItem> next();

    // Calls visit for every item still to come until it returns false (a cancel). Returns
    // false when the walk was stopped by visit.
    bool forEachItem(const std::function<bool(PstItem&)>& visit);

private:
    struct Impl;
    explicit PstFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// A plain .msg file name for an item: its subject (or class), never empty.
QString pstItemFileName(const PstItem& item);

} // namespace pv::pst
