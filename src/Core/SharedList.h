#pragma once

#include <QList>
#include <QSharedData>

#include <algorithm>
#include <utility>

namespace sprylo {

// A list that most records of a long list leave empty, kept behind one
// pointer: an empty one costs the pointer alone, and the copies of a record
// share the one list. Read like a QList, and replaced whole, never changed
// in place.
template <typename T> class SharedList {
public:
    SharedList() = default;
    SharedList(QList<T> list) // NOLINT(google-explicit-constructor): a list is handed over as it is
    {
        if (!list.isEmpty())
            m_box = new Box {std::move(list)};
    }

    bool isEmpty() const { return !m_box; }
    qsizetype size() const { return m_box ? m_box->list.size() : 0; }
    const T* begin() const { return m_box ? m_box->list.constData() : nullptr; }
    const T* end() const { return m_box ? m_box->list.constData() + m_box->list.size() : nullptr; }
    const T* cbegin() const { return begin(); }
    const T* cend() const { return end(); }

    friend bool operator==(const SharedList& a, const SharedList& b)
    {
        return a.m_box == b.m_box || (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()));
    }

private:
    struct Box : QSharedData {
        explicit Box(QList<T> l)
            : list(std::move(l))
        {
        }
        QList<T> list;
    };
    QExplicitlySharedDataPointer<Box> m_box;
};

} // namespace sprylo
