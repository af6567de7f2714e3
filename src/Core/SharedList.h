#pragma once

#include <QList>
#include <QSharedData>

#include <algorithm>
#include <utility>

namespace sprylo {

// A list that most records of a long list leave empty, kept behind one
// pointer: an empty one costs the pointer alone, and the copies of a record
// share the one list. Read like a QList; a change copies the list first
// when another record shares it.
template <typename T> class SharedList {
public:
    SharedList() = default;
    SharedList(QList<T> list) // NOLINT(google-explicit-constructor): a list is handed over as it is
    {
        if (!list.isEmpty())
            m_box = new Box {std::move(list)};
    }
    SharedList(std::initializer_list<T> values)
        : SharedList(QList<T>(values))
    {
    }

    bool isEmpty() const { return !m_box; }
    qsizetype size() const { return m_box ? m_box->list.size() : 0; }
    const T& at(qsizetype i) const { return m_box->list.at(i); }
    const T* begin() const { return m_box ? m_box->list.constData() : nullptr; }
    const T* end() const { return m_box ? m_box->list.constData() + m_box->list.size() : nullptr; }
    const T* cbegin() const { return begin(); }
    const T* cend() const { return end(); }
    QList<T> toList() const { return m_box ? m_box->list : QList<T> {}; }

    void append(T value)
    {
        if (!m_box)
            m_box = new Box {{}};
        else
            m_box.detach();
        m_box->list.append(std::move(value));
    }
    template <typename Predicate> void removeIf(Predicate predicate)
    {
        if (!m_box || std::none_of(begin(), end(), predicate))
            return;
        m_box.detach();
        m_box->list.removeIf(predicate);
        if (m_box->list.isEmpty())
            m_box.reset();
    }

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
