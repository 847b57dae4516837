#pragma once
// Delay: a wait that keeps processing events (timers, child-process ends, user input)
// without spinning the CPU: a nested event loop ended by a timer.

namespace pv::shell {

void Delay(unsigned milliseconds);

} // namespace pv::shell
