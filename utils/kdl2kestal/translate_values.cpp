// Conversions of old values and placeholder texts into output values and condition operands.

#include "translate.hpp"

namespace kestal::kdl2kestal {

Value convert_placeholders(std::string_view text, ConversionContext& /*context*/) {
    return string_value(text);
}

std::string convert_log_format(std::string_view format,
                               std::optional<std::string_view> /*date_format*/) {
    return std::string(format);
}

std::optional<Value> convert_timeout_value(const KdlValue& /*value*/) {
    return std::nullopt;
}

std::string escape_regex(std::string_view text) {
    return std::string(text);
}

std::vector<std::string> collect_escaped_string_entries(std::span<const KdlEntry> entries) {
    return collect_string_entries(entries);
}

bool uses_backtracking_regex(std::string_view /*text*/) {
    return false;
}

std::optional<std::string> kdl_value_text(const KdlValue& /*value*/) {
    return std::nullopt;
}

std::optional<Operand> string_operand_from_kdl(const KdlValue& /*value*/) {
    return std::nullopt;
}

std::optional<Operand> regex_operand_from_kdl(const KdlValue& /*value*/,
                                              bool /*case_insensitive*/) {
    return std::nullopt;
}

std::optional<Operand> value_to_operand(const Value& /*value*/) {
    return std::nullopt;
}

}  // namespace kestal::kdl2kestal
