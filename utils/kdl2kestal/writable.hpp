#pragma once

// What the converted tree holds that no text of the configuration language carries.

#include "output_builders.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

// `leave_out_unwritable` removes, at any depth, every directive with a value that no text
// carries, with a TODO note and a warning for each. The condition that an `if` or `if_not`
// names is left to `rename_conditions`, which sees the whole document.
void leave_out_unwritable(Block& block, ConversionContext& context);

// `rename_conditions` gives every match block whose name is no identifier a generated one, the
// same for every match block and every `if` and `if_not` of the old name, with a TODO note. An
// `if` or `if_not` whose name no text carries even so, as no match block has it, is then left out
// as `leave_out_unwritable` leaves out directives.
void rename_conditions(ConfigDocument& document, ConversionContext& context);

}  // namespace kestal::kdl2kestal
