// The PGP tests need an event loop (the runs end through it) and real gpg. Each run gets a
// world of its own: HOME, TMPDIR and the program's data folders inside one temporary folder,
// so the command-line program never reads the user's settings.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir world;
    for (const char* sub : {"home", "user", "common", "exe"})
        QDir().mkpath(world.filePath(QString::fromLatin1(sub)));
    qputenv("HOME", QFile::encodeName(world.filePath("home")));
    qputenv("TMPDIR", QFile::encodeName(world.path()));
    qputenv("POSTVAULT_USER_DATA_DIR", QFile::encodeName(world.filePath("user")));
    qputenv("POSTVAULT_COMMON_DATA_DIR", QFile::encodeName(world.filePath("common")));
    qputenv("POSTVAULT_EXE_DIR", QFile::encodeName(world.filePath("exe")));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
