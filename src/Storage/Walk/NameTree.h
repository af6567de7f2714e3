#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sprylo {

// Paths kept as a tree of names: each entry is one name under its parent
// entry, and a root entry's name is its whole path. A name is the file
// system's bytes as they are (on Linux a name need not be UTF-8), so a path
// spelled from the tree is exactly the path on disk. A million paths cost
// their own names and a few bytes each, not a string per path; a path is
// spelled only when asked for.
//
// Entries are numbered in the order they were added, a parent before its
// children. Not thread-safe: one owner adds to it and reads it.
class NameTree {
public:
    using Entry = int32_t;
    static constexpr Entry none = -1;

    // Adds `name` below `parent` (`none`: a root, whose name is its path).
    Entry add(Entry parent, std::string_view name);
    // Room for this many more entries and bytes of their names.
    void reserveMore(qsizetype entries, size_t nameBytes);

    qsizetype size() const { return qsizetype(m_parents.size()); }
    bool isEmpty() const { return m_parents.empty(); }
    Entry parent(Entry entry) const { return m_parents[size_t(entry)]; }
    std::string_view name(Entry entry) const;

    // The entry's path: its root's path and every name below it, a slash
    // between two names (none after a root that ends in one, such as "/").
    QByteArray path(Entry entry) const;
    // The same into `out`, which keeps its room from call to call.
    void spell(Entry entry, QByteArray& out) const;

private:
    std::vector<Entry> m_parents;
    std::vector<uint64_t> m_ends; // where each entry's name ends in m_names
    std::string m_names;
};

} // namespace sprylo
