/*
 * Builds the syntax-tree nodes that the directive rules emit: values and operands at the bottom,
 * directives around finished values and an optional block, and blocks around finished statements.
 * Trees therefore grow from the inside out, with texts copied into the nodes and lists and blocks
 * moved in.
 */
#include "output_builders.hpp"

#include <utility>

#include "kestalconf/text.hpp"

namespace kestal::kdl2kestal {

Value string_value(std::string_view text) {
    return Value{.kind = Value::String{std::string(text)}};
}

Value integer_value(std::int64_t value) {
    return Value{.kind = Value::Integer{value}};
}

Value float_value(double value) {
    return Value{.kind = Value::Float{value}};
}

Value boolean_value(bool value) {
    return Value{.kind = Value::Boolean{value}};
}

std::vector<std::string> split_variable_path(std::string_view dotted) {
    std::vector<std::string> path;
    kestalconf::split_dots(dotted, [&path](std::string_view name) { path.emplace_back(name); });
    return path;
}

Operand variable_operand(std::string_view dotted_path) {
    return Operand{.kind = Operand::Variable{split_variable_path(dotted_path)}};
}

Operand string_operand(std::string_view text) {
    return Operand{.kind = Operand::String{std::string(text)}};
}

Directive make_directive(std::string name, std::vector<Value> values, std::optional<Block> block) {
    Directive directive{.name = std::move(name), .values = std::move(values)};
    // An empty block still counts as a block: the result of `make_block()` is assigned here, while
    // the default `std::nullopt` skips the assignment.
    if (block) {
        directive.block = std::move(*block);
    }
    return directive;
}

Block make_block(std::vector<Statement> statements) {
    return Block{.statements = std::move(statements)};
}

}  // namespace kestal::kdl2kestal
