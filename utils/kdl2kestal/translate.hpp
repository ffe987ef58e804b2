#pragma once

// The translator of old KDL configurations into the configuration language: the shared state of
// a run, the support routines and value conversions that the directive rules use, the block
// translator with its rule tables, and the document level.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kdl/kdl.hpp"
#include "kestalconf/ast.hpp"

namespace kestal::kdl2kestal {

using kestalconf::Block;
using kestalconf::Condition;
using kestalconf::ConditionOperator;
using kestalconf::ConfigDocument;
using kestalconf::Directive;
using kestalconf::HostSpec;
using kestalconf::InterpolationPart;
using kestalconf::MatchBlock;
using kestalconf::Operand;
using kestalconf::Statement;
using kestalconf::Value;

// ---------------------------------------------------------------------------------------------
// State of a run

// `ConversionContext` collects what a run reports besides its output; it is only appended to.
struct ConversionContext {
    std::vector<std::string> warnings;
    std::vector<std::string> todos;
    // How many block translations and document conversions are open; bounds the nesting that
    // a snippet using itself or a file including itself would otherwise make endless.
    std::size_t nesting_depth = 0;
};

// `SnippetMap` maps a snippet's name to a copy of its nodes; one map serves a whole run.
using SnippetMap = std::map<std::string, std::vector<KdlNode>, std::less<>>;

// `SubBlockMap` maps the name of a sub-block to the block collected under it, in the order in
// which the names were first used, so that the output is the same on every run. References to
// its blocks stay valid while further names are added.
class SubBlockMap {
  public:
    using Entry = std::pair<std::string, Block>;

    [[nodiscard]] Block* find(std::string_view name);
    [[nodiscard]] const Block* find(std::string_view name) const;
    // Adds an empty block under a name that is not present yet.
    Block& add(std::string name);

