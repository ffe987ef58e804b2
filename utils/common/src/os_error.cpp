#include "kestal/common/os_error.hpp"

#include <cstring>

namespace kestal {

std::string os_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not live in `buffer`.
    std::string text = strerror_r(code, buffer, sizeof buffer);
    text += " (os error ";
    text += std::to_string(code);
    text += ')';
    return text;
}

}  // namespace kestal
