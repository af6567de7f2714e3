#include "UI/Settings/NotificationOptions.h"

#include "Platform/NotificationCenter.h"
#include "Services/Preferences.h"
#include "Services/PressureNotifier.h"
#include "UI/Components/Widgets/InfoButton.h"
#include "UI/Components/Widgets/SymbolView.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace sprylo {

NotificationOptions::NotificationOptions(Preferences& preferences, NotificationCenter& center, std::optional<bool> previewDenied,
                                         QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_center(&center)
    , m_previewDenied(previewDenied)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::l);
    m_memory = option(QStringLiteral("Alert me when memory runs low"), preferences.notifyOnCriticalPressure(),
                      QStringLiteral("Only when it’s critically low"),
                      QStringLiteral("The alert names the app using the most and opens Sprylo Now, where you choose "
                                     "what to quit."));
    m_disk = option(QStringLiteral("Alert me when the disk is getting full"), preferences.notifyOnLowDisk(),
                    QStringLiteral("At most once a day"),
                    QStringLiteral("It says how much in caches can be cleared without downloading anything, and opens "
                                   "the list to review. Sprylo never clears anything, or empties the Trash, on its own."));
    m_weekly = option(QStringLiteral("A short weekly note about your computer"), preferences.weeklyNote(),
                      QStringLiteral("Only when there’s something worth saying"),
                      QStringLiteral("Slowdowns and the app behind them, what Sprylo moved to the Trash, and caches "
                                     "that can be cleared without downloading anything. A quiet week sends nothing."));
    connect(m_memory, &QCheckBox::toggled, &preferences, &Preferences::setNotifyOnCriticalPressure);
    connect(m_disk, &QCheckBox::toggled, &preferences, &Preferences::setNotifyOnLowDisk);
    connect(m_weekly, &QCheckBox::toggled, &preferences, &Preferences::setWeeklyNote);
    followSetting(m_memory, &Preferences::notifyOnCriticalPressure, &Preferences::notifyOnCriticalPressureChanged);
    followSetting(m_disk, &Preferences::notifyOnLowDisk, &Preferences::notifyOnLowDiskChanged);
    followSetting(m_weekly, &Preferences::weeklyNote, &Preferences::weeklyNoteChanged);

    // Notifications show only where a notification server answers; there is
    // no permission to change in the desktop's settings.
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("notificationsUnavailable"));
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    banner->setSpacing(Spacing::s);
    auto* bell = new SymbolView(QStringLiteral("bell.slash"), 13, ColorRoles::of(Palette::warning), m_banner);
    bell->setAccessibleName(QString());
    banner->addWidget(bell, 0, Qt::AlignVCenter);
    auto* text = new TextLabel(QStringLiteral("No notification server answers on this desktop, so none of these can show."),
                               Fonts::system(TextStyle::callout), ColorRoles::primary(), m_banner);
    text->setWrapping(true);
    banner->addWidget(text, 1, Qt::AlignVCenter);
    column->addWidget(m_banner);
    updateBanner();

    // A notification server started while Sprylo was in the background shows when it comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            readPermission();
    });
}

QCheckBox* NotificationOptions::option(const QString& title, bool on, const QString& when, const QString& detail)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(Spacing::xxxs);
    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::xxs);
    auto* box = new QCheckBox(title, this);
    box->setChecked(on);
    row->addWidget(box, 0, Qt::AlignVCenter);
    row->addWidget(new InfoButton(detail, title, 11, this), 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
    auto* line = new TextLabel(when, Fonts::system(TextStyle::footnote), ColorRoles::secondary(), this);
    // Under the label, not under the box.
    const int indent = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
        + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    line->setContentsMargins(indent, 0, 0, 0);
    column->addWidget(line);
    static_cast<QVBoxLayout*>(layout())->addLayout(column);
    return box;
}

void NotificationOptions::followSetting(QCheckBox* box, bool (Preferences::*read)() const, void (Preferences::*changed)())
{
    connect(&m_preferences, changed, box, [this, box, read] {
        const bool on = (m_preferences.*read)();
        {
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        }
        // A switch turned on asks again; the desktop decides whether anything is shown.
        if (on && m_center && !m_previewDenied)
            PressureNotifier::requestPermissionIfAlertsAreOn(m_preferences, *m_center);
        updateBanner();
    });
}

void NotificationOptions::readPermission()
{
    if (m_previewDenied || !m_center)
        return;
    QPointer<NotificationOptions> self(this);
    m_center->requestAuthorization([self](const QString& error) {
        if (!self)
            return;
        self->m_isDenied = !error.isEmpty();
        self->updateBanner();
    });
}

void NotificationOptions::updateBanner()
{
    const bool denied = m_previewDenied.value_or(m_isDenied);
    const bool anyOn = m_preferences.notifyOnCriticalPressure() || m_preferences.notifyOnLowDisk() || m_preferences.weeklyNote();
    m_banner->setVisible(denied && anyOn);
}

void NotificationOptions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_hasShown) {
        m_hasShown = true;
        readPermission();
    }
}

} // namespace sprylo
