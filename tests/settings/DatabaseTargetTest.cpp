// The database the settings name, read once for the window and the command line, and the one
// embedded-engine rule both follow.
#include "core/settings/DatabaseTarget.h"
#include "core/settings/Settings.h"

#include <gtest/gtest.h>

using namespace pv::settings;

TEST(DatabaseTarget, EmbeddedForNoHostOrLocalhostInAnyCase) {
    const struct {
        const char* host;
        bool embedded;
    } rows[] = {{"", true},
                {"localhost", true},
                {"LocalHost", true},
                {"localhost/3050", true},
                {"db.example.jp", false},
                {"127.0.0.1", false}};
    for (const auto& r : rows)
        EXPECT_EQ(isEmbeddedHost(QString::fromLatin1(r.host)), r.embedded) << r.host;
}

TEST(DatabaseTarget, WindowAndCommandLineReadTheSameMailDbSection) {
    const IniFile ini =
        IniFile::fromBytes("[MailDB]\nServer=db.example.jp/3051\nDBPath=/srv/pv.fdb\n");
    const DatabaseTarget cli = readDatabaseTarget(ini, QString());
    EXPECT_EQ(cli.host, QStringLiteral("db.example.jp/3051"));
    EXPECT_EQ(cli.path, QStringLiteral("/srv/pv.fdb"));
    // A missing User key stays empty on the command line's side; the window fills in SYSDBA for
    // the same file, as checked below.
    EXPECT_TRUE(cli.user.isEmpty());
    EXPECT_FALSE(cli.embedded());

    Settings window;
    window.load(ini, QString(), {}, std::nullopt);
    EXPECT_EQ(window.databaseTarget().host, cli.host);
    EXPECT_EQ(window.databaseTarget().path, cli.path);
    EXPECT_EQ(window.databaseTarget().user, QStringLiteral("SYSDBA")); // the window's default

    // Nothing stored: the embedded engine, no database chosen yet.
    const DatabaseTarget none = readDatabaseTarget(IniFile::fromBytes(""), QString());
    // A missing Server key reads as "localhost", not as an empty host, though both mean the
    // embedded engine.
    EXPECT_EQ(none.host, QStringLiteral("localhost"));
    EXPECT_TRUE(none.embedded());
    EXPECT_TRUE(none.path.isEmpty());

    // An empty host chosen at run time replaces the loaded server, so the target turns from remote
    // to embedded.
    window.setDatabase(QString(), QStringLiteral("/home/u/pv.fdb"));
    EXPECT_TRUE(window.databaseTarget().embedded());
    EXPECT_EQ(window.Ldb_Path1, QStringLiteral("/home/u/pv.fdb"));
}
