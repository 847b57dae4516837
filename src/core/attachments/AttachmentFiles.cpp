/*
 * Finds an attachment by its caption in one of three kinds of source and writes it to a file. The
 * factories of AttachmentSource fix the kind and the one member that goes with it; contains and
 * writeTo then branch on that kind. Writing goes through writeReplacing, which hands a temporary
 * path to a callback and renames the finished file into place, so a callback must write to the
 * path it is given, not to the target.
 */
#include "core/attachments/AttachmentFiles.h"

#include "core/base/FileNames.h"
#include "core/message/BodySelection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace pv::attachments {

QString saveFailedText(const QString& path, const QString& reason) {
    QString text = QStringLiteral("保存できませんでした: %1").arg(QDir::toNativeSeparators(path));
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    return text;
}

bool makePrivateFolder(const QString& dir) {
    if (!QDir().mkpath(dir)) return false;
    // mkpath also succeeds on an existing folder, so the rights are set in either case; only dir
    // itself gets them, not the parents made on the way.
    return ::chmod(QFile::encodeName(dir).constData(), 0700) == 0;
}

Result<void> writeReplacing(const QString& target,
                            const std::function<Result<void>(const QString& tmpPath)>& write,
                            bool privateCopy) {
    const QFileInfo info(target);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.pvsave-XXXXXX"));
    // The object must not delete the file when it goes out of scope, so the failure paths below
    // remove it by hand.
    tmp.setAutoRemove(false);
    if (!tmp.open()) return makeError(saveFailedText(target, tmp.errorString()));
    const QString tmpPath = tmp.fileName();
    tmp.close();
    const Result<void> written = write(tmpPath);
    if (!written.ok()) {
        QFile::remove(tmpPath);
        return makeError(saveFailedText(target, written.error()));
    }
    // Working copies stay the user's own; a saved file gets the usual rights of a new file.
    mode_t mode = 0600;
    if (!privateCopy) {
        // The umask can be read only by setting it, so it is put back at once; a mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(tmpPath).constData(), mode);
    if (::rename(QFile::encodeName(tmpPath).constData(),
                 QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        // Taken before the removal, which may change errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tmpPath);
        return makeError(saveFailedText(target, reason));
    }
    return {};
}

AttachmentSource AttachmentSource::mimeMessage(std::shared_ptr<const message::MimeReader> reader) {
    AttachmentSource s;
    // The kind is set before the move empties reader; a null pointer gives a source that contains
    // nothing.
    s.m_kind = reader ? Kind::Mime : Kind::None;
    s.m_reader = std::move(reader);
    return s;
}

AttachmentSource AttachmentSource::outlookItem(std::shared_ptr<const msg::OlMailItem> item) {
    AttachmentSource s;
    s.m_kind = item ? Kind::Outlook : Kind::None;
    s.m_item = std::move(item);
    return s;
}

AttachmentSource AttachmentSource::folder(QString dir) {
    AttachmentSource s;
    s.m_kind = Kind::Folder;
    s.m_dir = std::move(dir);
    return s;
}

namespace {

Result<msg::OlAttachment> outlookAttachment(const msg::OlMailItem& item, const QString& caption) {
    const msg::OlAttachments list = item.Attachments();
    // Items are numbered from 1; one that cannot be read is skipped, so it does not hide later
    // ones.
    for (int i = 1; i <= list.Count(); ++i) {
        auto attachment = list.Item(i);
        if (attachment.ok() && attachment->DisplayName() == caption) return attachment;
    }
    return makeError(QStringLiteral("添付ファイルが見つかりません: %1").arg(caption));
}

} // namespace

bool AttachmentSource::contains(const QString& caption) const {
    switch (m_kind) {
    case Kind::Mime:
        return message::FindMessagePart(*m_reader, caption) != nullptr;
    case Kind::Outlook:
        return outlookAttachment(*m_item, caption).ok();
    case Kind::Folder: {
        const QString path = base::pathInside(m_dir, caption);
        // A file name never holds a slash, so a caption such as "a/b.txt" cannot equal it and is
        // refused, whatever path it leads to.
        return QFileInfo(path).isFile() && QFileInfo(path).fileName() == caption;
    }
    case Kind::None:
        break;
    }
    return false;
}

Result<void> AttachmentSource::writeTo(const QString& caption, const QString& path,
                                       bool privateCopy) const {
    const QString notFound = QStringLiteral("添付ファイルが見つかりません: %1").arg(caption);
    switch (m_kind) {
    case Kind::Mime: {
        const message::MimePart* part = message::FindMessagePart(*m_reader, caption);
        if (!part) return makeError(notFound);
        return writeReplacing(
            path, [&](const QString& tmp) { return m_reader->savePart(*part, tmp); }, privateCopy);
    }
    case Kind::Outlook: {
        auto attachment = outlookAttachment(*m_item, caption);
        if (!attachment.ok()) return makeError(attachment.error());
        return writeReplacing(
            path, [&](const QString& tmp) { return attachment->SaveAsFile(tmp); }, privateCopy);
    }
    case Kind::Folder: {
        if (!contains(caption)) return makeError(notFound);
        const QString source = base::pathInside(m_dir, caption);
        return writeReplacing(
            path,
            [&](const QString& tmp) -> Result<void> {
                // QFile::copy refuses an existing target, so the empty temporary file goes first.
                // The copy takes over the source's permissions, which writeReplacing then resets.
                QFile::remove(tmp);
                QFile in(source);
                if (!in.copy(tmp)) return makeError(in.errorString());
                return {};
            },
            privateCopy);
    }
    case Kind::None:
        break;
    }
    return makeError(notFound);
}

} // namespace pv::attachments
