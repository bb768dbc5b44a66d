#pragma once
// Removing many elements of a list in one pass, keeping the order of the
// rest: one move per element kept instead of one shift per element removed.
#include <cstddef>
#include <iterator>
#include <utility>

namespace compaction {

// `gone`: positions in `items`, ascending and each once.
template <class Items, class Positions>
void erase_positions(Items& items, const Positions& gone) {
    auto next_gone = std::begin(gone);
    std::size_t kept = 0;
    const std::size_t count = static_cast<std::size_t>(std::size(items));
    for (std::size_t i = 0; i < count; ++i) {
        if (next_gone != std::end(gone) && static_cast<std::size_t>(*next_gone) == i) {
            ++next_gone;
            continue;
        }
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    items.resize(kept);
}

}  // namespace compaction
