#include "driver.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "kestal/common/files.hpp"
#include "kestal/common/os_error.hpp"
#include "kestalconf/parser.hpp"

namespace kestal::fmt {

std::optional<IndentStyle> parse_indent_style_arg(std::string_view text) {
    if (text == "spaces") {
        return IndentStyle::Spaces;
    }
    if (text == "tabs") {
        return IndentStyle::Tabs;
    }
    return std::nullopt;
}

std::optional<QuoteStyle> parse_quote_style_arg(std::string_view text) {
    if (text == "auto") {
        return QuoteStyle::Auto;
    }
    if (text == "always-double") {
        return QuoteStyle::AlwaysDouble;
    }
    return std::nullopt;
}

namespace {

// What formatting one part of a text gave: its layout, or the line that says why there is none.
struct PartLayout {
    std::expected<std::string, std::string> text;
};

// Remembers the last token before the end, passing everything on to the source reader.
class LastTokenTracker final : public kestalconf::TokenObserver {
  public:
    explicit LastTokenTracker(SourceReader& reader) : reader_(reader) {}

    void continuation(std::size_t line, std::size_t column, std::string_view comment) override {
        reader_.continuation(line, column, comment);
    }

    void observe(const kestalconf::Token& token) override {
        reader_.observe(token);
        if (token.kind != kestalconf::TokenKind::Eof) {
            last_ = token.kind;
            line_ = token.line;
            column_ = token.column;
        }
    }

    // Whether the last token was a closing brace at the start of line `line`.
    [[nodiscard]] bool ends_with_brace_at(std::size_t line) const {
        return last_ == kestalconf::TokenKind::RBrace && line_ == line && column_ == 1;
    }

