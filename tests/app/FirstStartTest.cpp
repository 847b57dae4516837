// A first start of the real program with no settings: it creates the per-user data folder
// (for this user only) with the embedded database in it, connects to it, shows it in the
// caption, leaves no lock or working folder behind after a normal close, and the command
// line finds the same database. A settings file that cannot be written still lets it end.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

QString findFile(const QString& root, const QString& name) {
    QDirIterator it(root, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// The environment of one run of the real program: its own data, channel, lock and
// temporary folders.
QProcessEnvironment runEnvironment(const QTemporaryDir& root) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString user = root.filePath(QStringLiteral("home/.local/share/Kirvane/PostvaultDB"));
    env.insert(QStringLiteral("POSTVAULT_USER_DATA_DIR"), user);
    env.insert(QStringLiteral("POSTVAULT_COMMON_DATA_DIR"),
               root.filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("POSTVAULT_EXE_DIR"), root.filePath(QStringLiteral("exe")));
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(QLatin1String(xdg), root.filePath(QStringLiteral("xdg/") + QLatin1String(xdg)));
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    const QString run = root.filePath(QStringLiteral("run"));
    QDir().mkpath(run);
    QFile::setPermissions(run,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), run + QStringLiteral("/firebird"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

QString waitForCaption(const QString& root) {
    QString title;
    for (int i = 0; i < 300 && title.isEmpty(); ++i) {
        QThread::msleep(100);
        const QString path = findFile(root, QStringLiteral("$FormTitle.txt"));
        if (!path.isEmpty()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                title = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).trimmed();
        }
    }
    return title;
}

int ownerOnly(const QString& path) {
    return int(QFileInfo(path).permissions() & 0x0077);
}

} // namespace

TEST(FirstStart, CreatesAndConnectsTheEmbeddedDatabase) {
    QTemporaryDir root;
    QProcess app;
    const QProcessEnvironment env = runEnvironment(root);
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PV_POSTVAULT_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    EXPECT_EQ(waitForCaption(root.path()), QStringLiteral("Postvault管理 -- Postvault.fdb"));
    // The database lies in the per-user folder, and both are the user's alone.
    const QString user = env.value(QStringLiteral("POSTVAULT_USER_DATA_DIR"));
    const QString db = user + QStringLiteral("/Postvault.fdb");
    EXPECT_GT(QFileInfo(db).size(), 0);
    EXPECT_EQ(ownerOnly(user), 0);
    EXPECT_EQ(ownerOnly(db), 0);
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("exe/config"))));

    // A normal close, asked for at once (during the splash wait): the lock and the working
    // folder go, the settings are written.
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(findFile(root.path(), QStringLiteral("Semafore")).isEmpty());
    QDirIterator work(root.path(), {QStringLiteral("mail_dat")}, QDir::Dirs,
                      QDirIterator::Subdirectories);
    EXPECT_FALSE(work.hasNext());
    EXPECT_EQ(ownerOnly(user + QStringLiteral("/postvault.ini")), 0);
    EXPECT_EQ(ownerOnly(user + QStringLiteral("/$SMTPPass_Code")), 0);

    // The command line, from another folder, finds the same database without being told.
    QProcess store;
    store.setProcessEnvironment(env);
    store.start(QStringLiteral(PV_CLI_EXE),
                {QStringLiteral("store"), QStringLiteral("--db"), db,
                 QStringLiteral(PV_SOURCE_DIR "/tests/fixtures/store/first.eml")});
    ASSERT_TRUE(store.waitForFinished(30000));
    EXPECT_EQ(store.exitCode(), 0) << store.readAllStandardError().toStdString();
    QProcess list;
    list.setProcessEnvironment(env);
    list.start(QStringLiteral(PV_CLI_EXE), {QStringLiteral("list")});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    EXPECT_TRUE(list.readAllStandardOutput().contains("<first@example.jp>"));
}

TEST(FirstStart, AnUnwritableSettingsFileIsReportedAndTheProgramStillEnds) {
    QTemporaryDir root;
    const QProcessEnvironment env = runEnvironment(root);
    const QString user = env.value(QStringLiteral("POSTVAULT_USER_DATA_DIR"));
    ASSERT_TRUE(QDir().mkpath(user + QStringLiteral("/postvault.ini"))); // a folder in its place
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PV_POSTVAULT_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    EXPECT_EQ(waitForCaption(root.path()), QStringLiteral("Postvault管理 -- Postvault.fdb"));
    QThread::msleep(1500); // past the splash wait: the window is shown
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000)) << "the program did not end";
    EXPECT_EQ(app.exitCode(), 0);
    // Reported once (to the error output, as nobody is there to answer a box).
    const QString err = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_EQ(err.count(QStringLiteral("に書き込めませんでした")), 1) << err.toStdString();
    EXPECT_TRUE(QFileInfo(user + QStringLiteral("/postvault.ini")).isDir());
    EXPECT_TRUE(findFile(root.path(), QStringLiteral("Semafore")).isEmpty());
}
