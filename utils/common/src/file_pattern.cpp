#include "kestal/common/file_pattern.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "kestal/common/directory.hpp"
#include "kestal/common/file_status.hpp"
#include "kestal/common/os_error.hpp"
#include "kestal/common/utf8.hpp"

namespace kestal {
namespace {

constexpr std::string_view wildcards_reason = "wildcards are either regular `*` or recursive `**`";
constexpr std::string_view recursive_reason =
    "recursive wildcards must form a single path component";
constexpr std::string_view range_reason = "invalid range pattern";

// Both ends are included; a reversed range such as "z-a" contains no character.
struct CharRange {
    char32_t first;
    char32_t last;
};

// `kind` decides which fields count: `literal` for Literal, `negated` and `ranges` for Class, none
// for the other two.
struct Token {
    enum class Kind { Literal, AnyChar, AnyRun, Class };
    Kind kind = Kind::Literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<CharRange> ranges;

    [[nodiscard]] bool matches(char32_t c) const {
        switch (kind) {
            case Kind::Literal:
                return c == literal;
            case Kind::AnyChar:
                return true;
            // A run spans any number of characters, so `matches_name` handles it before asking
            // about single ones.
            case Kind::AnyRun:
                return false;
            case Kind::Class:
                break;
        }
        const bool inside = std::ranges::any_of(
            ranges, [c](const CharRange& r) { return r.first <= c && c <= r.last; });
        return inside != negated;
    }
};

// One path component of the pattern: a literal name, "**", or a name pattern.
struct Component {
    enum class Kind { Literal, Recursive, Wildcard };
    Kind kind = Kind::Literal;
    // Used only for Literal components. In a Wildcard component it collects just the plain
    // characters and is not a usable name.
    std::string text;
    std::vector<Token> tokens;
};

struct CompiledPattern {
    bool absolute = false;
    std::vector<Component> components;
};

// `position` counts decoded characters from 0 at the start of the whole pattern, not bytes: in
// "é[" the bracket is at 1.
std::string syntax_error(std::size_t position, std::string_view reason) {
    return "Pattern syntax error near position " + std::to_string(position) + ": " +
           std::string(reason);
}

// Matching works on code points so that "?" takes a whole character. A malformed byte becomes one
// replacement character, and `length` is at least 1, so the loop ends.
std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        out.push_back(utf8::decode(text, i, length));
        i += length;
    }
    return out;
}

// Reads a "[...]" class whose "[" stands at `start`; the first member may be "]" itself.
std::optional<Token> compile_class(const std::vector<char32_t>& chars, std::size_t start,
                                   std::size_t end, std::size_t& next) {
    Token token;
    token.kind = Token::Kind::Class;
    std::size_t i = start + 1;
    if (i < end && chars[i] == '!') {
        token.negated = true;
        ++i;
    }
    // Remembers where the members begin, so that a "]" there is taken as a member: "[]a]" matches
    // "]" or "a", and "[!]]" matches anything but "]".
    const std::size_t members = i;
    while (i < end && (chars[i] != ']' || i == members)) {
        // A dash forms a range only with a character after it that is not "]". "[a-z]" is one
        // range, while "[a-]" holds "a" and "-".
        if (i + 2 < end && chars[i + 1] == '-' && chars[i + 2] != ']') {
            token.ranges.push_back({chars[i], chars[i + 2]});
            i += 3;
        } else {
            token.ranges.push_back({chars[i], chars[i]});
            ++i;
        }
    }
    // No "]" before the component ends. As components are split at "/" first, a class cannot reach
    // across one. `next` stays untouched, which the caller relies on.
    if (i >= end) {
        return std::nullopt;
    }
    next = i + 1;
    return token;
}

