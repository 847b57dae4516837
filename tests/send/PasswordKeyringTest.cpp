// The password file under a real Secret Service (run through tools/with-secret-service).
#include "core/secret/SecretStore.h"
#include "core/send/PasswordFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace pv::send;

// Stores passwords with storePasswordFile and reads them back, checking both the file and the key
// that the keyring holds for it. The two tests need opposite sessions: the first a working
// keyring, the second one where storing the key fails. The macro skips a test unless the wrapper's
// variable is set, so a plain run leaves the user's own keyring alone; it must stand directly in
// the test body, because GTEST_SKIP returns from the function it is in.
#define REQUIRE_PRIVATE_SERVICE()                                                                  \
    if (qEnvironmentVariableIsEmpty("PV_SECRET_SERVICE_INNER"))                                    \
    GTEST_SKIP() << "run through tools/with-secret-service (ctest does)"

TEST(PasswordFileKeyring, StoreAndReadBackTheProtectedForm) {
    REQUIRE_PRIVATE_SERVICE();
    QTemporaryDir dir;
    const QString path = dir.filePath("$SMTPPass_Code");
    ASSERT_TRUE(storePasswordFile(path, QStringLiteral("s3cret パス")).ok());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray blob = f.readAll();
    EXPECT_TRUE(isSealedBlob(blob));
    EXPECT_FALSE(blob.contains("s3cret"));
    // The file must not be readable by group or others, even though its content is sealed.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    auto read = readPasswordFile(path);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(*read, QStringLiteral("s3cret パス"));

    // Stored again: the same key, a new blob.
    ASSERT_TRUE(storePasswordFile(path, QStringLiteral("second")).ok());
    EXPECT_EQ(*readPasswordFile(path), QStringLiteral("second"));

    // Without its key (removed from the keyring) the file gives an error, not a password.
    ASSERT_TRUE(
        pv::secret::clearSecret(kPasswordKeyService, QFileInfo(path).absoluteFilePath()).ok());
    // The file itself is unchanged; the key was found for removal by the absolute path.
    EXPECT_FALSE(readPasswordFile(path).ok());
}

TEST(PasswordFileNoKeyring, StoringWithoutAKeyringIsAnErrorAndWritesNothing) {
    REQUIRE_PRIVATE_SERVICE();
    QTemporaryDir dir;
    const QString path = dir.filePath("$SMTPPass_Code");
    auto stored = storePasswordFile(path, QStringLiteral("s3cret"));
    EXPECT_FALSE(stored.ok());
    // No file may remain, since it would hold a password that was not protected.
    EXPECT_FALSE(QFile::exists(path));
}
