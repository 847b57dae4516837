// The settings switch with a stored SMTP password and send logs, under a private Secret
// Service (tools/with-secret-service): the password file's key follows the file, the old
// key is removed, and "SendLog/" moves with the settings and is found again for a resume.
#include "core/secret/SecretStore.h"
#include "core/send/PasswordFile.h"
#include "core/send/SendLog.h"
#include "core/settings/SettingsSwitch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pv::settings;

namespace {

// Makes the parent folders first, so callers can name a nested path straight away. A failed
// ASSERT_TRUE returns from this helper only; the calling test is marked failed but runs on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The switch is handed both halves of moving a key: copying it to the new path, and dropping the
// one under the old path.
FileSecretHooks keyHooks() {
    return {pv::send::copyFileKey, pv::send::dropFileKey};
}

// Keys are looked up by absolute file path. A failed lookup reads as false too, the same as no
// key, so a false result means "removed" only while the Secret Service answers.
bool keyFiledUnder(const QString& path) {
    auto found =
        pv::secret::lookupSecret(pv::send::kPasswordKeyService, QFileInfo(path).absoluteFilePath());
    return found && found->has_value();
}

} // namespace

// Goes from individual to common settings and back with one stored password and one unfinished
// send log, and reads both again after each switch.
TEST(SettingsSwitchSecrets, PasswordAndSendLogFollowBothWays) {
    // A secret that does not exist is no error, just an empty result. An error here means that no
    // service answers, and then the test is skipped instead of failing.
    if (auto probe = pv::secret::lookupSecret(QStringLiteral("pv probe"), QStringLiteral("x"));
        !probe)
        GTEST_SKIP() << "no usable Secret Service: " << probe.error().toStdString();
    QTemporaryDir dir;
    DataLocations loc;
    loc.perUserFolder = dir.filePath(QStringLiteral("home/Kirvane/PostvaultDB"));
    loc.commonFolder = dir.filePath(QStringLiteral("var/Kirvane/PostvaultDB"));
    loc.exeFolder = dir.filePath(QStringLiteral("bin"));
    loc.exeName = QStringLiteral("postvault");
    writeAll(loc.perUserFolder + "/postvault.ini", "mine");
    QDir().mkpath(loc.commonFolder);
    const QString oldPw = loc.perUserFolder + "/" + pv::send::kPasswordFileName;
    ASSERT_TRUE(pv::send::storePasswordFile(oldPw, QStringLiteral("s3cret")).ok());
    // An unfinished run in the per-user folder's send log.
    {
        // The block ends the log's life before the folder is switched. One delivery is recorded
        // and nothing marks the run as finished, which is what makes it a run to resume.
        pv::send::SendLog log;
        ASSERT_TRUE(log.open(loc.perUserFolder + "/SendLog/20270101-100000-000.log").ok());
        pv::send::SendRoute route;
        route.host = QStringLiteral("mail.example.jp");
        route.port = QStringLiteral("587");
        ASSERT_TRUE(log.writeRoute(route).ok());
        ASSERT_TRUE(log.append({QDateTime::currentDateTime(), 1, QStringLiteral("a@example.jp"),
                                pv::send::DeliveryResult::Sent, QStringLiteral("250 ok")})
                        .ok());
    }

    bool flag = true;
    SwitchHooks hooks;
    // Yes to each question, so the switch is never stopped by an answer.
    hooks.ask = [](const Question&) { return Answer::Yes; };
    hooks.secrets = keyHooks();
    const SwitchResult r = switchToCommon(loc, loc.perUserFolder, QString(), flag, hooks);
    ASSERT_TRUE(r.errors.isEmpty()) << r.errors.join('\n').toStdString();
    EXPECT_EQ(r.dataFolder, loc.commonFolder);
    EXPECT_FALSE(QFileInfo::exists(loc.perUserFolder)) << "nothing of the user's was left";
    const QString newPw = loc.commonFolder + "/" + pv::send::kPasswordFileName;
    // Needs the key under the new path as well as the file itself: had only the file been moved,
    // the password could not be read here.
    auto pw = pv::send::readPasswordFile(newPw);
    ASSERT_TRUE(pw.ok()) << pw.error().toStdString();
    EXPECT_EQ(*pw, QStringLiteral("s3cret"));
    EXPECT_FALSE(keyFiledUnder(oldPw)) << "the old key is removed";
    const QString log = pv::send::SendLog::newestUnfinishedLog(loc.commonFolder);
    EXPECT_EQ(QFileInfo(log).fileName(), QStringLiteral("20270101-100000-000.log"));
    // Qt keeps one hex digit for each class of user, so 0x0700 is read, write and enter for the
    // user and nothing for group and others. The mask 0x0777 leaves out the separate owner digit
    // (0x7000).
    EXPECT_EQ(int(QFileInfo(loc.commonFolder + "/SendLog").permissions() & 0x0777), 0x0700);
    // 0x0600 is read and write for the user alone: the log names recipients, so the move must not
    // open it to others.
    EXPECT_EQ(int(QFile::permissions(log) & 0x0777), 0x0600);
    auto state = pv::send::SendLog::readResume(log);
    ASSERT_TRUE(state.ok());
    // The address already sent to is still known after the move, so a resumed run can pass over
    // it.
    EXPECT_TRUE(state->done.contains(QStringLiteral("a@example.jp")));

    // And back to individual settings, copying from the common ones.
    const SwitchResult back = switchToIndividual(
        loc, loc.commonFolder, [](const Question&) { return Answer::Yes; }, keyHooks());
    ASSERT_TRUE(back.errors.isEmpty()) << back.errors.join('\n').toStdString();
    auto again = pv::send::readPasswordFile(oldPw);
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(*again, QStringLiteral("s3cret"));
    EXPECT_FALSE(pv::send::SendLog::newestUnfinishedLog(loc.perUserFolder).isEmpty());
}

// Something of the user's inside "SendLog/" is not the program's to move: refused, untouched.
TEST(SettingsSwitchSecrets, AFolderInsideSendLogStopsTheSwitch) {
    QTemporaryDir dir;
    DataLocations loc;
    loc.perUserFolder = dir.filePath(QStringLiteral("home/Kirvane/PostvaultDB"));
    loc.commonFolder = dir.filePath(QStringLiteral("var/Kirvane/PostvaultDB"));
    loc.exeFolder = dir.filePath(QStringLiteral("bin"));
    loc.exeName = QStringLiteral("postvault");
    writeAll(loc.perUserFolder + "/postvault.ini", "mine");
    // A folder, where the log directory otherwise holds plain log files; this alone is what the
    // switch must stop at.
    writeAll(loc.perUserFolder + "/SendLog/mine/notes.txt", "x");
    QDir().mkpath(loc.commonFolder);
    bool flag = true;
    SwitchHooks hooks;
    // The answers are all Yes, so the refusal comes from the check of the folder and not from the
    // user.
    hooks.ask = [](const Question&) { return Answer::Yes; };
    const SwitchResult r = switchToCommon(loc, loc.perUserFolder, QString(), flag, hooks);
    // One error naming the folder, the user's file still in place and no restart asked for: the
    // switch stopped before it moved anything of the user's.
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].contains(QStringLiteral("SendLog")));
    EXPECT_TRUE(QFileInfo::exists(loc.perUserFolder + "/SendLog/mine/notes.txt"));
    EXPECT_FALSE(r.restartRequired);
}