// Compiles the characters from `start` up to `end`, which hold no "/" and at least one character.
// Only a component that is exactly "**" is recursive; longer runs or "**" beside other characters
// are errors.
std::expected<Component, std::string> compile_component(const std::vector<char32_t>& chars,
                                                        std::size_t start, std::size_t end) {
    Component component;
    if (end - start == 2 && chars[start] == '*' && chars[start + 1] == '*') {
        component.kind = Component::Kind::Recursive;
        return component;
    }
    bool literal = true;
    for (std::size_t i = start; i < end;) {
        const char32_t c = chars[i];
        Token token;
        if (c == '*') {
            std::size_t run = i;
            while (run < end && chars[run] == '*') {
                ++run;
            }
            // For "a***" the run starts at 1 and the error names position 3, the third star; for
            // "a**" the check below names position 1, the first star.
            if (run - i >= 3) {
                return std::unexpected(syntax_error(i + 2, wildcards_reason));
            }
            if (run - i == 2) {
                return std::unexpected(syntax_error(i, recursive_reason));
            }
            token.kind = Token::Kind::AnyRun;
            i = run;
        } else if (c == '?') {
            token.kind = Token::Kind::AnyChar;
            ++i;
        } else if (c == '[') {
            // `i` is passed both as the start and as the place for the next position. On failure
            // it still points at the "[", so the error names that character.
            auto class_token = compile_class(chars, i, end, i);
            if (!class_token) {
                return std::unexpected(syntax_error(i, range_reason));
            }
            token = std::move(*class_token);
        } else {
            token.literal = c;
            utf8::append(component.text, c);
            ++i;
        }
        literal = literal && token.kind == Token::Kind::Literal;
        component.tokens.push_back(std::move(token));
    }
    component.kind = literal ? Component::Kind::Literal : Component::Kind::Wildcard;
    return component;
}

// An absolute pattern is taken from the root, any other against the working directory.
bool is_absolute(std::string_view pattern) {
    return pattern.starts_with('/');
}

std::expected<CompiledPattern, std::string> compile(std::string_view pattern) {
    const std::vector<char32_t> chars = decode(pattern);
    CompiledPattern compiled;
    compiled.absolute = is_absolute(pattern);
    std::size_t start = 0;
    while (start <= chars.size()) {
        std::size_t end = start;
        while (end < chars.size() && chars[end] != '/') {
            ++end;
        }
        if (end > start) {
            auto component = compile_component(chars, start, end);
            if (!component) {
                return std::unexpected(std::move(component.error()));
            }
            // "**/**" means no more than "**".
            const bool repeated_recursive =
                component->kind == Component::Kind::Recursive && !compiled.components.empty() &&
                compiled.components.back().kind == Component::Kind::Recursive;
            if (!repeated_recursive) {
                compiled.components.push_back(std::move(*component));
            }
        }
        start = end + 1;
    }
    return compiled;
}

