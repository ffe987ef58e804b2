#include "property.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>
#include <variant>

#include "driver.hpp"
#include "kestalconf/lexer.hpp"
#include "kestalconf/parser.hpp"
#include "support/tree_compare.hpp"
#include "tree_dump.hpp"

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

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_plain_word(std::string_view word, bool first) {
    if (word.empty() || word == "true" || word == "false" || word == "in" || word == "match" ||
        word == "snippet") {
        return false;
    }
    if (word == "*") {
        return true;
    }
    bool all_digits = true;
    for (const char c : word) {
        if (!is_letter(c) && !is_digit(c) && c != '-' && c != '_') {
            return false;
        }
        all_digits = all_digits && is_digit(c);
    }
    return !first || is_letter(word[0]) || all_digits;
}

// Host names are written as their labels joined by full stops; only names made of plain words
// can be read back that way. Others reach the tree only through raw strings, brackets or
// control characters.
bool has_only_plain_hosts(const std::vector<Statement>& statements) {
    for (const Statement& statement : statements) {
        const auto* host_block = std::get_if<HostBlock>(&statement);
        if (host_block == nullptr) {
            continue;
        }
        for (const HostSpec& host : host_block->hosts) {
            if (host.prefix &&
                (!is_plain_word(*host.prefix, true) || !is_letter((*host.prefix)[0]))) {
                return false;
            }
            if (const auto* domain = std::get_if<HostAddress::Domain>(&host.address.kind)) {
                if (domain->labels.empty()) {
                    return false;
                }
                for (std::size_t i = 0; i < domain->labels.size(); ++i) {
                    if (!is_plain_word(domain->labels[i], i == 0)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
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
    if (!original || !has_only_plain_hosts(original->statements)) {
        return std::nullopt;
    }
    const auto first = format_source(text, options);
    if (!first) {
        return "formatting failed: " + first.error();
    }
    // Cut into as many parts as it has places to cut, the text must format the same.
    if (const auto in_parts = format_source(text, options, PartsPolicy{1, 64});
        !in_parts || *in_parts != *first) {
        return "formatting in parts differs\n--- whole:\n" + *first + "\n--- in parts:\n" +
               (in_parts ? *in_parts : in_parts.error());
    }
    // Written while parsing, the text must be what the whole tree gives at once.
    const SourceAnalysis analysis = analyze_source(text);
    std::string whole = format_document(FormatContext{options, &analysis, text, 0}, *original);
    if (!options.trailing_newline && whole.ends_with('\n')) {
        whole.pop_back();
    }
    if (whole != *first) {
        return "formatting while parsing differs from formatting the whole tree\n--- streamed:\n" +
               *first + "\n--- whole:\n" + whole;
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
    if (auto difference = kestalconf::test::tree_difference(
            *original, *reread, {.sorted = options.sort_directives, .comment_line_ends = true})) {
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
