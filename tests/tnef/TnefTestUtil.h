#pragma once
// Small helpers shared by the TNEF tests.

#include "core/tnef/TnefError.h"

#include <QDir>
#include <QString>
#include <QStringList>

namespace pv::tnef::test {

// The decoder's error text raised by f, or "" when it succeeds.
template <typename F> QString errorOf(F&& f) {
    try {
        f();
    } catch (const ETnefError& e) {
        return e.message();
    }
    return QString();
}

inline QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace pv::tnef::test
