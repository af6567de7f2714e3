#include "Diagnostics/TranslatedApps.h"

namespace sprylo {

namespace {

// Linux runs no application translated, so there is nothing to find or relaunch.
class NoTranslation final : public TranslatedApps {
public:
    bool isAppleSilicon() const override { return false; }
    QList<App> runningApps() const override { return {}; }
    std::optional<App> running(int32_t) const override { return std::nullopt; }
    bool terminate(int32_t) override { return false; }
    bool isTerminated(int32_t) const override { return true; }
    void openNatively(const QString&, std::function<void(bool)> done) override { done(false); }
};

} // namespace

std::shared_ptr<TranslatedApps> TranslatedApps::system()
{
    static const std::shared_ptr<TranslatedApps> none = std::make_shared<NoTranslation>();
    return none;
}

} // namespace sprylo
