/*
 * Parses KDL version 2 text into a list of nodes by moving one cursor over the bytes. `run` checks
 * the encoding once, then loops: it skips line space, reads a node's head and tail, and either
 * stacks the node when a children block opens or adds it to the finished ones. Heads and tails
 * rest on `parse_value`, which picks the reader for quoted, raw, bare and keyword forms from the
 * first character. The methods share the cursor and an error text; a step that fails records its
 * message and returns false, and its callers pass that straight up to `run`.
 */
#include <charconv>
#include <cstdlib>
#include <limits>
#include <utility>

#include "kdl/kdl.hpp"
#include "kdl/kdl_text.hpp"
#include "kestal/common/files.hpp"
#include "kestal/common/utf8.hpp"

namespace kestal {
namespace {

using namespace kdl_text;

// Unsigned twin of `KdlInteger`: its arithmetic wraps by definition, and it can hold 2^127, the
// magnitude of the lowest signed value.
__extension__ using KdlMagnitude = unsigned __int128;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

[[nodiscard]] bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for a character that is no digit of `radix`. The start value 36 exceeds each radix in
// use, so an unknown character fails the last test, as does `9` in octal or `e` in decimal; the
// latter is what stops a digit scan before an exponent.
[[nodiscard]] int digit_value(char c, int radix) {
    int value = 36;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < radix ? value : -1;
}

// Skips printable ASCII other than quotes and backslashes, the common case inside strings.
[[nodiscard]] std::size_t skip_plain_ascii(std::string_view text, std::size_t i) {
    const char* data = text.data();
    const std::size_t size = text.size();
    while (i < size) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            break;
        }
        ++i;
    }
    // A caller that gets its own index back has met a character it must handle itself.
    return i;
}

// Bare words that read as numbers: a digit first, after a sign, or after a leading dot.
[[nodiscard]] bool looks_like_number(std::string_view word) {
    // `word` must not be empty; `parse_value` has checked its first character by then. Only the
    // start counts: `-.5` and `1abc` pass as numbers and then fail in `parse_number`, so they are
    // errors and not strings, while `-` and `.a` stay strings.
    std::size_t i = 0;
    if (word[0] == '+' || word[0] == '-') {
        i = 1;
    }
    if (i < word.size() && word[i] == '.') {
        ++i;
    }
    return i < word.size() && is_digit(word[i]);
}

// These words are refused when bare, so that leaving out the `#` is an error and does not silently
// give a string.
[[nodiscard]] bool is_bare_keyword(std::string_view word) {
    return word == "true" || word == "false" || word == "null" || word == "inf" || word == "-inf" ||
           word == "nan";
}

// Reads `digit (digit | '_')*` of one radix from `word` at `i`.
[[nodiscard]] bool scan_digits(std::string_view word, std::size_t& i, int radix) {
    // A leading underscore is refused, while later ones may repeat or trail. `i` moves only on
    // success.
    if (i >= word.size() || digit_value(word[i], radix) < 0) {
        return false;
    }
    while (i < word.size() && (word[i] == '_' || digit_value(word[i], radix) >= 0)) {
        ++i;
    }
    return true;
}

// `digits` has no sign or prefix and has passed `scan_digits`, so each character is an underscore
// or a valid digit. `7F` in radix 16 gives 7, then 7 * 16 + 15 = 127. A value outside the signed
// 128-bit range gives nothing.
[[nodiscard]] std::optional<KdlInteger> to_integer(std::string_view digits, int radix,
                                                   bool negative) {
    // 2^127 for a negative number and 2^127 - 1 otherwise, since the signed range reaches one
    // further below zero.
    const KdlMagnitude limit = (KdlMagnitude{1} << 127U) - (negative ? 0U : 1U);
    const auto base = static_cast<KdlMagnitude>(radix);
    KdlMagnitude magnitude = 0;
    for (const char c : digits) {
        if (c == '_') {
            continue;
        }
        const auto digit = static_cast<KdlMagnitude>(digit_value(c, radix));
        // The limit alone is not enough: a product that wrapped around could fall below it again
        // and pass as a smaller number.
        if (__builtin_mul_overflow(magnitude, base, &magnitude) ||
            __builtin_add_overflow(magnitude, digit, &magnitude) || magnitude > limit) {
            return std::nullopt;
        }
    }
    if (!negative) {
        return static_cast<KdlInteger>(magnitude);
    }
    // Negating through the unsigned type keeps -2^127 representable.
    return static_cast<KdlInteger>(~magnitude + 1U);
}

// `word` has already passed the grammar of `parse_number`. `from_chars` accepts neither
// underscores nor a leading plus, so both go first: `+1_0.5e+3` becomes `10.5e3` and gives 10500.
// The plus of an exponent can go too, as it changes nothing.
[[nodiscard]] double to_double(std::string_view word) {
    std::string cleaned;
    cleaned.reserve(word.size());
    for (const char c : word) {
        if (c != '_' && c != '+') {
            cleaned.push_back(c);
        }
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Out of range reads as infinity or zero, as strtod rounds it.
        value = std::strtod(cleaned.c_str(), nullptr);
    }
    return value;
}

