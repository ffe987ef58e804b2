/*
 * Renders a syntax tree as compact text in which each value and node shows its kind. `dump` of a
 * document or block calls `statements`, which calls `statement` for each node, and that calls
 * `dump` again for values and nested blocks, so the text nests as the tree does. The tree is shown
 * as stored: nothing is merged, sorted or converted between kinds. The functions share no state
 * and return strings for their caller to join.
 */
#include "support/tree_dump.hpp"

#include <cstdio>
#include <string_view>
#include <variant>

namespace kestalconf::test {
namespace {

// Inherits from all the lambdas given and pulls their call operators into one overload set, so
// that `std::visit` picks the lambda by the type held. An alternative that no lambda accepts stops
// the build.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

// 17 significant digits are enough to tell any two finite doubles apart, at the price of texts
// such as 0.10000000000000001 for 0.1. A float of 1.0 prints as plain "1", so callers put "f:"
// before it to set it apart from an integer.
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// Names are joined without quotes, so {"a", "b"} gives `a.b`; an empty list gives an empty text.
std::string path(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        out += i == 0 ? "" : ".";
        out += names[i];
    }
    return out;
}

// `width` is a minimum, filled up with zeros on the left: 0xdb8 gives "db8" for width 1 and "0db8"
// for width 4.
std::string hex(unsigned value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", width, value);
    return buffer;
}

std::string address(const HostAddress& address) {
    return std::visit(
        Overload{[](const HostAddress::Domain& d) { return "domain(" + path(d.labels) + ")"; },
                 [](const HostAddress::Wildcard&) { return std::string("*"); },
                 [](const HostAddress::Ip& ip) {
                     return std::visit(
                         Overload{[](const HostAddress::Ip::V4& v4) {
                                      std::string out = "ip4(";
                                      for (std::size_t i = 0; i < 4; ++i) {
                                          out += (i == 0 ? "" : ".") + std::to_string(v4.octets[i]);
                                      }
                                      return out + ")";
                                  },
                                  [](const HostAddress::Ip::V6& v6) {
                                      std::string out = "ip6(";
                                      // Two octets form one group, high octet first: 0x20 and 0x01
                                      // give "2001", 0x0d and 0xb8 give "db8". Eight groups are
                                      // written in every case, as runs of zeros are not shortened
                                      // to "::".
                                      for (std::size_t i = 0; i < 16; i += 2) {
                                          out += (i == 0 ? "" : ":") +
                                                 hex(static_cast<unsigned>(v6.octets[i] << 8U |
                                                                           v6.octets[i + 1]),
                                                     1);
                                      }
                                      return out + ")";
                                  }},
                         ip.address);
                 }},
        address.kind);
}

std::string operand(const Operand& operand) {
    return std::visit(
        Overload{[](const Operand::Variable& v) { return "var(" + path(v.path) + ")"; },
                 [](const Operand::String& s) { return "\"" + s.text + "\""; },
                 [](const Operand::Integer& i) { return "i:" + std::to_string(i.value); },
                 [](const Operand::Float& f) { return "f:" + number(f.value); }},
        operand.kind);
}

// Brings its own leading space, so a node without a comment gets no stray blank before its closing
// bracket.
std::string trailing(const std::optional<std::string>& comment) {
    return comment ? " " + *comment : "";
}

std::string statements(const std::vector<Statement>& list, const TrailingComments& comments,
                       const BlankLinesBefore& blanks);

// Nested blocks go through `dump`, which leads back to `statements` and here. A directive `listen`
// with the integer 80 gives `(dir listen i:80)`.
std::string statement(const Statement& node) {
    return std::visit(
        Overload{[](const Directive& d) {
                     std::string out = "(dir " + d.name;
                     for (const auto& value : d.values) {
                         out += " " + dump(value);
                     }
                     // A directive may have no block, and the difference shows: `(dir x)` has
                     // none, `(dir x {})` has an empty one.
                     if (d.block) {
                         out += " " + dump(*d.block);
                     }
                     return out + trailing(d.trailing_comment) + ")";
                 },
                 [](const HostBlock& h) {
                     std::string out = "(host";
                     for (const auto& item : h.hosts) {
                         out += " ";
                         // The prefix ends in "|" and the port starts with ":", so a wildcard host
                         // with prefix p and port 80 reads `p|*:80`.
                         if (item.prefix) {
                             out += *item.prefix + "|";
                         }
                         out += address(item.address);
                         if (item.port) {
                             out += ":" + std::to_string(*item.port);
                         }
                     }
                     return out + " " + dump(*h.block) + trailing(h.trailing_comment) + ")";
                 },
                 [](const MatchBlock& m) {
                     std::string out = "(match " + m.name;
                     for (const auto& c : m.conditions) {
                         // Each condition has its own square brackets, so a variable `a` and the
                         // integer 1 read `[var(a) OP i:1]`, with the operator's text in place of
                         // OP.
                         out += " [" + operand(c.left) + " " + std::string(operator_text(c.op)) +
                                " " + operand(c.right) + "]";
                     }
                     return out + trailing(m.trailing_comment) + ")";
                 },
                 [](const GlobalBlock& g) { return "(global " + dump(*g.block) + ")"; },
                 [](const SnippetBlock& s) {
                     return "(snippet " + s.name + " " + dump(*s.block) +
                            trailing(s.trailing_comment) + ")";
                 },
                 [](const Comment& c) { return "(" + c.text + ")"; }},
        node);
}

std::string statements(const std::vector<Statement>& list, const TrailingComments& comments,
                       const BlankLinesBefore& blanks) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out += i == 0 ? "" : " ";
        out += statement(list[i]);
    }
    // The map entries follow after all the statements, tied to them only by index: ` blank1=2`
    // means two blank lines before the second statement.
    for (const auto& [index, count] : blanks) {
        out += " blank" + std::to_string(index) + "=" + std::to_string(count);
    }
    for (const auto& [index, text] : comments) {
        out += " trail" + std::to_string(index) + "=" + text;
    }
    return out;
}

}  // namespace

