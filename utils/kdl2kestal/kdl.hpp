#pragma once

#include <cstddef>
#include <expected>
#include <optional>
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

// `KdlEntry` without a name is a positional argument; with one, a property.
struct KdlEntry {
    KdlValue value;
    std::optional<std::string> name;
    std::optional<std::string> type;

    friend bool operator==(const KdlEntry&, const KdlEntry&) = default;
};

// `KdlNode` owns its subtree. Copying, destroying and comparing walk the tree with an explicit
// stack, so documents nested a hundred thousand levels deep do not exhaust the call stack.
struct KdlNode {
    std::string name;
    std::vector<KdlEntry> entries;
    // Absent without braces; present (possibly empty) with them.
    std::optional<std::vector<KdlNode>> children;
    std::optional<std::string> type;

    KdlNode() = default;
    explicit KdlNode(std::string node_name) : name(std::move(node_name)) {}
    KdlNode(const KdlNode& other);
    KdlNode(KdlNode&&) noexcept = default;
    KdlNode& operator=(const KdlNode& other);
    KdlNode& operator=(KdlNode&& other) noexcept;
    ~KdlNode();

    friend bool operator==(const KdlNode& a, const KdlNode& b);
};

// `parse_kdl_document` parses a KDL version 2 document into its top-level nodes, or gives the
// message of the first syntax error.
[[nodiscard]] std::expected<std::vector<KdlNode>, std::string> parse_kdl_document(
    std::string_view text);

// `read_kdl_file` reads and parses one file; the error is the system's error text, the text of
// input that is not UTF-8, or the parser's message, without the file name.
[[nodiscard]] std::expected<std::vector<KdlNode>, std::string> read_kdl_file(
    const std::string& path);

// `kdl_excerpt` renders the input at byte `position` as error messages show it after "near".
[[nodiscard]] std::string kdl_excerpt(std::string_view text, std::size_t position);

}  // namespace kestal
