#pragma once

#include <QByteArray>
#include <QString>

namespace sprylo::test {

// A chain of folders, one inside the next, whose deepest path is longer than
// the kernel takes in one call (PATH_MAX), built by descriptors. Tools that
// walk by path give up on it; QTemporaryDir cannot remove it either, so the
// object removes it by descriptors when it goes.
class DeepTree {
public:
    // Builds the chain below `parent` (an existing folder) under the folder
    // `name`, and writes `contents` to a file "bottom.bin" in the deepest folder.
    DeepTree(const QString& parent, const QString& name, const QByteArray& contents);
    ~DeepTree();
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    bool isValid() const { return m_levels > 0; }
    QString top() const { return m_top; }
    int levels() const { return m_levels; }
    // Whether the bottom file is still there (reached by descriptors).
    bool bottomExists() const;

private:
    QString m_top;
    int m_levels = 0;
};

} // namespace sprylo::test
