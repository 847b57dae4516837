#include "core/store/StoredMessages.h"

#include "core/base/FileNames.h"
#include "core/store/Statement.h"
#include "core/store/StoredListCursor.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pv::store {

// The order is a contract: mailViewRowFrom and the list model's kCursorColumn read these columns
// by index.
QString mailViewListColumns() {
    return QStringLiteral("MESSAGE_ID, MESSAGE_DATE, ACCOUNT_KEY, SENDER_NAME, SENDER_ADDRESS, "
                          "RECIEVE_NAME, RECIEVE_ADDRESS, MESSAGE_SUBJECT, MESSAGE_FILENAME");
}

MailViewRow mailViewRowFrom(const Cursor& c) {
    MailViewRow row;
    row.MESSAGE_ID = c.text(0);
    row.MESSAGE_DATE = c.dateTime(1).value_or(QDateTime());
    row.ACCOUNT_KEY = c.text(2);
    row.SENDER_NAME = c.text(3);
    row.SENDER_ADDRESS = c.text(4);
    row.RECIEVE_NAME = c.text(5);
    row.RECIEVE_ADDRESS = c.text(6);
    row.MESSAGE_SUBJECT = c.text(7);
    row.MESSAGE_FILENAME = c.text(8);
    return row;
}

Result<void> forEachStoredMessage(Connection& conn,
                                  const std::function<bool(const MailViewRow&)>& visit) {
    auto cursor = StoredListCursor::open(conn);
    if (!cursor) return makeError(cursor.error());
    bool go = true;
    // A false from visit ends just the current fetch and leaves the cursor short of its end, so go
    // is needed to stop this loop too. With 450 rows the batches are 200, 200 and 50, and the
    // third closes the cursor.
    while (go && !cursor->atEnd()) {
        auto n = cursor->fetch(kListPageRows, [&](const Cursor& c) {
            go = visit(mailViewRowFrom(c));
            return go;
        });
        if (!n) return makeError(n.error());
    }
    return {};
}

