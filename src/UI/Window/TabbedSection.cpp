#include "UI/Window/TabbedSection.h"

#include "Services/AppNavigator.h"
#include "UI/DesignSystem/Fonts.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/Window/BorderLine.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sprylo {

namespace {

constexpr int segmentPadding = 12;
constexpr int pickerHeight = 24;

} // namespace

// ---- SegmentedPicker

SegmentedPicker::SegmentedPicker(QStringList titles, QWidget* parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QList<int> SegmentedPicker::segmentWidths() const
{
    const QFontMetrics metrics(Fonts::system(Fonts::body, QFont::DemiBold));
    QList<int> widths;
    for (const QString& title : m_titles)
        widths << metrics.horizontalAdvance(title) + 2 * segmentPadding;
    return widths;
}

QSize SegmentedPicker::sizeHint() const
{
    int width = 4;
    for (int w : segmentWidths())
        width += w;
    return {width, pickerHeight};
}

QRect SegmentedPicker::segmentRect(int index) const
{
    const QList<int> widths = segmentWidths();
    int x = 2;
    for (int i = 0; i < index && i < widths.size(); ++i)
        x += widths.at(i);
    return QRect(x, 2, index < widths.size() ? widths.at(index) : 0, pickerHeight - 4);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_titles.size() || index == m_current)
        return;
    m_current = index;
    update();
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_titles.size(); ++i)
        if (segmentRect(i).contains(event->position().toPoint())) {
            Q_EMIT chosen(i);
            return;
        }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Left && m_current > 0)
        Q_EMIT chosen(m_current - 1);
    else if (event->key() == Qt::Key_Right && m_current + 1 < m_titles.size())
        Q_EMIT chosen(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}

void SegmentedPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = Appearance::of(this);
    painter.fillPath(Shapes::continuousRoundedRect(rect(), 7), Palette::tile.resolve(appearance));
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRect segment = segmentRect(i);
        const bool selected = i == m_current;
        if (selected) {
            const QPainterPath shape = Shapes::continuousRoundedRect(segment, 5);
            painter.fillPath(shape.translated(0, 0.5), QColor(0, 0, 0, appearance.isDark() ? 70 : 25));
            painter.fillPath(shape, Palette::surface.resolve(appearance));
        }
        painter.setFont(Fonts::system(Fonts::body, selected ? QFont::DemiBold : QFont::Normal));
        painter.setPen(selected ? SystemColor::primary(appearance) : SystemColor::secondary(appearance));
        painter.drawText(segment, Qt::AlignCenter, m_titles.at(i));
    }
    if (hasFocus()) {
        painter.setPen(QPen(SystemColor::blue(appearance), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::continuousRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7));
    }
}

// ---- TabbedSection

TabbedSection::TabbedSection(AppSection section, AppNavigator& navigator, Content content, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
    , m_navigator(navigator)
    , m_content(std::move(content))
    , m_tabs(tabs(section))
{
    QStringList titles;
    for (SectionTab tab : m_tabs)
        titles << title(tab);
    m_picker = new SegmentedPicker(titles, this);
    m_picker->setAccessibleName(title(section) + QStringLiteral(" view"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacing(14);
    column->addWidget(m_picker, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(new BorderLine(Qt::Horizontal, this));
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    connect(m_picker, &SegmentedPicker::chosen, this, [this](int index) {
        if (index >= 0 && index < m_tabs.size())
            m_navigator.select(m_tabs.at(index));
    });
    connect(&m_navigator, &AppNavigator::selectedTabsChanged, this, &TabbedSection::follow);
    m_shownTab = tabNow();
    follow();
}

SectionTab TabbedSection::tabNow() const
{
    if (const auto tab = m_navigator.tab(m_section); tab && m_tabs.contains(*tab))
        return *tab;
    return m_tabs.isEmpty() ? SectionTab::memoryNow : m_tabs.first();
}

void TabbedSection::follow()
{
    const SectionTab tab = tabNow();
    if (m_page && tab == m_shownTab)
        return;
    m_shownTab = tab;
    m_picker->setCurrentIndex(int(m_tabs.indexOf(tab)));
    QWidget* page = m_pages.value(tab);
    if (!page) {
        page = m_content ? m_content(tab) : nullptr;
        if (!page)
            page = new QWidget;
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_pages.insert(tab, page);
        m_stack->addWidget(page);
    }
    m_page = page;
    m_stack->setCurrentWidget(page);
}

} // namespace sprylo
