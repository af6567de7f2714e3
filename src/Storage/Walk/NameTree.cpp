/*
 * Keeps all names back to back in one string and finds each by where the one before it ends, so
 * add() must grow the three containers together.
 */
#include "Storage/Walk/NameTree.h"

#include <cstring>

namespace sprylo {

NameTree::Entry NameTree::add(Entry parent, std::string_view name)
{
    m_names.append(name);
    m_ends.push_back(m_names.size());
    m_parents.push_back(parent);
    return Entry(m_parents.size() - 1);
}

void NameTree::reserveMore(qsizetype entries, size_t nameBytes)
{
    m_parents.reserve(m_parents.size() + size_t(entries));
    m_ends.reserve(m_ends.size() + size_t(entries));
    m_names.reserve(m_names.size() + nameBytes);
}

// The view points into m_names, so it holds only until the next add().
std::string_view NameTree::name(Entry entry) const
{
    // With "/home" then "a" the ends are 5 and 6, so entry 1 is the one byte from 5 up to 6.
    const uint64_t begin = entry == 0 ? 0 : m_ends[size_t(entry) - 1];
    return std::string_view(m_names).substr(begin, m_ends[size_t(entry)] - begin);
}

void NameTree::spell(Entry entry, QByteArray& out) const
{
    // Measured first, then written from the end backwards: no list of the
    // entries on the way is needed.
    const auto separated = [this](Entry e) {
        const Entry up = m_parents[size_t(e)];
        if (up == none)
            return false;
        const std::string_view above = name(up);
        return above.empty() || above.back() != '/';
    };
    size_t length = 0;
    for (Entry e = entry; e != none; e = m_parents[size_t(e)])
        length += name(e).size() + (separated(e) ? 1 : 0);
    out.resize(qsizetype(length));
    // Both loops ask separated(), so this comes down to exactly 0: for "/home" and "a", from 7 to
    // 6, past the slash to 5, then to 0.
    size_t at = length;
    for (Entry e = entry; e != none; e = m_parents[size_t(e)]) {
        const std::string_view own = name(e);
        at -= own.size();
        std::memcpy(out.data() + at, own.data(), own.size());
        if (separated(e))
            out[--at] = '/';
    }
}

QByteArray NameTree::path(Entry entry) const
{
    QByteArray spelled;
    spell(entry, spelled);
    return spelled;
}

} // namespace sprylo
