#pragma once

#include <QSharedData>

#include <optional>
#include <utility>

namespace sprylo {

// An optional value that most records of a long list lack, kept behind one
// pointer: a record without it pays the pointer alone, and the copies of a
// record share the one value. Reads like std::optional; the value is never
// changed in place, only replaced.
template <typename T> class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {} // NOLINT(google-explicit-constructor): as std::optional takes it
    SharedOptional(T value)           // NOLINT(google-explicit-constructor)
        : m_box(new Box {std::move(value)})
    {
    }
    SharedOptional(const std::optional<T>& value) // NOLINT(google-explicit-constructor)
    {
        if (value)
            m_box = new Box {*value};
    }

    bool has_value() const { return bool(m_box); }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return m_box->value; }
    const T* operator->() const { return &m_box->value; }
    const T& value() const { return m_box->value; }
    T value_or(T other) const { return m_box ? m_box->value : std::move(other); }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b)
    {
        return a.m_box == b.m_box || (a.has_value() == b.has_value() && (!a.has_value() || *a == *b));
    }

private:
    struct Box : QSharedData {
        explicit Box(T v)
            : value(std::move(v))
        {
        }
        T value;
    };
    QExplicitlySharedDataPointer<Box> m_box;
};

} // namespace sprylo
