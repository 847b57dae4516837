// Window-free rules of the shell: resolution sizes, zoom and list font steps, the start
// argument, the folder lock between holders, and the single-instance guard's exchange.
#include "core/shell/AboutTexts.h"
#include "core/shell/CleanLaunch.h"
#include "core/shell/Delay.h"
#include "core/shell/DpiLayout.h"
#include "core/shell/FolderLock.h"
#include "core/shell/InstanceGuard.h"
#include "core/shell/StartArgument.h"
#include "core/shell/WindowRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace pv::shell;

TEST(DpiLayout, SizesFollowTheResolutionWithHalvesToEven) {
    struct Row {
        int dpi, panel0, panel1, splitter, buttons, browser;
    };
    const Row rows[] = {
        {96, 140, 50, 5, 24, 24},    {120, 175, 62, 6, 24, 24}, // 62.5 -> 62
        {144, 210, 75, 8, 32, 32},                              // 7.5 -> 8
        {168, 245, 88, 9, 32, 32},                              // 87.5 -> 88, 8.75 -> 9
        {192, 280, 100, 10, 48, 32},
    };
    for (const Row& r : rows) {
        const DpiLayout l = dpiLayout(r.dpi);
        EXPECT_EQ(l.statusPanel0Width, r.panel0) << r.dpi;
        EXPECT_EQ(l.statusPanel1Width, r.panel1) << r.dpi;
        EXPECT_EQ(l.splitterHeight, r.splitter) << r.dpi;
        EXPECT_EQ(l.buttonImageSize, r.buttons) << r.dpi;
        EXPECT_EQ(l.browserImageSize, r.browser) << r.dpi;
    }
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_DOUBLE_EQ(dpiLayout(144).cFunc, 1.5);
}

TEST(WindowRules, ZoomAndListFontSteps) {
    EXPECT_DOUBLE_EQ(zoomStep(1.0, true), 1.1);
    EXPECT_DOUBLE_EQ(zoomStep(1.0, false), 0.9);
    EXPECT_EQ(zoomPercent(zoomStep(1.0, true)), 110);
    EXPECT_EQ(zoomPercent(zoomStep(0.7, true)), 77);
    EXPECT_EQ(zoomPercent(0.999), 99); // truncated, not rounded

    int s = 8;
    for (int expected : {9, 10, 11, 12}) {
        s = listFontLarger(s);
        EXPECT_EQ(s, expected);
    }
    EXPECT_EQ(listFontSmaller(11), 9);
    EXPECT_EQ(listFontSmaller(9), 8);
    EXPECT_EQ(listFontLarger(20), 22);
    EXPECT_EQ(listFontSmaller(1), 1); // never reaches an unusable size

    EXPECT_EQ(caretText(3, 12), QStringLiteral("Line:   3 Col:  12"));
    EXPECT_EQ(pmodeAfterUndock(0x11, "DB List View", true), 0x111);
    EXPECT_EQ(pmodeAfterUndock(0x111, "DB List View", false), 0x11);
    EXPECT_EQ(pmodeAfterUndock(0x11, "HTML", true), 0x11);
    EXPECT_EQ(chooseStyle(2, 2), StyleChoice::Unchanged);
    EXPECT_EQ(chooseStyle(1, 2), StyleChoice::AskRestart);
}

TEST(StartArgument, HelpNumbersFilesAndOther) {
    QTemporaryDir dir;
    const QString eml = dir.filePath("a.eml");
    QFile f(eml);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QDir().mkpath(dir.filePath("Helpdesk"));
    const QString helpdesk = dir.filePath("Helpdesk/inquiry.eml");
    QFile h(helpdesk);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.close();
    struct Row {
        QString arg;
        StartArgument::Kind kind;
        int style;
    };
    const Row rows[] = {
        {QString(), StartArgument::Kind::None, 0},
        {"/HELP", StartArgument::Kind::Help, 0},
        {"xHelpx", StartArgument::Kind::Help, 0},
        {"2", StartArgument::Kind::Style, 2},
        {"3", StartArgument::Kind::Style, 3},
        {"7", StartArgument::Kind::Style, 0},
        {"-1", StartArgument::Kind::Style, 0},
        {"x", StartArgument::Kind::None, 0},
        {eml, StartArgument::Kind::File, 0},
        // A mail file whose path holds "help" is a mail file, also when it is missing.
        {helpdesk, StartArgument::Kind::File, 0},
        {dir.filePath("Helpdesk/gone.eml"), StartArgument::Kind::MissingFile, 0},
        {"/home/u/letters/gone.txt", StartArgument::Kind::MissingFile, 0},
        {"inquiry.msg", StartArgument::Kind::MissingFile, 0},
    };
    for (const Row& r : rows) {
        const StartArgument a = parseStartArgument(r.arg);
        EXPECT_EQ(a.kind, r.kind) << r.arg.toStdString();
        EXPECT_EQ(a.style, r.style) << r.arg.toStdString();
    }
    EXPECT_EQ(kCommandLineHelpText,
              QStringLiteral("コマンドライン引数\r\n0:Win/1:ライト/2:ダーク/3:Win10"));
}

