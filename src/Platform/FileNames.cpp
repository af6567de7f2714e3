#include "Platform/FileNames.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace sprylo::FileNames {

namespace {

bool isUtf8(const QByteArray& bytes)
{
    // Stateless, so bytes cut short at the end count as an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Whether `folder` holds an entry whose bytes are not UTF-8 and read as `name`.
bool holdsMisreadName(const QByteArray& folder, const QString& name)
{
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (!isUtf8(raw) && QFile::decodeName(raw) == name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Whether the character would hide or reorder part of a name where it is drawn.
bool isHiding(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case 0x061C: // Arabic letter mark
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default: break;
    }
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString visible(const QString& name)
{
    // Every character marked lies in the Basic Multilingual Plane, so no
    // half of a surrogate pair is ever taken for one.
    const auto first = std::find_if(name.cbegin(), name.cend(), [](QChar c) { return isHiding(c.unicode()); });
    if (first == name.cend())
        return name;
    QString shown = name.left(first - name.cbegin());
    for (auto it = first; it != name.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!isHiding(c))
            shown += *it;
        else if (c == u'\n')
            shown += QChar(0x23CE); // ⏎
        else
            shown += QStringLiteral("⟨U+") + QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0'))
                + QStringLiteral("⟩");
    }
    return shown;
}

Misread misread(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || !path.contains(QChar::ReplacementCharacter))
        return Misread::none;
    QByteArray reached = "/";
    const QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const QByteArray next = (reached == "/" ? reached : reached + '/') + QFile::encodeName(name);
        struct stat st {};
        if (::lstat(next.constData(), &st) != 0) {
            if (!name.contains(QChar::ReplacementCharacter) || !holdsMisreadName(reached, name))
                return Misread::none;
            return i == names.size() - 1 ? Misread::itemName : Misread::folderName;
        }
        reached = next;
    }
    return Misread::none;
}

bool isUnspellable(const QString& path)
{
    return misread(path) != Misread::none;
}

QUrl url(const QByteArray& nativePath)
{
    if (isUtf8(nativePath))
        return QUrl::fromLocalFile(QString::fromUtf8(nativePath));
    return QUrl::fromEncoded("file://" + nativePath.toPercentEncoding("/"), QUrl::StrictMode);
}

QByteArray nativePath(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

} // namespace sprylo::FileNames
