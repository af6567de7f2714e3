#include "UI/SpryloNow/SpryloResultView.h"

#include "Core/ByteFormat.h"
#include "Storage/DiskSpaceRule.h"
#include "UI/Components/Card.h"
#include "UI/Components/Divider.h"
#include "UI/Components/StandardButton.h"
#include "UI/Components/PrimaryButton.h"
#include "UI/Components/SymbolView.h"
#include "UI/Components/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"
#include "UI/SpryloNow/PressureDropGauge.h"
#include "UI/SpryloNow/QuitAppsList.h"
#include "UI/SpryloNow/SpryloNowWidgets.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace sprylo {

namespace {

// A spring from 0 to 1 at rest: position after t seconds, for a response
// (the undamped period) and a damping fraction.
double springAt(double t, double response, double damping)
{
    const double w0 = 2 * std::numbers::pi / response;
    if (damping >= 1)
        return 1 - (1 + w0 * t) * std::exp(-w0 * t);
    const double wd = w0 * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-damping * w0 * t) * (std::cos(wd * t) + damping * w0 / wd * std::sin(wd * t));
}

// The needle's spring (response 1 s, damping 0.75), settled after 1.6 s.
constexpr int needleMs = 1600;
qreal needleCurve(qreal p) { return springAt(p * needleMs / 1000.0, 1.0, 0.75); }
// The staged parts' spring (response 0.5 s, critically damped), settled after 0.7 s.
constexpr int revealMs = 700;
qreal revealCurve(qreal p) { return springAt(p * revealMs / 1000.0, 0.5, 1.0); }

QEasingCurve custom(QEasingCurve::EasingFunction f)
{
    QEasingCurve curve;
    curve.setCustomType(f);
    return curve;
}

} // namespace

// A staged part: hidden, it is transparent and sits 8 points lower; shown,
// it fades in and rises into place.
class RevealBox : public QWidget {
public:
    explicit RevealBox(QWidget* content, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setSpacing(Spacing::none);
        m_layout->addWidget(content);
        setProgress(0);
    }

    bool isShown() const { return m_shown; }
    void setProgress(double p)
    {
        // The box keeps its height: the content moves within it.
        const int offset = int(std::lround(8 * (1 - std::clamp(p, 0.0, 1.0))));
        m_layout->setContentsMargins(0, offset, 0, 8 - offset);
        if (p >= 1) {
            setGraphicsEffect(nullptr);
            m_effect = nullptr;
            return;
        }
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(std::clamp(p, 0.0, 1.0));
    }
    void show(bool animated, int delayMs, QList<QVariantAnimation*>& animations)
    {
        m_shown = true;
        if (!animated) {
            setProgress(1);
            return;
        }
        auto* a = new QVariantAnimation(this);
        a->setStartValue(0.0);
        a->setEndValue(1.0);
        a->setDuration(revealMs);
        a->setEasingCurve(custom(revealCurve));
        connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
        connect(a, &QVariantAnimation::finished, this, [this] { setProgress(1); });
        animations << a;
        QTimer::singleShot(delayMs, a, [a] { a->start(); });
    }

private:
    QVBoxLayout* m_layout;
    QGraphicsOpacityEffect* m_effect = nullptr;
    bool m_shown = false;
};