TEST(FolderLock, ExclusiveBetweenHoldersAndDeletedOnRelease) {
    QTemporaryDir dir;
    const QString db = dir.filePath("mail.fdb");
    const QString lockPath = dir.filePath("Semafore");
    FolderLock first;
    ASSERT_TRUE(first.take(db));
    EXPECT_TRUE(QFileInfo::exists(lockPath));
    EXPECT_GE(first.handle(), 0);

    FolderLock second; // another holder (a separate open file, as another process has)
    EXPECT_FALSE(second.take(db));
    EXPECT_EQ(second.handle(), -1);
    second.release(); // not held: must not delete the other's lock
    EXPECT_TRUE(QFileInfo::exists(lockPath));

    first.release();
    EXPECT_FALSE(QFileInfo::exists(lockPath));
    EXPECT_TRUE(second.take(db)); // a left-over file is opened and locked again
}

TEST(AboutTexts, VersionFromDottedText) {
    EXPECT_EQ(versionLabelText("0.1.0"), QStringLiteral("バージョン: 0.1.0.0"));
    EXPECT_EQ(versionLabelText("1.2.3.4"), QStringLiteral("バージョン: 1.2.3.4"));
    EXPECT_TRUE(operatingSystemText().contains(QStringLiteral("\nBuild ")));
}

TEST(InstanceGuard, SecondCopyAsksTheFirstToRaise) {
    int argc = 1;
    char name[] = "test_shell";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QTemporaryDir runtime; // this run's own channel folder
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString token = instanceTokenName(QStringLiteral("postvault"));
    EXPECT_EQ(token, runtime.filePath(QStringLiteral("postvault.instance")));
    InstanceGuard first(token);
    EXPECT_FALSE(first.otherRunning());
    ASSERT_TRUE(first.add());
    QStringList asked;
    first.setRaiseHandler([&](const QString& title) {
        asked << title;
        return title == QStringLiteral("Postvault管理 -- mail.fdb");
    });

    // The second copy runs its blocking exchange on another thread while this one serves.
    bool otherRunning = false, raisedByAppTitle = true, raisedByCaption = false;
    QStringList opened;
    first.setOpenHandler([&](const QString& path) {
        opened << path;
        return true;
    });
    bool handedOver = false;
    const QString mail = runtime.filePath(QStringLiteral("受信 メール.eml"));
    QThread* second = QThread::create([&] {
        InstanceGuard copy(token);
        otherRunning = copy.otherRunning();
        raisedByAppTitle = copy.askToRaise(QStringLiteral("Postvault管理"));
        raisedByCaption = copy.askToRaise(QStringLiteral("Postvault管理 -- mail.fdb"));
        handedOver = copy.askToOpen(mail);
    });
    second->start();
    while (!second->wait(10))
        QCoreApplication::processEvents();
    delete second;
    EXPECT_TRUE(otherRunning);
    EXPECT_FALSE(raisedByAppTitle);
    EXPECT_TRUE(raisedByCaption);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(opened, QStringList{mail});
    EXPECT_EQ(QFileInfo(token).ownerId(), ::geteuid());

    // Once removed, the token is free for a restarted copy.
    first.remove();
    InstanceGuard restarted(token);
    EXPECT_FALSE(restarted.otherRunning());
    EXPECT_TRUE(restarted.add());
}

TEST(InstanceGuard, ChannelOnlyInAFolderOfTheUsersOwn) {
    QTemporaryDir tmp;
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    qputenv("HOME", QFile::encodeName(tmp.filePath(QStringLiteral("home"))));
    QDir().mkpath(tmp.filePath(QStringLiteral("home")));
    // A runtime folder others can enter is not used: a 0700 folder in the temporary folder.
    QDir().mkpath(tmp.filePath(QStringLiteral("open")));
    QFile::setPermissions(tmp.filePath(QStringLiteral("open")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::WriteOther |
                              QFileDevice::ExeOther);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.filePath(QStringLiteral("open"))));
    const QString own = tmp.filePath(QStringLiteral("postvault-%1").arg(::geteuid()));
    EXPECT_EQ(instanceTokenName(QStringLiteral("postvault")),
              own + QStringLiteral("/postvault.instance"));
    EXPECT_EQ(QFileInfo(own).permissions() & 0x0077, 0);
    // Someone else made that folder first: it is not ours, a folder in our home is used.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
        EXPECT_EQ(
            instanceTokenName(QStringLiteral("postvault")),
            tmp.filePath(QStringLiteral("home/.cache/postvault-instance/postvault.instance")));
    }
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("TMPDIR");
}

TEST(CleanLaunch, DescriptorsAreClosedOnExec) {
    QTemporaryDir dir;
    // Opened as the database engine opens its file: without close-on-exec.
    const int fd =
        ::open(QFile::encodeName(dir.filePath(QStringLiteral("database.fdb"))).constData(),
               O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    closeDescriptorsOnExec();
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(0, F_GETFD) & FD_CLOEXEC, 0); // standard input is still handed on
    // A program started now does not see it.
    QProcess ls;
    ls.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("ls -l /proc/self/fd")});
    ASSERT_TRUE(ls.waitForFinished());
    EXPECT_FALSE(QString::fromLocal8Bit(ls.readAllStandardOutput())
                     .contains(QStringLiteral("database.fdb")));
    ::close(fd);
}

TEST(Delay, ProcessesEventsWhileWaiting) {
    int argc = 1;
    char name[] = "test_shell";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    Delay(100);
    EXPECT_TRUE(fired); // a timer event ran inside the wait
    EXPECT_GE(clock.elapsed(), 95);
}
