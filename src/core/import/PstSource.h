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

// The mails given so far in one run, by the id they are stored under and their time (as
// digests) with where they were: a second copy of one mail in another folder (or another
// data file, a backup of the same one) would overwrite the first under the same key on every
// import, so it is passed over and the first named.
class PstCopies {
public:
    // Where an earlier item with this id and time was; null when there is none (then this
    // one is noted). A blank id is never a copy.
    QString earlierFolder(const QString& messageId, quint64 fileTime, const QString& folder);

private:
    QHash<QByteArray, QString> m_seen;
};

class PstExpander {
public:
    // Refuses a file libpff cannot open with one error (kPstOpenFailedText).
    // copies: the run's record of the mails given so far (the expander's own when null).
    static Result<std::unique_ptr<PstExpander>>
    open(const QString& pstPath, const QString& tempFolder, PstCopies* copies = nullptr);
    ~PstExpander();

    int itemCount();
    // The next item, its .msg written into a folder of its own under the temporary folder
    // (the caller removes it once stored); nothing after the last item.
    std::optional<PstEntry> next();

private:
    PstExpander(std::unique_ptr<pst::PstFile> file, QString path, QString tempFolder,
                PstCopies* copies);
    std::unique_ptr<pst::PstFile> m_file;
    QString m_path;
    QString m_temp;
    PstCopies m_ownCopies;
    PstCopies* m_copies;
};

inline const QString kPstCopyText =
    QStringLiteral("同じメール(Message-IDと日時が同じ)が「%1」にもあり、そちらを取り込みます");

// "Top of Personal Folders/Inbox #3": the folder and number of an item for the summary.
QString pstItemPlace(const PstEntry& entry);

} // namespace pv::import
