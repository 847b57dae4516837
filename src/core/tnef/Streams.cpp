/*
 * Provides byte streams over memory and files. The input streams keep their own position, so
 * seeking changes a number and the next read does the work; a short count means the end or a
 * failed read. The output stream reports failures through raise.
 */
#include "core/tnef/Streams.h"

#include "core/tnef/TnefError.h"

#include <QDir>
#include <algorithm>
#include <cstring>

namespace pv::tnef {

qint64 MemoryInputStream::read(char* data, qint64 maxSize) {
    // seek accepts positions past the end, so this test also keeps the length below from going
    // negative. With 10 bytes and position 8, a read of 5 returns 2.
    if (maxSize <= 0 || m_position >= m_data.size()) return 0;
    const qint64 n = std::min<qint64>(maxSize, m_data.size() - m_position);
    std::memcpy(data, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

bool MemoryInputStream::seek(qint64 position) {
    if (position < 0) return false;
    m_position = position;
    return true;
}

FileInputStream::FileInputStream(const QString& path) : m_file(path) {}

bool FileInputStream::open() {
    // Unbuffered because this class keeps its own buffer, which would otherwise duplicate Qt's.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    m_size = m_file.size();
    m_position = 0;
    m_bufferStart = 0;
    m_buffer.clear();
    return true;
}

qint64 FileInputStream::read(char* data, qint64 maxSize) {
    qint64 done = 0;
    while (done < maxSize && m_position < m_size) {
        const qint64 offset = m_position - m_bufferStart;
        // A seek leaves the buffer alone, so the position may lie before or after it. A buffer
        // starting at 100 serves position 130 from offset 30 without touching the file.
        if (offset < 0 || offset >= m_buffer.size()) {
            // Large reads bypass the buffer; small ones refill it.
            if (maxSize - done >= kBufferSize) {
                if (!m_file.seek(m_position)) break;
                const qint64 n = m_file.read(data + done, maxSize - done);
                if (n <= 0) break;
                done += n;
                m_position += n;
                continue;
            }
            if (!m_file.seek(m_position)) break;
            m_buffer.resize(kBufferSize);
            const qint64 n = m_file.read(m_buffer.data(), kBufferSize);
            m_bufferStart = m_position;
            // Shrunk to what was read, so leftover bytes are not served as file data. After a
            // refill the loop goes round and copies from the buffer.
            m_buffer.resize(n > 0 ? n : 0);
            // Without this exit, a file that became shorter after open would loop forever, as
            // m_size still promises more.
            if (n <= 0) break;
            continue;
        }
        const qint64 n = std::min<qint64>(maxSize - done, m_buffer.size() - offset);
        std::memcpy(data + done, m_buffer.constData() + offset, size_t(n));
        done += n;
        m_position += n;
    }
    return done;
}

bool FileInputStream::seek(qint64 position) {
    if (position < 0) return false;
    m_position = position;
    return true;
}

FileOutputStream::FileOutputStream(const QString& path) : m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        raise(QStringLiteral("ファイルを作成できません: %1 (%2)")
                  .arg(QDir::toNativeSeparators(path), m_file.errorString()));
}

FileOutputStream::~FileOutputStream() {
    // A failed flush goes unnoticed here; callers who need to know must call close() first.
    if (m_file.isOpen()) m_file.close();
}

void FileOutputStream::write(const char* data, qint64 size) {
    if (size <= 0) return;
    if (m_file.write(data, size) != size)
        raise(QStringLiteral("ファイルに書き込めません: %1 (%2)")
                  .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
}

void FileOutputStream::close() {
    if (!m_file.isOpen()) return;
    const bool flushed = m_file.flush();
    // Saved before closing, because QFile's close resets the error text. Raising comes last so
    // that the file is closed either way.
    const QString error = m_file.errorString();
    m_file.close();
    if (!flushed)
        raise(QStringLiteral("ファイルに書き込めません: %1 (%2)")
                  .arg(QDir::toNativeSeparators(m_file.fileName()), error));
}

} // namespace pv::tnef
