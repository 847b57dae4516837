#pragma once
// The database server password: kept in the desktop's Secret Service under the pair
// ("Postvault database", "user@host"), never in the settings file. PV_DB_PASSWORD, when set,
// is used first (scripts and tests).

#include "core/base/Result.h"
#include "core/store/PasswordSource.h"

#include <QString>

namespace pv::dbsettings {

inline const QString kSecretService = QStringLiteral("Postvault database");

// The account a server password is kept under: "user@host" (host as set, with its port).
QString passwordAccount(const QString& user, const QString& host);

// Stores (or replaces) the password of user on host.
Result<void> storeServerPassword(const QString& user, const QString& host, const QString& password);

// PV_DB_PASSWORD when set, else the Secret Service's entry for (user, host); nothing when
// neither has one (a locked or missing keyring counts as nothing, the connection then
// fails with the server's own refusal).
class ServerPasswordSource final : public store::PasswordSource {
public:
    ServerPasswordSource(QString user, QString host)
        : m_user(std::move(user)), m_host(std::move(host)) {}
    std::optional<QString> password() const override;

private:
    QString m_user;
    QString m_host;
};

} // namespace pv::dbsettings
