#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "kestalconf/overloaded.hpp"

namespace kestalconf {

// `Box` owns one value on the heap, or none, and copies it deeply. Nested blocks live in boxes
// so that a statement stays small whatever its block holds; it reads like `std::optional`.
template <class T>
class Box {
  public:
    Box() noexcept = default;
    Box(std::nullopt_t) noexcept {}
    Box(const T& value) : ptr_(new T(value)) {}
    Box(T&& value) : ptr_(new T(std::move(value))) {}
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

// `IndexMap` maps statement indexes to values with the lookups of `std::map`, kept as one sorted
// list: the parser adds keys in rising order, and a node per entry would cost an allocation each.
template <class V>
class IndexMap {
  public:
    using key_type = std::size_t;
    using mapped_type = V;
    using value_type = std::pair<std::size_t, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;
    using size_type = std::size_t;

    IndexMap() = default;
    IndexMap(std::initializer_list<value_type> entries) {
        for (const value_type& entry : entries) {
            insert(entry);
        }
    }

    [[nodiscard]] iterator begin() noexcept { return entries_.begin(); }
    [[nodiscard]] iterator end() noexcept { return entries_.end(); }
    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }
    [[nodiscard]] const_iterator cbegin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return entries_.end(); }
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    void clear() noexcept { entries_.clear(); }

    [[nodiscard]] iterator find(std::size_t key) noexcept {
        const auto it = lower_bound(key);
        return it != entries_.end() && it->first == key ? it : entries_.end();
    }
    [[nodiscard]] const_iterator find(std::size_t key) const noexcept {
        const auto it = const_cast<IndexMap*>(this)->lower_bound(key);
        return it != entries_.end() && it->first == key ? const_iterator(it) : entries_.end();
    }
    [[nodiscard]] bool contains(std::size_t key) const noexcept { return find(key) != end(); }
    [[nodiscard]] std::size_t count(std::size_t key) const noexcept {
        return contains(key) ? 1 : 0;
    }
    [[nodiscard]] V& at(std::size_t key) {
        const auto it = find(key);
        if (it == end()) {
            throw std::out_of_range("IndexMap::at");
        }
        return it->second;
    }
    [[nodiscard]] const V& at(std::size_t key) const {
        return const_cast<IndexMap*>(this)->at(key);
    }
    V& operator[](std::size_t key) { return try_emplace(key).first->second; }

    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::size_t key, Args&&... args) {
        auto it = lower_bound(key);
        if (it != entries_.end() && it->first == key) {
            return {it, false};
        }
        it = entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(key),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        return {it, true};
    }
    std::pair<iterator, bool> insert(value_type entry) {
        return try_emplace(entry.first, std::move(entry.second));
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(std::size_t key, Args&&... args) {
        return try_emplace(key, std::forward<Args>(args)...);
    }
    template <class M>
    std::pair<iterator, bool> insert_or_assign(std::size_t key, M&& value) {
        auto [it, added] = try_emplace(key, std::forward<M>(value));
        if (!added) {
            it->second = std::forward<M>(value);
        }
        return {it, added};
    }
    std::size_t erase(std::size_t key) {
        const auto it = find(key);
        if (it == end()) {
            return 0;
        }
        entries_.erase(it);
        return 1;
    }
    iterator erase(const_iterator it) { return entries_.erase(it); }

    friend bool operator==(const IndexMap&, const IndexMap&) = default;

  private:
    iterator lower_bound(std::size_t key) noexcept {
        // Appending in order is the common case: check the end first.
        if (entries_.empty() || entries_.back().first < key) {
            return entries_.end();
        }
        return std::lower_bound(
            entries_.begin(), entries_.end(), key,
            [](const value_type& entry, std::size_t wanted) { return entry.first < wanted; });
    }

    std::vector<value_type> entries_;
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

// `operator_text` is how a condition operator is written.
[[nodiscard]] constexpr std::string_view operator_text(ConditionOperator op) noexcept {
    switch (op) {
        case ConditionOperator::Eq:
            return "==";
        case ConditionOperator::Neq:
            return "!=";
        case ConditionOperator::Regex:
            return "~";
        case ConditionOperator::NotRegex:
            return "!~";
        case ConditionOperator::In:
            return "in";
    }
    return "==";
}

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
using TrailingComments = IndexMap<std::string>;
using BlankLinesBefore = IndexMap<std::size_t>;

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

// `statement_name` is the name of a directive, match block or snippet, and empty for the other
// statements: what sorting the directives of a block orders by.
[[nodiscard]] inline std::string_view statement_name(const Statement& statement) noexcept {
    if (const auto* directive = std::get_if<Directive>(&statement)) {
        return directive->name;
    }
    if (const auto* match = std::get_if<MatchBlock>(&statement)) {
        return match->name;
    }
    if (const auto* snippet = std::get_if<SnippetBlock>(&statement)) {
        return snippet->name;
    }
    return {};
}

}  // namespace kestalconf