// The headline, drawn centred and scaled about its centre (the pop).
class HeadlineLabel : public QWidget {
public:
    explicit HeadlineLabel(QWidget* parent)
        : QWidget(parent)
    {
        setFont(Fonts::withTabularDigits(Fonts::system(TextStyle::title, QFont::DemiBold)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text;
    double scale = 1;
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text), int(fontMetrics().height() * 1.1)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setFont(font());
        p.setPen(SystemColor::primary(Appearance::of(this)));
        p.drawText(rect(), Qt::AlignCenter, text);
    }
};

QString SpryloResultView::headline(const SpryloRun& run, double counting)
{
    // Memory that moved while no application quit came from elsewhere: it is
    // never counted as given back.
    if (run.appsHandled.isEmpty())
        return QStringLiteral("Nothing was quit");
    if (run.usedBytesBefore <= run.usedBytesAfter)
        return QStringLiteral("Apps quit");
    const uint64_t freed = run.usedBytesBefore - run.usedBytesAfter;
    const uint64_t shown = counting >= 1 ? freed : uint64_t(std::max(counting, 0.0) * double(freed));
    return QStringLiteral("Gave back ") + ByteFormat::bytes(std::min(shown, freed));
}

QString SpryloResultView::explanation(const SpryloRun& run, const QList<SpryloNowEngine::LeftOpen>& leftOpen,
                                      const SpryloNowEngine::StillRunning& stillRunning)
{
    if (run.appsHandled.isEmpty() && !leftOpen.isEmpty())
        return QStringLiteral("The apps you chose got busy, so they stayed open.");
    if (run.appsHandled.isEmpty() && !run.appsStillOpen.isEmpty())
        return QStringLiteral("The apps you chose stayed open.");
    if (run.appsHandled.isEmpty() && !stillRunning.unreachable.isEmpty())
        return QStringLiteral("The apps you chose can\u2019t be asked to quit on this desktop.");
    // None was asked: every ticked one had quit by itself, or its pid had
    // come to belong to another program.
    if (run.appsHandled.isEmpty())
        return QStringLiteral("The apps you chose had already quit.");
    if (run.usedBytesBefore <= run.usedBytesAfter)
        return QStringLiteral("Other apps used the memory again in the meantime.");
    return QStringLiteral("It stays free, because the apps holding it have quit.");
}

QString SpryloResultView::stayedOpenText(const SpryloRun& run, const SpryloNowEngine::StillRunning& stillRunning)
{
    const QString comma = QStringLiteral(", ");
    QStringList sentences;
    QStringList asking = run.appsStillOpen;
    for (const QString& name : stillRunning.inBackground)
        asking.removeOne(name);
    if (!asking.isEmpty())
        sentences << asking.join(comma) + QStringLiteral(" stayed open, probably to ask about unsaved work.");
    if (!stillRunning.inBackground.isEmpty())
        sentences << stillRunning.inBackground.join(comma)
                + (stillRunning.inBackground.size() == 1 ? QStringLiteral(" keeps running in the background after closing its windows.")
                                                         : QStringLiteral(" keep running in the background after closing their windows."));
    if (!stillRunning.unreachable.isEmpty())
        sentences << stillRunning.unreachable.join(comma) + QStringLiteral(" can\u2019t be asked to quit on this desktop.");
    return sentences.join(QLatin1Char(' '));
}

bool SpryloResultView::counts(const SpryloRun& run)
{
    return !run.appsHandled.isEmpty() && run.usedBytesBefore > run.usedBytesAfter;
}

std::optional<int> SpryloResultView::fullDiskPercent(const std::optional<VolumeCapacity>& volume)
{
    if (!volume || !DiskSpaceRule::isLow(*volume))
        return std::nullopt;
    if (volume->totalBytes == 0)
        return 0;
    const uint64_t available = std::min(volume->availableBytes, volume->totalBytes);
    return int(std::lround(double(volume->totalBytes - available) / double(volume->totalBytes) * 100.0));
}

SpryloResultView::SpryloResultView(const SpryloRun& run, const std::optional<VolumeCapacity>& volume,
                                   const QList<SpryloNowEngine::ClosedApp>& closedApps,
                                   const QList<SpryloNowEngine::LeftOpen>& leftOpen, bool animated, QWidget* parent,
                                   const SpryloNowEngine::StillRunning& stillRunning)
    : QWidget(parent)
    , m_run(run)
    , m_animated(animated)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    column->setSpacing(Spacing::section);

    m_gauge = new PressureDropGauge(run.pressureBefore, run.pressureAfter, this);
    column->addWidget(m_gauge, 0, Qt::AlignHCenter);

