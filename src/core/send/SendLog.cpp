/*
 * Writes the progress of a send run to a tab-separated text log and reads such logs back to decide
 * what a resumed run may skip. open must succeed before append, writeRoute or writeEnd, which all
 * pass through writeRaw; the readers take a path and open the file themselves. Several runs can
 * share one log, because open appends. readResume reduces the lines to one state, on which
 * addressesNotToSendAgain and newestUnfinishedLog build.
 */
#include "core/send/SendLog.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::send {
namespace {

// Tabs separate fields and line ends separate records, so a value holding either would shift or
// split the line for the readers. Each such character becomes one space; CR LF becomes two.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The leading # makes both readers skip this line.
const QByteArray kHeader = "# Postvault send log 2: time, position, address, result, detail\n";

// These words are part of the log format: writeRoute writes them and parseRoute matches them, so
// changing one makes the route lines of existing logs unreadable.
QString kindWordOf(SendRoute::Kind k) {
    switch (k) {
    case SendRoute::Kind::Smtp:
        return QStringLiteral("smtp");
    case SendRoute::Kind::Sendmail:
        return QStringLiteral("sendmail");
    case SendRoute::Kind::Thunderbird:
        return QStringLiteral("thunderbird");
    case SendRoute::Kind::DryRun:
        return QStringLiteral("dry-run");
    }
    return {};
}

// Takes the split line: f[0] is "route", f[1] the kind, the rest key=value in any order. Absent
// keys keep their defaults and unknown ones are ignored; an unknown kind gives no route.
std::optional<SendRoute> parseRoute(const QStringList& f) {
    if (f.size() < 2) return std::nullopt;
    SendRoute r;
    bool known = false;
    for (SendRoute::Kind k : {SendRoute::Kind::Smtp, SendRoute::Kind::Sendmail,
                              SendRoute::Kind::Thunderbird, SendRoute::Kind::DryRun})
        if (kindWordOf(k) == f[1]) {
            r.kind = k;
            known = true;
        }
    if (!known) return std::nullopt;
    for (qsizetype i = 2; i < f.size(); ++i) {
        // Split at the first equals sign, so a value may contain more: "user=a=b" gives the value
        // "a=b". A field without a key is skipped.
        const qsizetype eq = f[i].indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = f[i].left(eq), value = f[i].mid(eq + 1);
        if (key == QLatin1String("host"))
            r.host = value;
        else if (key == QLatin1String("port"))
            r.port = value;
        else if (key == QLatin1String("user"))
            r.user = value;
        else if (key == QLatin1String("program"))
            r.program = value;
        else if (key == QLatin1String("account"))
            r.account = value;
        else if (key == QLatin1String("open-only"))
            r.openOnly = value == QLatin1String("1");
        else if (key == QLatin1String("folder"))
            r.folder = value;
    }
    return r;
}

} // namespace

QString SendRoute::kindWord() const {
    return kindWordOf(kind);
}

QString SendRoute::describe() const {
    switch (kind) {
    case Kind::Smtp:
        return user.isEmpty() ? QStringLiteral("SMTP %1:%2").arg(host, port)
                              : QStringLiteral("SMTP %1:%2 (%3)").arg(host, port, user);
    case Kind::Sendmail:
        return account.isEmpty() ? QStringLiteral("送信プログラム %1").arg(program)
                                 : QStringLiteral("送信プログラム %1 (%2)").arg(program, account);
    case Kind::Thunderbird:
        return QStringLiteral("Thunderbird (%1)").arg(program);
    case Kind::DryRun:
        return QStringLiteral("テスト出力 (%1)").arg(folder);
    }
    return {};
}

bool ensurePrivateFolder(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        // Only the missing parents are made here, with default permissions; the folder itself gets
        // 0700 from mkdir. EEXIST is accepted because another process may have created it in
        // between, and lstat then checks what is there.
        if (!QDir().mkpath(info.absolutePath())) return false;
        const QByteArray p = QFile::encodeName(info.absoluteFilePath());
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    const QByteArray p = QFile::encodeName(info.absoluteFilePath());
    // lstat does not follow links, so a link to a folder is refused.
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A mode of 0755 leaves 055 after the mask and is narrowed to 0700; 0700 leaves 0 and is not
    // touched. Only the owner's own folder is changed.
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(p.constData(), 0700);
    return true;
}

