#include "Core/ProgramFile.h"

#include "Core/SaveProblems.h"
#include "Platform/AtomicFile.h"
#include "Platform/LogCategory.h"
#include "Platform/PlatformPaths.h"
#include "Platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <mutex>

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

// The files said to be unreadable, each once until it is written again;
// from any thread.
std::mutex g_toldLock; // a standard lock, which ThreadSanitizer sees
QSet<QString> g_told;  // guarded by g_toldLock

void tellUnreadable(const QString& path)
{
    {
        const std::lock_guard lock(g_toldLock);
        if (g_told.contains(path))
            return;
        g_told.insert(path);
    }
    qCWarning(log::category("ProgramFile")).noquote()
        << QStringLiteral("Could not read %1; it is kept aside before anything is written in its place").arg(path);
}

void forgetTold(const QString& path)
{
    const std::lock_guard lock(g_toldLock);
    g_told.remove(path);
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
    case RegularFile::Status::tooLarge: break;
    case RegularFile::Status::failed:
        // Nothing there to keep (a file where a folder above it should be).
        if (!somethingAt(m_path)) {
            m_state = LoadState::Missing;
            return std::nullopt;
        }
        break;
    }
    markUnreadable();
    return std::nullopt;
}

void ProgramFile::markUnreadable()
{
    m_state = LoadState::Unreadable;
    tellUnreadable(m_path);
}

std::optional<QJsonDocument> ProgramFile::loadJson()
{
    auto bytes = loadBytes();
    if (!bytes)
        return std::nullopt;
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        markUnreadable();
        return std::nullopt;
    }
    return document;
}

QString ProgramFile::setAside(const QString& path)
{
    if (!somethingAt(path))
        return {};
    tellUnreadable(path);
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
    if (result.ok())
        forgetTold(path); // written afresh: a later failure to read it is news again
    return result.ok();
}

} // namespace sprylo
