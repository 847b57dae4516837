#pragma once
// Secrets of the user kept in the desktop's Secret Service (libsecret), found again by a
// (service, account) pair. Used for the key that protects the SMTP password file and for the
// database server password. A locked keyring or no keyring at all is an error the caller
// shows; nothing here ever falls back to a weaker place, and nothing here opens a prompt.

#include "core/base/Result.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

namespace pv::secret {

// Why a call failed, so a caller can choose its own words for the user.
enum class SecretFailure {
    NoService, // no session bus or no Secret Service answering on it
    NoKeyring, // the service has no default keyring to keep secrets in
    Locked,    // the keyring (or the item) is locked; we never unlock it ourselves
    Failed,    // any other refusal of the service
};

struct SecretError {
    SecretFailure failure = SecretFailure::Failed;
    QString message; // Japanese text fit for the user, with the service's own detail
};

template <typename T> using SecretResult = std::variant<T, SecretError>;

class SecretStore {
public:
    // Stores (or replaces) the secret of the pair in the default keyring under a label the
    // user sees in the keyring program.
    static std::optional<SecretError> store(const QString& service, const QString& account,
                                            const QByteArray& secret, const QString& label);

    // The secret of the pair; an empty optional when none is stored.
    static SecretResult<std::optional<QByteArray>> lookup(const QString& service,
                                                          const QString& account);

    // Removes the pair's secret; removing one that is not there is not an error.
    static std::optional<SecretError> clear(const QString& service, const QString& account);
};

// The same calls as Result values, for callers that only pass the text on.
pv::Result<void> storeSecret(const QString& service, const QString& account,
                             const QByteArray& secret, const QString& label);
pv::Result<std::optional<QByteArray>> lookupSecret(const QString& service, const QString& account);
pv::Result<void> clearSecret(const QString& service, const QString& account);

} // namespace pv::secret
