// Rules of the gateway, access and status directives: CGI, SCGI and FastCGI, client addresses,
// blocking and allowing, aborting, rate limits, basic-authentication users and fixed statuses.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestalconf/text.hpp"
#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

// Translates gateway, access-control and status nodes, with a table choosing the handler for each
// directive name. Handlers read their entries first, build any nested block locally and append one
// finished statement at the end, so an early return leaves the translation without a half-written
// statement. There are three ways out: success, a skip that drops the node, and an unexpected
// error that ends the conversion. An empty success result does not prove that something was
// written, since several handlers return it for nodes they leave out.
constexpr Destination to_cgi = sub_block<"cgi">;
constexpr Destination to_scgi = sub_block<"scgi">;
constexpr Destination to_fcgi = sub_block<"fcgi">;
constexpr Destination to_basic_auth = sub_block<"basic_auth">;

DirectiveResult cgi(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                    ConversionContext&) {
    // A false flag writes nothing, not even `cgi false`; a true one writes `cgi` with an empty
    // block.
    if (node_flag(node)) {
        main_list(translation).emplace_back(make_directive("cgi", {}, make_block()));
    }
    return {};
}

// Entries that are not texts keep their place as false, so the values stay aligned.
DirectiveResult cgi_interpreter(const KdlNode& node, BlockTranslation& translation,
                                const SnippetMap&, ConversionContext&) {
    std::vector<Value> values;
    values.reserve(node.entries.size());
    for (const KdlEntry& entry : node.entries) {
        const std::string* text = entry.value.string_if();
        // The loop looks at values only, so named entries count as well. For example, the entries
        // `".php" 1 "/bin/x"` become `".php" false "/bin/x"`, with the last text still in third
        // place.
        values.push_back(text != nullptr ? string_value(*text) : boolean_value(false));
    }
    to_cgi(translation).emplace_back(make_directive("interpreter", std::move(values)));
    return {};
}

// A variable needs both its name and its value; a node without them is dropped with a warning.
template <Destination To>
DirectiveResult environment(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                            ConversionContext&) {
    const auto name = entry_string(node, 0);
    const auto value = entry_string(node, 1);
    if (!name || !value) {
        return skipped(Unfit{"it is missing a name or value"});
    }
    To(translation)
        .emplace_back(make_directive("environment", {string_value(*name), string_value(*value)}));
    return {};
}

DirectiveResult fcgi(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                     ConversionContext&) {
    Block block;
    // The backend is optional: without one the node is not skipped but gives an `fcgi` block that
    // holds only `pass`.
    if (const auto backend = entry_string(node)) {
        block.statements.emplace_back(make_directive("backend", {string_value(*backend)}));
    }
    // `pass` is written in every case, true by default. Only a boolean property changes it, so
    // `pass="no"` still gives `pass true`.
    bool pass = true;
    if (const KdlEntry* property = find_property(node, "pass")) {
        if (const bool* flag = std::get_if<bool>(&property->value.data)) {
            pass = *flag;
        }
    }
    block.statements.emplace_back(make_directive("pass", {boolean_value(pass)}));
    main_list(translation).emplace_back(make_directive("fcgi", {}, std::move(block)));
    return {};
}

DirectiveResult trust_x_forwarded_for(const KdlNode& node, BlockTranslation& translation,
                                      const SnippetMap&, ConversionContext&) {
    if (node_flag(node)) {
        Block block;
        // The node carries only a flag and no list of proxies, so the statement names a range
        // instead. A prefix length of zero matches every IPv4 address.
        block.statements.emplace_back(make_directive("trusted_proxy", {string_value("0.0.0.0/0")}));
        main_list(translation)
            .emplace_back(make_directive("client_ip_from_header", {string_value("x-forwarded-for")},
                                         std::move(block)));
    }
    return {};
}

