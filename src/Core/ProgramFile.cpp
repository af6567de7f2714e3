#include "Core/ProgramFile.h"

#include "Core/SaveProblems.h"
#include "Platform/AtomicFile.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace sprylo {

ProgramFile::ProgramFile(QString fileName)
    : m_path(QDir::isAbsolutePath(fileName) ? fileName : PlatformPaths::spryloDataDir() + QLatin1Char('/') + fileName)
{
}

namespace {

// Something (a file, a link, a FIFO, …) is at the path itself.
bool somethingAt(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

std::optional<QByteArray> ProgramFile::loadBytes()
{
    // A link, a FIFO or a device in place of the file is not read: it is
    // unreadable, and set aside before the first write.
    RegularFile::Contents contents = RegularFile::read(m_path, RegularFile::programFileBytes, RegularFile::Links::refuse);
    switch (contents.status) {
    case RegularFile::Status::read: m_state = LoadState::Loaded; return std::move(contents.bytes);
    case RegularFile::Status::missing: m_state = LoadState::Missing; return std::nullopt;
    case RegularFile::Status::notRegular:
    case RegularFile::Status::tooLarge:
    case RegularFile::Status::failed: break;
    }
    m_state = LoadState::Unreadable;
    return std::nullopt;
}

std::optional<QJsonDocument> ProgramFile::loadJson()
{
    auto bytes = loadBytes();
    if (!bytes)
        return std::nullopt;
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        m_state = LoadState::Unreadable;
        return std::nullopt;
    }
    return document;
}

QString ProgramFile::setAside(const QString& path)
{
    if (!somethingAt(path))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; somethingAt(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

bool ProgramFile::save(const QByteArray& contents)
{
    if (m_state == LoadState::Unreadable) {
        // Keep what could not be read; if it cannot be moved aside, write nothing over it.
        if (somethingAt(m_path) && setAside(m_path).isEmpty())
            return false;
        m_state = LoadState::Missing;
    }
    if (!writeFileAtomically(m_path, contents))
        return false;
    m_state = LoadState::Loaded;
    return true;
}

bool ProgramFile::saveJson(const QJsonDocument& document, QJsonDocument::JsonFormat format)
{
    return save(document.toJson(format));
}

bool writeFileAtomically(const QString& path, const QByteArray& contents)
{
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir(dir).exists()) {
        if (dir == PlatformPaths::spryloDataDir()) {
            if (!PlatformPaths::ensureSpryloDataDir())
                return false;
        } else if (!QDir().mkpath(dir)) {
            return false;
        }
    }
    const AtomicFile::Result result = AtomicFile::write(path, contents);
    AtomicFile::noteResult(path, result);
    SaveProblems::shared().noteWrite(path, result, QStringLiteral("its history"));
    return result.ok();
}

} // namespace sprylo
