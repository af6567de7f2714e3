#pragma once

#include "Timeline/TimelineReport.h"
#include "UI/DesignSystem/Palette.h"

#include <QList>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace sprylo {

class InkLinkButton;
class PressureStrip;
class TextLabel;

// The home page's summary of the recent timeline: a sentence on the
// slowdowns and the application most often behind them, the pressure strip
// of the range with its time axis, and a row of figures. Until the pressure
// log covers an hour it shows that it is still recording. "Open History"
// asks for the timeline page.
class OverviewTimelineCard : public QWidget {
    Q_OBJECT
public:
    struct Fact {
        QString value;
        QString label;
        const PaletteColor* color = nullptr; // none: the primary text colour
        bool operator==(const Fact&) const = default;
    };

    // How long the log must cover before the card shows what it found.
    static constexpr double fullContentSeconds = 3600;

    static QString headline(const TimelineReport& report);
    static QString axisLabel(double seconds);
    // The three ticks under the strip, left to right.
    static QStringList axisLabels(const TimelineReport& report);
    static QList<Fact> facts(const TimelineReport& report);
    // The culprit named by the most slowdowns; on a tie the name that sorts
    // first by code point.
    static std::optional<QString> mostCommonCulprit(const QList<Slowdown>& slowdowns);
    static bool showsFullContent(const std::optional<TimelineReport>& report);

    OverviewTimelineCard(const std::optional<TimelineReport>& report, const QString& rangeTitle, QWidget* parent = nullptr);
    void setContent(const std::optional<TimelineReport>& report, const QString& rangeTitle);

    bool isShowingFullContent() const;
    TextLabel* titleLabel() const { return m_title; }
    TextLabel* headlineLabel() const { return m_headline; }
    PressureStrip* strip() const { return m_strip; }
    QList<TextLabel*> axisTicks() const { return m_ticks; }
    // The facts as shown, in order.
    InkLinkButton* openButton() const { return m_open; }

Q_SIGNALS:
    void openRequested();

private:
    TextLabel* m_title;
    InkLinkButton* m_open;
    QWidget* m_full;
    QWidget* m_recording;
    TextLabel* m_headline;
    PressureStrip* m_strip;
    QList<TextLabel*> m_ticks;
    QWidget* m_factsRow;
    QHBoxLayout* m_factsLayout;
    QList<Fact> m_facts;
};

} // namespace sprylo
