#pragma once
// The fixed texts of the open and drop flows, the open dialog's filter, and the small
// rules around them (mail kind by extension, question texts with their counts).

#include <QString>
#include <QStringList>

namespace pv::intake {

inline const QString kBatchQuestion = QStringLiteral(
    "メールデータを確認せずに一括処理しますか? \r\n[はい]:一括処理\r\n[いいえ]：確認処理");
inline const QString kNotMailFile = QStringLiteral("メールファイルではありません");
inline const QString kContentUnreadable = QStringLiteral("** メール内容が読めませんでした **");
inline const QString kStoreRefused = QStringLiteral("このメールデータはDB更新できません");
inline const QString kStoreRefusedNoId =
    QStringLiteral("Message-IDがないため、このメールデータはDB更新できません");
inline const QString kMessageIdUnknown =
    QStringLiteral("MessageIDが不明です\r\nこのメールデータはDB更新できません");
inline const QString kDropHint = QStringLiteral("ここにメッセージ(ファイル)をドロップしてください");
// A working copy could not be written (disk full, folder not writable).
inline const QString kWorkCopyFailed =
    QStringLiteral("作業フォルダーにメールファイルをコピーできませんでした");

// The open dialog's filter as the settings know it (entries separated by "|").
inline const QString kOpenFilter = QStringLiteral(
    "テキストファイル (*.txt)|*.txt|E-Mailファイル(*.eml)|*.eml|Outlook-Msgファイル(*.msg)|*.msg|"
    "ASCファイル(*.asc)|*.asc|DATファイル(*.dat)|*.dat|全てのファイル(*.*)|*.*");

enum class MailKind { Eml, Msg, Other };

// ".eml" / ".msg" by the extension of a file name or path, without regard to case.
MailKind mailKindOf(const QString& fileName);

// "【ファイル名】<remaining>\r\n<name>\r\nこのメールデータをDB登録しますか?"
QString perFileQuestion(int remaining, const QString& fileName);

// "i / n": which file of how many a batch is at.
QString progressText(int index, int count);

// A "label|pattern|label|pattern" filter as Qt's "label (pattern);;..." list. Labels that
// already show their pattern keep their text.
QString qtFilter(const QString& pipeFilter);
QStringList qtFilterEntries(const QString& pipeFilter);

// The entry of kOpenFilter for mail files ("E-Mailファイル(*.eml)"), counted from 0.
inline constexpr int kMailFilterEntry = 1;

// MLFilterIdx counts from 1 (0 or out of range: the mail entry); Qt counts from 0.
int dialogFilterIndex(int mlFilterIdx, int entryCount);
int mlFilterIndex(int dialogIndex);

} // namespace pv::intake