namespace {

// Opens the file row and hands its cursor to write, which streams MailDat.
Result<StoredFile> withStoredFile(Connection& conn, const QString& id, const QDateTime& date,
                                  const std::function<Result<StoredFile>(Cursor&)>& write) {
    auto tx = conn.begin();
    if (!tx) return makeError(tx.error());
    auto stmt = Statement::prepare(
        *tx, QStringLiteral("select Message_FileName,Message_FileExt,MailDat from Message_DatTBL "
                            "where Message_ID = :Message_ID and Message_Date = :Message_Date"));
    if (!stmt) return makeError(stmt.error());
    stmt->setText(QStringLiteral("Message_ID"), id);
    stmt->setDateTime(QStringLiteral("Message_Date"), date);
    auto cursor = stmt->open();
    if (!cursor) return makeError(cursor.error());
    auto row = cursor->next();
    if (!row) return makeError(row.error());
    if (!row.value()) return makeError(ErrorCode::NotFound, kStoredMessageMissing);
    // write runs while the transaction, statement and cursor are still alive; the cursor must not
    // be kept after it returns.
    return write(cursor.value());
}

QString systemError(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// A folder opened once, so the temporary file and its rename both happen in that folder
// whatever its path names meanwhile.
class FolderHandle {
public:
    explicit FolderHandle(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Gives the complete temporary file the target's name: without replacing anything (Keep),
// or replacing the directory entry itself (Replace).
int placeTemporary(int dir, const QByteArray& temporary, const QByteArray& target,
                   ExistingTarget existing) {
    if (existing == ExistingTarget::Replace)
        return ::renameat(dir, temporary.constData(), dir, target.constData()) == 0 ? 0 : errno;
    if (::renameat2(dir, temporary.constData(), dir, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the exclusive rename: a hard link never replaces either.
    if (::linkat(dir, temporary.constData(), dir, target.constData(), 0) == 0) {
        ::unlinkat(dir, temporary.constData(), 0);
        return 0;
    }
    if (errno == EEXIST) return errno;
    // Nor hard links (FAT): the name is claimed by an exclusive create, then replaced.
    const int claim = ::openat(dir, target.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0) return errno;
    ::close(claim);
    if (::renameat(dir, temporary.constData(), dir, target.constData()) == 0) return 0;
    const int error = errno;
    ::unlinkat(dir, target.constData(), 0);
    return error;
}

Result<StoredFile> streamTo(Cursor& c, const QString& path, ExistingTarget existing) {
    StoredFile f;
    f.fileName = c.text(0);
    f.fileExt = c.text(1);
    f.path = path;
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        return makeError(ErrorCode::Usage, kExportTargetIsFolder.arg(path));
    const FolderHandle dir(info.absolutePath());
    if (dir.fd() < 0) return makeError(ErrorCode::Io, systemError(info.absolutePath(), errno));
    struct stat st {};
    const bool present = ::fstatat(dir.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && S_ISDIR(st.st_mode))
        return makeError(ErrorCode::Exists, kExportTargetIsFolder.arg(path));
    if (present && existing == ExistingTarget::Keep)
        return makeError(ErrorCode::Exists, kExportTargetExists.arg(path));

    const QByteArray temporary =
        "." + name + ".part-" +
        QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    const int fd = ::openat(dir.fd(), temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return makeError(ErrorCode::Io, systemError(path, errno));
    const auto fail = [&](const QString& why) {
        ::unlinkat(dir.fd(), temporary.constData(), 0);
        return makeError(ErrorCode::Io, why);
    };
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(QStringLiteral("%1: %2").arg(path, out.errorString()));
    }
    auto n = c.blobToDevice(2, out);
    if (!n) {
        out.close();
        ::unlinkat(dir.fd(), temporary.constData(), 0);
        return makeError(n.error());
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        const int error = errno;
        out.close();
        return fail(systemError(path, error));
    }
    out.close();
    if (const int error = placeTemporary(dir.fd(), temporary, name, existing); error != 0) {
        ::unlinkat(dir.fd(), temporary.constData(), 0);
        if (error == EEXIST) return makeError(ErrorCode::Exists, kExportTargetExists.arg(path));
        if (error == EISDIR || error == ENOTEMPTY)
            return makeError(ErrorCode::Exists, kExportTargetIsFolder.arg(path));
        return makeError(ErrorCode::Io, systemError(path, error));
    }
    f.size = n.value();
    return f;
}

} // namespace

Result<StoredFile> exportStoredFile(Connection& conn, const QString& messageId,
                                    const QDateTime& messageDate, const QString& outPath,
                                    ExistingTarget existing) {
    return withStoredFile(conn, messageId, messageDate,
                          [&](Cursor& c) { return streamTo(c, outPath, existing); });
}

Result<StoredFile> FetchStoredFile(Connection& conn, const QString& messageId,
                                   const QDateTime& messageDate, const QString& workFolder) {
    return withStoredFile(conn, messageId, messageDate, [&](Cursor& c) {
        return streamTo(c, pv::base::pathInside(workFolder, c.text(0)), ExistingTarget::Replace);
    });
}

Result<void> DeleteStoredMessage(Connection& conn, const QString& messageId,
                                 const QDateTime& messageDate) {
    auto tx = conn.begin();
    if (!tx) return makeError(tx.error());
    // Table names cannot be bound as parameters, so they come from this fixed list, while the key
    // values are bound.
    for (const char* table : {"Message_DatTBL", "Message_IdxTbl"}) {
        auto stmt = Statement::prepare(
            *tx, QStringLiteral("delete from %1 where Message_ID = :Message_ID and "
                                "Message_Date = :Message_Date")
                     .arg(QLatin1String(table)));
        if (!stmt) return makeError(stmt.error());
        stmt->setText(QStringLiteral("Message_ID"), messageId);
        stmt->setDateTime(QStringLiteral("Message_Date"), messageDate);
        // Returning before the commit means that a failure on the second table leaves the first
        // deletion uncommitted too.
        if (auto r = stmt->execute(); !r) return r;
    }
    // Reached once both statements have run without error. The number of rows they removed is not
    // examined here.
    return tx->commit();
}

} // namespace pv::store
