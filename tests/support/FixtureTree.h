#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace sprylo::test {

// A temporary folder to lay out small fixture trees (/proc, /sys, homes).
class FixtureTree {
public:
    FixtureTree();
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    QString root() const { return m_root; }
    QString path(const QString& relativePath) const { return m_root + QLatin1Char('/') + relativePath; }
    // Writes a file (creating folders) and returns its absolute path.
    QString write(const QString& relativePath, const QByteArray& contents) const;
    QString mkdir(const QString& relativePath) const;
    // Copies a folder from tests/fixtures (recursively) into the tree.
    bool copyFixture(const QString& fixtureName, const QString& relativeTarget = QString()) const;
    bool remove(const QString& relativePath) const;

    static QString writeFile(const QString& absolutePath, const QByteArray& contents);
    // Copies a folder from tests/fixtures (recursively) into any folder, a test home's for one.
    static bool copyFixtureTo(const QString& fixtureName, const QString& absoluteTarget);
    // The path of a file or folder in tests/fixtures.
    static QString fixture(const QString& name);

private:
    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace sprylo::test
