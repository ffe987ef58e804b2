#include "process_end.hpp"

#include <cstdio>
#include <cstdlib>

#include "kestal/common/replacement_file.hpp"

namespace kestal::precompress {

void end_process_with_error(std::string_view line) noexcept {
    discard_replacement_files_for_exit();
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    // No destructors or exit handlers: other threads are still running.
    std::_Exit(1);
}

}  // namespace kestal::precompress
