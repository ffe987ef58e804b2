/*
 * Turns a parsed KDL tree back into text of one fixed form, so that tests can compare trees as
 * strings. The walk appends to a single output string and goes one call deeper for each level of
 * children, while names, types and string values share one quoting routine. Whatever a reader
 * could take for something else is spelled out, such as whole floats and unusual characters.
 */
#include "kdl_printer.hpp"

#include <string_view>

#include "kdl/kdl_text.hpp"

namespace kestal::test {
namespace {

// An integral float gets a point, so that it reads back as a float.
std::string float_text(double value) {
    std::string text = kdl_float_text(value);
    // "1000" becomes "1000.0", while a text with a point, an exponent or the "#" of #inf and #nan
    // already reads as a float.
    if (text.find_first_of(".e#") == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::string quoted_kdl(std::string_view text) {
    std::string out = "\"";
    // The step is the byte length of the decoded character, added at the end of the body, so a
    // character of several bytes is copied whole.
    for (std::size_t i = 0; i < text.size();) {
        const auto d = kdl_text::decode_at(text, i);
        const char32_t c = d.code_point;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F || kdl_text::is_newline(c) || kdl_text::is_disallowed(c)) {
            out += kdl_text::unicode_escape(c);
        } else {
            out.append(text.substr(i, d.length));
        }
        i += d.length;
    }
    out += '"';
    return out;
}

std::string value_text(const KdlValue& value) {
    switch (value.kind()) {
        case KdlValue::Kind::String:
            return quoted_kdl(std::get<std::string>(value.data));
        case KdlValue::Kind::Integer:
            return kdl_integer_text(std::get<KdlInteger>(value.data));
        case KdlValue::Kind::Float:
            return float_text(std::get<double>(value.data));
        case KdlValue::Kind::Bool:
            return std::get<bool>(value.data) ? "#true" : "#false";
        case KdlValue::Kind::Null:
            return "#null";
    }
    return {};
}

void print_nodes(const std::vector<KdlNode>& nodes, int depth, std::string& out) {
    for (const KdlNode& node : nodes) {
        out.append(static_cast<std::size_t>(depth) * 4, ' ');
        if (node.type) {
            out += '(';
            out += quoted_kdl(*node.type);
            out += ')';
        }
        out += quoted_kdl(node.name);
        for (const KdlEntry& entry : node.entries) {
            out += ' ';
            if (entry.name) {
                out += quoted_kdl(*entry.name);
                out += '=';
            }
            if (entry.type) {
                out += '(';
                out += quoted_kdl(*entry.type);
                out += ')';
            }
            out += value_text(entry.value);
        }
        // An empty block still prints its braces, which keeps it apart from a node without
        // children.
        if (node.children) {
            out += " {\n";
            print_nodes(*node.children, depth + 1, out);
            out.append(static_cast<std::size_t>(depth) * 4, ' ');
            out += "}";
        }
        out += '\n';
    }
}

}  // namespace

std::string print_kdl(const std::vector<KdlNode>& nodes) {
    std::string out;
    print_nodes(nodes, 0, out);
    return out;
}

}  // namespace kestal::test
