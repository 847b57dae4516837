/*
 * Writes and reads back the tab-separated log of a sending run. open must succeed before append is
 * used, since both share the one file object; the static functions open the log by path and need
 * no instance. On resume, read parses the lines and addressesNotToSendAgain reduces them to the
 * set of addresses runSend skips.
 */
#include "core/send/SendLog.h"

#include <QDir>

namespace pv::send {
namespace {

// A tab or line break inside an address or a server reply would shift the fields or split the
// record, so each becomes a space.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

const QByteArray kHeader = "# Postvault send log 1: time, position, address, result, detail\n";

} // namespace

Result<void> SendLog::open(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_file.setFileName(path);
    // Has to be determined before opening, because opening creates a missing file. An existing
    // empty file also gets the header.
    const bool fresh = !m_file.exists() || QFileInfo(path).size() == 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Error(QStringLiteral("送信ログを作れません: %1").arg(path), ErrorCode::Io,
                     m_file.errorString());
    if (fresh) {
        m_file.write(kHeader);
        m_file.flush();
    }
    return {};
}

Result<void> SendLog::append(const LogLine& line) {
    const QString text = line.time.toString(Qt::ISODate) + QLatin1Char('\t') +
                         QString::number(line.position) + QLatin1Char('\t') +
                         oneLine(line.address) + QLatin1Char('\t') + resultWord(line.result) +
                         QLatin1Char('\t') + oneLine(line.detail) + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        return Error(QStringLiteral("送信ログに書けません: %1").arg(m_file.fileName()),
                     ErrorCode::Io, m_file.errorString());
    return {};
}

Result<QList<LogLine>> SendLog::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(QStringLiteral("送信ログを読めません: %1").arg(path), ErrorCode::NotFound,
                     file.errorString());
    QList<LogLine> lines;
    while (!file.atEnd()) {
        // Trimming removes the line ending and also the trailing tab of a line without detail, so
        // four fields are enough for a valid record.
        const QString raw = QString::fromUtf8(file.readLine()).trimmed();
        if (raw.isEmpty() || raw.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = raw.split(QLatin1Char('\t'));
        if (f.size() < 4) continue;
        LogLine l;
        l.time = QDateTime::fromString(f[0], Qt::ISODate);
        l.position = f[1].toInt();
        l.address = f[2];
        // Lines with an unknown result word are skipped, so one damaged line does not make the
        // rest unreadable. Extra tabs in the detail are joined back with spaces.
        if (!resultFromWord(f[3], &l.result)) continue;
        l.detail = f.size() > 4 ? f.mid(4).join(QLatin1Char(' ')) : QString();
        lines << l;
    }
    return lines;
}

// Position 0, the copy to self, is left out so it cannot block the same address as a recipient.
// Addresses are lower-cased, and lookups in the set must do the same. Failed and written entries
// may be sent again.
Result<QSet<QString>> SendLog::addressesNotToSendAgain(const QString& path) {
    auto lines = read(path);
    if (!lines) return lines.errorValue();
    QSet<QString> out;
    for (const LogLine& l : *lines)
        if (l.position > 0 &&
            (l.result == DeliveryResult::Sent || l.result == DeliveryResult::Unknown ||
             l.result == DeliveryResult::Opened))
            out.insert(l.address.toLower());
    return out;
}

// Only picks a name; open creates the folder and file. A second run within the same second gets
// "-2", the next "-3".
QString SendLog::newLogPath(const QString& dataFolder) {
    const QString base =
        QDir(dataFolder)
            .filePath(QStringLiteral("SendLog/") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = base + QStringLiteral(".log");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral("-%1.log").arg(n);
    return path;
}

} // namespace pv::send
