#include "Storage/Controllers/ClearedFolderWatch.h"

#include <QFile>

namespace sprylo {

ClearedFolderWatch::ClearedFolderWatch(Options options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(m_options.quietMs);
    m_longest.setSingleShot(true);
    m_longest.setInterval(m_options.longestWaitMs);
    connect(&m_quiet, &QTimer::timeout, this, &ClearedFolderWatch::tell);
    connect(&m_longest, &QTimer::timeout, this, &ClearedFolderWatch::tell);
    connect(&m_watch, &FolderWatch::changed, this, &ClearedFolderWatch::folderChanged);
}

void ClearedFolderWatch::follow(const QList<QByteArray>& folders)
{
    QStringList watched = m_watch.folders();
    for (const QByteArray& native : folders) {
        // A name that is not UTF-8 cannot be handed to the watch by its
        // bytes: it is left unfollowed, and said to be.
        const QString folder = QFile::decodeName(native);
        if (watched.contains(folder))
            continue;
        if (watched.size() >= m_options.most || QFile::encodeName(folder) != native || !m_watch.add(folder)) {
            m_beyond = true;
            continue;
        }
        watched << folder;
        m_asked.insert(folder);
    }
}

bool ClearedFolderWatch::leftUnfollowed() const
{
    // The kernel drops the watch of a folder that went away.
    return m_beyond || m_watch.folders().size() < m_asked.size();
}

void ClearedFolderWatch::setResting(bool resting)
{
    m_resting = resting;
    if (resting) {
        m_quiet.stop();
        m_longest.stop();
    }
}

void ClearedFolderWatch::folderChanged()
{
    if (m_resting)
        return;
    m_quiet.start();
    if (!m_longest.isActive())
        m_longest.start();
}

void ClearedFolderWatch::tell()
{
    m_quiet.stop();
    m_longest.stop();
    Q_EMIT changed();
}

} // namespace sprylo
