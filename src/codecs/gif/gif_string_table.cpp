#include "codecs/gif/gif_string_table.h"

#include <algorithm>

namespace zol {

void GifStringTable::Reset(uint32_t seeds) {
    seeds = std::min(seeds, maxSeeds);
    nodes_.clear();
    entries_.fill(none);
    for (uint32_t i = 0; i < seeds; ++i) {
        const auto index = static_cast<uint16_t>(i);
        nodes_.push_back(Node{none, 1, index, index});
        entries_[i] = i;
    }
    compactAt_ = minimumCompaction;
}

void GifStringTable::Extend(uint32_t to, uint32_t from, uint16_t index) {
    if (to >= entryCount || !Has(from)) return;
    if (nodes_.size() >= compactAt_) {
        compact();
        compactAt_ = std::max(minimumCompaction, nodes_.size() * 2);
    }
    const uint32_t base = entries_[from];
    const Node& prefix = nodes_[base];
    // A string at the limit already holds every index that can be emitted.
    if (prefix.length >= lengthLimit_) {
        entries_[to] = base;
        return;
    }
    const Node node{base, prefix.length + 1, index, prefix.first};
    nodes_.push_back(node);
    entries_[to] = static_cast<uint32_t>(nodes_.size() - 1);
}

void GifStringTable::compact() {
    std::vector<uint8_t> live(nodes_.size(), 0);
    for (uint32_t entry : entries_) {
        for (uint32_t n = entry; n != none && !live[n]; n = nodes_[n].parent) live[n] = 1;
    }
    // A parent is always older than its children, so one pass in order
    // renumbers parents before the nodes that refer to them.
    std::vector<uint32_t> renumbered(nodes_.size(), none);
    uint32_t kept = 0;
    for (size_t n = 0; n < nodes_.size(); ++n) {
        if (!live[n]) continue;
        Node node = nodes_[n];
        if (node.parent != none) node.parent = renumbered[node.parent];
        nodes_[kept] = node;
        renumbered[n] = kept++;
    }
    nodes_.resize(kept);
    for (uint32_t& entry : entries_) {
        if (entry != none) entry = renumbered[entry];
    }
}

}  // namespace zol
