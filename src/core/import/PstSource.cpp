#include "core/import/PstSource.h"

#include "core/message/DerivedMessageId.h"
#include "core/pst/PstFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace pv::import {

PstExpander::PstExpander(std::unique_ptr<pst::PstFile> file, QString path, QString tempFolder,
                         PstCopies* copies)
    : m_file(std::move(file)), m_path(std::move(path)), m_temp(std::move(tempFolder)),
      m_copies(copies ? copies : &m_ownCopies) {}
PstExpander::~PstExpander() = default;

Result<std::unique_ptr<PstExpander>>
PstExpander::open(const QString& pstPath, const QString& tempFolder, PstCopies* copies) {
    auto file = pst::PstFile::open(pstPath);
    if (!file) return file.errorValue();
    return std::unique_ptr<PstExpander>(
        new PstExpander(std::move(file).value(), pstPath, tempFolder, copies));
}

int PstExpander::itemCount() {
    return m_file->itemCount();
}

std::optional<PstEntry> PstExpander::next() {
    std::optional<pst::PstItem> item = m_file->next();
    if (!item) return std::nullopt;
    PstEntry e;
    e.folderPath = item->folderPath;
    e.number = item->number;
    if (!item->passedOver.isEmpty()) {
        e.passedOver = item->passedOver;
        e.skipped = item->passedOver == pst::kPstInternalItemText;
        if (!item->detail.isEmpty())
            e.passedOver += QStringLiteral(" (") + item->detail + QLatin1Char(')');
        return e;
    }
    e.derivedId = message::derivedMessageIdForPstItem(item->searchKey, item->identifier, item->msg);
    const QString storedUnder =
        item->internetMessageId.trimmed().isEmpty() ? e.derivedId : item->internetMessageId;
    if (const QString first = m_copies->earlierFolder(storedUnder, item->messageTime,
                                                      QFileInfo(m_path).fileName() +
                                                          QStringLiteral(": ") + item->folderPath);
        !first.isNull()) {
        e.passedOver = kPstCopyText.arg(first);
        e.copy = true;
        e.skipped = true;
        return e;
    }
    // A folder per item: two items of one subject never meet, and the stored file name is
    // the item's own ("one..." folders go with their file once it is stored).
    const QString folder = QDir(m_temp).filePath(QStringLiteral("one-item%1").arg(item->number));
    QSaveFile out(QDir(folder).filePath(pst::pstItemFileName(*item)));
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) ||
        out.write(item->msg) != item->msg.size() || !out.commit()) {
        e.passedOver = QStringLiteral("一時ファイルを作れません: %1").arg(out.fileName());
        return e;
    }
    e.tempFile = out.fileName();
    return e;
}

QString PstCopies::earlierFolder(const QString& messageId, quint64 fileTime,
                                 const QString& folder) {
    if (messageId.trimmed().isEmpty()) return QString();
    // Seconds, as the stored date keeps them.
    const QByteArray key =
        QCryptographicHash::hash(messageId.toUtf8() + '|' + QByteArray::number(fileTime / 10000000),
                                 QCryptographicHash::Sha1);
    if (auto it = m_seen.constFind(key); it != m_seen.constEnd())
        return it->isNull() ? QStringLiteral("") : *it;
    m_seen.insert(key, folder);
    return QString();
}

QString pstItemPlace(const PstEntry& entry) {
    return QStringLiteral("%1 #%2").arg(entry.folderPath).arg(entry.number);
}

} // namespace pv::import