// `parse_number` reads a whole bare word as a KDL number, or gives nothing when it is not one.
[[nodiscard]] std::optional<KdlValue> parse_number(std::string_view word) {
    std::size_t i = 0;
    const bool negative = word[0] == '-';
    if (word[0] == '+' || word[0] == '-') {
        i = 1;
    }
    // The prefix letters are lower case only: `0X1` takes the decimal path, which stops at the `X`
    // and refuses the word. For `-0x1F`, `i` has stepped over the sign, the radix is 16 and the
    // digits `1F` become -31.
    if (word.size() >= i + 2 && word[i] == '0' &&
        (word[i + 1] == 'x' || word[i + 1] == 'o' || word[i + 1] == 'b')) {
        const int radix = word[i + 1] == 'x' ? 16 : word[i + 1] == 'o' ? 8 : 2;
        i += 2;
        const std::size_t digits_start = i;
        // The digits must use up the word: `0b102` stops at the `2` and is refused.
        if (!scan_digits(word, i, radix) || i != word.size()) {
            return std::nullopt;
        }
        auto integer = to_integer(word.substr(digits_start), radix, negative);
        if (!integer) {
            return std::nullopt;
        }
        return KdlValue{*integer};
    }
    const std::size_t digits_start = i;
    if (!scan_digits(word, i, 10)) {
        return std::nullopt;
    }
    bool is_float = false;
    // Digits are required on both sides of the point, so `1.` is no number.
    if (i < word.size() && word[i] == '.') {
        ++i;
        is_float = true;
        if (!scan_digits(word, i, 10)) {
            return std::nullopt;
        }
    }
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        is_float = true;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
            ++i;
        }
        if (!scan_digits(word, i, 10)) {
            return std::nullopt;
        }
    }
    if (i != word.size()) {
        return std::nullopt;
    }
    // A point or an exponent makes a float even of a whole value: `1e3` is the float 1000. The
    // word goes over with its sign, which `to_double` reads itself.
    if (is_float) {
        return KdlValue{to_double(word)};
    }
    // An integer out of range is refused rather than rounded to a float, and `parse_bare_word`
    // reports it as an invalid number.
    auto integer = to_integer(word.substr(digits_start), 10, negative);
    if (!integer) {
        return std::nullopt;
    }
    return KdlValue{*integer};
}

// `resolve_escapes` turns the escapes of a multi-line string body, checked while it was scanned,
// into their characters.
[[nodiscard]] std::string resolve_escapes(std::string_view body) {
    std::string out;
    // An escape is at least as long as the character it stands for, so the result fits in the
    // reserved space.
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') {
            out.push_back(body[i]);
            continue;
        }
        // Needs no bounds check, because `check_escape` has accepted the escape and a character
        // follows the backslash.
        const char c = body[++i];
        switch (c) {
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 's':
                out.push_back(' ');
                break;
            case 'u': {
                char32_t code_point = 0;
                // Starts past the `u` and the opening brace and stops on the closing one, which
                // the outer loop then steps over. The digits `e9` give 14 * 16 + 9 = 233.
                for (i += 2; body[i] != '}'; ++i) {
                    code_point = code_point * 16U + static_cast<char32_t>(digit_value(body[i], 16));
                }
                utf8::append(out, code_point);
                break;
            }
            default:  // '"' and '\\'
                out.push_back(c);
                break;
        }
    }
    return out;
}

// Serves one call of `run`, which moves the nodes or the error out of the object. Once a parsing
// or skipping method has failed, the place of the cursor no longer matters, since nothing reads
// on.
class Parser {
  public:
    // Keeps only a view, so the text must outlive the parser.
    explicit Parser(std::string_view text) : text_(text) {}

    std::expected<std::vector<KdlNode>, std::string> run();

  private:
    // A node whose entries or children are being read; the open ones form a stack instead of
    // recursion, so nesting depth costs heap, not call stack.
    struct OpenNode {
        KdlNode node;
        bool discarded = false;        // the node is slashdashed, itself or through a parent
        bool block_discarded = false;  // the children block being read is dropped
        bool seen_block = false;       // a children block, real or slashdashed, was read
        std::size_t first_child = 0;   // where the open block's children start in `finished_`
    };
    // Tells why a node's tail stopped. `OpenedBlock` means the cursor is just past a `{` and the
    // node must wait on the stack for its `}`.
    enum class TailEnd { Finished, OpenedBlock };

    [[nodiscard]] bool at_end() const { return pos_ >= text_.size(); }
    // Needs a character at the cursor, so callers rule out the end of the text first.
    [[nodiscard]] char peek() const { return text_[pos_]; }
    [[nodiscard]] bool starts_with(std::string_view s) const {
        return text_.substr(pos_).starts_with(s);
    }