    [[nodiscard]] auto begin() const { return entries_.begin(); }
    [[nodiscard]] auto end() const { return entries_.end(); }
    [[nodiscard]] auto begin() { return entries_.begin(); }
    [[nodiscard]] auto end() { return entries_.end(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }

  private:
    std::deque<Entry> entries_;
};

// `BlockTranslation` is the working state of one `translate_block` call.
struct BlockTranslation {
    // Statements that stand where their node stood, in input order.
    std::vector<Statement> statements;
    // Emitted after `statements`, in the order of first use.
    SubBlockMap named_blocks;
    // Emitted last, each as `observability`, only when it holds a `provider` directive.
    Block access_log_block;
    Block error_log_block;
    Block otlp_block;
    // The date format of the last `log_date_format` of this block.
    std::optional<std::string> date_format;
};

// `get_named_block` gives the sub-block of `name`, adding an empty one when it is absent.
Block& get_named_block(SubBlockMap& blocks, std::string_view name);
Block& get_named_block(BlockTranslation& translation, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Support routines

void add_todo(ConversionContext& context, std::string_view text);
void add_warning(ConversionContext& context, std::string_view text);

// `trim_trailing_slashes` removes every "/" at the end of `text`; a trailing "\" stays.
[[nodiscard]] std::string trim_trailing_slashes(std::string_view text);

// `EntryCursor` walks a node's entries for the property finders: each find starts at
// `position` and moves it past the entry found.
struct EntryCursor {
    std::span<const KdlEntry> entries;
    std::size_t position = 0;
};

// The property finders give the next entry named "once", "case_insensitive" or "remove_base",
// or nullptr when none is left.
[[nodiscard]] const KdlEntry* find_once_property(EntryCursor& cursor);
[[nodiscard]] const KdlEntry* find_case_insensitive_property(EntryCursor& cursor);
[[nodiscard]] const KdlEntry* find_remove_base_property(EntryCursor& cursor);

// `StatementCursor` walks a statement list for `find_circuit_breaker_directive`, which gives the
// next `Directive` named "circuit_breaker" (or nullptr) and moves the cursor past it.
struct StatementCursor {
    std::span<Statement> statements;
    std::size_t position = 0;
};
[[nodiscard]] Directive* find_circuit_breaker_directive(StatementCursor& cursor);

// The collectors take the string entries, positional and named alike, in order; other kinds
// are passed over.
[[nodiscard]] std::vector<std::string> collect_string_entries(std::span<const KdlEntry> entries);
[[nodiscard]] std::vector<Value> collect_string_entry_values(std::span<const KdlEntry> entries);
[[nodiscard]] std::vector<Value> texts_to_string_values(std::span<const std::string> texts);

// ---------------------------------------------------------------------------------------------
// Reading nodes, in the vocabulary of the directive rules

// `entry_at` is the entry at `index` in writing order, named or not, or nullptr.
[[nodiscard]] const KdlEntry* entry_at(const KdlNode& node, std::size_t index = 0);
// `find_property` is the first entry named exactly `name`, or nullptr.
[[nodiscard]] const KdlEntry* find_property(const KdlNode& node, std::string_view name);

// The text, integer or boolean of the entry at `index`, when it holds that kind.
[[nodiscard]] std::optional<std::string_view> entry_string(const KdlNode& node,
                                                           std::size_t index = 0);
[[nodiscard]] std::optional<KdlInteger> entry_integer(const KdlNode& node, std::size_t index = 0);
[[nodiscard]] std::optional<bool> entry_bool(const KdlNode& node, std::size_t index = 0);

// `low_64_bits` is how a KDL integer is written into an `Integer` value.
[[nodiscard]] std::int64_t low_64_bits(KdlInteger value);
// `integer_text` writes a whole KDL integer in decimal.
[[nodiscard]] std::string integer_text(KdlInteger value);

// `node_flag`: the first entry's boolean; true without entries or for another kind.
[[nodiscard]] bool node_flag(const KdlNode& node);
// `node_flag_or_false`: as `node_flag`, but false without entries.
[[nodiscard]] bool node_flag_or_false(const KdlNode& node);
// `string_or_flag`: a `String` for a string first entry, a `Boolean` for a boolean one, true
// for another kind; absent without entries.
[[nodiscard]] std::optional<Value> string_or_flag(const KdlNode& node);

// ---------------------------------------------------------------------------------------------
// What no text of the configuration language carries

// `NoValue` says why a reader gave no value: the entries do not fit the directive, or they hold
// a number that no text of the language carries, which leaves the directive out.
enum class NoValue : std::uint8_t { absent, left_out };
using ValueRead = std::expected<Value, NoValue>;

// `present` is the value, or `NoValue::absent` for none.
[[nodiscard]] ValueRead present(std::optional<Value> value);

// `integer_read` is a KDL integer as an `Integer` of its low 64 bits, and `float_read` a KDL
// integer or float as a `Float`; absent for other kinds. Where no text writes the number the
// directive `node` is left out, with a TODO note and a warning naming it and the value.
[[nodiscard]] ValueRead integer_read(const KdlNode& node, const KdlValue& value,
                                     ConversionContext& context);
[[nodiscard]] ValueRead float_read(const KdlNode& node, const KdlValue& value,
                                   ConversionContext& context);
// `entry_integer_read` is `integer_read` of the entry at `index`; absent without one.
[[nodiscard]] ValueRead entry_integer_read(const KdlNode& node, std::size_t index,
                                           ConversionContext& context);

// `report_left_out` adds the TODO note and the warning for a directive left out because no text
// carries its value `value`.
void report_left_out(ConversionContext& context, std::string_view directive,
                     std::string_view value);

// `names_statement` tells whether a property's name can name a statement, which must be an
// identifier; otherwise it reports the property of the directive `node` as left out.
[[nodiscard]] bool names_statement(const KdlNode& node, std::string_view property,
                                   ConversionContext& context);

// `message_quoted` puts a name of the input between apostrophes for a message of one line, with
// line feeds and other control characters escaped.
[[nodiscard]] std::string message_quoted(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Building output; everything built carries line and column 0 and no comments

[[nodiscard]] Value string_value(std::string_view text);
[[nodiscard]] Value integer_value(std::int64_t value);
[[nodiscard]] Value float_value(double value);
[[nodiscard]] Value boolean_value(bool value);
[[nodiscard]] Operand variable_operand(std::string_view dotted_path);
[[nodiscard]] Operand string_operand(std::string_view text);

// `split_variable_path` splits a dotted text at every ".", keeping empty segments.
[[nodiscard]] std::vector<std::string> split_variable_path(std::string_view dotted);

[[nodiscard]] Directive make_directive(std::string name, std::vector<Value> values = {},
                                       std::optional<Block> block = std::nullopt);
[[nodiscard]] Block make_block(std::vector<Statement> statements = {});

// ---------------------------------------------------------------------------------------------
// Value and placeholder conversions

// `convert_placeholders` turns old "{name}" placeholders into variables: a `String` when no
// placeholder was mapped, an `InterpolatedString` otherwise. Unknown names add a TODO note.
[[nodiscard]] Value convert_placeholders(std::string_view text, ConversionContext& context);

// `convert_log_format` turns old log-format placeholders into percent codes; unknown ones go.
[[nodiscard]] std::string convert_log_format(std::string_view format,
                                             std::optional<std::string_view> date_format);

// `convert_timeout_value`: a string unchanged, milliseconds as whole seconds with "s".
[[nodiscard]] std::optional<Value> convert_timeout_value(const KdlValue& value);

// `escape_regex` puts a backslash before every regular-expression metacharacter.
[[nodiscard]] std::string escape_regex(std::string_view text);
[[nodiscard]] std::vector<std::string> collect_escaped_string_entries(
    std::span<const KdlEntry> entries);

// `uses_backtracking_regex` tells look-around, named groups and back-references.
[[nodiscard]] bool uses_backtracking_regex(std::string_view text);

[[nodiscard]] std::optional<std::string> kdl_value_text(const KdlValue& value);
[[nodiscard]] std::optional<Operand> string_operand_from_kdl(const KdlValue& value);
[[nodiscard]] std::optional<Operand> regex_operand_from_kdl(const KdlValue& value,
                                                            bool case_insensitive);
[[nodiscard]] std::optional<Operand> value_to_operand(const Value& value);

// ---------------------------------------------------------------------------------------------
// Directive rules and the block translator

using DirectiveResult = std::expected<void, std::string>;
using DirectiveRule = DirectiveResult (*)(const KdlNode&, BlockTranslation&, const SnippetMap&,
                                          ConversionContext&);

struct DirectiveRuleEntry {
    std::string_view name;
    DirectiveRule rule;
};

// One table per family of directives, each in its own source file.
[[nodiscard]] std::span<const DirectiveRuleEntry> tls_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> gateway_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> logging_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> network_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> proxy_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> file_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> condition_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> header_rules();

// `translate_block` translates the nodes of one block: each node by the rule of its name, then
// the sub-blocks, then the observability blocks. The error is the first rule's error, or the
// nesting error past 256 levels, which also ends a snippet that uses itself in a block.
[[nodiscard]] std::expected<Block, std::string> translate_block(std::span<const KdlNode> nodes,
                                                                const SnippetMap& snippets,
                                                                ConversionContext& context);

// ---------------------------------------------------------------------------------------------
// Document level

// `convert_document` converts top-level nodes: includes, snippets, uses, `globals` and host
// blocks. Snippets defined on the way are added to `snippets`. Match blocks whose names no text
// carries are renamed in the whole result (`rename_conditions`).
[[nodiscard]] std::expected<ConfigDocument, std::string> convert_document(
    std::span<const KdlNode> nodes, SnippetMap& snippets, ConversionContext& context);

// `next_host_spec` reads one comma-separated piece of a host block's name. The error says why no
// text of the configuration language carries the piece as a host.
[[nodiscard]] std::expected<HostSpec, std::string> next_host_spec(std::string_view piece);

// `arrange_hosts` splits the hosts of one old block into groups of indices into `hosts`, each in
// an order whose header reads back as those hosts: the given order where it reads back, one group
// wherever an order exists, else as few groups as the ways the hosts are written allow.
[[nodiscard]] std::vector<std::vector<std::size_t>> arrange_hosts(std::span<const HostSpec> hosts);

// `leave_out_unwritable` removes, at any depth, every directive with a value that no text
// carries, with a TODO note and a warning for each.
void leave_out_unwritable(Block& block, ConversionContext& context);

// `rename_conditions` gives every match block whose name is no identifier a generated one, the
// same for every match block and every `if` and `if_not` of the old name, with a TODO note.
void rename_conditions(ConfigDocument& document, ConversionContext& context);

}  // namespace kestal::kdl2kestal
