#include "UI/Components/LazyColumn.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace sprylo {

namespace {
// Rows kept built beyond the visible ones, above and below.
constexpr int kept = 12;
constexpr int divider = 1;
} // namespace

LazyColumn::LazyColumn(QScrollArea* area) : QWidget(nullptr), m_area(area)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    area->setWidget(this);
    area->setWidgetResizable(true);
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyColumn::fillViewport);
}

void LazyColumn::setRows(int count, Factory factory)
{
    // A row may be the sender of the click that changed the list: it goes later.
    for (QWidget* row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_count = std::max(count, 0);
    m_factory = std::move(factory);
    m_rowHeight = 0;
    if (m_count > 0) {
        QWidget* first = m_factory(0);
        m_rowHeight = std::max(first->sizeHint().height(), 1);
        place(0, first);
    }
    setFixedHeight(m_count * (m_rowHeight + divider));
    updateGeometry();
    fillViewport();
    update();
}

QWidget* LazyColumn::ensureRow(int index)
{
    if (index < 0 || index >= m_count)
        return nullptr;
    if (QWidget* row = m_rows.value(index))
        return row;
    QWidget* row = m_factory(index);
    place(index, row);
    return row;
}

void LazyColumn::place(int index, QWidget* row)
{
    row->setParent(this);
    row->setGeometry(0, index * (m_rowHeight + divider), width(), m_rowHeight);
    row->show();
    m_rows.insert(index, row);
}

QSize LazyColumn::sizeHint() const
{
    return QSize(QWidget::sizeHint().width(), m_count * (m_rowHeight + divider));
}

QSize LazyColumn::minimumSizeHint() const
{
    return QSize(0, m_count * (m_rowHeight + divider));
}

void LazyColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setGeometry(0, it.key() * (m_rowHeight + divider), width(), m_rowHeight);
    fillViewport();
}

void LazyColumn::fillViewport()
{
    if (m_count == 0 || m_rowHeight == 0)
        return;
    const int step = m_rowHeight + divider;
    const int top = m_area->verticalScrollBar()->value();
    const int bottom = top + std::max(m_area->viewport()->height(), step);
    const int first = std::max(top / step - 2, 0);
    const int last = std::min(bottom / step + 2, m_count - 1);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first - kept || it.key() > last + kept) {
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i)
        ensureRow(i);
}

void LazyColumn::paintEvent(QPaintEvent* event)
{
    if (m_rowHeight == 0)
        return;
    QPainter p(this);
    const QColor line = withOpacity(SystemColor::separator(Appearance::of(this)), 1.0);
    const int step = m_rowHeight + divider;
    const QRect dirty = event->rect();
    for (int i = std::max(dirty.top() / step - 1, 0); i < m_count && i * step <= dirty.bottom(); ++i)
        p.fillRect(QRect(0, i * step + m_rowHeight, width(), divider), line);
}

} // namespace sprylo
