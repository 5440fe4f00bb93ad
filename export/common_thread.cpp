#include "export/common_thread.h"

#include <optional>

namespace kavrin::rescue {

std::vector<ThreadLine> walkThread(const std::vector<ThreadNode> &nodes) {
    std::vector<ThreadLine> lines;
    std::vector<bool> seen(nodes.size(), false);
    const auto valid = [&](std::optional<size_t> index) { return index && *index < nodes.size(); };
    // Pending starts of sibling chains with their depth; a chain is followed
    // node by node, each node's replies before its next sibling.
    std::vector<ThreadLine> pending;
    auto walkFrom = [&](size_t start) {
        pending.push_back(ThreadLine{start, 0});
        while (!pending.empty()) {
            ThreadLine at = pending.back();
            pending.pop_back();
            if (seen[at.node]) continue;
            seen[at.node] = true;
            lines.push_back(at);
            const ThreadNode &n = nodes[at.node];
            if (valid(n.nextSibling)) pending.push_back(ThreadLine{*n.nextSibling, at.depth});
            if (valid(n.firstChild)) pending.push_back(ThreadLine{*n.firstChild, at.depth + 1});
        }
    };
    for (size_t i = 0; i < nodes.size(); ++i)
        if (!seen[i]) walkFrom(i);
    return lines;
}

}  // namespace kavrin::rescue
