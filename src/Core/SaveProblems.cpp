#include "Core/SaveProblems.h"

#include "Core/HandOff.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>

namespace sprylo {

SaveProblems::SaveProblems(QObject* parent)
    : QObject(parent)
{
    HandOff::Call::eventType(); // registered before any writer hands a write over
}

void SaveProblems::customEvent(QEvent* event)
{
    HandOff::deliver(event);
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

std::optional<QString> SaveProblems::sentence(const AtomicFile::Result& result, const QStringList& what)
{
    QString kinds = what.value(0);
    for (qsizetype i = 1; i < what.size(); ++i)
        kinds += (i + 1 == what.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + what.at(i);
    if (result.error == ENOSPC)
        return QStringLiteral("Sprylo couldn\u2019t save ") + kinds + QStringLiteral(": the disk is full");
    if (result.error == EDQUOT)
        return QStringLiteral("Sprylo couldn\u2019t save ") + kinds + QStringLiteral(": your disk quota is used up");
    return std::nullopt;
}

void SaveProblems::noteWrite(const QString& path, const AtomicFile::Result& result, const QString& what, Telling telling)
{
    if (result.ok() || sentence(result, {what}))
        // Writers write on threads of their own: the hand-off orders what
        // they did before it for the thread checker as Qt's queue does.
        HandOff::post(this, [this, path, result, what, telling] { take(path, result, what, telling); });
}

void SaveProblems::take(const QString& path, const AtomicFile::Result& result, const QString& what, Telling telling)
{
    if (result.ok()) {
        m_told.remove(path); // written again: a later failure is told again
        return;
    }
    if (m_told.contains(path) && telling == Telling::once)
        return;
    m_told.insert(path);
    if (m_message && m_kinds.contains(what))
        return; // already said and still shown
    if (!m_message)
        m_kinds.clear();
    if (!m_kinds.contains(what))
        m_kinds.append(what);
    m_message = sentence(result, m_kinds);
    Q_EMIT messageChanged();
}

void SaveProblems::dismiss()
{
    if (!m_message)
        return;
    m_message.reset();
    m_kinds.clear();
    Q_EMIT messageChanged();
}

} // namespace sprylo
