/*
 * Turns the outcome of one import run into report lines and appends them to a log in the data
 * folder. The text is built apart from the writing: summaryLines assembles the whole report from
 * the smaller formatters, and only appendImportLog touches the disk. No state is kept between
 * calls, so a line can also be formatted on its own.
 */
#include "core/import/ImportLog.h"

#include <QDir>
#include <QFile>

namespace pv::import {

// A place that is empty but not null still takes the first form. With a null place, message 3 of
// a.mbox gives "a.mbox (message 3)", and message 0 gives just "a.mbox".
QString refusalPlace(const ImportRefusal& r) {
    if (!r.place.isNull())
        return QStringLiteral("%1 (%2 #%3)").arg(r.file, r.place).arg(r.message);
    return r.message > 0 ? QStringLiteral("%1 (message %2)").arg(r.file).arg(r.message) : r.file;
}

QString countsLine(const ImportCounts& c) {
    return QStringLiteral("stored %1, updated %2, unchanged %3, refused %4, skipped %5")
        .arg(c.stored)
        .arg(c.updated)
        .arg(c.unchanged)
        .arg(c.refused)
        .arg(c.skipped);
}

// Refused and skipped counts are left out here; in the summary countsLine has already given them.
QString cancelledLine(const ImportSummary& s) {
    QString line = QStringLiteral("中止しました: 保存 %1、更新 %2、変更なし %3、未処理 %4")
                       .arg(s.counts.stored)
                       .arg(s.counts.updated)
                       .arg(s.counts.unchanged)
                       .arg(s.counts.notReached);
    if (s.sourcesNotReached > 0)
        line += QStringLiteral("(未読のファイル %1)").arg(s.sourcesNotReached);
    return line;
}

QStringList summaryLines(const ImportSummary& s) {
    QStringList lines;
    lines << QStringLiteral("import %1 (%2 s): %3")
                 .arg(s.started.toString(Qt::ISODate))
                 .arg(s.seconds, 0, 'f', 1)
                 .arg(s.paths.join(QStringLiteral(" ")));
    lines << countsLine(s.counts);
    if (s.counts.withoutMessageId > 0)
        lines << QStringLiteral("Message-ID なし: %1").arg(s.counts.withoutMessageId);
    for (const auto& [where, count] : s.pstFolders)
        lines << QStringLiteral("folder: %1: %2: %3").arg(where.first, where.second).arg(count);
    for (const QString& note : s.notes)
        lines << QStringLiteral("note: ") + note;
    // Cancelled and fatal are tested independently, so one report can carry both lines.
    if (s.cancelled) lines << cancelledLine(s);
    if (s.fatal) lines << QStringLiteral("failed: ") + s.fatal->message;
    for (const ImportRefusal& r : s.refusals)
        lines << QStringLiteral("refused: %1: %2").arg(refusalPlace(r), r.reason);
    for (const ImportRefusal& r : s.skips)
        lines << QStringLiteral("skipped: %1: %2").arg(refusalPlace(r), r.reason);
    return lines;
}

// Returns the log's path on success. A missing data folder is created first, parents included.
Result<QString> appendImportLog(const QString& dataFolder, const ImportSummary& summary) {
    QDir folder(dataFolder);
    if (!folder.exists() && !QDir().mkpath(dataFolder))
        return makeError(ErrorCode::Io,
                         QStringLiteral("フォルダーを作れません: %1").arg(dataFolder));
    const QString path = folder.filePath(kImportLogName);
    QFile log(path);
    // Must be asked before open, which creates the file.
    const bool fresh = !log.exists();
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return makeError(ErrorCode::Io, QStringLiteral("ファイルを開けません: %1").arg(path),
                         log.errorString());
    // Only a new log is restricted to its owner; permissions of an existing one stay as they are.
    if (fresh) log.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The second line end leaves a blank line between runs.
    const QByteArray text = (summaryLines(summary).join(QLatin1Char('\n')) + "\n\n").toUtf8();
    if (log.write(text) != text.size())
        return makeError(ErrorCode::Io, QStringLiteral("ファイルに書き込めません: %1").arg(path),
                         log.errorString());
    return path;
}

} // namespace pv::import