    bool fail_near(std::string_view what, std::size_t at);
    bool fail_end();
    bool fail_invalid_char(std::size_t at);
    bool fail_not_a_start(std::string_view what);

    bool skip_node_space();
    bool skip_line_space();
    bool skip_escline();
    bool skip_line_comment();
    bool skip_block_comment();

    bool parse_node_head(OpenNode& open, bool parent_discarded);
    bool parse_node_tail(OpenNode& open, TailEnd& end);
    bool parse_tail_items(OpenNode& open, TailEnd& end);
    bool parse_entry(KdlEntry& entry);
    bool parse_type(KdlTypeAnnotation& type);
    bool parse_string(std::string& out, std::string_view what);
    bool parse_value(KdlValue& out, bool& is_string, std::string_view what);
    bool parse_bare_word(KdlValue& out, bool& is_string);
    bool parse_keyword(KdlValue& out);
    bool parse_quoted(std::string& out);
    bool parse_raw(std::string& out);
    bool parse_multi_line(std::string& out, std::size_t hashes);
    bool check_escape(std::size_t& length);
    bool parse_escape(std::string& out);
    void skip_escaped_space();
    bool dedent(std::string_view body, const std::vector<std::size_t>& origin, std::size_t closing,
                bool raw, std::string& out);

    std::string_view text_;
    // A byte offset. It comes to rest between whole characters, because non-ASCII text is stepped
    // over by its decoded length.
    std::size_t pos_ = 0;
    std::string error_;
    // Finished nodes of the document and of every open block, and the entries of the node being
    // read: gathered here and moved out once, so that the tree's lists are allocated at their
    // final size.
    std::vector<KdlNode> finished_;
    // Empty whenever no tail is being read: `parse_node_tail` clears it on success and on failure.
    std::vector<KdlEntry> entries_;
};

// The result is false in every case, so a caller can record the message and give up in a single
// return statement.
bool Parser::fail_near(std::string_view what, std::size_t at) {
    error_ = std::string(what) + " near " + kdl_excerpt(text_, at);
    return false;
}

bool Parser::fail_end() {
    error_ = "Unexpected end of file";
    return false;
}

bool Parser::fail_invalid_char(std::size_t at) {
    error_ = "Invalid character `" + describe_char(decode_at(text_, at).code_point) + "` near " +
             kdl_excerpt(text_, at);
    return false;
}

// Reports a character that cannot start what was expected at the current position.
bool Parser::fail_not_a_start(std::string_view what) {
    // The order decides the message: first the end of the text, where nothing can be decoded, then
    // a disallowed character, then one that is merely out of place.
    if (at_end()) {
        return fail_end();
    }
    if (is_disallowed(decode_at(text_, pos_).code_point)) {
        return fail_invalid_char(pos_);
    }
    return fail_near(what, pos_);
}

std::expected<std::vector<KdlNode>, std::string> Parser::run() {
    // Checked once for the whole text, so that the decoding further down can rely on well-formed
    // input.
    if (!is_valid_utf8(text_)) {
        return std::unexpected(std::string(invalid_utf8_text));
    }
    if (text_.starts_with(byte_order_mark)) {
        pos_ = byte_order_mark.size();
    }
    std::vector<OpenNode> open;
    for (;;) {
        if (!skip_line_space()) {
            return std::unexpected(std::move(error_));
        }
        if (at_end()) {
            // The text may end between top-level nodes, but not while a block still waits for its
            // `}`.
            if (!open.empty()) {
                fail_end();
                return std::unexpected(std::move(error_));
            }
            return std::move(finished_);
        }
        OpenNode current;
        if (peek() == '}') {
            if (open.empty()) {
                fail_near("Unexpected `}`", pos_);
                return std::unexpected(std::move(error_));
            }
            ++pos_;
            // The closed node becomes the current one again and its tail is read further, because
            // a slashdashed block or a terminator may still follow the `}`.
            current = std::move(open.back());
            open.pop_back();
            // The children of the block are the last part of `finished_`. For `a { b; c }` at the
            // start of a document `first_child` is 0: `b` and `c` move into `a`, and the list is
            // empty again before `a` itself is added. A dropped block has added nothing, and its
            // node may have no `children` to fill.
            if (!current.block_discarded) {
                const auto first =
                    finished_.begin() + static_cast<std::ptrdiff_t>(current.first_child);
                current.node.children->assign(std::make_move_iterator(first),
                                              std::make_move_iterator(finished_.end()));
                finished_.erase(first, finished_.end());
            }
        } else if (!parse_node_head(current, !open.empty() && open.back().block_discarded)) {
            return std::unexpected(std::move(error_));
        }
        TailEnd end{};
        if (!parse_node_tail(current, end)) {
            return std::unexpected(std::move(error_));
        }
        // A stacked node keeps the entries read so far. A discarded one is parsed to its end all
        // the same, so syntax errors inside it are still reported.
        if (end == TailEnd::OpenedBlock) {
            open.push_back(std::move(current));
        } else if (!current.discarded) {
            finished_.push_back(std::move(current.node));
        }
    }
}

