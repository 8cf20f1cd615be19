// Node selection shared by the branch-and-bound searches (LP nodes and SLP nodes).
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace zlvo {

// Depth first until an incumbent exists (the newest node), then best bound, the deepest of
// equal bounds. The chosen node is taken out of `open`; the order of the others may change.
template <class NodeT>
NodeT take_node(std::vector<NodeT> &open, bool has_incumbent) {
    size_t pick = open.size() - 1;
    if (has_incumbent) {
        for (size_t i = 0; i < open.size(); ++i)
            if (open[i].bound < open[pick].bound ||
                (open[i].bound == open[pick].bound && open[i].depth > open[pick].depth))
                pick = i;
    }
    NodeT n = std::move(open[pick]);
    open[pick] = std::move(open.back());
    open.pop_back();
    return n;
}

}  // namespace zlvo