Result<void> SendLog::open(const QString& path) {
    const QFileInfo info(path);
    if (!ensurePrivateFolder(info.absolutePath()))
        return Error(
            QStringLiteral("送信ログのフォルダーを作れません: %1").arg(info.absolutePath()),
            ErrorCode::Io);
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    // O_APPEND keeps the earlier lines when a run is resumed, and O_CLOEXEC keeps the descriptor
    // out of programs started by exec.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error(QStringLiteral("送信ログを作れません: %1").arg(path), ErrorCode::Io,
                     QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    ::fstat(fd, &st);
    // The mode given to open counts only for a new file; this narrows an existing one.
    if (st.st_uid == ::geteuid()) ::fchmod(fd, 0600);
    const bool fresh = st.st_size == 0;
    m_file.setFileName(path);
    // From here m_file owns the descriptor and closes it; if this open fails, it still has to be
    // closed by hand.
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Error(QStringLiteral("送信ログを作れません: %1").arg(path), ErrorCode::Io,
                     m_file.errorString());
    }
    if (fresh) return writeRaw(QString::fromLatin1(kHeader));
    return {};
}

// flush must come before fdatasync: text still in Qt's buffer is unknown to the kernel and would
// not be synced.
Result<void> SendLog::writeRaw(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        return Error(QStringLiteral("送信ログに書けません: %1").arg(m_file.fileName()),
                     ErrorCode::Io, m_file.errorString());
    ::fdatasync(m_file.handle());
    return {};
}

// Five fields in the order the readers index them. An empty detail leaves a tab at the end, which
// the readers trim away, so they accept four fields.
Result<void> SendLog::append(const LogLine& line) {
    return writeRaw(line.time.toString(Qt::ISODate) + QLatin1Char('\t') +
                    QString::number(line.position) + QLatin1Char('\t') + oneLine(line.address) +
                    QLatin1Char('\t') + resultWord(line.result) + QLatin1Char('\t') +
                    oneLine(line.detail) + QLatin1Char('\n'));
}

