/*
 * Copies, assigns, compares, counts and destroys trees of KDL nodes, and writes KDL numbers as
 * text. The tree walks keep pending work in a vector in place of recursion, so deep nesting uses
 * heap memory and not the call stack. Copy assignment is built from the copy constructor and move
 * assignment, and move assignment leaves the old children to the destructor.
 */
#include <charconv>
#include <cmath>
#include <utility>

#include "kdl/kdl.hpp"
#include "kestal/common/files.hpp"

namespace kestal {
namespace {

// Leaves `children` unset for the caller to fill; copying the whole node here would re-enter the
// copy constructor at each level and recurse.
KdlNode copy_without_children(const KdlNode& source) {
    KdlNode copy(source.name);
    copy.entries = source.entries;
    copy.type = source.type;
    return copy;
}

}  // namespace

KdlNode::KdlNode(const KdlNode& other)
    : name(other.name), entries(other.entries), type(other.type) {
    // Each pair is a source node and its copy whose children are still to be made.
    std::vector<std::pair<const KdlNode*, KdlNode*>> pending{{&other, this}};
    while (!pending.empty()) {
        const auto [source, target] = pending.back();
        pending.pop_back();
        if (!source->children) {
            continue;
        }
        // Emplaced even for an empty list, as operator== tells an empty child list from none.
        auto& copies = target->children.emplace();
        // Reserved up front so that the addresses queued below stay valid.
        copies.reserve(source->children->size());
        for (const KdlNode& child : *source->children) {
            copies.push_back(copy_without_children(child));
            pending.emplace_back(&child, &copies.back());
        }
    }
}

KdlNode& KdlNode::operator=(const KdlNode& other) {
    if (this != &other) {
        // The copy is complete before `*this` changes, so a copy that throws leaves the target as
        // it was.
        KdlNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

KdlNode& KdlNode::operator=(KdlNode&& other) noexcept {
    if (this != &other) {
        // The old subtree goes through the destructor's flat walk, not vector assignment.
        KdlNode discarded(std::move(*this));
        name = std::move(other.name);
        entries = std::move(other.entries);
        children = std::move(other.children);
        type = std::move(other.type);
    }
    return *this;
}

KdlNode::~KdlNode() {
    if (!children || children->empty()) {
        return;
    }
    // Child lists are taken out of their nodes before the nodes go, so that every node is
    // destroyed without children and nothing recurses.
    std::vector<std::vector<KdlNode>> pending;
    pending.push_back(std::move(*children));
    children.reset();
    while (!pending.empty()) {
        std::vector<KdlNode> list = std::move(pending.back());
        pending.pop_back();
        for (KdlNode& node : list) {
            if (node.children && !node.children->empty()) {
                pending.push_back(std::move(*node.children));
                // A moved-from optional still holds a vector, so it is reset to leave the node
                // without children.
                node.children.reset();
            }
        }
    }
}

bool operator==(const KdlNode& a, const KdlNode& b) {
    std::vector<std::pair<const KdlNode*, const KdlNode*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        // Comparing `has_value` first lets the code below dereference both child lists after
        // testing only the left one.
        if (left->name != right->name || left->type != right->type ||
            left->entries != right->entries ||
            left->children.has_value() != right->children.has_value()) {
            return false;
        }
        if (!left->children) {
            continue;
        }
        if (left->children->size() != right->children->size()) {
            return false;
        }
        for (std::size_t i = 0; i < left->children->size(); ++i) {
            pending.emplace_back(&(*left->children)[i], &(*right->children)[i]);
        }
    }
    return true;
}

std::size_t count_nodes(std::span<const KdlNode> nodes) {
    std::size_t count = 0;
    std::vector<std::span<const KdlNode>> pending{nodes};
    while (!pending.empty()) {
        const std::span<const KdlNode> list = pending.back();
        pending.pop_back();
        // Adds a whole list at once: two nodes, one of them with three children, give 2 + 3 = 5.
        count += list.size();
        for (const KdlNode& node : list) {
            if (node.children && !node.children->empty()) {
                pending.emplace_back(*node.children);
            }
        }
    }
    return count;
}

std::string kdl_integer_text(KdlInteger value) {
    __extension__ using Magnitude = unsigned __int128;
    const bool negative = value < 0;
    // Negating in the unsigned type keeps the lowest value from overflowing: for -5 the complement
    // is 4, and adding 1 gives 5.
    Magnitude magnitude =
        negative ? ~static_cast<Magnitude>(value) + 1U : static_cast<Magnitude>(value);
    std::string digits;
    // Digits come out lowest first, so 120 is collected as 0, 2, 1 and reversed at the end. The
    // body runs once even for zero, which gives "0".
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10U)));
        magnitude /= 10U;
    } while (magnitude != 0);
    if (negative) {
        digits.push_back('-');
    }
    return {digits.rbegin(), digits.rend()};
}

std::string kdl_float_text(double value) {
    if (std::isnan(value)) {
        return "#nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "#inf" : "#-inf";
    }
    // `to_chars` gives the shortest text that reads back as the same double, at most 24
    // characters, so the buffer cannot overflow.
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::expected<std::vector<KdlNode>, std::string> read_kdl_file(const std::string& path) {
    auto text = read_file_utf8(path);
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    return parse_kdl_document(*text);
}

}  // namespace kestal
