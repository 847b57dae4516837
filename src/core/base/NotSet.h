#pragma once
// The value a parameter row holds while the user has not set it. Readers of the own-account
// parameters skip it, and the parameter list's fallbacks replace it.

#include <QString>

namespace pv {

inline const QString kDummyData = QStringLiteral("Dummy Data");

} // namespace pv
