#pragma once
// The program's logging categories, one per module. Quiet by default (the error output
// stays as it is), switched on with QT_LOGGING_RULES: "pv.*=true" for every module and
// level, "pv.search.debug=true" for one. What is logged: steps, counts, paths, ways and error
// texts; never a password, passphrase, key, message body, keyword or recipient address.
// ("pv.paths" is AppPaths.cpp's own.)

#include <QLoggingCategory>

namespace pv::log {

Q_DECLARE_LOGGING_CATEGORY(store)    // "pv.store": database start-up, connections, switches
Q_DECLARE_LOGGING_CATEGORY(search)   // "pv.search": the path a search took and why
Q_DECLARE_LOGGING_CATEGORY(import)   // "pv.import": bulk import runs and their counts
Q_DECLARE_LOGGING_CATEGORY(send)     // "pv.send": bulk sending runs and their counts
Q_DECLARE_LOGGING_CATEGORY(pgp)      // "pv.pgp": gpg runs: how they ended, exit codes
Q_DECLARE_LOGGING_CATEGORY(settings) // "pv.settings": the settings file loaded and saved

} // namespace pv::log
