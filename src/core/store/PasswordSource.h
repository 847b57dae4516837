#pragma once
// Where a server connection's password comes from. The window hands in the protected
// setting (the per-user secret store); tests use an environment variable. The text is
// only ever passed to the client library, never logged or shown.

#include <QString>
#include <memory>
#include <optional>

namespace pv::store {

class PasswordSource {
public:
    virtual ~PasswordSource() = default;
    // The password, or nothing when none is available.
    virtual std::optional<QString> password() const = 0;
};

// Reads the password from an environment variable (default PV_DB_PASSWORD).
class EnvironmentPasswordSource final : public PasswordSource {
public:
    explicit EnvironmentPasswordSource(QString variable = QStringLiteral("PV_DB_PASSWORD"))
        : m_variable(std::move(variable)) {}
    std::optional<QString> password() const override;

private:
    QString m_variable;
};

// A password already obtained by the caller (kept in memory only).
class FixedPasswordSource final : public PasswordSource {
public:
    explicit FixedPasswordSource(QString password) : m_password(std::move(password)) {}
    std::optional<QString> password() const override { return m_password; }

private:
    QString m_password;
};

} // namespace pv::store
