#pragma once

#include "Platform/ToolRunner.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>

namespace sprylo::test {

// A tool runner that starts nothing: each tool, known by its file name,
// answers with canned output. Tools without an answer are not installed.
class CannedToolRunner : public ToolRunner {
public:
    struct Call {
        QString tool;
        QStringList arguments;
    };

    // The tool is installed and answers `outcome`.
    void answer(const QString& tool, const ToolOutcome& outcome) { m_answers.insert(tool, outcome); }
    // The tool is installed, exits 0 and prints `output`.
    void answer(const QString& tool, const QByteArray& output) { answer(tool, ToolOutcome {true, false, 0, output}); }
    // The tool is installed but fails.
    void fail(const QString& tool) { answer(tool, ToolOutcome {true, false, 1, {}}); }

    ToolOutcome executeNative(const std::optional<QString>& path, const QList<QByteArray>& arguments, double,
                              const QMap<QString, QString>&) const override
    {
        if (!path)
            return {};
        const QString tool = QFileInfo(*path).fileName();
        QStringList text;
        for (const QByteArray& argument : arguments)
            text << QString::fromUtf8(argument);
        m_calls.append(Call {tool, text});
        return m_answers.value(tool, ToolOutcome {});
    }

    std::optional<QString> find(const QStringList& candidates) const override
    {
        for (const QString& c : candidates)
            if (m_answers.contains(QFileInfo(c).fileName()))
                return c;
        return std::nullopt;
    }

    const QList<Call>& calls() const { return m_calls; }

private:
    QHash<QString, ToolOutcome> m_answers;
    mutable QList<Call> m_calls;
};

} // namespace sprylo::test
