#include "kestalconf/printer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

namespace kestalconf {
namespace {

constexpr std::string_view indent_unit = "    ";

std::string integer_text(std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

// The shortest text that reads back as the same number, in fixed notation.
std::string float_text(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // The largest double has 309 integer digits; the smallest subnormal needs 1074 fraction
    // digits at most, but fixed notation of the shortest form stays well below that.
    std::array<char, 1100> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    return {buffer.data(), result.ptr};
}

// The escapes that the lexer reads back; every other character is written as it is.
std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string joined_path(const std::vector<std::string>& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0) {
            out += '.';
        }
        out += path[i];
    }
    return out;
}

std::string ipv4_text(const std::uint8_t* octets) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            out += '.';
        }
        out += integer_text(octets[i]);
    }
    return out;
}

// RFC 5952: lower-case groups without leading zeros, the first longest run of two or more zero
// groups as "::", and an IPv4-mapped address with its dotted tail.
std::string ipv6_text(const std::array<std::uint8_t, 16>& octets) {
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i) {
        groups[i] = (static_cast<unsigned>(octets[2 * i]) << 8U) | octets[2 * i + 1];
    }
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xFFFF;
    if (mapped) {
        std::string out = "::ffff:";
        out += ipv4_text(octets.data() + 12);
        return out;
    }
    std::size_t run_start = 8;
    std::size_t run_length = 0;
    for (std::size_t i = 0; i < 8;) {
        std::size_t end = i;
        while (end < 8 && groups[end] == 0) {
            ++end;
        }
        if (end - i > run_length) {
            run_start = i;
            run_length = end - i;
        }
        i = end == i ? i + 1 : end;
    }
    if (run_length < 2) {
        run_start = 8;
    }
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == run_start) {
            out += "::";
            i += run_length - 1;
            continue;
        }
        if (i > 0 && i != run_start + run_length) {
            out += ':';
        }
        std::array<char, 8> buffer{};
        const auto result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), groups[i], 16);
        out.append(buffer.data(), result.ptr);
    }
    return out;
}

WriteResult write_trailing_comment(TextSink& out, const std::optional<std::string>& comment) {
    if (!comment) {
        return {};
    }
    if (auto done = out.write(" "); !done) {
        return done;
    }
    return out.write(*comment);
}

// " {", a line feed, the body and "}"; an absent block prints as an empty one.
WriteResult write_braced_block(TextSink& out, const Box<Block>& block) {
    if (auto done = out.write(" {\n"); !done) {
        return done;
    }
    if (block) {
        if (auto done = write_block_body(out, *block); !done) {
            return done;
        }
    }
    return out.write("}");
}

// The reader takes a one-word item followed by another item on the same line for a prefix and
// its address, so the next item goes on a line of its own. A dotted IPv4 address is four words.
bool is_single_word(const HostSpec& host) {
    return std::visit(
        Overloaded{[](const HostAddress::Domain& domain) { return domain.labels.size() <= 1; },
                   [](const HostAddress::Ip& ip) {
                       return std::holds_alternative<HostAddress::Ip::V6>(ip.address);
                   },
                   [](const HostAddress::Wildcard&) { return true; }},
        host.address.kind);
}

}  // namespace

WriteResult StringSink::write(std::string_view text) {
    out_ += text;
    return {};
}

WriteResult IndentingWriter::write(std::string_view text) {
    while (!text.empty()) {
        if (at_line_start_ && text.front() != '\n') {
            if (auto done = inner_.write(indent_); !done) {
                return done;
            }
            at_line_start_ = false;
        }
        const auto line_end = text.find('\n');
        const std::size_t length = line_end == std::string_view::npos ? text.size() : line_end + 1;
        if (auto done = inner_.write(text.substr(0, length)); !done) {
            return done;
        }
        if (line_end != std::string_view::npos) {
            at_line_start_ = true;
        }
        text.remove_prefix(length);
    }
    return {};
}

WriteResult write_statement(TextSink& out, const Statement& statement) {
    return std::visit(
        Overloaded{
            [&](const Directive& directive) { return write_directive(out, directive); },
            [&](const HostBlock& host_block) { return write_host_block(out, host_block); },
            [&](const MatchBlock& match_block) { return write_match_block(out, match_block); },
            [&](const GlobalBlock& global) -> WriteResult {
                if (auto done = out.write("{\n"); !done) {
                    return done;
                }
                if (global.block) {
                    if (auto done = write_block_body(out, *global.block); !done) {
                        return done;
                    }
                }
                return out.write("}");
            },
            [&](const SnippetBlock& snippet) { return write_snippet_block(out, snippet); },
            [&](const Comment& comment) { return out.write(comment.text); }},
        statement);
}

WriteResult write_directive(TextSink& out, const Directive& directive) {
    if (auto done = out.write(directive.name); !done) {
        return done;
    }
    for (const Value& value : directive.values) {
        if (auto done = out.write(" "); !done) {
            return done;
        }
        if (auto done = write_value(out, value); !done) {
            return done;
        }
    }
    if (directive.block) {
        if (auto done = write_braced_block(out, directive.block); !done) {
            return done;
        }
    }
    return write_trailing_comment(out, directive.trailing_comment);
}

WriteResult write_host_block(TextSink& out, const HostBlock& host_block) {
    for (std::size_t i = 0; i < host_block.hosts.size(); ++i) {
        if (i > 0) {
            const bool own_line = is_single_word(host_block.hosts[i - 1]);
            if (auto done = out.write(own_line ? ",\n" : ", "); !done) {
                return done;
            }
        }
        if (auto done = write_host_spec(out, host_block.hosts[i]); !done) {
            return done;
        }
    }
    if (auto done = write_braced_block(out, host_block.block); !done) {
        return done;
    }
    return write_trailing_comment(out, host_block.trailing_comment);
}

