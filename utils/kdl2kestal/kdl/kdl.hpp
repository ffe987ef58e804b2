#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestal {

// KDL integers are signed 128-bit; the extension keeps -Wpedantic quiet about __int128.
__extension__ using KdlInteger = __int128;

struct KdlNull {
    friend bool operator==(KdlNull, KdlNull) = default;
};

// `KdlValue` is one of five kinds, in the order of `Kind`.
struct KdlValue {
    enum class Kind { String, Integer, Float, Bool, Null };

    std::variant<std::string, KdlInteger, double, bool, KdlNull> data{KdlNull{}};

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(data.index()); }
    [[nodiscard]] const std::string* string_if() const { return std::get_if<std::string>(&data); }

    friend bool operator==(const KdlValue&, const KdlValue&) = default;
};

// `KdlTypeAnnotation` is an optional text kept out of line: annotations are parsed and kept but
// never read, so an absent one costs a pointer rather than a whole string in every entry.
class KdlTypeAnnotation {
  public:
    KdlTypeAnnotation() = default;
    explicit KdlTypeAnnotation(std::string text)
        : text_(std::make_unique<std::string>(std::move(text))) {}
    KdlTypeAnnotation(const KdlTypeAnnotation& other)
        : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    KdlTypeAnnotation(KdlTypeAnnotation&&) noexcept = default;
    KdlTypeAnnotation& operator=(const KdlTypeAnnotation& other) {
        if (this != &other) {
            text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
        }
        return *this;
    }
    KdlTypeAnnotation& operator=(KdlTypeAnnotation&&) noexcept = default;
    ~KdlTypeAnnotation() = default;

    [[nodiscard]] bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    [[nodiscard]] const std::string& operator*() const { return *text_; }
    [[nodiscard]] const std::string* operator->() const { return text_.get(); }

    friend bool operator==(const KdlTypeAnnotation& a, const KdlTypeAnnotation& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a.text_ == *b.text_);
    }

  private:
    std::unique_ptr<std::string> text_;
};

// `KdlEntry` without a name is a positional argument; with one, a property.
struct KdlEntry {
    KdlValue value;
    std::optional<std::string> name;
    KdlTypeAnnotation type;

    friend bool operator==(const KdlEntry&, const KdlEntry&) = default;
};

// `KdlNode` owns its subtree. Copying, destroying and comparing walk the tree with an explicit
// stack, so documents nested a hundred thousand levels deep do not exhaust the call stack.
struct KdlNode {
    std::string name;
    std::vector<KdlEntry> entries;
    // Absent without braces; present (possibly empty) with them.
    std::optional<std::vector<KdlNode>> children;
    KdlTypeAnnotation type;

    KdlNode() = default;
    explicit KdlNode(std::string node_name) : name(std::move(node_name)) {}
    KdlNode(const KdlNode& other);
    KdlNode(KdlNode&&) noexcept = default;
    KdlNode& operator=(const KdlNode& other);
    KdlNode& operator=(KdlNode&& other) noexcept;
    ~KdlNode();

    friend bool operator==(const KdlNode& a, const KdlNode& b);
};

// `count_nodes` is the number of `nodes` with all their children, at every depth.
[[nodiscard]] std::size_t count_nodes(std::span<const KdlNode> nodes);

// `parse_kdl_document` parses a KDL version 2 document into its top-level nodes, or gives the
// message of the first syntax error.
[[nodiscard]] std::expected<std::vector<KdlNode>, std::string> parse_kdl_document(
    std::string_view text);

// `read_kdl_file` reads and parses one file; the error is the system's error text, the text of
// input that is not UTF-8, or the parser's message, without the file name.
[[nodiscard]] std::expected<std::vector<KdlNode>, std::string> read_kdl_file(
    const std::string& path);

// `kdl_integer_text` writes a KDL integer in decimal, all 128 bits of it.
[[nodiscard]] std::string kdl_integer_text(KdlInteger value);

// `kdl_float_text` writes a KDL float as #nan, #inf or #-inf, or as the shortest decimal text that
// gives the same double, which has no point or exponent when it is integral.
[[nodiscard]] std::string kdl_float_text(double value);

// `kdl_excerpt` renders the input at byte `position` as error messages show it after "near".
[[nodiscard]] std::string kdl_excerpt(std::string_view text, std::size_t position);

}  // namespace kestal
