// core/secret against a real Secret Service: tools/with-secret-service runs this program
// under its own session bus and gnome-keyring daemon (see CMakeLists.txt for the modes).

#include <libsecret/secret.h> // before Qt: GLib uses names Qt defines as macros

#include "core/secret/SecretStore.h"

#include <gtest/gtest.h>

#include <cstdlib>

using pv::secret::SecretFailure;
using pv::secret::SecretStore;

namespace {

bool insidePrivateService() {
    // Being set is what counts, even with an empty value. Without the variable the tests are
    // skipped, so a plain run leaves the user's own keyring alone.
    return std::getenv("PV_SECRET_SERVICE_INNER") != nullptr;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and that must be the
// test itself.
#define REQUIRE_PRIVATE_SERVICE()                                                                  \
    if (!insidePrivateService())                                                                   \
    GTEST_SKIP() << "run through tools/with-secret-service (ctest does)"

// Locks the default keyring the way a screen lock or the user would.
void lockDefaultKeyring() {
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    SecretCollection* login = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    ASSERT_NE(login, nullptr);
    // The list holds only the pointer, so g_list_free frees the node and login keeps its reference
    // until the end. The locked list comes back with references of its own, so its objects are
    // unreferenced along with it.
    GList* objects = g_list_append(nullptr, login);
    GList* locked = nullptr;
    secret_service_lock_sync(service, objects, nullptr, &locked, nullptr);
    g_list_free(objects);
    g_list_free_full(locked, g_object_unref);
    // The lock call was given no place for an error, so the state of the collection tells whether
    // it worked.
    ASSERT_TRUE(secret_collection_get_locked(login));
    g_object_unref(login);
    g_object_unref(service);
}

} // namespace

TEST(SecretService, StoreLookupReplaceClearByPair) {
    REQUIRE_PRIVATE_SERVICE();
    // The length is given because the first byte is NUL and would otherwise end the data: three
    // escaped bytes, four for " key" and two for CR LF make 9.
    const QByteArray binary("\x00\x01\xff key\r\n", 9);
    // store returns an error or nothing, so a false value means success; clear works the same way.
    ASSERT_FALSE(SecretStore::store("pv-test", "alice", binary, "Postvault test"));
    ASSERT_FALSE(SecretStore::store("pv-test", "bob", "bob's", "Postvault test"));

    auto alice = SecretStore::lookup("pv-test", "alice");
    // Index 0 holds an optional, empty when there is no such item; index 1 holds an error. A
    // missing item is therefore not a failure.
    ASSERT_EQ(alice.index(), 0u);
    ASSERT_TRUE(std::get<0>(alice).has_value());
    EXPECT_EQ(*std::get<0>(alice), binary); // bytes kept exactly, NUL and CR LF included

    // Replacing keeps one item per pair; the other account is untouched.
    ASSERT_FALSE(SecretStore::store("pv-test", "alice", "second", "Postvault test"));
    EXPECT_EQ(*std::get<0>(SecretStore::lookup("pv-test", "alice")), QByteArray("second"));
    EXPECT_EQ(*std::get<0>(SecretStore::lookup("pv-test", "bob")), QByteArray("bob's"));

    ASSERT_FALSE(SecretStore::clear("pv-test", "alice"));
    auto gone = SecretStore::lookup("pv-test", "alice");
    ASSERT_EQ(gone.index(), 0u);
    EXPECT_FALSE(std::get<0>(gone).has_value());
    EXPECT_FALSE(SecretStore::clear("pv-test", "alice")); // clearing twice is fine
    EXPECT_EQ(*std::get<0>(SecretStore::lookup("pv-test", "bob")), QByteArray("bob's"));

    // Other programs' items with the same attribute names are not ours.
    auto other = SecretStore::lookup("pv-test-other", "bob");
    // bob still has an item under "pv-test", so the empty answer shows that the first argument is
    // part of the key.
    EXPECT_FALSE(std::get<0>(other).has_value());
}

TEST(SecretServiceLocked, LockedKeyringIsAnErrorNeverAPrompt) {
    REQUIRE_PRIVATE_SERVICE();
    // Stored while the keyring is open, so the errors below come from the lock and not from a
    // missing item. The keyring stays locked afterwards, so tests that store successfully cannot
    // follow under the same daemon.
    ASSERT_FALSE(SecretStore::store("pv-test", "carol", "c", "Postvault test"));
    lockDefaultKeyring();

    auto looked = SecretStore::lookup("pv-test", "carol");
    ASSERT_EQ(looked.index(), 1u);
    EXPECT_EQ(std::get<1>(looked).failure, SecretFailure::Locked);
    EXPECT_TRUE(std::get<1>(looked).message.contains(QStringLiteral("ロック")));

    auto stored = SecretStore::store("pv-test", "carol", "d", "Postvault test");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->failure, SecretFailure::Locked);
    auto cleared = SecretStore::clear("pv-test", "carol");
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->failure, SecretFailure::Locked);

    // The free functions report the same failures through a result whose ok() is false.
    auto viaResult = pv::secret::lookupSecret("pv-test", "carol");
    EXPECT_FALSE(viaResult.ok());
}

TEST(SecretServiceNoKeyring, StoringWithoutAKeyringIsAnError) {
    REQUIRE_PRIVATE_SERVICE();
    // Storing needs a keyring and fails without one. The lookup below merely finds nothing, which
    // is an empty answer at index 0 and no error.
    auto stored = SecretStore::store("pv-test", "dave", "d", "Postvault test");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->failure, SecretFailure::NoKeyring);
    auto looked = SecretStore::lookup("pv-test", "dave");
    ASSERT_EQ(looked.index(), 0u);
    EXPECT_FALSE(std::get<0>(looked).has_value());
}

TEST(SecretServiceAbsent, NoServiceOnTheBusIsAnError) {
    REQUIRE_PRIVATE_SERVICE();
    auto stored = SecretStore::store("pv-test", "erin", "e", "Postvault test");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->failure, SecretFailure::NoService);
    // With no service at all even a lookup is an error, unlike the case without a keyring.
    auto looked = SecretStore::lookup("pv-test", "erin");
    ASSERT_EQ(looked.index(), 1u);
    EXPECT_EQ(std::get<1>(looked).failure, SecretFailure::NoService);
    EXPECT_FALSE(pv::secret::storeSecret("pv-test", "erin", "e", "x").ok());
}
