// A first start of the real program with no settings: it creates the embedded database in
// the data folder, connects to it, shows it in the caption, and leaves no lock or working
// folder behind after a normal close.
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

} // namespace

TEST(FirstStart, CreatesAndConnectsTheEmbeddedDatabase) {
    QTemporaryDir root;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("POSTVAULT_USER_DATA_DIR"), root.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("POSTVAULT_COMMON_DATA_DIR"),
               root.filePath(QStringLiteral("common")));
    env.insert(QStringLiteral("POSTVAULT_EXE_DIR"), root.filePath(QStringLiteral("exe")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(PV_POSTVAULT_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString title;
    for (int i = 0; i < 300 && title.isEmpty(); ++i) {
        QThread::msleep(100);
        const QString path = findFile(root.path(), QStringLiteral("$FormTitle.txt"));
        if (!path.isEmpty()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                title = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).trimmed();
        }
    }
    EXPECT_EQ(title, QStringLiteral("Postvault管理 -- Postvault.fdb"));
    const QString db = findFile(root.path(), QStringLiteral("Postvault.fdb"));
    EXPECT_FALSE(db.isEmpty());
    EXPECT_GT(QFileInfo(db).size(), 0);

    // A normal close, asked for at once (during the splash wait): the lock and the working
    // folder go, the settings are written.
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(findFile(root.path(), QStringLiteral("Semafore")).isEmpty());
    QDirIterator work(root.path(), {QStringLiteral("mail_dat")}, QDir::Dirs,
                      QDirIterator::Subdirectories);
    EXPECT_FALSE(work.hasNext());
    EXPECT_FALSE(findFile(root.path(), QStringLiteral("postvault.ini")).isEmpty());
}
