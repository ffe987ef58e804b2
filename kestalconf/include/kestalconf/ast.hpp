#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kestalconf {

// `Box` owns one value on the heap, or none, and copies it deeply. Nested blocks live in boxes
// so that a statement stays small whatever its block holds; it reads like `std::optional`.
template <class T>
class Box {
  public:
    Box() noexcept = default;
    Box(std::nullopt_t) noexcept {}
    Box(T value) : ptr_(new T(std::move(value))) {}
    Box(const Box& other) : ptr_(other.ptr_ ? new T(*other.ptr_) : nullptr) {}
    Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    Box& operator=(const Box& other) {
        if (this != &other) {
            Box copy(other);
            std::swap(ptr_, copy.ptr_);
        }
        return *this;
    }
    Box& operator=(Box&& other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    Box& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    // Not constexpr on purpose: its body is then compiled where `T` is complete.
    ~Box() { delete ptr_; }

    [[nodiscard]] bool has_value() const noexcept { return ptr_ != nullptr; }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }
    [[nodiscard]] T& operator*() noexcept { return *ptr_; }
    [[nodiscard]] const T& operator*() const noexcept { return *ptr_; }
    [[nodiscard]] T* operator->() noexcept { return ptr_; }
    [[nodiscard]] const T* operator->() const noexcept { return ptr_; }
    [[nodiscard]] T& value() noexcept { return *ptr_; }
    [[nodiscard]] const T& value() const noexcept { return *ptr_; }
    template <class... Args>
    T& emplace(Args&&... args) {
        Box fresh(T(std::forward<Args>(args)...));
        std::swap(ptr_, fresh.ptr_);
        return *ptr_;
    }
    void reset() noexcept {
        delete ptr_;
        ptr_ = nullptr;
    }

  private:
    T* ptr_ = nullptr;
};

// Positions in the tree are 1-based lines and character columns of the element's first token;
// elements that a program builds rather than parses carry 0 in both.

struct InterpolationPart {
    struct Literal {
        std::string text;
    };
    // A dotted variable path, written "{{a.b}}".
    struct Variable {
        std::vector<std::string> path;
    };
    std::variant<Literal, Variable> kind;
};

struct Value {
    struct String {
        std::string text;
    };
    struct Integer {
        std::int64_t value = 0;
    };
    struct Float {
        double value = 0.0;
    };
    struct Boolean {
        bool value = false;
    };
    // Never empty when parsed.
    struct InterpolatedString {
        std::vector<InterpolationPart> parts;
    };
    std::variant<String, Integer, Float, Boolean, InterpolatedString> kind;
    std::size_t line = 0;
    std::size_t column = 0;
};

enum class ConditionOperator : std::uint8_t {
    Eq,        // ==
    Neq,       // !=
    Regex,     // ~
    NotRegex,  // !~
    In,        // in
};

struct Operand {
    struct Variable {
        std::vector<std::string> path;
    };
    struct String {
        std::string text;
    };
    struct Integer {
        std::int64_t value = 0;
    };
    struct Float {
        double value = 0.0;
    };
    std::variant<Variable, String, Integer, Float> kind;
    std::size_t line = 0;
    std::size_t column = 0;
};

// One line of a match block; its position is that of `left`.
struct Condition {
    Operand left{};
    ConditionOperator op = ConditionOperator::Eq;  // "operator" is reserved in C++
    Operand right{};
    std::size_t line = 0;
    std::size_t column = 0;
};

struct HostAddress {
    struct Domain {
        std::vector<std::string> labels;  // written joined by "."
    };
    struct Ip {
        struct V4 {
            std::array<std::uint8_t, 4> octets{};
        };
        struct V6 {
            std::array<std::uint8_t, 16> octets{};  // written in square brackets
        };
        std::variant<V4, V6> address;
    };
    struct Wildcard {};  // written "*"
    std::variant<Domain, Ip, Wildcard> kind;
};

// One item of a host block's header, such as "tcp example.com:8080".
struct HostSpec {
    std::optional<std::string> prefix{};
    HostAddress address{};
    std::optional<std::uint16_t> port{};
    std::size_t line = 0;
    std::size_t column = 0;
};

struct Block;

struct Directive {
    std::string name{};
    std::vector<Value> values{};
    Box<Block> block{};  // optional
    std::optional<std::string> trailing_comment{};
    std::size_t line = 0;
    std::size_t column = 0;
};

// Exists only at the top level; its position is that of the header's first token.
struct HostBlock {
    std::vector<HostSpec> hosts{};
    Box<Block> block{};  // always present when parsed
    std::optional<std::string> trailing_comment{};
    std::size_t line = 0;
    std::size_t column = 0;
};

// Its braces hold only conditions.
struct MatchBlock {
    std::string name{};
    std::vector<Condition> conditions{};
    std::optional<std::string> trailing_comment{};
    std::size_t line = 0;
    std::size_t column = 0;
};

// A block without a header; its position is that of its block's brace.
struct GlobalBlock {
    Box<Block> block{};  // always present when parsed
};

struct SnippetBlock {
    std::string name{};
    Box<Block> block{};  // always present when parsed
    std::optional<std::string> trailing_comment{};
    std::size_t line = 0;
    std::size_t column = 0;
};

// A comment on a line of its own; `text` includes the "#".
struct Comment {
    std::string text{};
    std::size_t line = 0;
    std::size_t column = 0;
};

// The alternatives' order is the kind's number.
using Statement =
    std::variant<Directive, HostBlock, MatchBlock, GlobalBlock, SnippetBlock, Comment>;

// Both maps are keyed by index into `statements`. `trailing_comments` repeats the trailing comment
// of each statement that has one; `blank_lines_before` holds only counts above zero. Built trees
// leave both empty.
using TrailingComments = std::map<std::size_t, std::string>;
using BlankLinesBefore = std::map<std::size_t, std::size_t>;

// The part of a statement between braces; its position is that of the opening brace.
struct Block {
    std::vector<Statement> statements{};
    TrailingComments trailing_comments{};
    BlankLinesBefore blank_lines_before{};
    std::size_t line = 0;
    std::size_t column = 0;
};

struct ConfigDocument {
    std::vector<Statement> statements{};
    TrailingComments trailing_comments{};
    BlankLinesBefore blank_lines_before{};
};

}  // namespace kestalconf
