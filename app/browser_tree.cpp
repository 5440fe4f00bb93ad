/*
 * Builds a directory tree one level at a time and keeps a file list in date order. A parent owns
 * its children through unique_ptr and a child points back with a raw pointer, so path and depth
 * come from climbing to the root. The tree relies on children staying in byte order of name, which
 * the search for a path component needs. FileList leaves its files in arrival order and arranges a
 * vector of indexes: add() inserts one index, while assign() and reorder() sort them all.
 */
#include "app/browser_tree.h"

#include <algorithm>

#include "platform/dir_search.h"
#include "platform/path.h"

namespace wkavrin {

namespace platform = kavrin::platform;

std::string WKVDirectory::path() const {
    return parent ? platform::joinPath(parent->path(), name) : name;
}

int WKVDirectory::depth() const {
    int d = 0;
    for (const WKVDirectory *p = parent; p; p = p->parent) ++d;
    return d;
}

bool WKVDirectory::hasNextSibling() const {
    return parent && !parent->children.empty() && parent->children.back().get() != this;
}

namespace {

std::unique_ptr<WKVDirectory> newNode(std::string name, WKVDirectory *parent) {
    auto node = std::make_unique<WKVDirectory>();
    node->name = std::move(name);
    node->parent = parent;
    // The parent must be set by now: path() climbs through it, and without it the probe would look
    // for the bare name.
    node->hasSubdirectories = platform::hasSubdirectory(node->path());
    return node;
}

}  // namespace

int expandDirectory(WKVDirectory &node) {
    if (node.expanded()) return 0;
    platform::SubdirectoryListing listing = platform::listSubdirectories(node.path());
    node.children.reserve(listing.names.size());
    for (std::string &name : listing.names) node.children.push_back(newNode(std::move(name), &node));
    // The listing overrules the earlier probe, so a directory that yields no names, be it empty or
    // unreadable, loses its flag.
    node.hasSubdirectories = node.expanded();
    return listing.error;
}

// hasSubdirectories keeps its value, so the node can still be offered for expanding, and the next
// expandDirectory() reads the disk again. Pointers to descendants, such as those from
// appendVisible(), dangle after this.
void collapseDirectory(WKVDirectory &node) { node.children.clear(); }

std::unique_ptr<WKVDirectory> buildDirectoryTree(const std::string &placePath, std::string_view rest,
                                                 WKVDirectory **target, int *rootError) {
    auto root = std::make_unique<WKVDirectory>();
    root->name = placePath;
    const int error = expandDirectory(*root);
    if (rootError) *rootError = error;
    WKVDirectory *at = root.get();
    size_t pos = 0;
    while (pos < rest.size()) {
        size_t end = rest.find('/', pos);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view component = rest.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty() || component == ".") continue;
        // Every directory above the target is read; the target itself is not.
        if (at != root.get()) expandDirectory(*at);
        auto &children = at->children;
        // One search gives both the match and the place for a missing name: with children "a" and
        // "c", "b" stops at "c" and is inserted before it, which keeps the order.
        auto it = std::lower_bound(children.begin(), children.end(), component,
                                   [](const std::unique_ptr<WKVDirectory> &n, std::string_view c) { return n->name < c; });
        if (it == children.end() || (*it)->name != component) {
            it = children.insert(it, newNode(std::string(component), at));
            at->hasSubdirectories = true;
        }
        at = it->get();
    }
    if (target) *target = at;
    return root;
}

void appendVisible(WKVDirectory &node, std::vector<WKVDirectory *> &out) {
    out.push_back(&node);
    for (const std::unique_ptr<WKVDirectory> &child : node.children) appendVisible(*child, out);
}

bool comesAfter(const WKVFile &item, const WKVFile &other, FileOrder order) {
    if (order == FileOrder::NewestOnTop) return item.date < other.date || (item.date == other.date && item.time < other.time);
    return item.date > other.date || (item.date == other.date && item.time >= other.time);
}

void FileList::clear() {
    items_.clear();
    order_.clear();
}

// The order must be the one the list already has, since place() searches by halving.
size_t FileList::add(WKVFile file, FileOrder order) {
    items_.push_back(std::move(file));
    return place(items_.size() - 1, order);
}

void FileList::assign(std::vector<WKVFile> files, FileOrder order) {
    items_ = std::move(files);
    reorder(order);
}

void FileList::reorder(FileOrder order) {
    // Putting the files in one by one leaves equal stamps in reverse order
    // with newest on top and in chain order with oldest on top; the sort
    // gives that list in n log n however many files a folder holds.
    order_.resize(items_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    // The date fills the high 16 bits, so one comparison covers both fields: date 2 and time 5
    // give 131077.
    const auto stamp = [this](size_t i) { return (uint32_t{items_[i].date} << 16) | items_[i].time; };
    if (order == FileOrder::NewestOnTop) {
        std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            return stamp(a) != stamp(b) ? stamp(a) > stamp(b) : a > b;
        });
    } else {
        std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            return stamp(a) != stamp(b) ? stamp(a) < stamp(b) : a < b;
        });
    }
}

size_t FileList::place(size_t item, FileOrder order) {
    // The rule holds for a leading run of the list, so its end is found by
    // halving, as a sorted list box finds the place of a new item.
    const WKVFile &file = items_[item];
    // With newest on top and stamps 30, 20, 20, 10, a new 20 passes the 30 alone and lands in row
    // 1.
    const auto at = std::partition_point(order_.begin(), order_.end(),
                                         [&](size_t other) { return comesAfter(file, items_[other], order); });
    const size_t row = static_cast<size_t>(at - order_.begin());
    order_.insert(at, item);
    return row;
}

}  // namespace wkavrin
