// What the classic selector shows, without its widgets: the directory tree
// below a place, read one level at a time, and the files of a directory with
// their DOS stamps in the selector's two date orders.  Names are kept as they
// are on disk, byte for byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wkavrin {

// One directory of the tree.  The root stands for a place and is named by
// the place's path; every other node by its name on disk.
struct WKVDirectory {
    std::string name;
    WKVDirectory *parent = nullptr;
    // In byte order of their names; empty while the node is collapsed.
    std::vector<std::unique_ptr<WKVDirectory>> children;
    bool hasSubdirectories = false;

    bool expanded() const { return !children.empty(); }
    // The root's path is its place's path; a child's is its parent's path,
    // '/' and its name.
    std::string path() const;
    // The number of ancestors (0 for the root).
    int depth() const;
    bool hasNextSibling() const;
};

// Reads a node's subdirectories (one level, each new node probed once for
// subdirectories of its own) and attaches them.  Returns the errno of a
// directory that cannot be read, 0 otherwise; a node that already has
// children is left as it is.
int expandDirectory(WKVDirectory &node);
// Frees a node's descendants.
void collapseDirectory(WKVDirectory &node);

// The tree from a place down to the directory given by the components of
// rest ("mail/2024", empty for the place itself): the root and every
// ancestor of that directory are read, the directory itself is collapsed
// (the root is always read).  A component that its parent's listing does not
// show (a hidden directory, or a parent that may be searched but not read)
// is still added, in its place in the order, so that the tree reaches the
// directory.  *target is the node of that directory; *rootError the errno of
// a root that cannot be read, else 0.
std::unique_ptr<WKVDirectory> buildDirectoryTree(const std::string &placePath, std::string_view rest,
                                                 WKVDirectory **target, int *rootError = nullptr);

// The nodes as the list shows them: a node, then its children, then its
// next sibling.
void appendVisible(WKVDirectory &node, std::vector<WKVDirectory *> &out);

// One listed file: its name as on disk (or, from the cabinet inspector, a
// full path) and the DOS date and time of its modification (0 from the
// inspector).
struct WKVFile {
    uint16_t date = 0;
    uint16_t time = 0;
    std::string name;
    friend bool operator==(const WKVFile &, const WKVFile &) = default;
};

// The two orders of the file list (the settings' classic selector order).
enum class FileOrder : int16_t { NewestOnTop = 0, OldestOnTop = 1 };

// The list's compare rule: whether item, being put into the list, goes after
// other.  Newest on top: when its date is earlier, or the date is equal and
// its time is earlier.  Oldest on top: when its date is later, or the date is
// equal and its time is later or equal.  Only the stamps decide, so of two
// equal stamps the one put in later comes first with newest on top and last
// with oldest on top.
bool comesAfter(const WKVFile &item, const WKVFile &other, FileOrder order);

// The files of a directory in list order: each one put into the list in
// turn, in the order given, where the compare rule places it.
class FileList {
public:
    // The files in the order they were put in (the chain), and the list's
    // order as indexes into it.
    const std::vector<WKVFile> &items() const { return items_; }
    const std::vector<size_t> &order() const { return order_; }
    const WKVFile &at(size_t row) const { return items_[order_[row]]; }
    size_t size() const { return order_.size(); }

    void clear();
    // Puts a new file into the list; returns its row.
    size_t add(WKVFile file, FileOrder order);
    // The files, put in one after another in the order given: the same list
    // as add() of each, found by one sort instead of one insertion each.
    void assign(std::vector<WKVFile> files, FileOrder order);
    // Puts every file in again, in the chain's order, under another order.
    void reorder(FileOrder order);

private:
    size_t place(size_t item, FileOrder order);

    std::vector<WKVFile> items_;
    std::vector<size_t> order_;
};

}  // namespace wkavrin
