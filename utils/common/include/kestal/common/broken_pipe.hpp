#pragma once

namespace kestal {

// `ignore_broken_pipe_signal` makes a write to a closed pipe fail with an error the program
// can report and clean up after, instead of ending the process on the spot.
void ignore_broken_pipe_signal() noexcept;

}  // namespace kestal
