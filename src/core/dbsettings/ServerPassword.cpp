/*
 * Saves and looks up the database server password in the secret store; storing and reading build
 * the account name the same way, so they meet on one entry.
 */
#include "core/dbsettings/ServerPassword.h"

#include "core/secret/SecretStore.h"

namespace pv::dbsettings {

// An empty user becomes SYSDBA and the host is trimmed: "" and " db1 " give "SYSDBA@db1".
QString passwordAccount(const QString& user, const QString& host) {
    return (user.isEmpty() ? QStringLiteral("SYSDBA") : user) + QLatin1Char('@') + host.trimmed();
}

Result<void> storeServerPassword(const QString& user, const QString& host,
                                 const QString& password) {
    QByteArray bytes = password.toUtf8();
    auto r = secret::storeSecret(
        kSecretService, passwordAccount(user, host), bytes,
        QStringLiteral("Postvault データベース %1").arg(passwordAccount(user, host)));
    // Overwrites the UTF-8 copy made here once the store call is done.
    bytes.fill('\0');
    return r;
}

std::optional<QString> ServerPasswordSource::password() const {
    if (qEnvironmentVariableIsSet("PV_DB_PASSWORD")) return qEnvironmentVariable("PV_DB_PASSWORD");
    auto found = secret::lookupSecret(kSecretService, passwordAccount(m_user, m_host));
    if (!found || !found->has_value()) return std::nullopt;
    QByteArray bytes = **found;
    QString text = QString::fromUtf8(bytes);
    bytes.fill('\0');
    return text;
}

} // namespace pv::dbsettings
