#pragma once
// Writing one message again when another writer of the database is in its way. On a shared
// server database several programs write at once: a key held by a transaction that is still
// open (or by the record versions of a transaction whose process died, until the engine has
// backed them out) makes the insert fail as a duplicate while the update finds no row, and a
// lock wait can end in a conflict, a deadlock or a time-out. None of these is the message's
// fault: the write is tried again after a pause (the message's savepoint was rolled back, the
// batch goes on), a bounded number of times, before it counts as refused. A lost server
// connection is never retried.

#include "core/message/MessageRecord.h"
#include "core/store/MessageStore.h"

#include <functional>

namespace pv::store {

struct WriteRetryPolicy {
    int attempts = 8;                  // writes in all, the first included
    int firstPauseMs = 100;            // doubled after each failed try
    int longestPauseMs = 3200;         // about 10 s of pauses in all with the defaults
    std::function<void(int ms)> pause; // empty: sleep the calling thread
};

// Whether a failed write met another writer rather than a fault of the message.
bool metAnotherWriter(const StoreResult& result);

// writer.write(record), tried again while it meets another writer. tries (optional) receives
// the number of writes made.
StoreResult writeRetrying(MessageWriter& writer, const pv::message::MessageRecord& record,
                          const WriteRetryPolicy& policy = {}, int* tries = nullptr);

} // namespace pv::store
