// The read-only transaction of long-lived readers (the stored-message list's cursor).
#include "core/store/Connection.h"
#include "core/store/FbClient.h"

#include <ibase.h>

using namespace Firebird;

namespace pv::store {

Result<Transaction> Connection::beginReadOnly() {
    auto t = beginReadOnlyOnce();
    if (!t && dropLostAttachment(t)) t = beginReadOnlyOnce();
    return t;
}

Result<Transaction> Connection::beginReadOnlyOnce() {
    if (auto r = open(); !r) return r.errorValue();
    fb::Status st;
    IXpbBuilder* tpb = fb::util()->getXpbBuilder(st.get(), IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(st.get(), isc_tpb_read);
    tpb->insertTag(st.get(), isc_tpb_read_committed);
    // Read-only read-committed with record versions is started as already committed by the
    // engine: it can stay open for as long as the list is shown.
    tpb->insertTag(st.get(), isc_tpb_rec_version);
    tpb->insertTag(st.get(), isc_tpb_nowait);
    ITransaction* tra = nullptr;
    if (!st.failed())
        tra = m_att->startTransaction(st.get(), tpb->getBufferLength(st.get()),
                                      tpb->getBuffer(st.get()));
    tpb->dispose();
    if (st.failed()) return st.error();
    return Transaction(this, tra);
}

} // namespace pv::store
