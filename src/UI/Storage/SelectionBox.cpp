#include "UI/Storage/SelectionBox.h"

#include "UI/Components/ActivitySpinner.h"
#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QPainter>
#include <QVariantAnimation>

namespace sprylo {

namespace {
constexpr int kSide = 18;
constexpr double kSymbolSize = 15;
constexpr int kAppearMs = 250;
} // namespace

SelectionBox::SelectionBox(const QList<QUrl>& urls, const QString& label, StorageEngine& storage, QWidget* parent)
    : QAbstractButton(parent)
    , m_urls(urls)
    , m_storage(storage)
    , m_spinner(new ActivitySpinner(13, this))
    , m_appear(new QVariantAnimation(this))
{
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    m_spinner->setGeometry((kSide - 13) / 2, (kSide - 13) / 2, 13, 13);
    m_spinner->hide();
    m_appear->setDuration(kAppearMs);
    m_appear->setEasingCurve(QEasingCurve::OutCubic);
    m_appear->setStartValue(0.0);
    m_appear->setEndValue(1.0);
    connect(m_appear, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, &SelectionBox::toggle);
    connect(&storage, &StorageEngine::selectionChanged, this, &SelectionBox::refresh);
    connect(&storage, &StorageEngine::trashRunChanged, this, &SelectionBox::refresh);
    refresh();
}

SelectionBox::State SelectionBox::stateOf(const QList<QUrl>& urls, const QSet<QUrl>& selection)
{
    qsizetype selected = 0;
    for (const QUrl& url : urls)
        selected += selection.contains(url) ? 1 : 0;
    if (selected == 0)
        return State::none;
    return selected == urls.size() ? State::all : State::some;
}

QSet<QUrl> SelectionBox::afterClick(State state, const QList<QUrl>& urls, QSet<QUrl> selection)
{
    for (const QUrl& url : urls) {
        if (state == State::all)
            selection.remove(url);
        else
            selection.insert(url);
    }
    return selection;
}

void SelectionBox::setUrls(const QList<QUrl>& urls)
{
    m_urls = urls;
    refresh();
}

QString SelectionBox::symbolName() const
{
    if (m_trashStatus == StorageEngine::TrashStatus::moving || m_trashStatus == StorageEngine::TrashStatus::moved)
        return {};
    switch (m_state) {
    case State::none: return QStringLiteral("square");
    case State::some: return QStringLiteral("minus.square.fill");
    case State::all: return QStringLiteral("checkmark.square.fill");
    }
    return {};
}

QString SelectionBox::valueText() const
{
    switch (m_state) {
    case State::none: return QStringLiteral("Not selected");
    case State::some: return QStringLiteral("Partly selected");
    case State::all: return QStringLiteral("Selected");
    }
    return {};
}

void SelectionBox::setHeld(bool held)
{
    m_held = held;
    refresh();
}

double SelectionBox::drawnOpacity() const
{
    if (m_held)
        return 0.35;
    return m_trashStatus == StorageEngine::TrashStatus::waiting ? 0.5 : 1.0;
}

bool SelectionBox::isShowingSpinner() const
{
    return !m_spinner->isHidden();
}

QSize SelectionBox::sizeHint() const
{
    return QSize(kSide, kSide);
}

void SelectionBox::refresh()
{
    const auto previous = m_trashStatus;
    m_state = stateOf(m_urls, m_storage.selection());
    m_trashStatus = m_storage.trashStatus(m_urls);
    const bool moving = m_trashStatus == StorageEngine::TrashStatus::moving;
    const bool moved = m_trashStatus == StorageEngine::TrashStatus::moved;
    m_spinner->setVisible(moving);
    // Only the box itself takes clicks; the progress shown in its place does not.
    setEnabled(!m_held && !moving && !moved && m_trashStatus != StorageEngine::TrashStatus::waiting);
    if (moving)
        setAccessibleDescription(QString());
    else if (!moved)
        setAccessibleDescription(valueText());
    if (moving)
        m_spinner->setAccessibleName(QStringLiteral("Moving to the Trash"));
    if (moved && previous != StorageEngine::TrashStatus::moved) {
        m_appear->stop();
        m_appear->start();
    }
    update();
}

void SelectionBox::toggle()
{
    if (m_trashStatus && *m_trashStatus != StorageEngine::TrashStatus::waiting)
        return;
    m_storage.setSelection(afterClick(m_state, m_urls, m_storage.selection()));
}

void SelectionBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Appearance::of(this);
    const double side = Symbol::boxSide(kSymbolSize);
    const QPointF c = QRectF(rect()).center();
    const QRectF box(c.x() - side / 2, c.y() - side / 2, side, side);
    if (m_trashStatus == StorageEngine::TrashStatus::moving)
        return; // the spinner stands in
    if (m_trashStatus == StorageEngine::TrashStatus::moved) {
        const double t = m_appear->state() == QAbstractAnimation::Running ? m_appear->currentValue().toDouble() : 1.0;
        p.setOpacity(t);
        if (!a.reduceMotion()) {
            const double scale = 0.4 + 0.6 * t;
            p.translate(c);
            p.scale(scale, scale);
            p.translate(-c);
        }
        Symbol::paint(p, box, QStringLiteral("checkmark.circle.fill"), Palette::normal.resolve(a));
        return;
    }
    p.setOpacity(drawnOpacity());
    const QColor color = m_state == State::none ? SystemColor::secondary(a) : Palette::accentText.resolve(a);
    Symbol::paint(p, box, symbolName(), color);
    if (hasFocus()) {
        p.setOpacity(1);
        p.setPen(QPen(withOpacity(SystemColor::blue(a), 0.6), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

} // namespace sprylo