// Skips what may stand between the parts of one node: white space, block comments and escaped line
// ends. Skipping nothing is a success too; false means a malformed comment or line escape.
bool Parser::skip_node_space() {
    while (!at_end()) {
        const char c = peek();
        if (c == ' ' || c == '\t') {
            ++pos_;
        } else if (c == '/' && starts_with("/*")) {
            if (!skip_block_comment()) {
                return false;
            }
        } else if (c == '\\') {
            if (!skip_escline()) {
                return false;
            }
        } else if (const std::size_t n = space_length(text_, pos_); n != 0) {
            pos_ += n;
        } else {
            break;
        }
    }
    return true;
}

// Also takes newlines and line comments, so it suits the places where the line may change: between
// nodes and after a `/-`. It loops because more white space may follow each newline.
bool Parser::skip_line_space() {
    for (;;) {
        if (!skip_node_space()) {
            return false;
        }
        if (at_end()) {
            return true;
        }
        if (const std::size_t n = newline_length(text_, pos_); n != 0) {
            pos_ += n;
        } else if (starts_with("//")) {
            if (!skip_line_comment()) {
                return false;
            }
        } else {
            return true;
        }
    }
}

// A backslash, white space and comments, then a line comment, a newline or the end.
bool Parser::skip_escline() {
    // The cursor stands on the backslash. The newline is consumed here, so the tail reader does
    // not see it and the node goes on in the next line.
    ++pos_;
    for (;;) {
        if (at_end()) {
            return true;
        }
        if (const std::size_t n = space_length(text_, pos_); n != 0) {
            pos_ += n;
        } else if (starts_with("/*")) {
            if (!skip_block_comment()) {
                return false;
            }
        } else {
            break;
        }
    }
    if (starts_with("//")) {
        return skip_line_comment();
    }
    if (const std::size_t n = newline_length(text_, pos_); n != 0) {
        pos_ += n;
        return true;
    }
    return fail_near(peek() == '/' ? "Expected single-line comment" : "Expected newline", pos_);
}

// Skips "//" up to and including the newline that ends it.
bool Parser::skip_line_comment() {
    pos_ += 2;
    while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        // Printable ASCII can neither end the comment nor be disallowed, so it is passed without
        // decoding.
        if (c >= 0x20 && c < 0x7F) {
            ++pos_;
            continue;
        }
        if (const std::size_t n = newline_length(text_, pos_); n != 0) {
            // The newline counts as part of the comment. After an entry it thereby ends the node;
            // after a backslash it completes the escaped line.
            pos_ += n;
            return true;
        }
        const Decoded d = decode_at(text_, pos_);
        if (is_disallowed(d.code_point)) {
            return fail_invalid_char(pos_);
        }
        pos_ += d.length;
    }
    return true;
}

// Skips a "/* */" comment, which nests.
bool Parser::skip_block_comment() {
    pos_ += 2;
    std::size_t depth = 1;
    while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c == '*' && starts_with("*/")) {
            pos_ += 2;
            if (--depth == 0) {
                return true;
            }
        } else if (c == '/' && starts_with("/*")) {
            pos_ += 2;
            ++depth;
        } else if (c >= 0x20 && c < 0x7F) {
            ++pos_;
        } else {
            const Decoded d = decode_at(text_, pos_);
            if (is_disallowed(d.code_point)) {
                return fail_invalid_char(pos_);
            }
            pos_ += d.length;
        }
    }
    return fail_end();
}

// Reads an optional `/-`, an optional type and the name. A node in a dropped block inherits
// `parent_discarded` and passes it on to its own block, so no part of the subtree reaches
// `finished_`.
bool Parser::parse_node_head(OpenNode& open, bool parent_discarded) {
    bool slashdashed = false;
    if (starts_with("/-")) {
        pos_ += 2;
        slashdashed = true;
        // Newlines may stand between the `/-` and the node it drops.
        if (!skip_line_space()) {
            return false;
        }
    }
    open.discarded = parent_discarded || slashdashed;
    if (!at_end() && peek() == '(') {
        if (!parse_type(open.node.type) || !skip_node_space()) {
            return false;
        }
    }
    return parse_string(open.node.name, "Expected string");
}

// Reads entries and children blocks up to the end of the node, or up to the opening brace of a
// children block.
bool Parser::parse_node_tail(OpenNode& open, TailEnd& end) {
    const bool parsed = parse_tail_items(open, end);
    // The tail is taken up again after each block. Entries after a block are refused, so
    // `entries_` is empty in such a later round, and assigning it would wipe out the entries
    // stored before the block.
    if (!entries_.empty()) {
        open.node.entries.assign(std::make_move_iterator(entries_.begin()),
                                 std::make_move_iterator(entries_.end()));
        entries_.clear();
    }
    return parsed;
}

