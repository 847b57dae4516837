#include "core/store/WriteRetry.h"

#include "core/store/EngineErrors.h"

#include <chrono>
#include <thread>

namespace pv::store {

bool metAnotherWriter(const StoreResult& result) {
    if (result.ok()) return false;
    if (result.status != StoreStatus::IndexFailed && result.status != StoreStatus::FileFailed)
        return false;
    const QString& text = result.detail.isEmpty() ? result.message : result.detail;
    if (isConnectionLost(text)) return false;
    // A duplicate key reaches us only when the update that follows found no row: the key is
    // held by a transaction we cannot see yet (open elsewhere, or dead and not backed out).
    return isContention(text) ||
           text.contains(QLatin1String("violation of PRIMARY or UNIQUE KEY"), Qt::CaseInsensitive);
}

StoreResult writeRetrying(MessageWriter& writer, const pv::message::MessageRecord& record,
                          const WriteRetryPolicy& policy, int* tries) {
    int pauseMs = policy.firstPauseMs;
    StoreResult r;
    int n = 0;
    for (;;) {
        r = writer.write(record);
        ++n;
        if (!metAnotherWriter(r) || n >= policy.attempts) break;
        if (policy.pause)
            policy.pause(pauseMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        pauseMs = qMin(policy.longestPauseMs, pauseMs * 2);
    }
    if (tries) *tries = n;
    return r;
}

} // namespace pv::store
