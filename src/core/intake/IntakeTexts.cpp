/*
 * Builds the texts and filter positions used by the open and drop flows. The functions keep no
 * state, so they can be called in any order. Two of them turn a "|" separated filter into Qt's
 * form, and two convert between a filter position counted from 1 and Qt's position counted from 0.
 */
#include "core/intake/IntakeTexts.h"

#include <QFileInfo>

namespace pv::intake {

MailKind mailKindOf(const QString& fileName) {
    const QString name = fileName;
    if (name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive)) return MailKind::Eml;
    if (name.endsWith(QLatin1String(".msg"), Qt::CaseInsensitive)) return MailKind::Msg;
    return MailKind::Other;
}

QString perFileQuestion(int remaining, const QString& fileName) {
    return QStringLiteral("【ファイル名】<") + QString::number(remaining) + QStringLiteral(">") +
           QStringLiteral("\r\n") + fileName + QStringLiteral("\r\n") +
           QStringLiteral("このメールデータをDB登録しますか?");
}

QString progressText(int index, int count) {
    return QString::number(index) + QStringLiteral(" / ") + QString::number(count);
}

QStringList qtFilterEntries(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList out;
    // Steps by label and pattern pairs; a last label without a pattern is dropped, and an empty
    // filter gives no entries.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString label = parts[i].trimmed();
        QString pattern = parts[i + 1].trimmed();
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (label.contains(QLatin1Char('(')) && label.endsWith(QLatin1Char(')'))) {
            // Qt reads the patterns from the last parentheses of an entry.
            const int open = int(label.lastIndexOf(QLatin1Char('(')));
            // The label's own parentheses are replaced: "Mail (all)|*.eml;*.msg" becomes "Mail
            // (*.eml *.msg)".
            out << label.left(open) + QLatin1Char('(') + pattern + QLatin1Char(')');
        } else {
            out << label + QStringLiteral(" (") + pattern + QLatin1Char(')');
        }
    }
    return out;
}

QString qtFilter(const QString& pipeFilter) {
    return qtFilterEntries(pipeFilter).join(QStringLiteral(";;"));
}

// With 6 entries, 6 gives 5, while 0 and 7 both give kMailFilterEntry.
int dialogFilterIndex(int mlFilterIdx, int entryCount) {
    // Never chosen (or not an entry): the mail files, which is what the dialog is for.
    if (mlFilterIdx < 1 || mlFilterIdx > entryCount)
        return kMailFilterEntry < entryCount ? kMailFilterEntry : 0;
    return mlFilterIdx - 1;
}

int mlFilterIndex(int dialogIndex) {
    return dialogIndex < 0 ? 1 : dialogIndex + 1;
}

} // namespace pv::intake