// Empty values and a false open-only are left out, and parseRoute then leaves those fields at
// their defaults. An SMTP route with only a port becomes "route", "smtp", "port=25".
Result<void> SendLog::writeRoute(const SendRoute& r) {
    QStringList f{QStringLiteral("route"), r.kindWord()};
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) f << QString::fromLatin1(key) + QLatin1Char('=') + oneLine(value);
    };
    add("host", r.host);
    add("port", r.port);
    add("user", r.user);
    add("program", r.program);
    add("account", r.account);
    if (r.openOnly) add("open-only", QStringLiteral("1"));
    add("folder", r.folder);
    return writeRaw(f.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

// Only "completed" makes readResume call the run finished; after "stopped" or "cancelled" the log
// can still be offered for resuming.
Result<void> SendLog::writeEnd(RunEnd end) {
    const char* word = end == RunEnd::Completed ? "completed"
                       : end == RunEnd::Stopped ? "stopped"
                                                : "cancelled";
    return writeRaw(QStringLiteral("end\t%1\n").arg(QLatin1String(word)));
}

Result<QList<LogLine>> SendLog::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(QStringLiteral("送信ログを読めません: %1").arg(path), ErrorCode::NotFound,
                     file.errorString());
    QList<LogLine> lines;
    while (!file.atEnd()) {
        const QString raw = QString::fromUtf8(file.readLine()).trimmed();
        if (raw.isEmpty() || raw.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = raw.split(QLatin1Char('\t'));
        if (f.size() < 4) continue;
        LogLine l;
        l.time = QDateTime::fromString(f[0], Qt::ISODate);
        if (!l.time.isValid()) continue; // route and end lines
        l.position = f[1].toInt();
        l.address = f[2];
        // Sending marks a start, not an outcome, so it is left out of the results.
        if (!resultFromWord(f[3], &l.result) || l.result == DeliveryResult::Sending) continue;
        l.detail = f.size() > 4 ? f.mid(4).join(QLatin1Char(' ')) : QString();
        lines << l;
    }
    return lines;
}

// An address with a success anywhere in the log is done, even if a later line says Failed.
// Otherwise its last result decides: Sending with nothing after it, or Unknown, makes it unknown,
// while Sending then Failed leaves it in neither set, free to be sent again.
Result<ResumeState> SendLog::readResume(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error(QStringLiteral("送信ログを読めません: %1").arg(path), ErrorCode::NotFound,
                     file.errorString());
    ResumeState state;
    QHash<QString, DeliveryResult> last;
    QStringList order;
    QHash<QString, QString> spelled;
    while (!file.atEnd()) {
        const QString raw = QString::fromUtf8(file.readLine()).trimmed();
        if (raw.isEmpty() || raw.startsWith(QLatin1Char('#'))) continue;
        const QStringList f = raw.split(QLatin1Char('\t'));
        if (f[0] == QLatin1String("route")) {
            // The first readable route is kept; a later one only reopens the run.
            if (!state.route) state.route = parseRoute(f);
            state.finished = false;
            continue;
        }
        if (f[0] == QLatin1String("end")) {
            state.finished = f.value(1) == QLatin1String("completed");
            continue;
        }
        if (f.size() < 4 || !QDateTime::fromString(f[0], Qt::ISODate).isValid()) continue;
        state.finished = false; // lines after an end belong to a resumed run
        DeliveryResult r;
        if (!resultFromWord(f[3], &r)) continue;
        // Position 0 or below is the copy, not a recipient, and stays out of the address sets. Any
        // result but Failed counts as handled, even Sending, so a doubtful copy is not repeated.
        if (f[1].toInt() <= 0) {
            if (r != DeliveryResult::Failed) state.copyHandled = true;
            continue;
        }
        // Lower case makes spellings that differ only in case one recipient; spelled keeps the
        // latest form for display.
        const QString key = f[2].toLower();
        if (!last.contains(key)) order << key;
        spelled.insert(key, f[2]);
        if (r == DeliveryResult::Sent || r == DeliveryResult::Opened ||
            r == DeliveryResult::Written)
            state.done.insert(key);
        last.insert(key, r);
    }
    // Walks the addresses in order of first appearance, since the hash has no stable order.
    for (const QString& key : order) {
        if (state.done.contains(key)) continue;
        const DeliveryResult r = last.value(key);
        if (r == DeliveryResult::Unknown || r == DeliveryResult::Sending) {
            state.unknown << spelled.value(key);
            state.unknownSet.insert(key);
        }
    }
    return state;
}

// The unknown addresses are included because their mail may have gone out. The entries are in
// lower case, so compare a lower-case address with them.
Result<QSet<QString>> SendLog::addressesNotToSendAgain(const QString& path) {
    auto state = readResume(path);
    if (!state) return state.errorValue();
    return state->done + state->unknownSet;
}

// Only picks a free name: the base name first, then "-2", "-3" and so on. The file is created by
// open. The folder must match the one newestUnfinishedLog searches.
QString SendLog::newLogPath(const QString& dataFolder) {
    const QString base =
        QDir(dataFolder)
            .filePath(QStringLiteral("SendLog/") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")));
    QString path = base + QStringLiteral(".log");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral("-%1.log").arg(n);
    return path;
}

QString SendLog::newestUnfinishedLog(const QString& dataFolder) {
    const QDir dir(QDir(dataFolder).filePath(QStringLiteral("SendLog")));
    QFileInfoList logs = dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files);
    std::sort(logs.begin(), logs.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.lastModified() != b.lastModified()) return a.lastModified() > b.lastModified();
        return a.fileName() > b.fileName();
    });
    // The newest readable log that is not a dry run decides alone: if it is finished the answer is
    // empty, even when an older log is unfinished.
    for (const QFileInfo& f : logs) {
        auto state = readResume(f.filePath());
        if (!state) continue;
        if (state->route && state->route->kind == SendRoute::Kind::DryRun) continue;
        return state->finished ? QString() : f.filePath();
    }
    return {};
}

} // namespace pv::send
