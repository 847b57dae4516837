#pragma once
// Making a database fit for several writers again after a process died while writing to it
// (a kill, a crash, a power cut). The engine marks the dead process's transactions as rolled
// back, but their record versions and index entries stay until garbage collection reaches
// them; writers of one run that meet those versions at once (a key of the dead batch stored
// again) race in the engine's cooperative backout: measured, 4 writers after a kill refused
// 8-26 of 3,000 messages with primary key violations of both message tables and of the search
// log, and took 34-107 s (or did not end) where a clean run takes 6. A sweep on a connection
// of its own removes those versions, but several writers that store the dead batches' keys
// again still wait on each other in the engine; one writer does not (the bulk import uses one
// for the first run after a crash; see ImportRun.cpp). The sequences of the search index are also set past every value in
// use, since the engine may lose the last increments of a sequence with the process.

#include "core/base/Result.h"
#include "core/store/Connection.h"

#include <QString>
#include <QStringList>

namespace pv::store {

struct RecoveryReport {
    bool swept = false;      // dead transactions were found and swept away
    qint64 deadGap = 0;      // transactions between the oldest interesting and the oldest active
    QStringList sequencesMoved; // names of sequences that were behind their table
};

// Checks the database of params and recovers it when needed. Call it before several
// connections start writing; harmless (two small reads) on a database in good order.
Result<RecoveryReport> recoverAfterCrash(const ConnectionParams& params);

} // namespace pv::store
