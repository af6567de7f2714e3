#pragma once

#include "Platform/ToolRunner.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <functional>

namespace sprylo::test {

// A tool runner that answers by tool name (the path's file name) with canned
// output, runs chosen tools for real (a real tool on fixture data is the
// better judge), and says every other tool is not installed. It keeps every
// call it was asked to make. Thread-safe, like the real one.
class FakeToolRunner final : public ToolRunner {
public:
    struct Call {
        QString tool; // file name
        QStringList arguments;
    };
    using Answer = std::function<ToolOutcome(const QStringList& arguments)>;

    void answer(const QString& tool, const QByteArray& output, int exitStatus = 0)
    {
        answer(tool, [output, exitStatus](const QStringList&) {
            ToolOutcome outcome;
            outcome.started = true;
            outcome.exitStatus = exitStatus;
            outcome.output = output;
            return outcome;
        });
    }
    void answer(const QString& tool, Answer answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answers.insert(tool, std::move(answer));
    }
    // The tool is run for real.
    void passThrough(const QString& tool)
    {
        QMutexLocker lock(&m_mutex);
        m_real.insert(tool);
    }

    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QList<Call> calls(const QString& tool) const
    {
        QList<Call> found;
        for (const Call& call : calls())
            if (call.tool == tool)
                found << call;
        return found;
    }

    ToolOutcome executeNative(const std::optional<QString>& path, const QList<QByteArray>& native, double timeout,
                              const QMap<QString, QString>& environment = {}) const override
    {
        const QString tool = path ? QFileInfo(*path).fileName() : QString();
        QStringList arguments;
        for (const QByteArray& argument : native)
            arguments << QString::fromUtf8(argument);
        Answer answer;
        bool real = false;
        {
            QMutexLocker lock(&m_mutex);
            m_calls << Call {tool, arguments};
            answer = m_answers.value(tool);
            real = m_real.contains(tool);
        }
        if (real)
            return ToolRunner::executeNative(path, native, timeout, environment);
        if (answer)
            return answer(arguments);
        return {};
    }

    std::optional<QString> find(const QStringList& candidates) const override
    {
        for (const QString& candidate : candidates) {
            const QString tool = QFileInfo(candidate).fileName();
            QMutexLocker lock(&m_mutex);
            if (m_answers.contains(tool))
                return candidate;
            if (m_real.contains(tool) && isExecutableFile(candidate))
                return candidate;
        }
        return std::nullopt;
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, Answer> m_answers;
    QSet<QString> m_real;
    mutable QList<Call> m_calls;
};

} // namespace sprylo::test
