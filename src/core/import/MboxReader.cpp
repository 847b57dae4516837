#include "core/import/MboxReader.h"

#include <QFileDevice>
#include <QIODevice>
#include <optional>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pv::import {

namespace {

// Lines longer than this are read in pieces; only a piece at the start of a line can be a
// separator or an escaped line.
constexpr qint64 kLinePiece = 64 * 1024;

bool isSeparator(const QByteArray& line) {
    return line.startsWith("From ");
}

bool isEmptyLine(const QByteArray& line) {
    return line == "\n" || line == "\r\n";
}

bool endsLine(const QByteArray& piece) {
    return piece.endsWith('\n');
}

// ">From ", ">>From ", ...: one ">" less.
bool isEscapedFrom(const QByteArray& line) {
    qsizetype n = 0;
    while (n < line.size() && line[n] == '>')
        ++n;
    return n > 0 && line.mid(n, 5) == "From ";
}

Result<void> writeAll(QIODevice& out, const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    errno = 0;
    if (out.write(bytes) != bytes.size()) {
        // A buffered file may fail inside its own flush without a text of its own.
        const auto* file = qobject_cast<QFileDevice*>(&out);
        const QString detail = errno != 0 && (!file || file->error() == QFileDevice::NoError ||
                                              out.errorString() == QLatin1String("Unknown error"))
                                   ? QString::fromLocal8Bit(std::strerror(errno))
                                   : out.errorString();
        return makeError(ErrorCode::Io, QStringLiteral("一時ファイルに書き込めません"), detail);
    }
    return {};
}

} // namespace

bool looksLikeMbox(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(5);
    return head == "From ";
}

Result<void> MboxReader::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return makeError(ErrorCode::Io, QStringLiteral("ファイルを開けません: %1").arg(path),
                         m_file.errorString());
    reset();
    return {};
}

Result<void> MboxReader::openBytes(const QByteArray& localPath) {
    const int fd = ::open(localPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || !m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString detail = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return makeError(ErrorCode::Io,
                         QStringLiteral("ファイルを開けません: %1").arg(QString::fromUtf8(localPath)),
                         detail);
    }
    reset();
    return {};
}

void MboxReader::reset() {
    m_pending.clear();
    m_started = false;
    m_number = 0;
}

QByteArray MboxReader::readLine() {
    return m_file.readLine(kLinePiece);
}

Result<bool> MboxReader::next(QIODevice& out) {
    if (!m_started) {
        m_started = true;
        // Anything before the first separator is no message of the mailbox.
        bool atLineStart = true;
        for (;;) {
            QByteArray line = readLine();
            if (line.isEmpty()) return false;
            if (atLineStart && isSeparator(line)) {
                m_pending = line;
                break;
            }
            atLineStart = endsLine(line);
        }
    }
    if (m_pending.isEmpty()) return false;
    // Skip the rest of a separator line longer than one piece.
    for (QByteArray line = m_pending; !endsLine(line);) {
        line = readLine();
        if (line.isEmpty()) break;
    }
    m_pending.clear();
    ++m_number;

    // An empty line is held back until the next line shows whether it ends the message.
    QByteArray heldEmpty;
    bool atLineStart = true;
    bool previousEmpty = false; // a "From " line right after the separator is content
    std::optional<Error> writeFailed; // the rest of the message is read past, not written
    auto put = [&](const QByteArray& bytes) {
        if (writeFailed) return;
        if (auto w = writeAll(out, bytes); !w) writeFailed = w.errorValue();
    };
    for (;;) {
        QByteArray line = readLine();
        if (line.isEmpty()) break; // end of file: a held empty line is the closing one
        if (atLineStart && previousEmpty && isSeparator(line)) {
            m_pending = line;
            if (writeFailed) return *writeFailed;
            return true;
        }
        if (!heldEmpty.isEmpty()) {
            put(heldEmpty);
            heldEmpty.clear();
        }
        if (atLineStart && isEmptyLine(line)) {
            heldEmpty = line;
            previousEmpty = true;
            continue;
        }
        if (atLineStart && isEscapedFrom(line)) line.remove(0, 1);
        put(line);
        previousEmpty = false;
        atLineStart = endsLine(line);
    }
    if (writeFailed) return *writeFailed;
    return true;
}

} // namespace pv::import
