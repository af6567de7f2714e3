#pragma once

#include <QHash>
#include <QString>

namespace sprylo::test {

// Counts the files opened in chosen folders, by whoever opens them
// (inotify's open events): how often a reader opened each file of a fixture
// tree, without a hook in the reader.
class OpenedFiles {
public:
    OpenedFiles();
    ~OpenedFiles();
    OpenedFiles(const OpenedFiles&) = delete;
    OpenedFiles& operator=(const OpenedFiles&) = delete;

    bool isValid() const { return m_fd >= 0; }
    // Watches the files directly inside `folder` (which must exist).
    bool watch(const QString& folder);
    // The opens since the last take() (or watch()), by "<folder>/<file>".
    QHash<QString, int> take();
    // The opens of files in `folder` since the last take(), by file name;
    // the rest stay counted for the next.
    QHash<QString, int> takeIn(const QString& folder);

private:
    void drain();

    int m_fd = -1;
    QHash<int, QString> m_folders; // watch descriptor -> folder
    QHash<QString, int> m_opens;
};

} // namespace sprylo::test
