#include "property.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>
#include <variant>

#include "driver.hpp"
#include "kestalconf/lexer.hpp"
#include "kestalconf/parser.hpp"
#include "kestalconf/text.hpp"
#include "support/tree_compare.hpp"
#include "support/tree_dump.hpp"

namespace kestal::fmt::test {
namespace {

using namespace kestalconf;

std::expected<ConfigDocument, ParseError> parse_whole(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) {
        return std::unexpected(std::move(tokens.error()));
    }
    return parse_document(std::move(tokens->tokens), tokens->blank_lines);
}

std::optional<ConfigDocument> parse(std::string_view text) {
    auto document = parse_whole(text);
    if (!document) {
        return std::nullopt;
    }
    return std::move(*document);
}

// A header that the canonical layout may find no text for where it stands, because the tree
// keeps no trace of what made it readable: a later word of an item replaces its prefix; a bare
// colon and port make an item of no word; and a character that fits no rule is dropped at the
// start of a line, so that the next one is read as a value and a domain of several labels can
// begin with what no item at the start of a line begins with ("@a.b", "*@a.b", "in.b").
bool has_header_without_canonical_text(const std::vector<Statement>& statements) {
    const auto begins_oddly = [](const HostAddress::Domain& domain) {
        if (domain.labels.empty() || domain.labels.front().empty()) {
            return false;
        }
        std::string_view label = domain.labels.front();
        if (label.size() > 1 && (label.starts_with('-') || label.starts_with('+'))) {
            label.remove_prefix(1);
        }
        // A label of digits and more, one of several or alone, reads at a line start as a prefix
        // and the rest; after a value a full stop before it would carry it, a form the layout
        // does not write.
        if (is_ascii_digit(label.front()) && !is_all_ascii_digits(label)) {
            return true;
        }
        // An identifier, a number and the wildcard label begin an item anywhere, and a single
        // label that does not can be bracketed.
        const std::string_view first = domain.labels.front();
        return domain.labels.size() > 1 && first != "*" && !is_identifier(first) &&
               !is_all_ascii_digits(label);
    };
    for (const Statement& statement : statements) {
        if (const auto* host_block = std::get_if<HostBlock>(&statement)) {
            for (const HostSpec& host : host_block->hosts) {
                const auto* domain = std::get_if<HostAddress::Domain>(&host.address.kind);
                if (host.prefix ||
                    (domain != nullptr && (domain->labels.empty() || begins_oddly(*domain)))) {
                    return true;
                }
            }
        }
    }
    return false;
}

// A list left open runs to the end of the text, so a string that only such a list carries (its
// text after the last "]" being no tail the reader makes) has no text anywhere but last.
bool has_string_only_an_open_list_carries(const std::vector<Statement>& statements) {
    const auto carried_open = [](const Value& value) {
        const auto* string = std::get_if<Value::String>(&value.kind);
        if (string == nullptr || reads_back_quoted(string->text) || reads_back_raw(string->text)) {
            return false;
        }
        const auto form = bracket_form(string->text);
        return form && !form->closed;
    };
    const auto in_block = [](const Box<Block>& block) {
        return block && has_string_only_an_open_list_carries(block->statements);
    };
    for (const Statement& statement : statements) {
        bool found = false;
        if (const auto* directive = std::get_if<Directive>(&statement)) {
            found =
                std::ranges::any_of(directive->values, carried_open) || in_block(directive->block);
        } else if (const auto* host = std::get_if<HostBlock>(&statement)) {
            found = in_block(host->block);
        } else if (const auto* global = std::get_if<GlobalBlock>(&statement)) {
            found = in_block(global->block);
        } else if (const auto* snippet = std::get_if<SnippetBlock>(&statement)) {
            found = in_block(snippet->block);
        }
        if (found) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<NamedOptions> all_option_sets() {
    std::vector<NamedOptions> sets;
    for (unsigned bits = 0; bits < 128; ++bits) {
        FormatOptions options;
        options.quote_style = (bits & 1U) != 0 ? QuoteStyle::AlwaysDouble : QuoteStyle::Auto;
        options.normalize_quotes = (bits & 2U) == 0;
        options.sort_directives = (bits & 4U) != 0;
        options.trailing_newline = (bits & 8U) == 0;
        options.indent_style = (bits & 16U) != 0 ? IndentStyle::Tabs : IndentStyle::Spaces;
        options.indent_width = (bits & 32U) != 0 ? 0 : 4;
        options.max_blank_lines = (bits & 64U) != 0 ? 0 : 2;
        std::ostringstream name;
        name << ((bits & 1U) != 0 ? "always-double" : "auto")
             << ((bits & 2U) != 0 ? " no-normalize" : "") << ((bits & 4U) != 0 ? " sort" : "")
             << ((bits & 8U) != 0 ? " no-trailing-newline" : "")
             << ((bits & 16U) != 0 ? " tabs" : "") << ((bits & 32U) != 0 ? " width-0" : "")
             << ((bits & 64U) != 0 ? " max-blank-0" : "");
        sets.push_back({name.str(), options});
    }
    return sets;
}

std::optional<std::string> property_failure(std::string_view text, const FormatOptions& options) {
    const auto original = parse(text);
    if (!original) {
        return std::nullopt;
    }
    const auto first = format_source(text, options);
    // Cut into as many parts as it has places to cut, the text must format the same, or fail
    // with the same message.
    if (const auto in_parts = format_source(text, options, PartsPolicy{1, 64}); in_parts != first) {
        const auto shown = [](const std::expected<std::string, std::string>& result) {
            return result ? *result : "error: " + result.error();
        };
        return "formatting in parts differs\n--- whole:\n" + shown(first) + "\n--- in parts:\n" +
               shown(in_parts);
    }
    if (!first) {
        if (first.error().starts_with("Error formatting: host '") &&
            has_header_without_canonical_text(original->statements)) {
            return std::nullopt;
        }
        if (first.error().starts_with("Error formatting: the string ") &&
            has_string_only_an_open_list_carries(original->statements)) {
            return std::nullopt;
        }
        return "formatting failed: " + first.error();
    }
    const auto reread = parse(*first);
    if (!reread) {
        const auto again = format_source(*first, options);
        return "output does not parse: " + (again ? std::string("?") : again.error()) +
               "\n--- output:\n" + *first;
    }
    const auto second = format_source(*first, options);
    if (!second || *second != *first) {
        return "formatting the output changes it\n--- first:\n" + *first + "\n--- second:\n" +
               (second ? *second : second.error());
    }
    // Blank lines come back up to the limit; sorting drops those of a statement that it moves
    // to a place where none are read, after a comment or first in its block.
    if (auto difference = kestalconf::test::tree_difference(
            *original, *reread,
            {.sorted = options.sort_directives,
             .blank_lines = !options.sort_directives,
             .max_blank_lines = static_cast<std::size_t>(options.max_blank_lines),
             .comment_line_ends = true})) {
        return "meaning changed at " + *difference + "\n--- output:\n" + *first;
    }
    return std::nullopt;
}

// The formatter parses while it lexes; that must read exactly what the two steps read.
std::optional<std::string> streaming_difference(std::string_view text) {
    const auto whole = parse_whole(text);
    const auto streamed = parse_text(text);
    const auto show = [](const std::expected<ConfigDocument, ParseError>& result) {
        return result ? kestalconf::test::dump(*result) : parse_error_display(result.error());
    };
    if (whole.has_value() != streamed.has_value() || show(whole) != show(streamed)) {
        return "parse_text differs from tokenize + parse_document\n--- whole:\n" + show(whole) +
               "\n--- streamed:\n" + show(streamed);
    }
    return std::nullopt;
}

}  // namespace kestal::fmt::test
