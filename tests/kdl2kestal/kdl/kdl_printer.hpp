#pragma once

// A canonical KDL writer for tests and the fuzz target: every string quoted, every number in
// decimal, so that parsing the output again must give the same tree.

#include <string>
#include <vector>

#include "kdl/kdl.hpp"

namespace kestal::test {

// `print_kdl` writes the nodes one a line, children indented by four spaces.
[[nodiscard]] std::string print_kdl(const std::vector<KdlNode>& nodes);

}  // namespace kestal::test
