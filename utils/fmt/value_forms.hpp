#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formatter.hpp"
#include "kestalconf/ast.hpp"

namespace kestal::fmt {

// `Form` is how one value of a directive is written. The forms are planned before the directive
// is written, so that the top level can see which directives a host-block header could take
// in, and which value to quote to stop it.
enum class Form : std::uint8_t { Numeric, Boolean, Interpolated, Raw, Bare, Quoted, Bracketed };

// `is_stop` tells the forms at which the reader's host-header lookahead stops: double quotes.
[[nodiscard]] bool is_stop(Form form) noexcept;

// `is_raw_source` tells whether the source wrote the string at this position as a raw string.
[[nodiscard]] bool is_raw_source(const FormatContext& context, std::size_t line,
                                 std::size_t column);

// `plan_forms` gives the form of each of the directive's values.
void plan_forms(const FormatContext& context, const kestalconf::Directive& directive,
                std::vector<Form>& forms);

// `quote_last_bare` quotes the last bare string, or failing one the last raw string that reads
// back quoted, so that the lookahead stops at it; it gives the index of that value.
std::optional<std::size_t> quote_last_bare(const kestalconf::Directive& directive,
                                           std::vector<Form>& forms);

// `settle_last_form` fixes the last value's form once the trailing comment is known: a comment
// is read as trailing only on the line where the last token began, so a raw string that spans
// lines must not end a directive that has one. Strings before it follow into a list form.
void settle_last_form(const kestalconf::Directive& directive, bool has_trailing_comment,
                      std::vector<Form>& forms);

}  // namespace kestal::fmt
