#pragma once
// The byte streams the TNEF decoder reads from and writes to: a seekable input (a file or a
// memory buffer) and an output sink (a file or a memory buffer). No Qt widgets involved.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <utility>

namespace pv::tnef {

// A readable, seekable stream. Seeking past the end is allowed; reads there deliver nothing.
class InputStream {
public:
    virtual ~InputStream() = default;
    // Reads up to maxSize bytes into data and returns how many were delivered (0 at the end or
    // on a read error).
    virtual qint64 read(char* data, qint64 maxSize) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 size() const = 0;
    virtual bool seek(qint64 position) = 0;
};

// A writable sink. write() delivers all bytes or throws ETnefError.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(const char* data, qint64 size) = 0;
};

class MemoryInputStream final : public InputStream {
public:
    explicit MemoryInputStream(QByteArray data) : m_data(std::move(data)) {}
    qint64 read(char* data, qint64 maxSize) override;
    qint64 position() const override { return m_position; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 position) override;

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

// Reads a file through a buffer of its own, so the many small reads of the decoder stay cheap.
class FileInputStream final : public InputStream {
public:
    explicit FileInputStream(const QString& path);
    // Opens the file for reading; false (with errorString()) when it cannot be opened.
    bool open();
    QString errorString() const { return m_file.errorString(); }
    qint64 read(char* data, qint64 maxSize) override;
    qint64 position() const override { return m_position; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override;

private:
    static constexpr qint64 kBufferSize = 64 * 1024;
    QFile m_file;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0; // file position of m_buffer[0]
    qint64 m_position = 0;
    qint64 m_size = 0;
};

class MemoryOutputStream final : public OutputStream {
public:
    void write(const char* data, qint64 size) override { m_data.append(data, size); }
    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

// A file created (or emptied) for writing. Failures to create or write raise ETnefError.
class FileOutputStream final : public OutputStream {
public:
    explicit FileOutputStream(const QString& path);
    ~FileOutputStream() override;
    void write(const char* data, qint64 size) override;
    // Flushes and closes; raises ETnefError when the data could not be written.
    void close();

private:
    QFile m_file;
};

} // namespace pv::tnef
