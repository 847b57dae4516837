/*
 * Defines the categories with QtCriticalMsg as their threshold, so debug, info and warning
 * messages stay off until a rule enables them.
 */
#include "core/shell/LogCategories.h"

namespace pv::log {

Q_LOGGING_CATEGORY(store, "pv.store", QtCriticalMsg)
Q_LOGGING_CATEGORY(search, "pv.search", QtCriticalMsg)
Q_LOGGING_CATEGORY(import, "pv.import", QtCriticalMsg)
Q_LOGGING_CATEGORY(send, "pv.send", QtCriticalMsg)
Q_LOGGING_CATEGORY(pgp, "pv.pgp", QtCriticalMsg)
Q_LOGGING_CATEGORY(settings, "pv.settings", QtCriticalMsg)

} // namespace pv::log
