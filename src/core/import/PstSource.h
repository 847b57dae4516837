#pragma once
// An Outlook data file (.pst, .ost) as an import source: its items expanded one at a time
// into temporary .msg files that go through the import like saved .msg files, each with
// its folder inside the data file and the id it is stored under when it has no
// Message-ID of its own (from its search key, the same on every import).

#include "core/base/Result.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace pv::pst {
class PstFile;
}

namespace pv::import {

struct PstEntry {
    QString tempFile;   // the item's .msg file; empty when the item is passed over
    QString folderPath; // inside the data file
    int number = 0;     // 1 for the first item of the file
    QString derivedId;  // stored under this id when the .msg holds no Message-ID
    QString passedOver; // why the item is not imported (with libpff's text), else empty
    bool copy = false;  // passed over as a second copy of a mail given before
    // Passed over without loss (Outlook's own data, a second copy); a damaged item that
    // cannot be given is a refusal.
    bool skipped = false;
};

// The mails of one data file given so far, by Message-ID and time (as digests) with their
// folders: a second copy of one mail in another folder would overwrite the first under the
// same key on every import, so it is passed over and named.
class PstCopies {
public:
    // The folder of an earlier item with this id and time; empty when there is none (then
    // this one is noted). Items without an id are never copies.
    QString earlierFolder(const QString& messageId, quint64 fileTime, const QString& folder);

private:
    QHash<QByteArray, QString> m_seen;
};

class PstExpander {
public:
    // Refuses a file libpff cannot open with one error (kPstOpenFailedText).
    static Result<std::unique_ptr<PstExpander>> open(const QString& pstPath,
                                                     const QString& tempFolder);
    ~PstExpander();

    int itemCount();
    // The next item, its .msg written into a folder of its own under the temporary folder
    // (the caller removes it once stored); nothing after the last item.
    std::optional<PstEntry> next();

private:
    PstExpander(std::unique_ptr<pst::PstFile> file, QString tempFolder);
    std::unique_ptr<pst::PstFile> m_file;
    QString m_temp;
    PstCopies m_copies;
};

inline const QString kPstCopyText = QStringLiteral(
    "同じメール(Message-IDと日時が同じ)がこのファイルの「%1」にもあり、そちらを取り込みます");

// "Top of Personal Folders/Inbox #3": the folder and number of an item for the summary.
QString pstItemPlace(const PstEntry& entry);

} // namespace pv::import