bool Parser::parse_tail_items(OpenNode& open, TailEnd& end) {
    end = TailEnd::Finished;
    for (;;) {
        const std::size_t before = pos_;
        if (!skip_node_space()) {
            return false;
        }
        // Measured anew for each item, so two arguments need white space or a comment between
        // them: in `n "a""b"` the second string is refused.
        const bool spaced = pos_ != before;
        if (at_end()) {
            return true;
        }
        if (const std::size_t n = newline_length(text_, pos_); n != 0) {
            pos_ += n;
            return true;
        }
        const char c = peek();
        if (c == ';') {
            ++pos_;
            return true;
        }
        // The brace stays in place: in `a { b }` it ends `b` here, and `run` then needs it to
        // close the block of `a`.
        if (c == '}') {
            return true;
        }
        if (starts_with("//")) {
            return skip_line_comment();
        }
        if (c == '{') {
            // Only a real block sets `children`, so a node may have dropped blocks before its real
            // one, but not a second real one.
            if (open.node.children) {
                return fail_near("Multiple children for one KDL node", pos_);
            }
            ++pos_;
            open.seen_block = true;
            // The block of a dropped node is dropped with it. The start of the children is kept as
            // an index, because `finished_` may reallocate while they are read.
            open.block_discarded = open.discarded;
            open.first_child = finished_.size();
            open.node.children.emplace();
            end = TailEnd::OpenedBlock;
            return true;
        }
        // Drops the next block or the next entry. A dropped block leaves `children` untouched, so
        // a node with no other block counts as having none.
        if (starts_with("/-")) {
            pos_ += 2;
            if (!skip_line_space()) {
                return false;
            }
            if (!at_end() && peek() == '{') {
                ++pos_;
                open.seen_block = true;
                open.block_discarded = true;
                end = TailEnd::OpenedBlock;
                return true;
            }
            // After a block even a dropped entry is refused. At the end of the text this test is
            // passed over, so that `parse_entry` reports the unexpected end instead.
            if (open.seen_block && !at_end()) {
                return fail_near("Expected newline", pos_);
            }
            // Parsed like a real entry, so its syntax must be correct, and then left to go out of
            // scope.
            KdlEntry dropped;
            if (!parse_entry(dropped)) {
                return false;
            }
            continue;
        }
        if (open.seen_block) {
            return fail_near("Expected newline", pos_);
        }
        // Comments and `/-` have been dealt with above, so this slash starts none of them.
        if (c == '/') {
            return fail_near("Expected single-line comment", pos_);
        }
        // A character that can start no entry is reported as invalid before any missing white
        // space is.
        const char32_t first = decode_at(text_, pos_).code_point;
        if (c != '(' && c != '"' && c != '#' && !is_identifier_char(first)) {
            return fail_invalid_char(pos_);
        }
        if (!spaced) {
            return fail_near("Expected space", pos_);
        }
        // Parsed in place; a slashdashed node's entries are dropped again.
        if (!parse_entry(entries_.emplace_back())) {
            return false;
        }
        if (open.discarded) {
            entries_.pop_back();
        }
    }
}

// Whether a string is an argument or a key shows only at an `=` after it. It is therefore read
// into `value` and moved to `name` if an `=` follows: `a=1` ends with the name `a` and the value
// 1.
bool Parser::parse_entry(KdlEntry& entry) {
    bool is_string = false;
    if (!at_end() && peek() == '(') {
        // A typed value; a property key takes no type.
        return parse_type(entry.type) && skip_node_space() &&
               parse_value(entry.value, is_string, "Expected value");
    }
    if (!parse_value(entry.value, is_string, "Expected value")) {
        return false;
    }
    if (!is_string) {
        return true;
    }
    const std::size_t after_key = pos_;
    if (!skip_node_space()) {
        return false;
    }
    if (at_end() || peek() != '=') {
        // Goes back over the white space, which `parse_tail_items` must see itself: in `n a b` the
        // `b` would otherwise be refused for a missing space.
        pos_ = after_key;
        return true;
    }
    ++pos_;
    // Must come before the value is parsed, because that overwrites `entry.value`, where the key
    // still lies.
    entry.name = std::move(std::get<std::string>(entry.value.data));
    if (!skip_node_space()) {
        return false;
    }
    if (!at_end() && peek() == '(') {
        if (!parse_type(entry.type) || !skip_node_space()) {
            return false;
        }
    }
    return parse_value(entry.value, is_string, "Expected value");
}

// The cursor stands on the `(`. White space, comments and escaped line ends may surround the name,
// which can be written in each string form that `parse_string` takes.
bool Parser::parse_type(KdlTypeAnnotation& type) {
    ++pos_;
    std::string name;
    if (!skip_node_space() || !parse_string(name, "Expected string") || !skip_node_space()) {
        return false;
    }
    if (at_end()) {
        return fail_end();
    }
    if (peek() != ')') {
        return fail_near("Expected `)`", pos_);
    }
    ++pos_;
    type = KdlTypeAnnotation(std::move(name));
    return true;
}

