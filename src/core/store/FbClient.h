#pragma once
// Internal glue to the Firebird client's OO API: the master interface, a status object
// that turns the engine's error vector into text, and the process environment the
// embedded engine needs. Not for use outside core/store.

#include "core/base/Result.h"

#include <QString>
#include <firebird/Interface.h>

namespace pv::store::fb {

// The master interface, after preparing the environment (FIREBIRD_LOCK) once per process.
Firebird::IMaster* master();
Firebird::IUtil* util();

// A status wrapper owning its IStatus; check failed() after each call.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* get() { return &m_wrapper; }
    operator Firebird::CheckStatusWrapper*() { return &m_wrapper; }
    bool failed() const;
    // The engine's own message text for the current error.
    QString text();
    // The error as a value, optionally prefixed with what we were doing.
    Error error(const QString& context = QString());
    void reset();

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

// The lock folder set for the embedded engine (for diagnostics and tests).
QString lockFolder();

} // namespace pv::store::fb
