#pragma once

#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "kestalconf/ast.hpp"

namespace kestal::kdl2kestal {

struct ConversionContext;
class DirectiveRules;

// `render_output` is the text of the output file: the TODO notes, a blank line after them,
// then the statements one blank line apart, without a line feed at the end; or the printer's
// error for a statement that no text carries.
[[nodiscard]] std::expected<std::string, std::string> render_output(
    const kestalconf::ConfigDocument& document, const ConversionContext& context);

// `kdl2kestal_main` converts the file `input` into `output` with the directive rules `rules` and
// prints its messages and warnings to `err`; it gives the exit status. An absent path is one the
// command line lacked.
[[nodiscard]] int kdl2kestal_main(const std::optional<std::string>& input,
                                  const std::optional<std::string>& output,
                                  const DirectiveRules& rules, std::ostream& err);

}  // namespace kestal::kdl2kestal