std::string dump(const ConfigDocument& document) {
    return statements(document.statements, document.trailing_comments, document.blank_lines_before);
}

// The braces keep the map entries of a block apart from those of the list around it; a document
// gets none.
std::string dump(const Block& block) {
    return "{" + statements(block.statements, block.trailing_comments, block.blank_lines_before) +
           "}";
}

std::string dump(const Value& value) {
    // The marks keep values of like spelling apart: the integer 1 is `i:1`, the float `f:1` and
    // the string `"1"`. Each lambda has to return `std::string`, because `std::visit` needs one
    // common type; hence the explicit conversion for booleans.
    return std::visit(
        Overload{
            [](const Value::String& s) { return "\"" + s.text + "\""; },
            [](const Value::Integer& i) { return "i:" + std::to_string(i.value); },
            [](const Value::Float& f) { return "f:" + number(f.value); },
            [](const Value::Boolean& b) { return std::string(b.value ? "b:true" : "b:false"); },
            [](const Value::InterpolatedString& s) {
                // Parts are listed one by one, so neighbouring literals remain visible as
                // `interp[lit"a" lit"b"]`, where the tree comparison would see the string "ab".
                std::string out = "interp[";
                for (std::size_t i = 0; i < s.parts.size(); ++i) {
                    out += i == 0 ? "" : " ";
                    out += std::visit(Overload{[](const InterpolationPart::Literal& l) {
                                                   return "lit\"" + l.text + "\"";
                                               },
                                               [](const InterpolationPart::Variable& v) {
                                                   return "var(" + path(v.path) + ")";
                                               }},
                                      s.parts[i].kind);
                }
                return out + "]";
            }},
        value.kind);
}

}  // namespace kestalconf::test