WriteResult write_match_block(TextSink& out, const MatchBlock& match_block) {
    if (auto done = out.write("match "); !done) {
        return done;
    }
    if (auto done = out.write(match_block.name); !done) {
        return done;
    }
    if (auto done = out.write(" {\n"); !done) {
        return done;
    }
    IndentingWriter body(indent_unit, out);
    for (const Condition& condition : match_block.conditions) {
        if (auto done = write_condition(body, condition); !done) {
            return done;
        }
        if (auto done = body.write("\n"); !done) {
            return done;
        }
    }
    if (auto done = out.write("}"); !done) {
        return done;
    }
    return write_trailing_comment(out, match_block.trailing_comment);
}

WriteResult write_snippet_block(TextSink& out, const SnippetBlock& snippet) {
    if (auto done = out.write("snippet "); !done) {
        return done;
    }
    if (auto done = out.write(snippet.name); !done) {
        return done;
    }
    if (auto done = write_braced_block(out, snippet.block); !done) {
        return done;
    }
    return write_trailing_comment(out, snippet.trailing_comment);
}

WriteResult write_block_body(TextSink& out, const Block& block) {
    IndentingWriter body(indent_unit, out);
    for (const Statement& statement : block.statements) {
        if (auto done = write_statement(body, statement); !done) {
            return done;
        }
        if (auto done = body.write("\n"); !done) {
            return done;
        }
    }
    return {};
}

WriteResult write_condition(TextSink& out, const Condition& condition) {
    if (auto done = write_operand(out, condition.left); !done) {
        return done;
    }
    if (auto done = out.write(" "); !done) {
        return done;
    }
    if (auto done = out.write(operator_text(condition.op)); !done) {
        return done;
    }
    // On the operator's line a dotted path reads back as a string, so a variable goes on the
    // next line, one level deeper.
    const bool variable = std::holds_alternative<Operand::Variable>(condition.right.kind);
    if (variable) {
        if (auto done = out.write("\n"); !done) {
            return done;
        }
    }
    if (auto done = out.write(variable ? indent_unit : " "); !done) {
        return done;
    }
    return write_operand(out, condition.right);
}

WriteResult write_operand(TextSink& out, const Operand& operand) {
    return out.write(std::visit(
        Overloaded{[](const Operand::Variable& variable) { return joined_path(variable.path); },
                   [](const Operand::String& string) { return quoted(string.text); },
                   [](const Operand::Integer& integer) { return integer_text(integer.value); },
                   [](const Operand::Float& number) { return float_text(number.value); }},
        operand.kind));
}

WriteResult write_value(TextSink& out, const Value& value) {
    return out.write(std::visit(
        Overloaded{[](const Value::String& string) { return quoted(string.text); },
                   [](const Value::Integer& integer) { return integer_text(integer.value); },
                   [](const Value::Float& number) { return float_text(number.value); },
                   [](const Value::Boolean& boolean) {
                       return std::string(boolean.value ? "true" : "false");
                   },
                   [](const Value::InterpolatedString& interpolated) {
                       std::string text = "\"";
                       for (const InterpolationPart& part : interpolated.parts) {
                           if (const auto* literal =
                                   std::get_if<InterpolationPart::Literal>(&part.kind)) {
                               const std::string escaped = quoted(literal->text);
                               text.append(escaped, 1, escaped.size() - 2);
                           } else {
                               text += interpolation_part_to_text(part);
                           }
                       }
                       text += '"';
                       return text;
                   }},
        value.kind));
}

WriteResult write_host_spec(TextSink& out, const HostSpec& host) {
    if (host.prefix) {
        if (auto done = out.write(*host.prefix); !done) {
            return done;
        }
        if (auto done = out.write(" "); !done) {
            return done;
        }
    }
    if (auto done = write_host_address(out, host.address); !done) {
        return done;
    }
    if (!host.port) {
        return {};
    }
    if (auto done = out.write(":"); !done) {
        return done;
    }
    return out.write(integer_text(*host.port));
}

WriteResult write_host_address(TextSink& out, const HostAddress& address) {
    return out.write(std::visit(
        Overloaded{[](const HostAddress::Domain& domain) { return joined_path(domain.labels); },
                   [](const HostAddress::Ip& ip) {
                       return std::visit(Overloaded{[](const HostAddress::Ip::V4& v4) {
                                                        return ipv4_text(v4.octets.data());
                                                    },
                                                    [](const HostAddress::Ip::V6& v6) {
                                                        std::string bracketed = "[";
                                                        bracketed += ipv6_text(v6.octets);
                                                        bracketed += ']';
                                                        return bracketed;
                                                    }},
                                         ip.address);
                   },
                   [](const HostAddress::Wildcard&) { return std::string("*"); }},
        address.kind));
}

std::string interpolation_part_to_text(const InterpolationPart& part) {
    return std::visit(
        Overloaded{[](const InterpolationPart::Literal& literal) { return literal.text; },
                   [](const InterpolationPart::Variable& variable) {
                       return "{{" + joined_path(variable.path) + "}}";
                   }},
        part.kind);
}

std::optional<std::string> unwritable_value(std::span<const Value> /*values*/) {
    return std::nullopt;
}

std::string print_statement(const Statement& statement) {
    std::string text;
    StringSink sink(text);
    // Writing into a string cannot fail.
    (void)write_statement(sink, statement);
    return text;
}

}  // namespace kestalconf
