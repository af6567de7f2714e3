#include "Core/SaveProblems.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>

namespace sprylo {

SaveProblems::SaveProblems(QObject* parent)
    : QObject(parent)
{
}

SaveProblems& SaveProblems::shared()
{
    static SaveProblems* const problems = [] {
        auto* p = new SaveProblems;
        // A worker thread may ask first: the sentences still belong to the main thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            p->moveToThread(app->thread());
        return p;
    }();
    return *problems;
}

std::optional<QString> SaveProblems::sentence(const AtomicFile::Result& result, const QString& what)
{
    if (result.error == ENOSPC)
        return QStringLiteral("Sprylo couldn\u2019t save ") + what + QStringLiteral(": the disk is full");
    if (result.error == EDQUOT)
        return QStringLiteral("Sprylo couldn\u2019t save ") + what + QStringLiteral(": your disk quota is used up");
    return std::nullopt;
}

void SaveProblems::noteWrite(const QString& path, const AtomicFile::Result& result, const QString& what)
{
    const std::optional<QString> told = result.ok() ? std::nullopt : sentence(result, what);
    if (result.ok() || told)
        QMetaObject::invokeMethod(this, [this, path, told] { take(path, told); });
}

void SaveProblems::take(const QString& path, const std::optional<QString>& sentence)
{
    if (!sentence) {
        m_told.remove(path); // written again: a later failure is told again
        return;
    }
    if (m_told.contains(path))
        return;
    m_told.insert(path);
    m_message = sentence;
    Q_EMIT messageChanged();
}

void SaveProblems::dismiss()
{
    if (!m_message)
        return;
    m_message.reset();
    Q_EMIT messageChanged();
}

} // namespace sprylo
