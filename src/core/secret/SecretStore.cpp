// libsecret (GLib) first: its headers use names that Qt defines as macros.
#include <libsecret/secret.h>

#include "core/secret/SecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace pv::secret {
namespace {

// One schema for every secret of the program; the pair is the two attributes.
const SecretSchema* schema() {
    // Static, because callers keep using the returned pointer. The null name ends the attribute
    // list. With SECRET_SCHEMA_NONE the schema name takes part in matching, so changing it or an
    // attribute name would leave secrets already stored unfound.
    static const SecretSchema s = {"org.kirvane.Postvault.Secret",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// std::unique_ptr calls its deleter only for a non-null pointer, so none of these deleters tests
// for null.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct HashTableUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref>;

// Only reads the error; the caller keeps ownership. A null error gives an empty string, which
// makeFailure uses to leave out the second line.
QString detail(GError* error) {
    return error ? QString::fromUtf8(error->message) : QString();
}

SecretError makeFailure(SecretFailure failure, GError* error = nullptr) {
    QString text;
    switch (failure) {
    case SecretFailure::NoService:
        text = QStringLiteral("パスワードを保管するキーリング (Secret Service) に接続できません");
        break;
    case SecretFailure::NoKeyring:
        text = QStringLiteral("パスワードを保管するキーリングがありません");
        break;
    case SecretFailure::Locked:
        text = QStringLiteral(
            "キーリングがロックされています。ロックを解除してから再度実行してください");
        break;
    case SecretFailure::Failed:
        text = QStringLiteral("キーリングの操作に失敗しました");
        break;
    }
    const QString more = detail(error);
    if (!more.isEmpty()) text += QStringLiteral("\r\n") + more;
    return SecretError{failure, text};
}

// The table frees its keys and values with g_free, so even the constant names must be copied with
// g_strdup. The UTF-8 buffers are temporaries that end with their statement.
std::unique_ptr<GHashTable, HashTableUnref> attributesOf(const QString& service,
                                                         const QString& account) {
    GHashTable* attrs = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(attrs, g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(attrs, g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return std::unique_ptr<GHashTable, HashTableUnref>(attrs);
}

// The Secret Service of the session, without prompting and without unlocking anything.
// A fresh proxy for every call: the shared one caches items and their locked state, and
// without a GLib main loop running here its caches never hear of a lock.
SecretResult<GPtr<SecretService>> connectService() {
    GError* raw = nullptr;
    // Opening the session is part of connecting, so a failure in it is reported as NoService here
    // and not later, when a secret is transferred.
    SecretService* service = secret_service_open_sync(
        SECRET_TYPE_SERVICE, nullptr, static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION),
        nullptr, &raw);
    std::unique_ptr<GError, GErrorFree> error(raw);
    if (!service) return makeFailure(SecretFailure::NoService, error.get());
    return GPtr<SecretService>(service);
}

// Every item of the pair, locked ones included (they are reported, never unlocked).
SecretResult<GList*> findItems(SecretService* service, const QString& service_name,
                               const QString& account) {
    // SECRET_SEARCH_ALL is needed to get more than one match, and SECRET_SEARCH_LOAD_SECRETS so
    // that lookup can read the values from the items. The caller owns the list and must pass it to
    // freeItems.
    auto attrs = attributesOf(service_name, account);
    GError* raw = nullptr;
    GList* items = secret_service_search_sync(
        service, schema(), attrs.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &raw);
    std::unique_ptr<GError, GErrorFree> error(raw);
    // The error decides, not the pointer: a null list without an error simply means nothing
    // matched.
    if (error) return makeFailure(SecretFailure::Failed, error.get());
    return items;
}

// Releases the list and the reference held on each item; a null list is fine.
void freeItems(GList* items) {
    g_list_free_full(items, g_object_unref);
}

} // namespace

std::optional<SecretError> SecretStore::store(const QString& service, const QString& account,
                                              const QByteArray& secret, const QString& label) {
    auto connected = connectService();
    if (auto* e = std::get_if<SecretError>(&connected)) return *e;
    // Borrowed from connected, which must therefore live until the last use of svc.
    SecretService* svc = std::get<0>(connected).get();

    GError* raw = nullptr;
    SecretCollection* collection = secret_collection_for_alias_sync(
        svc, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw);
    std::unique_ptr<GError, GErrorFree> error(raw);
    // Two different outcomes: an error means the question failed, while null without an error
    // means there is no default keyring.
    if (error) return makeFailure(SecretFailure::Failed, error.get());
    if (!collection) return makeFailure(SecretFailure::NoKeyring);
    GPtr<SecretCollection> owned(collection);
    // Tested before creating the item, so that the caller gets Locked instead of a general
    // failure.
    if (secret_collection_get_locked(collection)) return makeFailure(SecretFailure::Locked);

    auto attrs = attributesOf(service, account);
    // The length is passed explicitly, so a secret may contain zero bytes.
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.constData(), secret.size(), "application/octet-stream"));
    // GLib expects the error pointer to be null on entry to each call.
    raw = nullptr;
    SecretItem* item =
        secret_item_create_sync(collection, schema(), attrs.get(), label.toUtf8().constData(),
                                value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &raw);
    error.reset(raw);
    if (!item) return makeFailure(SecretFailure::Failed, error.get());
    g_object_unref(item);
    return std::nullopt;
}

// Takes the first unlocked item that yields a value. A locked item counts only when no other gives
// one: with one locked and one readable, the readable secret is returned and no error.
SecretResult<std::optional<QByteArray>> SecretStore::lookup(const QString& service,
                                                            const QString& account) {
    auto connected = connectService();
    if (auto* e = std::get_if<SecretError>(&connected)) return *e;
    auto found = findItems(std::get<0>(connected).get(), service, account);
    if (auto* e = std::get_if<SecretError>(&found)) return *e;
    GList* items = std::get<GList*>(found);
    std::optional<QByteArray> result;
    bool locked = false;
    for (GList* l = items; l && !result; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (secret_item_get_locked(item)) {
            locked = true;
            continue;
        }
        std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
        // An item without a loaded value is passed over; if no item gives one and none is locked,
        // the result is empty, as if nothing were stored.
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // Copies the bytes, since value releases its own at the end of this pass. A stored secret
        // of length zero still gives a filled optional, distinct from none stored.
        result = QByteArray(bytes, static_cast<qsizetype>(length));
    }
    freeItems(items);
    if (!result && locked) return makeFailure(SecretFailure::Locked);
    return result;
}

// Deletes every match, not just the first, and stops at the first failure without restoring
// anything. With three items and the second locked, the first is gone, the third remains and
// Locked is returned.
std::optional<SecretError> SecretStore::clear(const QString& service, const QString& account) {
    auto connected = connectService();
    if (auto* e = std::get_if<SecretError>(&connected)) return *e;
    auto found = findItems(std::get<0>(connected).get(), service, account);
    if (auto* e = std::get_if<SecretError>(&found)) return *e;
    GList* items = std::get<GList*>(found);
    std::optional<SecretError> failure;
    for (GList* l = items; l && !failure; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (secret_item_get_locked(item)) {
            failure = makeFailure(SecretFailure::Locked);
            break;
        }
        GError* raw = nullptr;
        if (!secret_item_delete_sync(item, nullptr, &raw)) {
            // Only a failed delete sets the error, so it is taken into ownership only here.
            std::unique_ptr<GError, GErrorFree> error(raw);
            failure = makeFailure(SecretFailure::Failed, error.get());
        }
    }
    freeItems(items);
    return failure;
}

// Only the message survives in this form; a caller that must tell Locked from NoKeyring needs
// SecretStore itself.
pv::Result<void> storeSecret(const QString& service, const QString& account,
                             const QByteArray& secret, const QString& label) {
    if (auto e = SecretStore::store(service, account, secret, label))
        return pv::makeError(e->message);
    return {};
}

pv::Result<std::optional<QByteArray>> lookupSecret(const QString& service, const QString& account) {
    auto r = SecretStore::lookup(service, account);
    if (auto* e = std::get_if<SecretError>(&r)) return pv::makeError(e->message);
    // The inner optional is passed on as it is, so a missing secret stays a successful, empty
    // result.
    return std::get<0>(std::move(r));
}

pv::Result<void> clearSecret(const QString& service, const QString& account) {
    if (auto e = SecretStore::clear(service, account)) return pv::makeError(e->message);
    return {};
}

} // namespace pv::secret
