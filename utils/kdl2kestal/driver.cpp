// The run of the translator: read, convert, render, write, then report the warnings.

#include "driver.hpp"

#include <cerrno>
#include <new>
#include <ostream>
#include <utility>
#include <vector>

#include "document.hpp"
#include "kdl/kdl.hpp"
#include "kestal/common/files.hpp"
#include "kestal/common/os_error.hpp"
#include "kestalconf/printer.hpp"
#include "run_state.hpp"
#include "support_routines.hpp"

namespace kestal::kdl2kestal {

std::expected<std::string, std::string> render_output(const ConfigDocument& document,
                                                      const ConversionContext& context) {
    std::string text;
    for (const std::string& todo : context.todos) {
        // Notes quote the input: a line feed would end the comment and let the rest be read as
        // configuration, so each further line is a comment of its own. Other control characters
        // are escaped: kestal-fmt drops a carriage return at a line's end, editors break at others.
        std::string_view rest = todo;
        text += "# TODO(kestal-kdl2kestal): ";
        while (true) {
            const std::size_t end = rest.find('\n');
            text += escape_controls(rest.substr(0, end));
            text += '\n';
            if (end == std::string_view::npos) {
                break;
            }
            text += "# ";
            rest.remove_prefix(end + 1);
        }
    }
    if (!context.todos.empty()) {
        text += '\n';
    }
    kestalconf::StringSink sink(text);
    if (auto written = kestalconf::write_document(sink, document.statements); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return text;
}

namespace {

// `within_memory` runs a step of the conversion, which fails like any other when the input is too
// large to hold in memory, before the output is touched.
template <typename Step, typename... Args>
auto within_memory(Step step, Args&&... args) -> decltype(step(std::forward<Args>(args)...)) {
    try {
        return step(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return std::unexpected(os_error_text(ENOMEM));
    }
}

std::expected<std::string, std::string> convert_and_render(const std::vector<KdlNode>& nodes,
                                                           const DirectiveRules& rules,
                                                           ConversionContext& context) {
    SnippetMap snippets;
    auto document = convert_document(nodes, rules, snippets, context);
    if (!document) {
        return std::unexpected(std::move(document.error()));
    }
    return render_output(*document, context);
}

}  // namespace

int kdl2kestal_main(const std::optional<std::string>& input,
                    const std::optional<std::string>& output, const DirectiveRules& rules,
                    std::ostream& err) {
    if (!input) {
        err << "Cannot obtain the input file path\n";
        return 1;
    }
    if (!output) {
        err << "Cannot obtain the output file path\n";
        return 1;
    }
    auto nodes = within_memory(read_kdl_file, *input);
    if (!nodes) {
        err << "Error reading the input KDL configuration: " << nodes.error() << '\n';
        return 1;
    }
    ConversionContext context;
    // Messages quote names of the input; each stays one line, with no control character
    // reaching the terminal.
    auto text = within_memory(convert_and_render, *nodes, rules, context);
    if (!text) {
        err << "Error converting the server configuration: " << escape_controls(text.error())
            << '\n';
        return 1;
    }
    if (auto written = write_file(*output, *text); !written) {
        err << "Error writing the server configuration: " << written.error() << '\n';
        return 1;
    }
    for (const std::string& warning : context.warnings) {
        err << "Warning: " << escape_controls(warning) << '\n';
    }
    return 0;
}

}  // namespace kestal::kdl2kestal
