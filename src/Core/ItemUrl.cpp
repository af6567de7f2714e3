/*
 * Builds keys by two routes that end in the same kind of shared record. A local URL becomes native
 * bytes split at the last slash, while another URL goes in encoded and whole, with `other` set.
 * The readers turn on that flag: the path getters give empty bytes for the second kind, and for a
 * default key, which has no record.
 */
#include "Core/ItemUrl.h"

#include "Platform/FileNames.h"

#include <QFile>

namespace sprylo {

namespace {

const QByteArray& noBytes()
{
    // folder() and name() return references, so the empty answer has to outlive the call.
    static const QByteArray none;
    return none;
}

} // namespace

ItemUrl::ItemUrl(const QUrl& url)
{
    // With no record, a key made from an empty URL equals a default one.
    if (url.isEmpty())
        return;
    if (url.isLocalFile()) {
        *this = fromNativePath(FileNames::nativePath(url));
        return;
    }
    auto data = QExplicitlySharedDataPointer<Data>(new Data);
    data->other = true;
    data->name = url.toEncoded();
    // The leading 1, where inFolder() mixes in 0, sets the two kinds apart in the hash as `other`
    // does in operator==.
    data->hash = qHashMulti(1, data->name);
    d = std::move(data);
}

ItemUrl ItemUrl::fromNativePath(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return inFolder({}, path);
    // "/a/b" splits into "/a" and "b". For "/a" the slash is at 0, and first(0) would give the
    // empty folder that stands for a bare name, so "/" is put in.
    return inFolder(slash == 0 ? QByteArray("/") : path.first(slash), path.sliced(slash + 1));
}

ItemUrl ItemUrl::inFolder(const QByteArray& folder, const QByteArray& name)
{
    auto data = QExplicitlySharedDataPointer<Data>(new Data);
    // A folder spelt with a final "/" is the same folder: one spelling, so
    // that equal paths are equal keys.
    data->folder = folder.size() > 1 && folder.endsWith('/') ? folder.chopped(1) : folder;
    data->name = name;
    data->hash = qHashMulti(0, data->folder, data->name);
    return ItemUrl(std::move(data));
}

QByteArray ItemUrl::nativePath() const
{
    if (!d || d->other)
        return {};
    if (d->folder.isEmpty())
        return d->name;
    QByteArray path;
    path.reserve(d->folder.size() + 1 + d->name.size());
    path.append(d->folder);
    // The root folder already ends in its slash: "/" and "a" must give "/a", not "//a".
    if (!d->folder.endsWith('/'))
        path.append('/');
    path.append(d->name);
    return path;
}

QUrl ItemUrl::url() const
{
    if (!d)
        return {};
    if (d->other)
        return QUrl::fromEncoded(d->name);
    return FileNames::url(nativePath());
}

QString ItemUrl::toLocalFile() const
{
    if (!isLocalFile())
        return {};
    // A UTF-8 path reads as the URL's would, without making the URL.
    const QByteArray path = nativePath();
    return path.isValidUtf8() ? QString::fromUtf8(path) : url().toLocalFile();
}

QString ItemUrl::fileName() const
{
    return isLocalFile() ? QFile::decodeName(d->name) : url().fileName();
}

QVariant ItemUrl::toVariant() const
{
    // Registered the first time a key is given out as a value, not as the
    // program starts.
    static const bool converts = QMetaType::registerConverter<ItemUrl, QUrl>(&ItemUrl::url);
    Q_UNUSED(converts);
    return isValid() ? QVariant::fromValue(*this) : QVariant();
}

ItemUrl ItemUrl::of(const QVariant& value)
{
    // The types are matched exactly, so a string that could convert to a URL still gives an empty
    // key.
    if (value.metaType() == QMetaType::fromType<ItemUrl>())
        return value.value<ItemUrl>();
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return ItemUrl(value.toUrl());
    return {};
}

const QByteArray& ItemUrl::folder() const
{
    return d && !d->other ? d->folder : noBytes();
}

const QByteArray& ItemUrl::name() const
{
    return d && !d->other ? d->name : noBytes();
}

QDebug operator<<(QDebug debug, const ItemUrl& url)
{
    return debug << url.url();
}

} // namespace sprylo