  private:
    SourceReader& reader_;
    kestalconf::TokenKind last_ = kestalconf::TokenKind::Eof;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
};

// Formats one part of a text, read as the rest of a document when `continues`; it begins on line
// `first_line` of the text, so that its messages name the lines of the whole text. A part before
// the last must end with a closing brace alone on its last line. Nothing when the part does not
// stand alone so: then the whole text is formatted at once, which also gives the right error.
std::optional<PartLayout> format_part(std::string_view part, const FormatOptions& options,
                                      bool continues, std::size_t first_line, bool last) {
    SourceReader reader;
    LastTokenTracker tracker(reader);
    const FormatContext context{options, &reader.analysis(), part};
    DocumentWriter writer(context, continues);
    auto document = kestalconf::parse_text(
        part, &tracker, &writer, {.continues_document = continues, .first_line = first_line});
    if (!document) {
        return std::nullopt;
    }
    auto text = writer.finish(*document);
    // The brace must close the last statement's own block: one that a bracketed list swallowed
    // would leave the list open into the next part.
    const std::size_t last_line =
        first_line + static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
    if (!last && (!tracker.ends_with_brace_at(last_line) || writer.statement_count() == 0 ||
                  !writer.last_statement_ends_with_block())) {
        return std::nullopt;
    }
    return PartLayout{std::move(text)};
}

// Where to cut the text into `count` parts of about equal size: just after a closing brace
// that stands alone on its line, which ends a top-level statement whenever the parts parse.
std::vector<std::size_t> cut_points(std::string_view text, std::size_t count) {
    std::vector<std::size_t> cuts;
    std::size_t from = 0;
    for (std::size_t k = 1; k < count; ++k) {
        const std::size_t target = std::max(from, text.size() * k / count);
        const std::size_t at = text.find("\n}\n", target == 0 ? 0 : target - 1);
        if (at == std::string_view::npos) {
            break;
        }
        from = at + 2;
        cuts.push_back(from);
    }
    return cuts;
}

std::expected<std::string, std::string> format_whole(std::string_view text,
                                                     const FormatOptions& options) {
    // The analysis and the layout keep pace with the parser, which reads the text once.
    SourceReader reader;
    const FormatContext context{options, &reader.analysis(), text};
    DocumentWriter writer(context);
    auto document = kestalconf::parse_text(text, &reader, &writer);
    if (!document) {
        return std::unexpected("Parse error: " + kestalconf::parse_error_display(document.error()));
    }
    return writer.finish(*document);
}

// Formats the parts on a thread each; nothing when one of them does not stand alone.
std::optional<std::expected<std::string, std::string>> format_in_parts(
    std::string_view text, const FormatOptions& options, const std::vector<std::size_t>& cuts) {
    std::vector<std::optional<PartLayout>> parts(cuts.size() + 1);
    // What a part's thread could not allocate is thrown again here, where it can be reported.
    std::vector<std::exception_ptr> failures(parts.size());
    bool started = true;
    {
        std::vector<std::jthread> workers;
        workers.reserve(parts.size());
        std::size_t first_line = 1;
        for (std::size_t k = 0; k < parts.size() && started; ++k) {
            const std::size_t begin = k == 0 ? 0 : cuts[k - 1];
            const std::size_t end = k == cuts.size() ? text.size() : cuts[k];
            const std::string_view part = text.substr(begin, end - begin);
            try {
                workers.emplace_back(
                    [&parts, &failures, &options, part, k, first_line, last = k == cuts.size()] {
                        try {
                            parts[k] = format_part(part, options, k > 0, first_line, last);
                        } catch (const std::bad_alloc&) {
                            failures[k] = std::current_exception();
                        }
                    });
            } catch (const std::system_error&) {
                started = false;  // no thread to be had: one pass over the whole text will do
            }
            first_line += static_cast<std::size_t>(std::count(part.begin(), part.end(), '\n'));
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    // A part that does not stand alone may hold a syntax error, which must win over a failed
    // layout in another part, as it does in one pass.
    if (!started || std::any_of(parts.begin(), parts.end(), [](const auto& p) { return !p; })) {
        return std::nullopt;
    }
    std::size_t size = 0;
    for (const auto& part : parts) {
        if (!part->text) {
            return std::unexpected(part->text.error());
        }
        size += part->text->size();
    }
    std::string out;
    out.reserve(size);
    for (auto& part : parts) {
        out += *part->text;
        std::string().swap(*part->text);
    }
    return out;
}

}  // namespace

std::expected<std::string, std::string> format_source(std::string_view text,
                                                      const FormatOptions& options) {
    return format_source(text, options, PartsPolicy{});
}

std::expected<std::string, std::string> format_source(std::string_view text,
                                                      const FormatOptions& options,
                                                      const PartsPolicy& policy) {
    std::size_t count = policy.max_parts;
    if (count == 0) {
        count = std::min<std::size_t>(8, std::max(1U, std::thread::hardware_concurrency()));
    }
    count = std::min(count, std::max<std::size_t>(1, text.size() / policy.min_part_bytes));
    std::optional<std::expected<std::string, std::string>> result;
    if (count > 1) {
        if (const auto cuts = cut_points(text, count); !cuts.empty()) {
            result = format_in_parts(text, options, cuts);
        }
    }
    if (!result) {
        result = format_whole(text, options);
    }
    if (*result && !options.trailing_newline && (*result)->ends_with('\n')) {
        (*result)->pop_back();
    }
    return std::move(*result);
}

namespace {

FmtOutcome format_and_write(const FmtRequest& request) {
    auto input = request.file ? read_file_utf8(*request.file) : read_stdin_utf8();
    if (!input) {
        const std::string source = request.file ? *request.file : std::string("stdin");
        return {1, "Error reading " + source + ": " + input.error()};
    }
    auto result = format_source(*input, request.options);
    if (!result) {
        return {1, result.error()};
    }
    if (request.check) {
        return {*result == *input ? 0 : 1, {}};
    }
    if (request.in_place) {
        if (!request.file) {
            return {1, "--in-place requires a file argument"};
        }
        if (auto written = write_file(*request.file, *result); !written) {
            return {1, "Error writing " + *request.file + ": " + written.error()};
        }
        return {};
    }
    if (request.output) {
        if (auto written = write_file(*request.output, *result); !written) {
            return {1, "Error writing " + *request.output + ": " + written.error()};
        }
        return {};
    }
    if (auto written = write_stdout(*result); !written) {
        return {1, "failed to write output: " + written.error()};
    }
    return {};
}

}  // namespace

FmtOutcome run_fmt(const FmtRequest& request) {
    // Running out of memory on a huge input ends the run like any other failure; nothing is
    // written by then, as the result is written only once it is complete.
    try {
        return format_and_write(request);
    } catch (const std::bad_alloc&) {
        return {1, "Error formatting: " + os_error_text(ENOMEM)};
    }
}

}  // namespace kestal::fmt
