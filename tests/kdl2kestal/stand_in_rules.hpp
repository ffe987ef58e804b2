#pragma once

// Stand-in directive rules for the tests of the translator's frame: a few directives of each
// destination, so that the frame is tested apart from the real rules.

#include "block_translator.hpp"

namespace kestal::kdl2kestal {

// `stand_in_rules` know auto_tls, tls_min_version, block, status, log, error_log, otlp_logs,
// log_format, proxy, if, use and header.
[[nodiscard]] const DirectiveRules& stand_in_rules();

}  // namespace kestal::kdl2kestal
