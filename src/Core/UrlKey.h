#pragma once

#include <QHashFunctions>
#include <QUrl>

namespace sprylo {

// A URL as the key of a large table, its hash worked out once. A table
// probes, grows and closes the gap an item leaves by comparing and moving
// keys: with a URL each of those hashes or compares every part of it, and
// reads the URL's data wherever it lies. A key made from a URL stands for it
// wherever a URL is asked for.
class UrlKey {
public:
    UrlKey() = default;
    UrlKey(const QUrl& url) // NOLINT(google-explicit-constructor): a URL is looked up as it is
        : m_url(url)
        , m_hash(qHash(url))
    {
    }

    const QUrl& url() const { return m_url; }
    operator const QUrl&() const { return m_url; } // NOLINT(google-explicit-constructor)

    // Where a URL's shared data lies: every copy of the URL has the same.
    static const void* dataOf(const QUrl& url) { return const_cast<QUrl&>(url).data_ptr(); }

    // Copies of one URL are the same URL without a look at its parts.
    friend bool operator==(const UrlKey& a, const UrlKey& b)
    {
        return a.m_hash == b.m_hash && (dataOf(a.m_url) == dataOf(b.m_url) || a.m_url == b.m_url);
    }
    friend bool operator==(const UrlKey& a, const QUrl& b) { return a.m_url == b; }
    friend size_t qHash(const UrlKey& key, size_t seed = 0) noexcept { return key.m_hash ^ seed; }

private:
    QUrl m_url;
    size_t m_hash = 0;
};

} // namespace sprylo

// A URL and a number: moved by their bytes when a table grows or closes a gap.
Q_DECLARE_TYPEINFO(sprylo::UrlKey, Q_RELOCATABLE_TYPE);
