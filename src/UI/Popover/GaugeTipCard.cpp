/*
 * Lays out the gauge tip and paints its tinted, rounded background. The constructor makes one
 * small picture widget per entry of gauges(), each with its own copy of the drawing callback, and
 * places the text and buttons beside them. Pictures ask the callback for an image whenever they
 * paint, so nothing is cached. Both buttons only emit dismissed(): the card neither hides itself
 * nor remembers the dismissal, which is left to whoever listens.
 */
#include "UI/Popover/GaugeTipCard.h"

#include "UI/Components/Widgets/CloseButton.h"
#include "UI/Components/Widgets/PrimaryButton.h"
#include "UI/Components/Widgets/TextLabel.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"
#include "UI/DesignSystem/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

namespace {

// One gauge as the tray draws it, 17 × 18, in the appearance it is shown in.
class GaugePicture : public QWidget {
public:
    GaugePicture(GaugeTipCard::GaugeImage draw, PressureLevel level, double load, QWidget* parent)
        : QWidget(parent)
        , m_draw(std::move(draw))
        , m_level(level)
        , m_load(load)
    {
        setFixedSize(17, 18);
        // Clicks and hovering go through the picture to the card beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Calling an empty std::function would throw, so a missing callback gives a null image
    // instead. The appearance is read at each call, not kept from construction.
    QImage image() const { return m_draw ? m_draw(m_level, m_load, Appearance::of(this)) : QImage(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QImage picture = image();
        // The image is scaled into the widget's rectangle, so the callback may return more pixels
        // than 17 × 18 for sharp displays.
        if (!picture.isNull())
            QPainter(this).drawImage(QRectF(rect()), picture);
    }

private:
    GaugeTipCard::GaugeImage m_draw;
    PressureLevel m_level;
    double m_load;
};

} // namespace

QList<std::pair<PressureLevel, double>> GaugeTipCard::gauges()
{
    return {{PressureLevel::normal, 35}, {PressureLevel::warning, 68}, {PressureLevel::critical, 92}};
}

GaugeTipCard::GaugeTipCard(GaugeImage gaugeImage, QWidget* parent)
    : QWidget(parent)
    , m_gaugeImage(std::move(gaugeImage))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::l, Spacing::l, Spacing::l, Spacing::l);
    row->setSpacing(Spacing::m);

    auto* column = new QVBoxLayout;
    column->setSpacing(Spacing::xs);
    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(Spacing::s);
    // m_gauges keeps the order of gauges(), and gaugeImages() returns its images in that same
    // order.
    for (const auto& [level, load] : gauges()) {
        auto* picture = new GaugePicture(m_gaugeImage, level, load, this);
        m_gauges << picture;
        pictures->addWidget(picture);
    }
    // Takes up the spare width so the gauges stay together at the left.
    pictures->addStretch(1);
    column->addLayout(pictures);
    column->addWidget(new TextLabel(QStringLiteral("This gauge in your tray is Sprylo"),
                                    Fonts::system(TextStyle::callout, QFont::DemiBold), ColorRoles::primary(), this));
    auto* text = new TextLabel(QStringLiteral("It turns amber under pressure and red when memory runs out. Click it any time."),
                               Fonts::system(TextStyle::callout), ColorRoles::secondary(), this);
    text->setWrapping(true);
    column->addWidget(text);
    column->addSpacing(Spacing::xxxs);
    m_gotIt = new PrimaryButton(QStringLiteral("Got it"), this, PrimaryButton::ControlSize::small);
    connect(m_gotIt, &QAbstractButton::clicked, this, &GaugeTipCard::dismissed);
    column->addWidget(m_gotIt, 0, Qt::AlignLeft);
    row->addLayout(column, 1);

    auto* close = new CloseButton(QStringLiteral("Close"), 18, 9.5, this);
    close->setAccessibleName(QStringLiteral("Close the tip"));
    connect(close, &QAbstractButton::clicked, this, &GaugeTipCard::dismissed);
    m_close = close;
    row->addWidget(m_close, 0, Qt::AlignTop);
}

QList<QImage> GaugeTipCard::gaugeImages() const
{
    QList<QImage> images;
    // The cast is unchecked: it holds because the constructor alone fills m_gauges, and only with
    // GaugePicture objects. Adding another kind of widget to the list would break it.
    for (QWidget* gauge : m_gauges)
        images << static_cast<GaugePicture*>(gauge)->image();
    return images;
}

void GaugeTipCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Palette::accentText.in(this);
    // Inset by half the 0.5 pen width, so the outer half of the border is not cut off at the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const QPainterPath shape = Shapes::continuousRoundedRect(box, 12);
    p.fillPath(shape, withOpacity(ink, 0.1));
    p.setPen(QPen(withOpacity(ink, 0.25), 0.5));
    p.drawPath(shape);
}

} // namespace sprylo
