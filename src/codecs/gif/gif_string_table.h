// The LZW dictionary of the tolerant GIF decoder: 4096 entries, each empty
// or a string of colour indices. A stream's literal codes may go beyond the
// colour table (up to 2048 of them at an 11-bit minimum code size), so an
// index takes 16 bits.
//
// A new entry is always an existing string with one index appended, so the
// strings are kept as links: a node holds the last index and the node of
// the string without it. Nodes never change once made. Making an entry
// therefore costs the same however long the string is, and overwriting an
// entry leaves every string that was made from it as it was, exactly as if
// each entry held its own copy. Nodes no entry reaches any more are
// dropped now and then, which keeps the pool proportional to what the
// entries hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zol {

class GifStringTable {
public:
    static constexpr uint32_t entryCount = 4096;
    static constexpr uint32_t maxSeeds = 2048;

    // Strings keep at most lengthLimit indices: a decoder that never emits
    // more than that many loses nothing.
    explicit GifStringTable(uint32_t lengthLimit) : lengthLimit_(lengthLimit ? lengthLimit : 1) {}

    // Entries 0 to seeds - 1 become the one-index strings 0 to seeds - 1
    // (at most maxSeeds); all others are emptied.
    void Reset(uint32_t seeds);

    bool Has(uint32_t code) const { return code < entryCount && entries_[code] != none; }
    // Length and first index of a non-empty entry.
    uint32_t Length(uint32_t code) const { return nodes_[entries_[code]].length; }
    uint16_t First(uint32_t code) const { return nodes_[entries_[code]].first; }

    // Entry to becomes the string of entry from followed by index. Nothing
    // happens when to is outside the table or from is empty.
    void Extend(uint32_t to, uint32_t from, uint16_t index);

    // Calls visit(position, index) for every index of a non-empty entry,
    // from the last position down to 0.
    template <class Visit>
    void ForEachFromEnd(uint32_t code, Visit&& visit) const {
        uint32_t position = Length(code);
        for (uint32_t n = entries_[code]; n != none; n = nodes_[n].parent) visit(--position, nodes_[n].index);
    }

private:
    static constexpr uint32_t none = 0xFFFFFFFF;
    static constexpr size_t minimumCompaction = 1 << 16;

    struct Node {
        uint32_t parent;  // the string without the last index, or none
        uint32_t length;
        uint16_t index;  // the last index
        uint16_t first;
    };

    // Drops the nodes no entry reaches; the others keep their order.
    void compact();

    uint32_t lengthLimit_;
    std::vector<Node> nodes_;
    std::array<uint32_t, entryCount> entries_{};
    size_t compactAt_ = minimumCompaction;
};

}  // namespace zol
