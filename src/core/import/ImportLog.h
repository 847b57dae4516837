#pragma once
// The closing summary of a bulk import as lines (counts, then every refusal with its file,
// message number inside an mbox and reason, then every skipped file), and the log file in
// the data folder that keeps the summary of every run.

#include "core/base/Result.h"
#include "core/import/ImportRun.h"

#include <QString>
#include <QStringList>

namespace pv::import {

inline const QString kImportLogName = QStringLiteral("import.log");

// "FILE" or "FILE (message N)".
QString refusalPlace(const ImportRefusal& r);

// "stored N, updated N, unchanged N, refused N, skipped N"
QString countsLine(const ImportCounts& counts);

// "中止しました: 保存 N、更新 N、変更なし N、未処理 N" for a cancelled run.
QString cancelledLine(const ImportSummary& summary);

// The whole summary: a first line with the start time and paths, the counts, the cancel line
// when the run was cancelled, "refused: PLACE: reason" and "skipped: PLACE: reason" lines.
QStringList summaryLines(const ImportSummary& summary);

// Appends the summary to dataFolder/import.log (created owner-only, with the folder when
// it is missing); returns the log's path.
Result<QString> appendImportLog(const QString& dataFolder, const ImportSummary& summary);

} // namespace pv::import
