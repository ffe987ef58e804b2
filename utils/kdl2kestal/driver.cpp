// The run of the translator: read, convert, render, write, then report the warnings.

#include "driver.hpp"

#include <ostream>

namespace kestal::kdl2kestal {

int kdl2kestal_main(const std::optional<std::string>& /*input*/,
                    const std::optional<std::string>& /*output*/, std::ostream& /*err*/) {
    return 1;
}

}  // namespace kestal::kdl2kestal
