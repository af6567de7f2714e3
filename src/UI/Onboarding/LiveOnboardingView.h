#pragma once

#include "UI/Onboarding/OnboardingView.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace sprylo {

class FolderExplorer;
class MemorySampler;
class StorageEngine;

// The guide over the live engines: it builds the first look from the memory
// sampler, the storage engine and its folder explorer, and rebuilds it on
// every change they publish. Coming on screen it starts the measurements the
// first look needs (the volume, the home folder map, a cleanup scan), and
// starts them again when access to the home folder is granted, so they see
// what the grant opened.
class LiveOnboardingView : public QWidget {
    Q_OBJECT
public:
    LiveOnboardingView(MemorySampler& sampler, StorageEngine& storage, OnboardingView::Step startingAt,
                       OnboardingView::Access access = {}, QWidget* parent = nullptr);

    OnboardingView* view() const { return m_view; }
    // The first look as the engines stand now.
    FirstLook look() const;
    // How many times the measurements were started.
    int refreshes() const { return m_refreshes; }

Q_SIGNALS:
    void stepChanged(sprylo::OnboardingView::Step step);
    void finished(bool openAtLogin, sprylo::OnboardingView::Ending ending);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void updateLook();

    MemorySampler& m_sampler;
    StorageEngine& m_storage;
    FolderExplorer& m_folders;
    OnboardingView* m_view;
    bool m_hasRefreshed = false;
    int m_refreshes = 0;
};

} // namespace sprylo
