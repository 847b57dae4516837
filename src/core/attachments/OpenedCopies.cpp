/*
 * Hands out a path in a numbered subfolder for each copy and remembers it, so that clear can later
 * remove file and folder together; writing the copy is left to the caller.
 */
#include "core/attachments/OpenedCopies.h"

#include "core/attachments/AttachmentFiles.h"
#include "core/base/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pv::attachments {

OpenedCopies::OpenedCopies(QString workFolder) : m_workFolder(std::move(workFolder)) {}

OpenedCopies::~OpenedCopies() =
    default; // copies stay until clear(); the working folder goes at close

QString OpenedCopies::folder() const {
    return QDir(m_workFolder).filePath(QStringLiteral("open"));
}

Result<QString> OpenedCopies::newCopyPath(const QString& caption) {
    QString dir;
    // Numbers whose folder already exists are skipped, and clear does not reset m_next.
    do {
        dir = QDir(folder()).filePath(QString::number(m_next++));
    } while (QFileInfo::exists(dir));
    if (!makePrivateFolder(folder()) || !makePrivateFolder(dir))
        return makeError(QStringLiteral("フォルダーを作成できません: %1").arg(dir));
    const QString path = base::pathInside(dir, caption);
    m_copies << path;
    return path;
}

void OpenedCopies::clear() {
    for (const QString& path : std::as_const(m_copies)) {
        QFile::remove(path);
        // rmdir takes only an empty folder, so the file goes first; a folder that holds something
        // else stays.
        QDir().rmdir(QFileInfo(path).absolutePath());
    }
    m_copies.clear();
}

} // namespace pv::attachments
