#pragma once

namespace kestal {

// `on_interrupt` makes an interrupt, hang-up or termination request run `handler` on a
// thread of its own, which may take locks, before the process ends as that signal would
// have ended it. A signal that was ignored when the program started stays ignored. Call it
// before starting other threads: they inherit the signals' blocking.
void on_interrupt(void (*handler)() noexcept);

}  // namespace kestal
