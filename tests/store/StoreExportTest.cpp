// The export's target: a table of what may already stand at the target path (nothing, a
// file, a folder, links to a file, to a folder, to nowhere, to itself), with and without
// replacing. Nothing is ever written through a link, nothing is created outside the export
// folder, a refused or failed export changes nothing, and no temporary file is left.
#include "StoreTestSupport.h"

#include "core/store/MessageStore.h"
#include "core/store/StoredMessages.h"

#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

using namespace pv::store;
using namespace pv::store::test;

namespace {

// The order of the values matters: the refused branch below tests entry >= LinkToFile to mean
// "some kind of link". A new kind that is not a link must therefore go before LinkToFile, and a
// new kind of link after it.
enum class Entry { None, File, Folder, LinkToFile, LinkToFolder, DanglingLink, LinkToItself };

const char* entryName(Entry e) {
    switch (e) {
    case Entry::None:
        return "nothing";
    case Entry::File:
        return "a file";
    case Entry::Folder:
        return "a folder";
    case Entry::LinkToFile:
        return "a link to a file outside";
    case Entry::LinkToFolder:
        return "a link to a folder outside";
    case Entry::DanglingLink:
        return "a link to nowhere outside";
    case Entry::LinkToItself:
        return "a link to itself";
    }
    return "";
}

// A file that cannot be opened gives "<missing>", so a comparison tells it apart from an empty
// file. Opening follows links, so the content alone does not show whether the path itself is a
// link; isLink answers that.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// lstat looks at the entry itself and not at what it points to, so a dangling link and a link to
// itself count as links too. A path where nothing stands gives false.
bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(ExportTarget, LinksAreNeverFollowed) {
    struct Case {
        Entry entry;
        ExistingTarget existing;
        bool exported; // else refused with kind Exists
    };
    // Each kind of entry appears once with Keep and once with Replace. Keep exports just where
    // nothing stands; Replace also takes the place of a file or a link, but never of a folder.
    const Case cases[] = {
        {Entry::None, ExistingTarget::Keep, true},
        {Entry::None, ExistingTarget::Replace, true},
        {Entry::File, ExistingTarget::Keep, false},
        {Entry::File, ExistingTarget::Replace, true},
        {Entry::Folder, ExistingTarget::Keep, false},
        {Entry::Folder, ExistingTarget::Replace, false},
        {Entry::LinkToFile, ExistingTarget::Keep, false},
        {Entry::LinkToFile, ExistingTarget::Replace, true},
        {Entry::LinkToFolder, ExistingTarget::Keep, false},
        {Entry::LinkToFolder, ExistingTarget::Replace, true},
        {Entry::DanglingLink, ExistingTarget::Keep, false},
        {Entry::DanglingLink, ExistingTarget::Replace, true},
        {Entry::LinkToItself, ExistingTarget::Keep, false},
        {Entry::LinkToItself, ExistingTarget::Replace, true},
    };
    QTemporaryDir dir;
    Connection conn;
    ASSERT_TRUE(openNewDatabase(conn, dir.filePath(QStringLiteral("export.fdb"))));
    const QByteArray bytes = "From: a@x\r\nSubject: s\r\n\r\nbody\r\n";
    const auto rec =
        makeRecord(dir.path(), QStringLiteral("<e@x>"), QStringLiteral("2024/03/05 14:07:09"),
                   QStringLiteral("e.eml"), bytes);
    ASSERT_TRUE(DBUpdateExecute(conn, rec, UpdateOptions{}).result.ok());
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));

    int n = 0;
    for (const Case& c : cases) {
        const std::string label = std::string(entryName(c.entry)) +
                                  (c.existing == ExistingTarget::Keep ? ", keep" : ", replace");
        // Every case works in a folder of its own, case1 to case14, so what one case leaves behind
        // cannot change the result of the next.
        const QString root = dir.filePath(QStringLiteral("case%1").arg(++n));
        const QString out = root + QStringLiteral("/out");
        const QString outside = root + QStringLiteral("/outside");
        ASSERT_TRUE(QDir().mkpath(out) && QDir().mkpath(outside + QStringLiteral("/folder")));
        const QString victim = writeFile(outside + QStringLiteral("/victim.eml"), "victim");
        const QString nowhere = outside + QStringLiteral("/nowhere.eml");
        const QString target = out + QStringLiteral("/t.eml");
        // ASSERT_EQ needs a function that returns void and leaves just that function: a failed
        // symlink is recorded, but the case around the lambda goes on.
        const auto link = [&](const QString& to) {
            ASSERT_EQ(
                ::symlink(QFile::encodeName(to).constData(), QFile::encodeName(target).constData()),
                0);
        };
        switch (c.entry) {
        case Entry::None:
            break;
        case Entry::File:
            writeFile(target, "old");
            break;
        case Entry::Folder:
            // The inner folder makes the target a folder with content, so the check after the
            // refusal can tell that nothing in it was removed.
            ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
            break;
        case Entry::LinkToFile:
            link(victim);
            break;
        case Entry::LinkToFolder:
            link(outside + QStringLiteral("/folder"));
            break;
        case Entry::DanglingLink:
            link(nowhere);
            break;
        case Entry::LinkToItself:
            // Resolving this link never reaches a file, so a test for existence that follows links
            // would take the path as free.
            link(target);
            break;
        }

        auto r = exportStoredFile(conn, QStringLiteral("<e@x>"), when, target, c.existing);
        EXPECT_EQ(r.ok(), c.exported) << label << ": " << r.error().toStdString();
        if (c.exported) {
            // This has to be checked on its own: readAll and stat below follow links, so a link to
            // a file with the right bytes would pass them.
            EXPECT_FALSE(isLink(target)) << label;
            EXPECT_EQ(readAll(target), bytes) << label;
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0) << label;
            // The mask drops the file type bits and leaves the permissions: 0100600 & 0777 is
            // 0600, read and write for the owner alone.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << label;
        } else {
            EXPECT_EQ(r.errorCode(), pv::ErrorCode::Exists) << label;
            if (c.entry == Entry::File) {
                EXPECT_EQ(readAll(target), "old") << label;
            }
            if (c.entry == Entry::Folder) {
                EXPECT_TRUE(QFileInfo(target + "/inside").isDir());
            }
            if (c.entry >= Entry::LinkToFile) {
                EXPECT_TRUE(isLink(target)) << label;
            }
        }
        // Outside the folder nothing changed and nothing appeared.
        EXPECT_EQ(readAll(victim), "victim") << label;
        // An export that wrote through the dangling link would have created this file.
        EXPECT_FALSE(QFileInfo::exists(nowhere)) << label;
        EXPECT_TRUE(QDir(outside + QStringLiteral("/folder")).isEmpty()) << label;
        // The two entries are "folder" and "victim.eml". Hidden entries are listed as well, so a
        // temporary file with a leading dot would raise the count.
        EXPECT_EQ(
            QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
            2)
            << label;
        // Only the target stands in the export folder: no temporary file is left.
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot),
                  (c.exported || c.entry != Entry::None ? QStringList{QStringLiteral("t.eml")}
                                                        : QStringList{}))
            << label;
    }

    // A message that is not stored writes nothing.
    const QString none = dir.filePath(QStringLiteral("none.eml"));
    EXPECT_FALSE(exportStoredFile(conn, QStringLiteral("<none@x>"), when, none).ok());
    EXPECT_FALSE(QFileInfo::exists(none));
}

} // namespace