    auto* headlineBlock = new QVBoxLayout;
    headlineBlock->setSpacing(Spacing::xxs);
    m_headline = new HeadlineLabel(this);
    m_headline->setAccessibleName(headline(run, 1));
    headlineBlock->addWidget(m_headline);
    m_explanation = new TextLabel(explanation(run, leftOpen, stillRunning), Fonts::system(TextStyle::body), ColorRoles::secondary());
    m_explanation->setElided(true);
    m_explanation->setMinimumScale(0.85);
    m_explanation->setAlignment(Qt::AlignHCenter);
    auto* explained = new RevealBox(m_explanation, this);
    m_staged << explained;
    headlineBlock->addWidget(explained);
    column->addLayout(headlineBlock);

    // Memory pressure and memory in use, before and after.
    auto* comparison = new QWidget;
    comparison->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* lines = new QVBoxLayout(comparison);
    lines->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    lines->setSpacing(Spacing::none);
    auto addRow = [&](const QString& label, const QString& before, const QString& after) {
        auto* row = new QWidget(comparison);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(12, 9, 12, 9);
        const QFont font = Fonts::system(TextStyle::body);
        h->addWidget(new TextLabel(label, font, ColorRoles::secondary(), row));
        h->addStretch(1);
        h->addWidget(new TextLabel(before, Fonts::withTabularDigits(font), ColorRoles::secondary(), row));
        h->addWidget(new SymbolView(QStringLiteral("arrow.right"), 10, ColorRoles::tertiary(), row));
        h->addWidget(new TextLabel(after, Fonts::withTabularDigits(Fonts::system(TextStyle::body, QFont::DemiBold)), ColorRoles::primary(), row));
        row->setAccessibleName(label + QStringLiteral(": ") + before + QStringLiteral(" before, ") + after + QStringLiteral(" after"));
        lines->addWidget(row);
        m_comparisonRows << row;
    };
    addRow(QStringLiteral("Memory pressure"), PressureDropGauge::percentText(run.pressureBefore),
           PressureDropGauge::percentText(run.pressureAfter));
    lines->addWidget(new Divider(1.0, comparison));
    addRow(QStringLiteral("Memory in use"), ByteFormat::bytes(run.usedBytesBefore), ByteFormat::bytes(run.usedBytesAfter));
    m_staged << new RevealBox(card(comparison, 4, 14), this);
    column->addWidget(m_staged.last());

    if (!closedApps.isEmpty() || !leftOpen.isEmpty()) {
        m_list = new QuitAppsList(closedApps, leftOpen);
        connect(m_list, &QuitAppsList::reopenRequested, this, &SpryloResultView::reopenRequested);
        m_staged << new RevealBox(m_list, this);
        column->addWidget(m_staged.last());
    }

    if (const QString stayed = stayedOpenText(run, stillRunning); !stayed.isEmpty()) {
        m_note = new TextLabel(stayed, Fonts::system(TextStyle::callout), ColorRoles::secondary());
        m_note->setWrapping(true);
        m_note->setAlignment(Qt::AlignHCenter);
        m_staged << new RevealBox(m_note, this);
        column->addWidget(m_staged.last());
    }

    if (const auto percent = fullDiskPercent(volume)) {
        auto* row = new QWidget;
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
        const bool critical = DiskSpaceRule::isCritical(*volume);
        h->addWidget(new SymbolView(QStringLiteral("internaldrive"), 14, ColorRoles::of(critical ? Palette::critical : Palette::warning), row));
        auto* text = new TextLabel(QStringLiteral("Your system disk is %1% full, which makes slowdowns worse.").arg(*percent),
                                   Fonts::system(TextStyle::callout), ColorRoles::primary(), row);
        text->setWrapping(true);
        h->addWidget(text, 1);
        h->addSpacing(Spacing::s);
        auto* storage = new StandardButton(QStringLiteral("Open Storage"), StandardButton::ControlSize::small, row);
        connect(storage, &QAbstractButton::clicked, this, &SpryloResultView::openStorageRequested);
        h->addWidget(storage);
        m_disk = card(row, 10, 14);
        m_staged << new RevealBox(m_disk, this);
        column->addWidget(m_staged.last());
    }

