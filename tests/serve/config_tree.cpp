/*
 * Renders a parsed configuration document as indented text, so that a whole tree can be compared
 * as one string. render_tree walks the top statements, and render_statements and render_block call
 * each other for nested blocks, appending to the same string with two more spaces per level.
 * Values carry a tag or quotes, which keeps kinds apart that would otherwise look alike.
 */
#include "config_tree.hpp"

#include <type_traits>
#include <variant>
#include <vector>

namespace kestal::test {

// Escapes quotes, backslashes and line breaks, so a text stays on one line and its end is
// unambiguous: a"b becomes "a\"b". Other bytes pass through unchanged.
std::string render_text(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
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
    return out + "\"";
}

namespace {

std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string out;
    for (const std::string& name : names) {
        out += (out.empty() ? "" : separator) + name;
    }
    return out;
}

// The integer 5 gives int:5 and the string 5 gives "5" in quotes, so a value parsed as the wrong
// kind shows up in the text.
std::string render_value(const kestalconf::Value& value) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, kestalconf::Value::String>) {
                return render_text(kind.text);
            } else if constexpr (std::is_same_v<Kind, kestalconf::Value::Integer>) {
                return "int:" + std::to_string(kind.value);
            } else if constexpr (std::is_same_v<Kind, kestalconf::Value::Float>) {
                return "float:" + std::to_string(kind.value);
            } else if constexpr (std::is_same_v<Kind, kestalconf::Value::Boolean>) {
                return kind.value ? "bool:true" : "bool:false";
            } else {
                // Literals are quoted and variables stand in double braces: the literal a followed
                // by the path b, c gives interp:"a"{{b.c}}. This branch takes every remaining
                // kind, so a new one without `parts` fails to compile.
                std::string out = "interp:";
                for (const auto& part : kind.parts) {
                    if (const auto* literal =
                            std::get_if<kestalconf::InterpolationPart::Literal>(&part.kind)) {
                        out += render_text(literal->text);
                    } else {
                        out +=
                            "{{" +
                            joined(
                                std::get<kestalconf::InterpolationPart::Variable>(part.kind).path,
                                ".") +
                            "}}";
                    }
                }
                return out;
            }
        },
        value.kind);
}

// Joins prefix, address and port, leaving out what is absent: labels a and com with port 8080 give
// a.com:8080. An address that is neither domain nor wildcard appears as "ip" without its value.
std::string render_host(const kestalconf::HostSpec& host) {
    std::string out = host.prefix ? *host.prefix + " " : "";
    if (const auto* domain = std::get_if<kestalconf::HostAddress::Domain>(&host.address.kind)) {
        out += joined(domain->labels, ".");
    } else if (std::holds_alternative<kestalconf::HostAddress::Wildcard>(host.address.kind)) {
        out += "*";
    } else {
        out += "ip";
    }
    if (host.port) {
        out += ':';
        out += std::to_string(*host.port);
    }
    return out;
}

// Declared ahead because render_block and render_statements call each other.
void render_statements(std::string& out, const std::vector<kestalconf::Statement>& statements,
                       const std::string& indent);

void render_block(std::string& out, const std::string& head,
                  const kestalconf::Box<kestalconf::Block>& block, const std::string& indent) {
    out += indent + head;
    // A missing block ends the line after the head, while an empty one still prints its braces, so
    // the two can be told apart. With an empty head the brace follows the indent directly, without
    // a space.
    if (block) {
        out += head.empty() ? "{\n" : " {\n";
        render_statements(out, block->statements, indent + "  ");
        out += indent + "}";
    }
    out += "\n";
}

void render_statements(std::string& out, const std::vector<kestalconf::Statement>& statements,
                       const std::string& indent) {
    for (const kestalconf::Statement& statement : statements) {
        if (const auto* directive = std::get_if<kestalconf::Directive>(&statement)) {
            std::string head = directive->name;
            // Values follow the name in source order, each after one space.
            for (const kestalconf::Value& value : directive->values) {
                head += ' ';
                head += render_value(value);
            }
            render_block(out, head, directive->block, indent);
        } else if (const auto* host = std::get_if<kestalconf::HostBlock>(&statement)) {
            std::string head = "host";
            for (const kestalconf::HostSpec& spec : host->hosts) {
                head += ' ';
                head += render_host(spec);
            }
            render_block(out, head, host->block, indent);
        } else if (const auto* global = std::get_if<kestalconf::GlobalBlock>(&statement)) {
            render_block(out, "global", global->block, indent);
        } else if (const auto* comment = std::get_if<kestalconf::Comment>(&statement)) {
            // Comment text is written as stored, without quotes or escapes.
            out += indent + comment->text + "\n";
        } else if (const auto* snippet = std::get_if<kestalconf::SnippetBlock>(&statement)) {
            render_block(out, "snippet " + snippet->name, snippet->block, indent);
        } else {
            // Of a match block only the name is shown. std::get throws for a statement kind that
            // no branch handles, so a new kind cannot pass silently.
            out += indent + "match " + std::get<kestalconf::MatchBlock>(statement).name + "\n";
        }
    }
}

}  // namespace

// The top level has no indent, and a document without statements gives an empty string.
std::string render_tree(const kestalconf::ConfigDocument& document) {
    std::string out;
    render_statements(out, document.statements, "");
    return out;
}

}  // namespace kestal::test
