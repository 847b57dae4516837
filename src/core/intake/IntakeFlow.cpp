#include "core/intake/IntakeFlow.h"

#include "core/base/FileNames.h"
#include "core/intake/WorkCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pv::intake {

namespace {

// The question step for the file just shown (or the previous one in the open flow).
struct Dialogue {
    IntakeHost& host;
    int count;
    bool batch = false;

    // The batch question comes up only while no file has been counted off, so at most once in a
    // run. If the first of 3 files fails to load, remaining is 2 and the files after it are asked
    // about one by one. A yes holds for the rest of the run.
    bool askBatchIfFirst(int remaining) {
        if (!batch && remaining == count) batch = host.askYesNo(kBatchQuestion, false);
        return batch;
    }
};

// A plain copy of a local file into the working folder, replacing an older copy. The
// error is the text to show: the source unreadable, or the copy not written.
Result<void> copyReplacing(const QString& source, const QString& target) {
    // The source is opened before the old copy is removed, so an unreadable source leaves that
    // copy in place.
    FileContentStream in(source);
    if (!in.isOpen()) return makeError(kContentUnreadable);
    if (target.isEmpty()) return makeError(kWorkCopyFailed);
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return makeError(kWorkCopyFailed + QStringLiteral("\r\n") + target);
    auto r = copyInBlocks(in, target);
    if (!r) return makeError(kWorkCopyFailed + QStringLiteral("\r\n") + r.error());
    return {};
}

} // namespace

FlowSummary runOpenFlow(IntakeHost& host, const QStringList& files, const QString& workFolder) {
    FlowSummary sum;
    const int n = int(files.size());
    sum.files = n;
    Dialogue dlg{host, n};
    int remaining = n;
    // Tells whether the file handled last was loaded and still waits for its question; it is read
    // only from the second file on.
    bool valid = n >= 2;
    QString messageFile;
    WorkCopyNames copies(workFolder);

    auto decide = [&] {
        const bool batch = dlg.askBatchIfFirst(remaining);
        // A cancel while the batch question is open stores nothing, whatever the answer was.
        if (host.cancelled()) return;
        if (batch) {
            host.storeCurrent();
            ++sum.stored;
        } else if (host.askYesNo(perFileQuestion(remaining, QFileInfo(messageFile).fileName()),
                                 true)) {
            host.storeCurrent();
            ++sum.stored;
        }
    };

    for (int i = 0; i < n; ++i) {
        // A single file is only loaded: no question, no progress text and no check for cancelling.
        // Storing it is left to the actions enabled below.
        if (n >= 2) {
            if (host.cancelled()) {
                sum.cancelled = true;
                sum.batch = dlg.batch;
                return sum;
            }
        }
        // The host and messageFile still hold the previous file here. With 3 files of which the
        // second is no mail, the first is asked about with remaining 3, the second lowers it from
        // 2 to 1, and the third is asked about after the loop with 1.
        if (n >= 2 && i > 0 && valid) {
            decide();
            --remaining;
            if (host.cancelled()) {
                sum.cancelled = true;
                sum.batch = dlg.batch;
                return sum;
            }
        }
        if (n >= 2) host.setStatus(progressText(i + 1, n));
        host.prepareNextFile();
        messageFile = files[i];
        const MailKind kind = mailKindOf(messageFile);
        if (kind == MailKind::Other) {
            host.inform(kNotMailFile);
            host.disableStore();
            valid = false;
            // Counted off at once, as no question will follow; the run goes on with the next file.
            --remaining;
        } else {
            QString path = messageFile;
            bool readable = true;
            // Only this kind is loaded from a working copy. Others are read where they are, so
            // lastLoaded may be the user's own file.
            if (kind == MailKind::Msg) {
                path = copies.pathFor(QFileInfo(messageFile).fileName());
                if (auto c = copyReplacing(messageFile, path); !c) {
                    host.inform(c.error());
                    readable = false;
                } else {
                    host.pause(100);
                }
            }
            if (readable && host.loadMessage(path, kind)) {
                sum.lastLoaded = path;
                ++sum.loaded;
                host.enableStoreActions();
                valid = true;
            } else {
                host.disableStore();
                valid = false;
                --remaining;
            }
        }
        if (n >= 2) host.pause(0);
    }
    // The last file has no next round to ask about it.
    if (n >= 2 && valid && !host.cancelled()) decide();
    sum.batch = dlg.batch;
    return sum;
}

QList<DropItem> dropItemsFromFiles(const QStringList& paths) {
    QList<DropItem> out;
    for (const QString& p : paths) {
        DropItem item;
        item.name = QFileInfo(p).fileName();
        // The file is opened only when its turn comes, so a long list does not hold all its files
        // open. The path is captured by value because the item outlives the loop; a null result
        // makes runDropFlow report the content as unreadable.
        item.open = [p]() -> std::unique_ptr<ContentStream> {
            auto s = std::make_unique<FileContentStream>(p);
            if (!s->isOpen()) return nullptr;
            return s;
        };
        out.append(std::move(item));
    }
    return out;
}

FlowSummary runDropFlow(IntakeHost& host, const QList<DropItem>& items, const QString& workFolder) {
    FlowSummary sum;
    const int n = int(items.size());
    sum.files = n;
    if (n == 0) return sum;
    Dialogue dlg{host, n};
    int remaining = n;
    WorkCopyNames copies(workFolder);

    for (int i = 0; i < n; ++i) {
        if (n > 1) {
            if (host.cancelled()) {
                sum.cancelled = true;
                break;
            }
            host.setStatus(progressText(i + 1, n));
        }
        host.prepareNextFile();
        const DropItem& item = items[i];
        const QString name = pv::base::plainFileName(item.name);
        const MailKind kind = mailKindOf(name);
        if (kind == MailKind::Other) {
            host.inform(kNotMailFile);
            break;
        }
        std::unique_ptr<ContentStream> stream = item.open ? item.open() : nullptr;
        if (!stream) {
            host.inform(kContentUnreadable);
            --remaining;
            continue;
        }
        const QString path = copies.pathFor(name);
        if (path.isEmpty()) {
            host.inform(kWorkCopyFailed);
            --remaining;
            continue;
        }
        if (auto c = copyInBlocks(*stream, path); !c) {
            host.inform(kWorkCopyFailed + QStringLiteral("\r\n") + c.error());
            --remaining;
            continue;
        }
        if (!host.loadMessage(path, kind)) {
            // Not readable as a mail: nothing to store, and no question about it.
            host.disableStore();
            --remaining;
            continue;
        }
        sum.lastLoaded = path;
        ++sum.loaded;
        host.enableStoreActions();
        if (n > 1) {
            host.showTextView();
            auto blank = [&] { return host.currentMessageId().trimmed().isEmpty(); };
            const bool batch = dlg.askBatchIfFirst(remaining);
            if (host.cancelled()) {
                sum.cancelled = true;
                break;
            }
            if (batch) {
                if (!blank()) {
                    host.storeCurrent();
                    ++sum.stored;
                } else {
                    host.setStatus(kStoreRefusedNoId);
                    host.pause(300);
                }
            } else if (host.askYesNo(perFileQuestion(remaining, name), true)) {
                if (!blank()) {
                    host.storeCurrent();
                    ++sum.stored;
                } else {
                    host.inform(kMessageIdUnknown);
                }
            }
            --remaining;
            host.pause(0);
        }
    }
    sum.batch = dlg.batch;
    return sum;
}

} // namespace pv::intake
