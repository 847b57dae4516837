#pragma once
// The Firebird server that tools/fbserver started for this ctest run (fixture
// store_fbserver): its folder comes in PV_FBSERVER_DIR, with its port and SYSDBA password in
// the files "port" and "password" there.

#include <QFile>
#include <QString>
#include <optional>

namespace pvtest {

// Why a server test skips when it is run outside ctest.
inline constexpr const char* kNoFbServerFixture =
    "PV_FBSERVER_DIR not set: run through ctest (fixture store_fbserver)";

struct FbServerFixture {
    QString dir;
    int port = 0; // 0 where the port file is missing or does not hold a number
    QString password;
};

// The server of the fixture; nullopt where PV_FBSERVER_DIR is not set.
inline std::optional<FbServerFixture> fbServerFixture() {
    const auto readTrimmed = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    FbServerFixture server;
    server.dir = qEnvironmentVariable("PV_FBSERVER_DIR");
    if (server.dir.isEmpty()) return std::nullopt;
    server.port = readTrimmed(server.dir + QStringLiteral("/port")).toInt();
    server.password = readTrimmed(server.dir + QStringLiteral("/password"));
    return server;
}

} // namespace pvtest
