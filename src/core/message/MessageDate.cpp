/*
 * Converts between QDateTime and the slash-separated date text. A date alone and midnight stand
 * for each other in both directions, so a midnight value survives the round trip.
 */
#include "core/message/MessageDate.h"

#include <QRegularExpression>

namespace pv::message {

QString formatMessageDate(const QDateTime& local) {
    if (!local.isValid()) return QString();
    if (local.time() == QTime(0, 0)) return local.date().toString(QStringLiteral("yyyy/MM/dd"));
    return local.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

std::optional<QDateTime> parseMessageDate(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,4})/(\\d{1,2})/"
                       "(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits, not the calendar: "2021/2/30" matches it and is turned away here.
    if (!date.isValid()) return std::nullopt;
    QTime time(0, 0);
    // Groups that took no part have length 0. "2020/6/3 7:5" has no seconds and reads as 07:05:00.
    if (m.capturedLength(4) > 0) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0);
        if (!time.isValid()) return std::nullopt;
    }
    return QDateTime(date, time);
}

} // namespace pv::message
