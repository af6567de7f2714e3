#pragma once

#include "Core/VolumeCapacity.h"
#include "SpryloNow/SpryloNowEngine.h"

#include <QWidget>

#include <optional>

class QScrollArea;

namespace sprylo {

class PageBackButton;
class SpryloNowView;

// The one-click fix's full-window page: a back button to where the user
// came from and the fix itself, in a column at most 640 points wide. With
// `managesVisit` it tells the engine when it comes on screen and when it
// goes away, so a run or an unseen outcome survives a visit elsewhere.
class SpryloNowPage : public QWidget {
    Q_OBJECT
public:
    SpryloNowPage(SpryloNowEngine& engine, const std::optional<VolumeCapacity>& volume, const QString& returnTitle,
                  bool managesVisit, bool animated, QWidget* parent = nullptr);
    ~SpryloNowPage() override;

    SpryloNowView* view() const { return m_view; }
    PageBackButton* backButton() const { return m_back; }
    // Asked for again while on screen: reads the plan afresh, as a new visit
    // would (a run under way or a result not yet seen stays).
    void openAgain();

Q_SIGNALS:
    void closeRequested();
    void openStorageRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void leave();

    SpryloNowEngine& m_engine;
    bool m_managesVisit;
    bool m_visiting = false;
    PageBackButton* m_back;
    SpryloNowView* m_view;
};

} // namespace sprylo
