#pragma once
// SIGINT and SIGTERM during a long database run (a bulk import). The Firebird client answers
// those signals by shutting every connection down, so each message still to be written would
// fail with "connection shutdown". Instead, the first signal only raises a flag that the run
// reads between messages (it then commits and ends with its summary); a second one ends the
// process at once (nothing is lost: an uncommitted batch is rolled back by the engine).

#include <atomic>

namespace pv::store {

// Installs the handling for the life of the process; `flag` must outlive it. Call it once,
// after the first connection was opened (the client sets up its own handling then).
void cancelOnTerminationSignals(std::atomic<bool>* flag);

} // namespace pv::store
