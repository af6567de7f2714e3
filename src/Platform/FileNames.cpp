#include "Platform/FileNames.h"

#include <QFile>
#include <QStringDecoder>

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

} // namespace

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
