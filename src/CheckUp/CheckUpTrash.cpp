#include "CheckUp/CheckUpTrash.h"

#include "Core/AlertPresenter.h"

#include <QPointer>

namespace sprylo {

namespace {

// Answers the one question the storage engine asks before it empties the
// Trash with its first button ("Empty Trash"), since the page has asked
// the user already; every other question goes to the presenter installed
// before it.
class AnsweredEmptying final : public AlertPresenter {
public:
    AnsweredEmptying()
        : m_previous(&AlertPresenter::current())
    {
        AlertPresenter::setCurrent(this);
    }
    ~AnsweredEmptying() override { AlertPresenter::setCurrent(m_previous); }

    int run(const Alert& alert) override
    {
        if (!m_answered && alert.message == QLatin1String("Empty the Trash?")) {
            m_answered = true;
            return 0;
        }
        return m_previous->run(alert);
    }

private:
    AlertPresenter* m_previous;
    bool m_answered = false;
};

class StorageEngineTrash final : public CheckUpTrash {
public:
    explicit StorageEngineTrash(StorageEngine& storage) : m_storage(&storage) {}

    void move(const QSet<QUrl>& reviewed, std::function<void(std::optional<TrashService::Outcome>)> done) override
    {
        if (!m_storage) {
            done(std::nullopt);
            return;
        }
        m_storage->clearReviewed(reviewed, std::move(done));
    }

    void empty(std::function<void(std::optional<StorageEngine::EmptiedTrash>)> done) override
    {
        if (!m_storage) {
            done(std::nullopt);
            return;
        }
        // The engine asks synchronously, before any work starts.
        AnsweredEmptying answered;
        m_storage->emptyTrash(std::move(done));
    }

private:
    QPointer<StorageEngine> m_storage;
};

} // namespace

std::shared_ptr<CheckUpTrash> CheckUpTrash::over(StorageEngine& storage)
{
    return std::make_shared<StorageEngineTrash>(storage);
}

} // namespace sprylo
