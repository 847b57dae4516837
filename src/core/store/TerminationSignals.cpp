#include "core/store/TerminationSignals.h"

#include <csignal>
#include <ibase.h>
#include <unistd.h>

namespace pv::store {

namespace {

std::atomic<bool>* g_flag = nullptr;

void onSignal(int signal) {
    if (g_flag && !g_flag->exchange(true)) return; // the first: end between messages
    ::_exit(128 + signal);
}

// The client's own shutdown on a signal is refused: the run ends itself.
int refuseSignalShutdown(const int reason, const int, void*) {
    if (reason != fb_shutrsn_signal) return 0;
    onSignal(SIGTERM);
    return 1;
}

} // namespace

void cancelOnTerminationSignals(std::atomic<bool>* flag) {
    g_flag = flag;
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace pv::store