// A status with a location, body or URL pattern; 401 stood for basic authentication, which the
// new configuration expresses differently, so it is left to the user.
DirectiveResult status(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                       ConversionContext& context) {
    auto code = entry_integer_read(node, 0, context);
    if (!code) {
        // A left-out code ends the node quietly with nothing written, while any other failed read
        // ends the conversion with an error.
        if (code.error().is_left_out()) {
            return {};
        }
        return std::unexpected(std::string("status code must be an integer"));
    }
    const std::int64_t status_code = std::get<Value::Integer>(code->kind).value;
    if (status_code == 401) {
        add_todo(context,
                 "Manual review recommended for 'status 401' (Basic Auth). Kestal 3 uses a "
                 "different approach for authentication.");
        add_warning(context,
                    "Directive 'status 401' was detected but automatic conversion is incomplete. "
                    "Manual configuration is required.");
        return {};
    }
    Block block;
    // `subspan(1)` requires at least one entry, which the successful read of entry 0 guarantees.
    // With the code alone the loop does not run and the block stays empty.
    for (const KdlEntry& entry : std::span(node.entries).subspan(1)) {
        const std::string* text = entry.value.string_if();
        // Properties are copied in the order written, repeated ones included. `status 404 url="/a"
        // body="x"` gives `status 404` with a block of `url "/a"` and then `body "x"`. Names not
        // handled below are ignored without a note.
        if (!entry.name || text == nullptr) {
            continue;
        }
        const std::string& name = *entry.name;
        if (name == "url" || name == "body") {
            block.statements.emplace_back(make_directive(name, {string_value(*text)}));
        } else if (name == "regex") {
            // The note does not stop the conversion: the pattern is still written unchanged.
            if (uses_backtracking_regex(*text)) {
                add_todo(context,
                         "Directive 'status' may not work correctly, as it uses backtracking "
                         "regex syntax.");
            }
            block.statements.emplace_back(make_directive(name, {string_value(*text)}));
        } else if (name == "location") {
            // Only the location has its placeholders converted; the other properties keep their
            // text as it stands.
            block.statements.emplace_back(
                make_directive(name, {convert_placeholders(*text, context)}));
        }
    }
    main_list(translation)
        .emplace_back(make_directive("status", {integer_value(status_code)}, std::move(block)));
    return {};
}

DirectiveResult limit(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                      ConversionContext& context) {
    // Only a false read from the node takes this path and gives `rate_limit false`; everything
    // else goes on to the property form.
    if (entry_bool(node) == false) {
        main_list(translation).emplace_back(make_directive("rate_limit", {boolean_value(false)}));
        return {};
    }
    // Only the first property of each name counts, as a `Float`.
    Block block;
    // This list fixes the output order, so `rate` comes before `burst` however the node orders
    // them. A missing property is simply omitted.
    for (const std::string_view name : {"rate", "burst"}) {
        const KdlEntry* property = find_property(node, name);
        if (property == nullptr) {
            continue;
        }
        const ValueRead value = float_read(node, property->value, context);
        if (value) {
            block.statements.emplace_back(make_directive(std::string(name), {*value}));
        } else if (value.error().is_left_out()) {
            // A left-out value drops the whole directive, including a `rate` already placed in the
            // local block. Any other read error drops just its own property, and the loop goes on.
            return {};
        }
    }
    // This is reached even when neither property was usable, in which case `rate_limit` has an
    // empty block.
    main_list(translation).emplace_back(make_directive("rate_limit", {}, std::move(block)));
    return {};
}

// Each user gets a `users` statement of its own, named by the user with the hash as its value.
// Dropping a user could leave a site without authentication, so a user without a name or a hash,
// or whose name is no identifier and so could not be written as one, ends the conversion.
DirectiveResult user(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                     ConversionContext&) {
    const auto name = entry_string(node, 0);
    if (!name) {
        return std::unexpected("user must have a name: " + name.error().reason);
    }
    const std::string named = "user " + message_quoted(*name);
    const auto hash = entry_string(node, 1);
    if (!hash) {
        return std::unexpected(named + " must have a password hash: " + hash.error().reason);
    }
    // The name becomes the name of a statement, not a string value, so it has to satisfy the
    // grammar itself. The check precedes the append, so a rejected user leaves nothing in
    // `basic_auth`.
    if (!kestalconf::is_identifier(*name)) {
        return std::unexpected(named +
                               " cannot be written in the configuration language: user names "
                               "must be identifiers");
    }
    Block block;
    block.statements.emplace_back(make_directive(std::string(*name), {string_value(*hash)}));
    to_basic_auth(translation).emplace_back(make_directive("users", {}, std::move(block)));
    return {};
}

}  // namespace

std::span<const DirectiveRuleEntry> gateway_rules() {
    // Shared handlers differ only in their destination: `cgi_extension` and `fcgi_extension` both
    // write `extension`, each into its own sub-block, and `environment` serves three gateways in
    // the same way. A new directive needs an entry here to be found. The span returned below
    // points into this static table.
    static constexpr DirectiveRuleEntry table[] = {
        {"cgi", cgi},
        {"cgi_extension", each_string_entry<"extension", to_cgi>},
        {"cgi_interpreter", cgi_interpreter},
        {"cgi_environment", environment<to_cgi>},
        {"scgi", single_value<"scgi", main_list, first_string>},
        {"scgi_environment", environment<to_scgi>},
        {"fcgi", fcgi},
        {"fcgi_extension", each_string_entry<"extension", to_fcgi>},
        {"fcgi_environment", environment<to_fcgi>},
        {"fcgi_php", single_value<"fcgi_php", main_list, first_string>},
        {"trust_x_forwarded_for", trust_x_forwarded_for},
        {"status", status},
        {"block", each_string_entry<"block", main_list>},
        {"allow", each_string_entry<"allow", main_list>},
        {"abort", single_value<"abort", main_list, flag>},
        {"limit", limit},
        {"user", user},
    };
    return table;
}

}  // namespace kestal::kdl2kestal::rules
