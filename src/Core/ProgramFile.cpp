#include "Core/ProgramFile.h"

#include "Platform/PlatformPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace sprylo {

ProgramFile::ProgramFile(QString fileName)
    : m_path(QDir::isAbsolutePath(fileName) ? fileName : PlatformPaths::spryloDataDir() + QLatin1Char('/') + fileName)
{
}

std::optional<QByteArray> ProgramFile::loadBytes()
{
    QFile file(m_path);
    if (!file.exists()) {
        m_state = LoadState::Missing;
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_state = LoadState::Unreadable;
        return std::nullopt;
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        m_state = LoadState::Unreadable;
        return std::nullopt;
    }
    m_state = LoadState::Loaded;
    return data;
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
    if (!QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

bool ProgramFile::save(const QByteArray& contents)
{
    if (m_state == LoadState::Unreadable) {
        // Keep what could not be read; if it cannot be moved aside, write nothing over it.
        if (QFileInfo::exists(m_path) && setAside(m_path).isEmpty())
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace sprylo
