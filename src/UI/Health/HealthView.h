#pragma once

#include "Health/ThermalSnapshot.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QTimer;

namespace sprylo {

class EmptyStateView;
class HealthEngine;

// The Health section: the thermal condition with the temperatures and fans,
// and the battery's and the drive's wear, each in its card. On screen it has
// the engine read everything once (if it has not yet) and then follow the
// thermal sensors; leaving the screen stops the following.
class HealthView : public QWidget {
    Q_OBJECT
public:
    explicit HealthView(HealthEngine& health, QWidget* parent = nullptr);

    // The cards as they stand (null when not shown), for tests and previews.
    QWidget* thermalCard() const { return m_thermalCard; }
    QWidget* batteryCard() const { return m_batteryCard; }
    QWidget* driveCard() const { return m_driveCard; }
    EmptyStateView* emptyState() const { return m_empty; }
    bool isFollowing() const { return m_follow != nullptr; }

    // The pill and the sentence of a thermal condition.
    static QString conditionPill(ThermalCondition condition);
    static QString conditionSentence(ThermalCondition condition);
    // "Fan 1: 2,317 rpm of 6,550 max  ·  Fan 2: …" in the user's locale.
    static QString fanLine(const QList<FanReading>& fans);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startFollowing();
    void updateThermal();
    void updateCards();
    void updateEmptyState();

    HealthEngine& m_health;
    QWidget* m_column;
    QWidget* m_lowerRow;
    QHBoxLayout* m_lowerLayout;
    QWidget* m_thermalCard = nullptr;
    QWidget* m_batteryCard = nullptr;
    QWidget* m_driveCard = nullptr;
    EmptyStateView* m_empty;
    QPointer<QTimer> m_follow;
    std::optional<ThermalSnapshot> m_shownThermal;
};

} // namespace sprylo