    auto* done = new PrimaryButton(QStringLiteral("Done"), this, PrimaryButton::ControlSize::large);
    done->setFont(Fonts::system(TextStyle::headline, QFont::DemiBold));
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    done->setMinimumHeight(done->sizeHint().height() + 6);
    // Return presses it through the page that shows the result, which owns
    // the one default button of whatever screen it shows.
    connect(done, &QAbstractButton::clicked, this, &SpryloResultView::doneRequested);
    m_done = done;
    column->addWidget(done);

    m_landing.setSingleShot(true);
    connect(&m_landing, &QTimer::timeout, this, &SpryloResultView::land);
    setNeedle(0);
    setCounted(0);
}

SpryloResultView::~SpryloResultView() = default;

bool SpryloResultView::playsMotion() const
{
    return m_animated && !Appearance::of(this).reduceMotion();
}

QString SpryloResultView::headlineText() const
{
    return m_headline->text;
}

QStringList SpryloResultView::comparisonLines() const
{
    QStringList lines;
    for (const QWidget* row : m_comparisonRows)
        lines << row->accessibleName();
    return lines;
}

bool SpryloResultView::detailsShown() const
{
    return std::all_of(m_staged.begin(), m_staged.end(), [](const RevealBox* box) { return box->isShown(); });
}

void SpryloResultView::markReopened(const QString& bundleURL)
{
    if (m_list)
        m_list->markReopened(bundleURL);
}

void SpryloResultView::setNeedle(double progress)
{
    m_gauge->setProgress(progress);
}

void SpryloResultView::setCounted(double progress)
{
    m_headline->text = headline(m_run, progress);
    m_headline->updateGeometry();
    m_headline->update();
}

void SpryloResultView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_played) {
        m_played = true;
        play();
    }
}

void SpryloResultView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving before the count lands cancels the landing.
    m_landing.stop();
}

void SpryloResultView::play()
{
    if (!playsMotion()) {
        setNeedle(1);
        setCounted(1);
        for (RevealBox* box : std::as_const(m_staged))
            box->show(false, 0, m_animations);
        return;
    }
    auto* needle = new QVariantAnimation(this);
    needle->setStartValue(0.0);
    needle->setEndValue(1.0);
    needle->setDuration(needleMs);
    needle->setEasingCurve(custom(needleCurve));
    connect(needle, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setNeedle(v.toDouble()); });
    connect(needle, &QVariantAnimation::finished, this, [this] { setNeedle(1); });

    auto* counter = new QVariantAnimation(this);
    counter->setStartValue(0.0);
    counter->setEndValue(1.0);
    counter->setDuration(1000);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.3, 0), QPointF(0.1, 1), QPointF(1, 1));
    counter->setEasingCurve(curve);
    connect(counter, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setCounted(v.toDouble()); });
    connect(counter, &QVariantAnimation::finished, this, [this] { setCounted(1); });
    m_animations << needle << counter;
    QTimer::singleShot(playDelayMs, needle, [needle] { needle->start(); });
    QTimer::singleShot(playDelayMs, counter, [counter] { counter->start(); });

    for (int n = 0; n < m_staged.size(); ++n)
        m_staged[n]->show(true, 900 + 70 * n, m_animations);
    if (counts(m_run))
        m_landing.start(landAfterMs);
}

void SpryloResultView::land()
{
    m_landed = true;
    m_gauge->setPulse(true);
    // The pop: up to 1.03 in 0.14 s, then back without a bounce.
    auto* pop = new QVariantAnimation(this);
    pop->setDuration(640);
    pop->setKeyValueAt(0, 1.0);
    pop->setKeyValueAt(0.22, 1.03);
    pop->setKeyValueAt(1, 1.0);
    pop->setEasingCurve(QEasingCurve::OutCubic);
    connect(pop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_headline->scale = v.toDouble();
        m_headline->update();
    });
    pop->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace sprylo
