/*
 * Reads content from a local file or from bytes in memory through one interface, and copies either
 * to disk. copyInBlocks asks for the size once, rewinds the stream and then reads until that size
 * or an empty block is reached.
 */
#include "core/intake/ContentStream.h"

#include <QSaveFile>

namespace pv::intake {

// A failed open is not reported here: isOpen() tells, and until then size() gives -1 and read()
// nothing.
FileContentStream::FileContentStream(const QString& path) : m_file(path) {
    m_file.open(QIODevice::ReadOnly);
}

qint64 FileContentStream::size() {
    return m_file.isOpen() ? m_file.size() : -1;
}

bool FileContentStream::seekToStart() {
    return m_file.isOpen() && m_file.seek(0);
}

QByteArray FileContentStream::read(qint64 maxBytes) {
    if (!m_file.isOpen() || maxBytes <= 0) return {};
    return m_file.read(maxBytes);
}

QByteArray BytesContentStream::read(qint64 maxBytes) {
    if (maxBytes <= 0 || m_pos >= m_bytes.size()) return {};
    // With 10 bytes and m_pos at 8, a request for 4 returns the last 2.
    const qint64 n = std::min(maxBytes, qint64(m_bytes.size()) - m_pos);
    QByteArray out = m_bytes.mid(m_pos, n);
    m_pos += n;
    return out;
}

Result<CopyReport> copyInBlocks(ContentStream& stream, const QString& target, qint64 blockSize) {
    if (blockSize <= 0) blockSize = kCopyBlockSize;
    CopyReport rep;
    rep.announced = stream.size();
    stream.seekToStart();
    // The copy appears under its name only when complete, so a failed copy never leaves a
    // half file that a later load could take for the message.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return makeError(QStringLiteral("%1: %2").arg(target, out.errorString()));
    while (rep.announced < 0 || rep.written < rep.announced) {
        qint64 want = blockSize;
        // An announced 300000 bytes are read as 131072, 131072 and 37856, so nothing beyond the
        // announced size is copied. A negative size sets no limit.
        if (rep.announced >= 0) want = std::min(blockSize, rep.announced - rep.written);
        const QByteArray block = stream.read(want);
        // A stream that ends early is no error; the report then shows written below announced.
        if (block.isEmpty()) break;
        ++rep.reads;
        if (out.write(block) != block.size()) {
            out.cancelWriting();
            return makeError(QStringLiteral("%1: %2").arg(target, out.errorString()));
        }
        rep.written += block.size();
    }
    if (!out.commit()) return makeError(QStringLiteral("%1: %2").arg(target, out.errorString()));
    return rep;
}

} // namespace pv::intake