bool Parser::parse_string(std::string& out, std::string_view what) {
    // A value of another kind is read in full and refused afterwards, so the start is kept for the
    // message: a node named `12` gives `Expected string` near the `12`.
    const std::size_t start = pos_;
    KdlValue value;
    bool is_string = false;
    if (!parse_value(value, is_string, what)) {
        return false;
    }
    if (!is_string) {
        return fail_near(what, start);
    }
    out = std::move(std::get<std::string>(value.data));
    return true;
}

// On success `is_string` tells whether `out` holds a string, bare words included; `parse_entry`
// and `parse_string` rely on it before they take the string out. `what` is the message for a
// character that can start no value.
bool Parser::parse_value(KdlValue& out, bool& is_string, std::string_view what) {
    is_string = false;
    if (at_end()) {
        return fail_end();
    }
    const char c = peek();
    if (c == '"') {
        is_string = true;
        return parse_quoted(out.data.emplace<std::string>());
    }
    if (c == '#') {
        // Looks ahead without moving, since `parse_raw` counts the hashes again. Only a quote
        // after them makes a raw string; otherwise the first hash starts a keyword.
        std::size_t hashes = 0;
        while (pos_ + hashes < text_.size() && text_[pos_ + hashes] == '#') {
            ++hashes;
        }
        if (pos_ + hashes < text_.size() && text_[pos_ + hashes] == '"') {
            is_string = true;
            return parse_raw(out.data.emplace<std::string>());
        }
        return parse_keyword(out);
    }
    if (!is_identifier_char(decode_at(text_, pos_).code_point)) {
        return fail_not_a_start(what);
    }
    return parse_bare_word(out, is_string);
}

bool Parser::parse_bare_word(KdlValue& out, bool& is_string) {
    const std::size_t start = pos_;
    while (!at_end()) {
        const auto c = static_cast<unsigned char>(peek());
        if (c < 0x80) {
            std::size_t i = pos_;
            const std::size_t size = text_.size();
            const char* data = text_.data();
            while (i < size && static_cast<unsigned char>(data[i]) < 0x80 &&
                   ascii_identifier_chars[static_cast<unsigned char>(data[i])]) {
                ++i;
            }
            // No progress means an ASCII character that cannot be part of a word. Without this
            // exit the outer loop would not end.
            if (i == pos_) {
                break;
            }
            pos_ = i;
            continue;
        }
        const Decoded d = decode_at(text_, pos_);
        if (!is_identifier_char(d.code_point)) {
            break;
        }
        pos_ += d.length;
    }
    const std::string_view word = text_.substr(start, pos_ - start);
    if (looks_like_number(word)) {
        auto number = parse_number(word);
        if (!number) {
            return fail_near("Invalid number", start);
        }
        out = std::move(*number);
        return true;
    }
    // Quoted and raw strings do not come through here, so they can still carry these texts.
    if (is_bare_keyword(word)) {
        return fail_near("Invalid identifier name", start);
    }
    out.data.emplace<std::string>(word);
    is_string = true;
    return true;
}

// Reads the word after the `#`. The sign is part of it, so `#-inf` is compared as `-inf`.
bool Parser::parse_keyword(KdlValue& out) {
    const std::size_t start = pos_;
    ++pos_;
    while (!at_end() && is_identifier_char(decode_at(text_, pos_).code_point)) {
        pos_ += decode_at(text_, pos_).length;
    }
    const std::string_view word = text_.substr(start + 1, pos_ - start - 1);
    if (word == "true" || word == "false") {
        out.data = word == "true";
    } else if (word == "null") {
        out.data = KdlNull{};
    } else if (word == "inf") {
        out.data = std::numeric_limits<double>::infinity();
    } else if (word == "-inf") {
        out.data = -std::numeric_limits<double>::infinity();
    } else if (word == "nan") {
        out.data = std::numeric_limits<double>::quiet_NaN();
    } else {
        return fail_near("Invalid keyword name", start);
    }
    return true;
}

bool Parser::parse_quoted(std::string& out) {
    // Tested first, because three quotes also begin like an empty string.
    if (starts_with("\"\"\"")) {
        return parse_multi_line(out, 0);
    }
    ++pos_;
    for (;;) {
        // Plain text is appended a whole run at a time; only the character that stops the run is
        // looked at below.
        const std::size_t run = pos_;
        pos_ = skip_plain_ascii(text_, pos_);
        out.append(text_.substr(run, pos_ - run));
        if (at_end()) {
            return fail_end();
        }
        const char c = peek();
        if (c == '"') {
            ++pos_;
            return true;
        }
        if (c == '\\') {
            if (!parse_escape(out)) {
                return false;
            }
            continue;
        }
        const Decoded d = decode_at(text_, pos_);
        // Tested before the disallowed characters, so that a line break gets its own message. Only
        // a backslash lets a string of this form continue on the next line, and `parse_escape`
        // handles that.
        if (is_newline(d.code_point)) {
            return fail_near("Unexpected newline", pos_);
        }
        if (is_disallowed(d.code_point)) {
            return fail_invalid_char(pos_);
        }
        out.append(text_.substr(pos_, d.length));
        pos_ += d.length;
    }
}

