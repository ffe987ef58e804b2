#pragma once

#include <string>

#include "kestalconf/ast.hpp"

namespace kestalconf::test {

// A compact one-line rendering of a tree, so that tests can state a whole expected tree as text.
// Statements appear as (kind ...), blocks as {...} followed by their blank-line and trailing
// comment maps, values as "text", i:1, f:1.5, b:true or interp[...].
std::string dump(const ConfigDocument& document);
std::string dump(const Block& block);
std::string dump(const Value& value);

}  // namespace kestalconf::test
