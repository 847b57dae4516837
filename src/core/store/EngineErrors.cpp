#include "core/store/EngineErrors.h"

namespace pv::store {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive)) return true;
    return false;
}

} // namespace

bool isConnectionLost(const QString& engineText) {
    // Also the text of ours that replaced the engine's (a message passed on as detail).
    if (engineText.contains(kServerConnectionLost)) return true;
    // The client's texts for a peer gone (isc_net_read_err, isc_net_write_err, isc_conn_lost)
    // and the server's for an attachment it ended.
    return containsAny(engineText,
                       {"Error reading data from the connection",
                        "Error writing data to the connection", "Connection lost to database",
                        "connection shutdown", "database shutdown"});
}

bool isServerUnreachable(const QString& engineText) {
    if (engineText.contains(kServerUnreachable)) return true;
    return !isConnectionLost(engineText) &&
           containsAny(engineText,
                       {"Unable to complete network request", "Failed to establish a connection",
                        "connection rejected by remote interface"});
}

QString engineErrorText(const QString& engineText) {
    // The engine's text stays behind ours: it names the host and the cause.
    if (isConnectionLost(engineText) && !engineText.contains(kServerConnectionLost))
        return kServerConnectionLost + QStringLiteral(" (") + engineText + QLatin1Char(')');
    if (isServerUnreachable(engineText) && !engineText.contains(kServerUnreachable))
        return kServerUnreachable + QStringLiteral(" (") + engineText + QLatin1Char(')');
    return engineText;
}

bool isContention(const QString& engineText) {
    return containsAny(engineText, {"lock conflict", "deadlock", "update conflicts",
                                    "lock time-out", "concurrent transaction"});
}

} // namespace pv::store
