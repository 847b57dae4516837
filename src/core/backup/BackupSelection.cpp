/*
 * Decides which browser items may join a backup batch and which related controls are active.
 * Single and bulk choosing both rely on classifyFile, but chooseOne changes the caller's list and
 * explains a refusal, while chooseAll returns a new list and silently leaves out what does not
 * qualify.
 */
#include "core/backup/BackupSelection.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::backup {

FileClass classifyFile(const QString& path) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // stat follows symbolic links, so a link is judged by its target and a broken one is
    // Unreadable.
    if (::stat(native.constData(), &st) != 0 || ::access(native.constData(), R_OK) != 0)
        return FileClass::Unreadable;
    if (!S_ISREG(st.st_mode)) return FileClass::System;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) return FileClass::Hidden;
    return FileClass::Normal;
}

QString fileClassText(FileClass c) {
    switch (c) {
    case FileClass::Unreadable:
        return QStringLiteral("アトリビュートエラー");
    case FileClass::System:
        return QStringLiteral("システムファイル");
    case FileClass::Hidden:
        return QStringLiteral("非表示ファイル");
    case FileClass::Normal:
        break;
    }
    return {};
}

SingleChoice chooseOne(QStringList& entries, const BrowserItem& item) {
    SingleChoice out;
    if (item.folder || !QFileInfo::exists(item.path)) return out;
    if (const FileClass c = classifyFile(item.path); c != FileClass::Normal) {
        out.panelText = fileClassText(c);
        return out;
    }
    // The limit is tested before the duplicate, so with 1000 entries even a repeated file gives
    // the limit message. With 999, one more is still added.
    if (entries.size() >= kMaxSingleChoices) {
        out.limitMessage = kLimitReached;
        return out;
    }
    if (entries.contains(item.path)) {
        out.panelText = kAlreadyChosen;
        return out;
    }
    entries.append(item.path);
    out.added = true;
    out.panelText = kChosen;
    return out;
}

QStringList chooseAll(const QList<BrowserItem>& items) {
    QStringList out;
    for (const BrowserItem& item : items)
        if (!item.folder && QFileInfo::exists(item.path) &&
            classifyFile(item.path) == FileClass::Normal)
            out.append(item.path);
    return out;
}

NamingControls namingControls(bool header, bool footer) {
    // The delimiter is needed as soon as either the identifier or the date is joined to the name.
    return {header, header || footer, footer};
}

bool choosingEnabled(int listItems, int afterEntries) {
    return listItems > 0 && afterEntries == 0;
}

bool columnWidthsApply(int viewStyle, int columnCount, int columnNum) {
    return viewStyle == 3 && columnCount >= 3 && columnCount <= columnNum;
}

bool maskMemoVisible(int panelHeight, int dpi) {
    // Integer division rounds down: 144 dpi needs 522 pixels, and 100 dpi needs 362.
    return panelHeight >= 348 * dpi / 96;
}

} // namespace pv::backup
