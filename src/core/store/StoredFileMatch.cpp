/*
 * Looks up a message's stored blob by its key pair and streams it into a write-only device that
 * reads the same number of bytes from the disk file for each segment and compares them. The first
 * mismatch is remembered and ends further file reading, while the blob itself is still read to its
 * end.
 */
#include "core/store/StoredFileMatch.h"

#include <QFile>
#include <QIODevice>

namespace pv::store {

namespace {

// A write-only device that compares what is written with a file read alongside.
class ComparingDevice : public QIODevice {
public:
    explicit ComparingDevice(QFile& file) : m_file(file) {}
    bool same() const { return m_same; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (m_same) {
            m_buffer.resize(size);
            qint64 got = 0;
            while (got < size) {
                // One read may return fewer bytes than asked, so it repeats until the segment is
                // filled; a file shorter than the blob ends the loop with got below size.
                const qint64 n = m_file.read(m_buffer.data() + got, size - got);
                if (n <= 0) break;
                got += n;
            }
            if (got != size || memcmp(m_buffer.constData(), data, size_t(size)) != 0)
                m_same = false;
        }
        return size; // keep taking segments; the result is already known
    }

private:
    QFile& m_file;
    QByteArray m_buffer;
    bool m_same = true;
};

} // namespace

void StoredFileComparer::setTransaction(Transaction& tx) {
    m_tx = &tx;
    // Before the first compare there is no statement yet; it is then prepared on the transaction
    // stored above.
    if (m_select) m_select->setTransaction(tx);
}

Result<StoredMatch> StoredFileComparer::compare(const QString& messageId,
                                                const QDateTime& messageDate, const QString& path) {
    if (!m_select) {
        auto s = Statement::prepare(
            *m_tx, QStringLiteral("select MailDat from Message_DatTBL where Message_ID = "
                                  ":Message_ID and Message_Date = :Message_Date"));
        if (!s) return s.errorValue();
        m_select.emplace(std::move(s.value()));
    }
    m_select->setText(QStringLiteral("Message_ID"), messageId);
    m_select->setDateTime(QStringLiteral("Message_Date"), messageDate);
    auto cursor = m_select->open();
    if (!cursor) return cursor.errorValue();
    auto row = cursor->next();
    if (!row) return row.errorValue();
    // A null MailDat counts as not stored too. Returning here leaves the disk file unopened, so
    // its absence is no error.
    if (!row.value() || cursor->isNull(0)) return StoredMatch::NotStored;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return makeError(ErrorCode::Io, QStringLiteral("ファイルを開けません: %1").arg(path),
                         file.errorString());
    ComparingDevice device(file);
    device.open(QIODevice::WriteOnly);
    auto copied = cursor->blobToDevice(0, device);
    if (!copied) return copied.errorValue();
    // The atEnd check catches a longer file: stored "abc" against "abcd" matches in each segment
    // but leaves one byte unread, giving Different.
    return device.same() && file.atEnd() ? StoredMatch::Same : StoredMatch::Different;
}

} // namespace pv::store
