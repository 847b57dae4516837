#pragma once
// Free space for the first import of a new, empty embedded database, and the rule that no
// database holding messages ever runs with forced writes off.
//
// The engine writes every page it adds to a growing file twice: first zeros in 256 KB runs,
// then the page itself, and with forced writes each of those writes into newly allocated
// blocks waits for the file system's journal. Pages used and freed before are written once,
// in place. So before the first import the file is grown to about the size the import will
// need, with forced writes off (while the database holds no message at all) through a
// scratch table whose rows are deleted and garbage-collected again, leaving free pages. Then
// the file is flushed, forced writes are switched on, and the file is flushed again, all
// before the first message is written.
//
// A database found with forced writes off and no message is such a preparation that did not
// finish (the process died): it is made again from the schema. A database found with forced
// writes off that holds messages (set so by some other tool) gets them switched on before
// anything is written.

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <functional>

namespace pv::store {

// Points of the preparation, for tests that stop a run there.
enum class SpaceStep {
    Reserving,     // forced writes are off, the scratch rows are being written
    Reserved,      // the scratch rows are gone, forced writes still off
    ForcedWritesOn // flushed, forced writes on, flushed again
};
const char* spaceStepName(SpaceStep step);

struct DatabaseWriteState {
    bool forcedWrites = true;
    bool holdsMessages = false;
    qint64 pages = 0; // pages of the file, free ones included
    qint64 pageSize = 0;
    bool scratchTable = false;   // the preparation's scratch table is there
    bool othersAttached = false; // user attachments besides the one that asked
};
// MON$FORCED_WRITES, MON$PAGES, MON$PAGE_SIZE and whether either message table has a row.
Result<DatabaseWriteState> readWriteState(Connection& conn);

struct SpaceReport {
    bool recreated = false;            // an unfinished preparation was made again
    bool forcedWritesTurnedOn = false; // a database holding messages had forced writes off
    qint64 reservedBytes = 0;          // free space added now for the import
};

// Database bytes the import of this many bytes of mail files is expected to take.
qint64 expectedDatabaseBytes(qint64 mailBytes);

// Call before a bulk import of `incomingBytes` of mail files. The file is made again or
// grown only while no other attachment uses it (the window's own connection, say); then a
// database with forced writes off only gets them switched on. Server databases are left as
// the server has them. Failing to reserve is no error (the import then grows the file).
// `reached` is called at each SpaceStep (tests stop the process there).
Result<SpaceReport> prepareDatabaseForImport(const ConnectionParams& params, qint64 incomingBytes,
                                             const std::function<void(SpaceStep)>& reached = {});

} // namespace pv::store