// Matches a name against the tokens of one component, backtracking over the last "*".
bool matches_name(const std::vector<Token>& tokens, std::string_view name) {
    // A leading dot gets no special treatment, so "*" also matches ".git".
    const std::vector<char32_t> chars = decode(name);
    std::size_t t = 0;
    std::size_t n = 0;
    std::optional<std::size_t> star;
    std::size_t star_name = 0;
    while (n < chars.size()) {
        if (t < tokens.size() && tokens[t].kind == Token::Kind::AnyRun) {
            star = t++;
            star_name = n;
        } else if (t < tokens.size() && tokens[t].matches(chars[n])) {
            ++t;
            ++n;
        } else if (star) {
            // Lets the last "*" take one more character and retries from there. For "a*b" and
            // "abcb", the star first takes nothing and "b" matches too early; it then grows to
            // "bc" and the final "b" fits. Earlier stars need no retry, because the shortest match
            // for them leaves the most text for the rest.
            t = *star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    // Runs left over match nothing, as in "a*" against "a".
    while (t < tokens.size() && tokens[t].kind == Token::Kind::AnyRun) {
        ++t;
    }
    return t == tokens.size();
}

bool matches_component(const Component& component, std::string_view name) {
    if (component.kind == Component::Kind::Literal) {
        return name == component.text;
    }
    return matches_name(component.tokens, name);
}

std::string join(const std::string& directory, std::string_view name) {
    if (directory.empty()) {
        return std::string(name);
    }
    // Keeps the root from doubling its slash: "/" and "etc" give "/etc".
    if (directory.ends_with('/')) {
        return directory + std::string(name);
    }
    return directory + "/" + std::string(name);
}

// A path that the system says is not there: missing, or below a file that is no directory.
bool absent(const SystemError& error) {
    return error.code == ENOENT || error.code == ENOTDIR;
}

std::string read_error(const std::string& path, const SystemError& error) {
    return "attempting to read `" + path + "` resulted in an error: " + error.text();
}

class Walker {
  public:
    explicit Walker(const CompiledPattern& pattern) : components_(pattern.components) {}

    std::vector<FilePatternItem> run(const std::string& root) {
        if (components_.empty()) {
            if (!root.empty() && reachable(root)) {
                items_.emplace_back(root);
            }
        } else {
            walk(root, 0);
        }
        return std::move(items_);
    }

  private:
    // Matches the components from `index` on, below `directory`.
    void walk(const std::string& directory, std::size_t index) {
        const Component& component = components_[index];
        if (component.kind == Component::Kind::Literal) {
            const std::string path = join(directory, component.text);
            if (index + 1 == components_.size()) {
                if (reachable(path)) {
                    items_.emplace_back(path);
                }
            } else {
                walk(path, index + 1);
            }
            return;
        }
        if (component.kind == Component::Kind::Recursive) {
            std::vector<FileIdentity> ancestors;
            if (auto status = status_following_links(directory.empty() ? "." : directory)) {
                ancestors.push_back(status->identity);
            }
            walk_recursive(directory, index, ancestors);
            return;
        }
        for (const std::string& name : sorted_entries(directory)) {
            if (matches_component(component, name)) {
                const std::string path = join(directory, name);
                // A listed name may still be a link to nothing.
                if (const auto status = reachable(path)) {
                    descend(path, *status, index + 1);
                }
            }
        }
    }

    // Continues with component `index` at `path`, which the previous component matched.
    void descend(const std::string& path, const FileStatus& status, std::size_t index) {
        if (index == components_.size()) {
            items_.emplace_back(path);
        } else if (status.kind == FileKind::directory) {
            walk(path, index);
        }
    }

    // "**" at `index` stands for any number of levels below `directory`. Each entry is tried
    // against the rest of the pattern before the walk goes down into it, which keeps the
    // results in path order; `ancestors` stops the walk at a link back up the path.
    void walk_recursive(const std::string& directory, std::size_t index,
                        std::vector<FileIdentity>& ancestors) {
        const bool last = index + 1 == components_.size();
        for (const std::string& name : sorted_entries(directory)) {
            const std::string path = join(directory, name);
            const auto status = reachable(path);
            if (!status) {
                continue;
            }
            if (last) {
                descend(path, *status, index + 1);
            } else if (matches_component(components_[index + 1], name)) {
                descend(path, *status, index + 2);
            }
            if (status->kind != FileKind::directory ||
                std::ranges::find(ancestors, status->identity) != ancestors.end()) {
                continue;
            }
            ancestors.push_back(status->identity);
            walk_recursive(path, index, ancestors);
            ancestors.pop_back();
        }
    }

    // The status of a path that the pattern names. A path that is not there gives nothing;
    // one that may be there but cannot be reached is reported as an item, so that what it
    // holds is not passed over in silence.
    std::optional<FileStatus> reachable(const std::string& path) {
        auto status = status_following_links(path);
        if (!status) {
            if (!absent(status.error())) {
                items_.emplace_back(std::unexpected(read_error(path, status.error())));
            }
            return std::nullopt;
        }
        return *status;
    }

    // The names in a directory in ascending byte order. A path that is not there has no
    // entries; any other failure is reported as an item.
    std::vector<std::string> sorted_entries(const std::string& directory) {
        const std::string path = directory.empty() ? "." : directory;
        auto names = list_directory(path);
        if (!names) {
            if (!absent(names.error())) {
                items_.emplace_back(std::unexpected(read_error(path, names.error())));
            }
            return {};
        }
        std::ranges::sort(*names);
        return std::move(*names);
    }

    const std::vector<Component>& components_;
    std::vector<FilePatternItem> items_;
};

}  // namespace

std::expected<std::vector<FilePatternItem>, std::string> expand_file_pattern(
    std::string_view pattern) {
    auto compiled = compile(pattern);
    if (!compiled) {
        return std::unexpected(std::move(compiled.error()));
    }
    return Walker(*compiled).run(compiled->absolute ? "/" : "");
}

std::expected<std::string, SystemError> pattern_base(std::string_view pattern) {
    if (is_absolute(pattern)) {
        return "/";
    }
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) {
        return std::unexpected(SystemError{error.value()});
    }
    return directory.string();
}

}  // namespace kestal
