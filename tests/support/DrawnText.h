#pragma once

// Header only: the support library links the base library, and this draws
// widgets, so only the tests that link the application include it.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegion>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <map>
#include <utility>

namespace sprylo::test {

// The text a widget draws, caught from its painter as it paints rather than
// read from a model or a label: what a person sees there, one string for
// each line of text from the top, each read from the left. A run drawn right
// to left is read as it shows, so "in\u202Efdp.exe" reads "inexe.pdf".
class DrawnText : public QPaintDevice {
public:
    explicit DrawnText(QSize size)
        : m_size(size)
    {
    }

    // The lines `widget` and its children draw in `area` (its own
    // coordinates; all of it when empty).
    static QStringList of(QWidget* widget, const QRect& area = {})
    {
        DrawnText device(widget->size());
        const QRect drawn = area.isNull() ? widget->rect() : area;
        widget->render(&device, QPoint(), QRegion(drawn), QWidget::DrawChildren);
        return device.lines();
    }

    QStringList lines() const
    {
        QStringList out;
        for (const auto& [baseline, runs] : m_engine.runs) {
            QList<std::pair<qreal, QString>> sorted = runs;
            std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            QString line;
            for (const auto& run : sorted)
                line += run.second;
            out << line;
        }
        return out;
    }

    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    struct Engine : QPaintEngine {
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override
        {
            const QPointF where = state->transform().map(at);
            QString text = item.text();
            if (item.renderFlags() & QTextItem::RightToLeft)
                std::reverse(text.begin(), text.end());
            runs[qRound(where.y())].append({where.x(), text});
        }
        std::map<int, QList<std::pair<qreal, QString>>> runs; // by baseline: each run's left edge and text
    };
    QSize m_size;
    mutable Engine m_engine;
};

} // namespace sprylo::test
