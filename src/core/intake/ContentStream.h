#pragma once
// The content of one dragged item as a stream (size, seek, read) and the block copy that
// turns it into a working copy: blocks of at most 131072 bytes until the announced size
// has been read or a read returns nothing.

#include "core/base/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace pv::intake {

inline constexpr qint64 kCopyBlockSize = 131072;

class ContentStream {
public:
    virtual ~ContentStream() = default;
    // The announced size; negative when the source does not know it.
    virtual qint64 size() = 0;
    virtual bool seekToStart() = 0;
    // At most maxBytes; empty at the end or on a read error.
    virtual QByteArray read(qint64 maxBytes) = 0;
};

// A local file (a drop of files, text/uri-list).
class FileContentStream : public ContentStream {
public:
    explicit FileContentStream(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    qint64 size() override;
    bool seekToStart() override;
    QByteArray read(qint64 maxBytes) override;

private:
    QFile m_file;
};

// Bytes handed over by the platform (a virtual file's FileContents).
class BytesContentStream : public ContentStream {
public:
    explicit BytesContentStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 size() override { return m_bytes.size(); }
    bool seekToStart() override {
        m_pos = 0;
        return true;
    }
    QByteArray read(qint64 maxBytes) override;

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

struct CopyReport {
    qint64 announced = -1; // the size the stream announced
    qint64 written = 0;    // bytes read and written
    int reads = 0;         // read calls that returned bytes
};

// Creates (or replaces) target and copies the stream into it block by block. A write that
// fails removes the partial file and returns an error.
Result<CopyReport> copyInBlocks(ContentStream& stream, const QString& target,
                                qint64 blockSize = kCopyBlockSize);

} // namespace pv::intake
