#pragma once

#include <QByteArray>
#include <QDebug>
#include <QExplicitlySharedDataPointer>
#include <QHashFunctions>
#include <QMetaType>
#include <QSharedData>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace sprylo {

// Where an item lies, as the one small key every holder knows it by. A
// cache can list hundreds of thousands of items, and each holder of them
// (the lists, the index, the selection, a run) keeps this: one pointer to
// the path's bytes, its folder and name, with their hash worked out once.
// The folder's bytes are shared by the items of a folder, and the name's
// with the item's listing; a copy shares them all. A URL is made only where
// one is shown or handed on (`url()`), never kept.
//
// It spells what a file URL spells: a path's bytes as they are on disk (a
// name that is not UTF-8 included), and two of them are equal when they
// spell the same folder and name. Made from any URL, it keeps that URL (a
// URL of another kind is kept whole). Immutable; any thread.
class ItemUrl {
public:
    ItemUrl() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a URL is looked up as it is
    ItemUrl(const QUrl& url);
    // A local path's bytes, split where its last name begins.
    static ItemUrl fromNativePath(const QByteArray& path);
    // The entry `name` of `folder` (absolute bytes): both are shared, not copied.
    static ItemUrl inFolder(const QByteArray& folder, const QByteArray& name);

    // The URL, made now.
    QUrl url() const;
    // The path's bytes; empty for a URL that is not a local file.
    QByteArray nativePath() const;
    // The path as text, as QUrl::toLocalFile gives it.
    QString toLocalFile() const;
    // The last name as text.
    QString fileName() const;
    QString toString() const { return url().toString(); }
    // The folder and name as the path spells them (bytes; empty for another kind of URL).
    const QByteArray& folder() const;
    const QByteArray& name() const;

    // As a model's role gives it, read back by `of`; a QVariant of it also
    // converts to the QUrl (made then).
    QVariant toVariant() const;
    // The key a role gives: an ItemUrl, or a QUrl; none for anything else.
    static ItemUrl of(const QVariant& value);

    bool isEmpty() const { return !d; }
    bool isValid() const { return d != nullptr; }
    bool isLocalFile() const { return d && !d->other; }

    // Copies of one key are equal without a look at the bytes.
    friend bool operator==(const ItemUrl& a, const ItemUrl& b)
    {
        if (a.d == b.d)
            return true;
        if (!a.d || !b.d || a.d->hash != b.d->hash)
            return false;
        return a.d->other == b.d->other && a.d->name == b.d->name && a.d->folder == b.d->folder;
    }
    friend bool operator==(const ItemUrl& a, const QUrl& b) { return a == ItemUrl(b); }
    friend size_t qHash(const ItemUrl& key, size_t seed = 0) noexcept { return (key.d ? key.d->hash : 0) ^ seed; }

private:
    struct Data : QSharedData {
        bool other = false; // a URL of another kind: `name` holds it encoded
        QByteArray folder;  // without a final "/" but for "/" itself
        QByteArray name;
        size_t hash = 0;
    };
    explicit ItemUrl(QExplicitlySharedDataPointer<Data> data)
        : d(std::move(data))
    {
    }
    QExplicitlySharedDataPointer<Data> d;
};

// As its URL: tests and logs print it so.
QDebug operator<<(QDebug debug, const ItemUrl& url);

} // namespace sprylo

// One pointer: moved by its bytes when a table grows or closes a gap.
Q_DECLARE_TYPEINFO(sprylo::ItemUrl, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(sprylo::ItemUrl)