// Checks the escape at the backslash under the cursor, without moving, and gives its length;
// white space escapes are not handled here.
bool Parser::check_escape(std::size_t& length) {
    // The cursor stays put because the callers differ: `parse_escape` resolves the escape at once,
    // while `parse_multi_line` copies it as written. Both then advance by `length`.
    const std::size_t start = pos_;
    if (start + 1 >= text_.size()) {
        return fail_end();
    }
    switch (text_[start + 1]) {
        case 'n':
        case 'r':
        case 't':
        case '\\':
        case '"':
        case 'b':
        case 'f':
        case 's':
            length = 2;
            return true;
        case 'u':
            break;
        default:
            return fail_near("Invalid escape sequence", start);
    }
    std::size_t i = start + 2;
    if (i >= text_.size() || text_[i] != '{') {
        return fail_near("Invalid escape sequence", start);
    }
    ++i;
    char32_t code_point = 0;
    std::size_t digits = 0;
    // A seventh digit is read so that the test below can tell that there are too many. Seven
    // hexadecimal digits are 28 bits and still fit in `code_point`.
    while (i < text_.size() && digit_value(text_[i], 16) >= 0 && digits < 7) {
        code_point = code_point * 16U + static_cast<char32_t>(digit_value(text_[i], 16));
        ++i;
        ++digits;
    }
    // Besides the form, the value must be one that UTF-8 can encode: at most 10FFFF and not a
    // surrogate from D800 to DFFF.
    if (digits == 0 || digits > 6 || i >= text_.size() || text_[i] != '}' ||
        code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        return fail_near("Invalid escape sequence", start);
    }
    // `i` is on the closing brace, so an escape with two digits has `i` at `start + 5` and a
    // length of 6.
    length = i + 1 - start;
    return true;
}

// Skips the white space and newlines after a backslash, which the string drops.
void Parser::skip_escaped_space() {
    // Takes white space and newlines in whatever mixture, so one backslash can swallow several
    // blank lines and the indentation after them.
    while (!at_end()) {
        std::size_t n = space_length(text_, pos_);
        if (n == 0) {
            n = newline_length(text_, pos_);
        }
        if (n == 0) {
            break;
        }
        pos_ += n;
    }
}

bool Parser::parse_escape(std::string& out) {
    // White space escapes come first, because `check_escape` would refuse them as invalid.
    if (pos_ + 1 < text_.size() &&
        (space_length(text_, pos_ + 1) != 0 || newline_length(text_, pos_ + 1) != 0)) {
        ++pos_;
        skip_escaped_space();
        return true;
    }
    std::size_t length = 0;
    if (!check_escape(length)) {
        return false;
    }
    // The slice holds exactly one escape that `check_escape` has just accepted, as
    // `resolve_escapes` requires.
    out += resolve_escapes(text_.substr(pos_, length));
    pos_ += length;
    return true;
}

bool Parser::parse_raw(std::string& out) {
    std::size_t hashes = 0;
    // Needs no end check: `parse_value` has seen the quote that follows the hashes.
    while (peek() == '#') {
        ++hashes;
        ++pos_;
    }
    if (starts_with("\"\"\"")) {
        return parse_multi_line(out, hashes);
    }
    ++pos_;
    const std::size_t start = pos_;
    for (;;) {
        while (!at_end()) {
            const auto c = static_cast<unsigned char>(peek());
            // A backslash is ordinary text in a raw string, so `skip_plain_ascii`, which stops at
            // one, does not fit here.
            if (c < 0x20 || c >= 0x7F || c == '"') {
                break;
            }
            ++pos_;
        }
        if (at_end()) {
            return fail_end();
        }
        if (peek() == '"') {
            // The piece comes back short near the end of the text, so its size is compared as
            // well. In `#"a"b"#` the quote before `b` has no hash after it and is content, which
            // gives `a"b`.
            const std::string_view closing = text_.substr(pos_ + 1, hashes);
            if (closing.size() == hashes && closing.find_first_not_of('#') == closing.npos) {
                out.assign(text_.substr(start, pos_ - start));
                pos_ += 1 + hashes;
                return true;
            }
            ++pos_;
            continue;
        }
        const Decoded d = decode_at(text_, pos_);
        if (is_newline(d.code_point)) {
            return fail_near("Unexpected newline", pos_);
        }
        if (is_disallowed(d.code_point)) {
            return fail_invalid_char(pos_);
        }
        pos_ += d.length;
    }
}

