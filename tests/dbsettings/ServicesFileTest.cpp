// The services file rules on files in a temporary folder, and the path history file.
#include "core/dbsettings/ServicesFile.h"
#include "core/dbsettings/PathHistory.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pv::dbsettings;

namespace {

// Checks how entries in a services file are recognised, how one is appended when absent, and how
// the path history is ordered, capped, saved and loaded. writeFile sets up a file in a temporary
// folder, the function under test works on its path, and readFile fetches the raw bytes, so that
// line ends and the byte order mark are compared too. Within CheckAndRegister the order of calls
// matters, since a later call relies on the line an earlier one appended.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ServicesFile, OnlyAnActiveGdsDbEntryOnTcp3050Counts) {
    const struct {
        const char* line;
        bool registers;
    } cases[] = {
        {"gds-db          3050/tcp        gds_db          # InterBase Database Remote Protocol",
         true}, // Debian's own line, through the alias
        {"gds_db           3050/tcp                           #Borland InterBase Server", true},
        {"GDS_DB\t3050/tcp", true},
        {"#gds_db 3050/tcp", false}, // commented out
        {"# gds_db is the InterBase port", false},
        {"fb 3050/tcp # gds_db", false}, // only in the comment
        {"gds_db 3050/udp", false},
        {"gds_db 3051/tcp", false},
        {"gds_dbx 3050/tcp", false},
        {"", false},
    };
    // Each line is judged by itself, without a file; the text after << shows which line failed.
    for (const auto& c : cases)
        EXPECT_EQ(registersGdsDb(QByteArray(c.line)), c.registers) << c.line;
}

TEST(ServicesFile, CheckAndRegister) {
    QTemporaryDir dir;
    const QString debian =
        writeFile(dir, "debian", "ssh 22/tcp\ngds-db 3050/tcp gds_db # InterBase\n");
    EXPECT_EQ(checkServices(debian), ServicesState::Registered);
    EXPECT_EQ(RegisterServerService(debian), RegisterOutcome::AlreadyRegistered);

    EXPECT_EQ(checkServices(dir.filePath(QStringLiteral("none"))), ServicesState::Missing);
    EXPECT_EQ(RegisterServerService(dir.filePath(QStringLiteral("none"))),
              RegisterOutcome::Missing);

    const QString commented = writeFile(dir, "commented", "ssh 22/tcp\n#gds_db 3050/tcp\n");
    EXPECT_EQ(checkServices(commented), ServicesState::NotRegistered);
    EXPECT_EQ(RegisterServerService(commented), RegisterOutcome::Registered);
    // The commented entry does not count and stays where it was; the new line goes below it.
    EXPECT_EQ(readFile(commented), "ssh 22/tcp\n#gds_db 3050/tcp\n" + kServicesLine + "\n");
    EXPECT_EQ(kServicesLine.size(), 77);
    // Finds the line appended by the call above, so a repeated registration has nothing to add.
    EXPECT_EQ(RegisterServerService(commented), RegisterOutcome::AlreadyRegistered);

    // No final line end: the entry still starts a line of its own.
    const QString open = writeFile(dir, "open", "ssh 22/tcp");
    EXPECT_EQ(RegisterServerService(open), RegisterOutcome::Registered);
    EXPECT_EQ(readFile(open), "ssh 22/tcp\n" + kServicesLine + "\n");

    // A file with CR LF line ends keeps them.
    const QString crlf = writeFile(dir, "crlf", "ssh 22/tcp\r\n");
    EXPECT_EQ(RegisterServerService(crlf), RegisterOutcome::Registered);
    EXPECT_EQ(readFile(crlf), "ssh 22/tcp\r\n" + kServicesLine + "\r\n");
}

TEST(ServicesFile, UnwritableFileIsLeftAlone) {
    QString path;
    QTemporaryDir dir;
    if (::geteuid() == 0) {
        // The super-user writes through file modes; a procfs file refuses every write.
        path = QStringLiteral("/proc/version");
    } else {
        path = writeFile(dir, "ro", "ssh 22/tcp\n");
        QFile::setPermissions(path, QFile::ReadOwner);
    }
    // Taken before the attempt, so that a refused write which still emptied or shortened the file
    // would show.
    const QByteArray before = readFile(path);
    EXPECT_EQ(RegisterServerService(path), RegisterOutcome::NotWritable);
    EXPECT_EQ(readFile(path), before);
}

TEST(PathHistory, TwentyEntriesNewestFirstWithByteOrderMark) {
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 1; i <= 21; ++i)
        addPathToHistory(paths, QStringLiteral("/db/%1.fdb").arg(i));
    addPathToHistory(paths, QStringLiteral("/db/15.fdb")); // chosen again: moves to the top
    // The 21 additions leave 21 down to 2, since the oldest path falls out beyond 20 entries.
    // Moving 15 up then gives 15, 21, 20 and so on down to 2, without a second 15.
    ASSERT_EQ(paths.size(), 20);
    EXPECT_EQ(paths.first(), QStringLiteral("/db/15.fdb"));
    EXPECT_FALSE(paths.contains(QStringLiteral("/db/1.fdb")));
    EXPECT_TRUE(paths.contains(QStringLiteral("/db/2.fdb")));
    EXPECT_EQ(paths.count(QStringLiteral("/db/15.fdb")), 1);
    ASSERT_TRUE(savePathHistory(dir.path(), paths).ok());
    const QByteArray bytes = readFile(dir.filePath(kPathHistoryFile));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF/db/15.fdb\r\n"));
    // The byte order mark and the CR LF ends belong to the file and not to the paths: if loading
    // kept them, the lists would differ.
    EXPECT_EQ(loadPathHistory(dir.path()), paths);
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(loadPathHistory(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

} // namespace
