// Opening files with the default program through GIO: a private XDG world with a stand-in
// program that records its arguments, so nothing of the machine's own programs is touched.
#include "core/launch/DefaultProgram.h"
#include "core/launch/ProgramWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace pv::launch;

namespace {

// Set by makeWorld() and deleted in main() after the tests. worldPath() uses it unchecked, so
// nothing may ask for a path before makeWorld() has run. Deleting it removes the folder and all
// that the tests wrote.
QTemporaryDir* g_world = nullptr;

QString worldPath(const QString& rel) {
    return g_world->filePath(rel);
}

// The parent folders are created first because QFile::open does not make them. A failed ASSERT
// leaves only this helper: the failure is recorded, but the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // setPermissions replaces the whole set, so reading has to be listed again beside executing;
    // the shell must be able to read the script it runs.
    if (executable) f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// XDG folders inside the temporary world: the stand-in is the default for PDF and plain
// text; the machine's MIME database is used, its programs are not.
void makeWorld() {
    // Created before TMPDIR is changed below, so the world lies in the ordinary temporary folder,
    // while temporary files made later land inside it and go away with it.
    g_world = new QTemporaryDir;
    const QString data = worldPath("data");
    const QString sys = worldPath("sys");
    QDir().mkpath(sys);
    // Only the type database is linked in. This folder has no "applications" beside it, so the
    // desktop file written below is the one program that can be found.
    QFile::link("/usr/share/mime", sys + "/mime");
    // The script writes the argument count and then one argument per line. It writes to a ".tmp"
    // name and renames it, so a reader that waits for the record to exist never sees half of it.
    // The sleep keeps the process alive long enough to be seen running, and 7 cannot be confused
    // with a default exit code of 0.
    writeFile(worldPath("standin.sh"),
              "#!/bin/sh\n"
              "printf '%s\\n' \"$#\" \"$@\" > \"$PV_STANDIN_RECORD.tmp\"\n"
              "mv \"$PV_STANDIN_RECORD.tmp\" \"$PV_STANDIN_RECORD\"\n"
              "sleep 0.3\n"
              "exit 7\n",
              true);
    // %f hands over one local file as a single argument, which is why the record is expected to
    // start with "1".
    writeFile(data + "/applications/pv-standin.desktop",
              "[Desktop Entry]\nType=Application\nName=Standin\nExec=" +
                  QFile::encodeName(worldPath("standin.sh")) +
                  " %f\nMimeType=application/pdf;text/plain;\n");
    writeFile(worldPath("config/mimeapps.list"),
              "[Default Applications]\napplication/pdf=pv-standin.desktop\n"
              "text/plain=pv-standin.desktop\n");
    // GLib keeps the XDG folders it finds on first use, so these variables must be set before
    // anything touches GIO. The started program inherits them too, which is how the script learns
    // where to write its record.
    qputenv("HOME", QFile::encodeName(worldPath("home")));
    qputenv("TMPDIR", QFile::encodeName(g_world->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(sys));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(worldPath("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(worldPath("config")));
    qputenv("PV_STANDIN_RECORD", QFile::encodeName(worldPath("record.txt")));
}

QStringList waitForRecord() {
    const QString path = worldPath("record.txt");
    // Waits at most 100 times 50 ms, about 5 seconds. On a timeout the open fails and the empty
    // list makes the caller's comparison fail instead of hanging.
    for (int i = 0; i < 100 && !QFile::exists(path); ++i)
        QThread::msleep(50);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The record ends with a line break, so splitting "1\npath\n" gives a third, empty piece that
    // is no argument.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

TEST(DefaultProgram, PathWithBlanksAndQuotesIsOneArgumentAndTheEndIsSeen) {
    // A record left by an earlier start would end the wait at once and be taken for this one.
    QFile::remove(worldPath("record.txt"));
    // Blanks would split an unquoted command line, the quotes would break a naive quoting, and
    // $(x) would be run by a shell. The path arrives unchanged only if no step parses it again.
    const QString path = worldPath("files/my \"quoted\" 'file' 報告 $(x).pdf");
    writeFile(path, "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    auto launched = openWithDefaultProgram(path);
    ASSERT_TRUE(launched.ok()) << launched.error().toStdString();
    EXPECT_EQ(launched->programId, QStringLiteral("pv-standin.desktop"));
    EXPECT_GT(launched->pid, 0);
    ProgramWatcher watcher(launched->pid, nullptr, 20);
    bool ended = false;
    // Connected before waitForEnd(), since the signal may come during that call.
    QObject::connect(&watcher, &ProgramWatcher::finished, [&](int) { ended = true; });
    EXPECT_TRUE(watcher.running());
    EXPECT_TRUE(watcher.waitForEnd());
    EXPECT_TRUE(ended);
    EXPECT_EQ(watcher.exitCode(), 7);
    EXPECT_EQ(waitForRecord(), (QStringList{"1", path}));
}

TEST(DefaultProgram, NoAssociatedProgramStartsNothing) {
    const QString path = worldPath("files/data.zzqq");
    // The length is given because the first byte is NUL; without it the array would be empty. It
    // counts 4 control bytes, a blank and 6 letters, 11 in all.
    writeFile(path, QByteArray("\x00\x01\x02\x03 binary", 11));
    auto launched = openWithDefaultProgram(path);
    ASSERT_FALSE(launched.ok());
    // Only the start of the message is compared, which leaves room for a detail after the fixed
    // text.
    EXPECT_TRUE(launched.error().startsWith(kProgramDidNotStart));
}

TEST(DefaultProgram, ExecutableContentIsRefused) {
    struct Case {
        const char* name;
        QByteArray content;
        bool refused;
    };
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape. The length of 18 keeps the zero bytes.
    const QByteArray elf("\x7f"
                         "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00",
                         18);
    // Either the name or the content is enough to refuse a file. "disguised.pdf" has a harmless
    // name over program bytes, "script" has no extension at all, and "macro.vbs" holds plain words
    // under a script's name.
    const std::vector<Case> cases = {
        {"report.pdf", "%PDF-1.4\n", false},
        {"notes.txt", "plain words\n", false},
        {"picture.png", "\x89PNG\r\n\x1a\n", false},
        {"run.sh", "#!/bin/sh\necho hi\n", true},
        {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n", true},
        {"setup.exe", "MZ\x90\x00", true},
        {"tool.jar", "PK\x03\x04", true},
        {"script", "#!/bin/sh\necho hi\n", true},
        {"binary", elf, true},
        {"disguised.pdf", elf, true},
        {"macro.vbs", "MsgBox 1", true},
        {"app.py", "print(1)\n", true},
    };
    for (const auto& c : cases) {
        const QString path = worldPath(QStringLiteral("refuse/") + QLatin1String(c.name));
        writeFile(path, c.content);
        EXPECT_EQ(isExecutableContent(path), c.refused) << c.name;
        if (c.refused) {
            auto launched = openWithDefaultProgram(path);
            ASSERT_FALSE(launched.ok()) << c.name;
            EXPECT_EQ(launched.error(), kNoProgramForType) << c.name;
        }
    }
}

TEST(ProgramWatcher, NoProcessEndsAtOnce) {
    // With no process to watch, the watcher counts as ended from the start, so waitForEnd()
    // returns true without waiting for a signal.
    ProgramWatcher watcher(-1);
    EXPECT_FALSE(watcher.running());
    EXPECT_TRUE(watcher.waitForEnd());
}

} // namespace

int main(int argc, char** argv) {
    // Comes first so that the environment is in place before Qt or GIO can read it. The world is
    // deleted only after the last test, and the result is kept in rc across that.
    makeWorld();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete g_world;
    return rc;
}
