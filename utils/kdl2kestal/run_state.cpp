/*
 * Finds and creates the named sub-blocks of a translation. Lookup scans the entries in insertion
 * order, and `get_named_block` appends an empty block when the scan finds none.
 */
#include "run_state.hpp"

#include <algorithm>
#include <utility>

namespace kestal::kdl2kestal {

Block* SubBlockMap::find(std::string_view name) {
    const auto it = std::ranges::find(entries_, name, &Entry::first);
    return it == entries_.end() ? nullptr : &it->second;
}

const Block* SubBlockMap::find(std::string_view name) const {
    const auto it = std::ranges::find(entries_, name, &Entry::first);
    return it == entries_.end() ? nullptr : &it->second;
}

// Does not check for duplicates: a second entry of the same name would stay hidden, as `find`
// stops at the first.
Block& SubBlockMap::add(std::string name) {
    return entries_.emplace_back(std::move(name), Block{}).second;
}

Block& get_named_block(SubBlockMap& blocks, std::string_view name) {
    if (Block* block = blocks.find(name)) {
        return *block;
    }
    return blocks.add(std::string(name));
}

Block& get_named_block(BlockTranslation& translation, std::string_view name) {
    return get_named_block(translation.named_blocks, name);
}

}  // namespace kestal::kdl2kestal
