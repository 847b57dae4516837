#pragma once
// One message over SMTP with libcurl (OpenSSL): a new connection per message, TLS by port,
// the server's certificate chain and name verified, TLS 1.2 or later. With a user name TLS
// is required on every port (STARTTLS, or implicit on 465) and the message is only handed
// over after the login really succeeded; a server that offers no AUTH gets no message.

#include "core/send/Delivery.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace pv::send {

enum class TlsMode { None, StartTlsIfOffered, StartTlsRequired, Implicit };

struct SmtpSettings {
    QString host = QStringLiteral("localhost");
    QString port = QStringLiteral("25"); // as the page holds it: text
    QString user;
    QString password;
    QString caFile; // trusted roots (PEM) instead of the system's; empty: the system's
    // The TLS mode when not the port's own (a server on an unusual port); with a user name
    // anything weaker than required STARTTLS is raised to it.
    std::optional<TlsMode> tls;
    int connectTimeoutSeconds = 30;
    int responseTimeoutSeconds = 60; // no progress for this long ends the transfer
};

// TLS by port and user: 465 implicit; with a user name STARTTLS required elsewhere; without
// one, 25 required, 587 if offered, any other port none.
TlsMode tlsModeFor(int port, bool hasUser);

// A port that is a whole number from 1 to 65535, else 0.
int parsePort(const QString& text);

// Moments of one transfer a log must know about: the DATA command is going out (from now
// on the server may end up with the message), and the server's 2xx reply to the message
// (it has it, whatever happens to QUIT). Called on the sending thread.
struct SmtpProgress {
    std::function<void()> handingOver;
    std::function<void(const QString& reply)> accepted;
};

// Sends one message from `from` to exactly one recipient. `cancel` aborts only a connection
// attempt that has not started the message yet. Sent once the server replied 2xx to the
// message; Unknown when the message left and no reply came (a timeout, a dropped line).
DeliveryOutcome sendSmtp(const SmtpSettings& settings, const QString& from, const QString& to,
                         const QByteArray& message, const std::atomic_bool* cancel = nullptr,
                         const SmtpProgress* progress = nullptr);

// The CA bundle the program trusts besides the system's: $POSTVAULT_SMTP_CA_FILE (for a
// private certificate authority, as the tests use).
QString extraCaFileFromEnvironment();

} // namespace pv::send