// Reads a multi-line string from its opening quotes. The body keeps its escapes, with white
// space escapes removed and newlines made line feeds, so that dedenting sees literal white space
// only; `origin` holds the source offset of every body byte for error positions.
bool Parser::parse_multi_line(std::string& out, std::size_t hashes) {
    pos_ += 3;
    if (at_end()) {
        return fail_end();
    }
    // The opening quotes must be followed by a line break, which is not part of the string.
    if (const std::size_t n = newline_length(text_, pos_); n != 0) {
        pos_ += n;
    } else {
        return fail_near("Expected newline", pos_);
    }
    std::string body;
    std::vector<std::size_t> origin;
    for (;;) {
        if (at_end()) {
            return fail_end();
        }
        const char c = peek();
        if (c == '"' && starts_with("\"\"\"")) {
            // Three quotes with too few hashes after them do not close the string; they fall
            // through and are taken as content.
            const std::string_view closing = text_.substr(pos_ + 3, hashes);
            if (closing.size() == hashes && closing.find_first_not_of('#') == closing.npos) {
                const std::size_t closing_at = pos_;
                pos_ += 3 + hashes;
                return dedent(body, origin, closing_at, hashes != 0, out);
            }
        }
        // A count above zero marks a raw string, whose backslashes are kept as content.
        if (c == '\\' && hashes == 0) {
            if (pos_ + 1 < text_.size() &&
                (space_length(text_, pos_ + 1) != 0 || newline_length(text_, pos_ + 1) != 0)) {
                ++pos_;
                skip_escaped_space();
                continue;
            }
            std::size_t length = 0;
            if (!check_escape(length)) {
                return false;
            }
            body.append(text_.substr(pos_, length));
            // All bytes of an escape point at its backslash, which keeps `origin` exactly as long
            // as `body`.
            origin.insert(origin.end(), length, pos_);
            pos_ += length;
            continue;
        }
        if (const std::size_t n = newline_length(text_, pos_); n != 0) {
            // One byte stands for the line break whatever its length in the source, so `dedent`
            // needs to look for only one character.
            body.push_back('\n');
            origin.push_back(pos_);
            pos_ += n;
            continue;
        }
        // No progress means a character the plain run excludes, such as a lone quote, a raw
        // backslash or a non-ASCII letter. It is then checked and taken by itself.
        std::size_t run = skip_plain_ascii(text_, pos_);
        if (run == pos_) {
            const Decoded d = decode_at(text_, pos_);
            if (is_disallowed(d.code_point)) {
                return fail_invalid_char(pos_);
            }
            run = pos_ + d.length;
        }
        body.append(text_.substr(pos_, run - pos_));
        for (; pos_ < run; ++pos_) {
            origin.push_back(pos_);
        }
    }
}

// Removes the indentation of the closing quotes from each line with content. With two spaces
// before the closing quotes, lines indented by two and four spaces, holding `a` and `b`, give `a`,
// a line feed and `b` indented by two.
bool Parser::dedent(std::string_view body, const std::vector<std::size_t>& origin,
                    std::size_t closing, bool raw, std::string& out) {
    const std::size_t last_break = body.rfind('\n');
    // Without a line break the body is just the closing line, so the loop below does not run and
    // the string is empty.
    const std::size_t prefix_start = last_break == body.npos ? 0 : last_break + 1;
    const std::string_view prefix = body.substr(prefix_start);
    // Only white space may precede the closing quotes on their line. The check goes by whole
    // characters, as white space may take several bytes.
    for (std::size_t i = 0; i < prefix.size();) {
        const std::size_t n = space_length(prefix, i);
        if (n == 0) {
            return fail_near("Expected newline", closing);
        }
        i += n;
    }
    std::string dedented;
    dedented.reserve(body.size());
    std::size_t line_start = 0;
    // Stops at the last line break, so neither that break nor the closing line enters the string.
    while (last_break != body.npos && line_start <= last_break) {
        const std::size_t line_end = body.find('\n', line_start);
        const std::string_view line = body.substr(line_start, line_end - line_start);
        if (line_start != 0) {
            dedented.push_back('\n');
        }
        std::size_t i = 0;
        // A line of nothing but white space becomes an empty line, whatever its indentation.
        while (i < line.size() && space_length(line, i) != 0) {
            i += space_length(line, i);
        }
        if (i < line.size()) {
            // A line with content must begin with the closing line's white space, exactly.
            std::size_t matched = 0;
            while (matched < prefix.size()) {
                const std::size_t n = space_length(prefix, matched);
                // A mismatch shows at the latest at the first character that is not white space,
                // so the index into `origin` stays within the line.
                if (line.substr(matched, n) != prefix.substr(matched, n)) {
                    return fail_near("Invalid indentation", origin[line_start + matched]);
                }
                matched += n;
            }
            dedented.append(line.substr(prefix.size()));
        }
        line_start = line_end + 1;
    }
    // Resolved last, so that a `\t` or `\s` at the start of a line is content and not indentation,
    // and a `\n` does not split a line.
    out = raw ? std::move(dedented) : resolve_escapes(dedented);
    return true;
}

}  // namespace

std::expected<std::vector<KdlNode>, std::string> parse_kdl_document(std::string_view text) {
    // The parser lives only for this expression, and the nodes own their strings, so the caller
    // may drop `text` afterwards.
    return Parser(text).run();
}

}  // namespace kestal
