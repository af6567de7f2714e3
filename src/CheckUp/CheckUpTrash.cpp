/*
 * Carries the check-up's Trash requests to the storage engine through an adapter behind an
 * interface. The adapter doesn't own the engine: once the engine is gone, each request answers
 * with nothing instead of reaching it.
 */
#include "CheckUp/CheckUpTrash.h"

#include <QPointer>

namespace sprylo {

namespace {

class StorageEngineTrash final : public CheckUpTrash {
public:
    explicit StorageEngineTrash(StorageEngine& storage)
        : m_storage(&storage)
    {
    }

    void move(QSet<ItemUrl> ticked, QList<ItemUrl> reviewed, std::function<void(std::optional<TrashService::Outcome>)> done) override
    {
        // The completion runs inside this call here, so a caller must be ready for its answer
        // before the call returns.
        if (!m_storage) {
            done(std::nullopt);
            return;
        }
        m_storage->clearReviewed(std::move(ticked), std::move(done), std::move(reviewed));
    }

    std::optional<StorageEngine::EmptyPlan> prepareEmpty() override
    {
        if (!m_storage)
            return std::nullopt;
        return m_storage->prepareEmptyTrash();
    }

    void commitEmpty(const StorageEngine::EmptyPlan& plan,
                     std::function<void(std::optional<TrashBinController::Emptied>)> done) override
    {
        if (!m_storage) {
            done(std::nullopt);
            return;
        }
        m_storage->commitEmptyTrash(plan, std::move(done));
    }

private:
    // Becomes null when the engine is destroyed, which the checks above rely on.
    QPointer<StorageEngine> m_storage;
};

} // namespace

std::shared_ptr<CheckUpTrash> CheckUpTrash::over(StorageEngine& storage)
{
    return std::make_shared<StorageEngineTrash>(storage);
}

} // namespace sprylo
