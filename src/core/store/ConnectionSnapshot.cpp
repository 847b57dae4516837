// Snapshot transactions, for readers that must see several tables at one moment.
#include "core/store/Connection.h"
#include "core/store/FbClient.h"

#include <ibase.h>

using namespace Firebird;

namespace pv::store {

Result<Transaction> Connection::beginSnapshot(bool readOnly, bool wait) {
    auto t = beginSnapshotOnce(readOnly, wait);
    // Tries again only when dropLostAttachment recognised a lost connection and closed it; the
    // second attempt then attaches anew through open(). Other errors go straight to the caller.
    if (!t && dropLostAttachment(t)) t = beginSnapshotOnce(readOnly, wait);
    return t;
}

Result<Transaction> Connection::beginSnapshotOnce(bool readOnly, bool wait) {
    if (auto r = open(); !r) return r.errorValue();
    fb::Status st;
    IXpbBuilder* tpb = fb::util()->getXpbBuilder(st.get(), IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(st.get(), readOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(st.get(), isc_tpb_concurrency);
    if (wait) {
        tpb->insertTag(st.get(), isc_tpb_wait);
        // A lock conflict waits at most 15 seconds before it fails.
        tpb->insertInt(st.get(), isc_tpb_lock_timeout, 15);
    } else {
        tpb->insertTag(st.get(), isc_tpb_nowait);
    }
    ITransaction* tra = nullptr;
    if (!st.failed())
        tra = handle()->startTransaction(st.get(), tpb->getBufferLength(st.get()),
                                         tpb->getBuffer(st.get()));
    // The builder is a plain pointer here, so it is released before the error check, on success
    // and failure alike, and only after startTransaction has read its buffer.
    tpb->dispose();
    if (st.failed()) return st.error();
    return Transaction(this, tra);
}

} // namespace pv::store
