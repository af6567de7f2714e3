/*
 * Draws named symbols from SVG resources, tinted in one colour. A name is looked up in a fixed
 * table to get a resource path; render() rasterises that path at a size in device pixels,
 * recolours it and caches the image; paint() and pixmap() work out the size and place the result.
 * The cache is a static shared by both and has no lock, so drawing has to stay on one thread.
 */
#include "UI/DesignSystem/Symbol.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE can't be used inside a namespace, so this helper stands at global scope.
static void initSymbolResources()
{
    Q_INIT_RESOURCE(symbols);
}

namespace sprylo::Symbol {

namespace {

// Symbol name → icon file below ":/symbols".
const QHash<QString, QString>& table()
{
    // Built on the first lookup, which also registers the resources before a path is handed out. A
    // new icon needs its name in this list as well as its file, or exists() denies it and paint()
    // draws nothing.
    static const QHash<QString, QString> map = [] {
        initSymbolResources();
        static const char* const kNames[] = {
            "app",
            "archivebox",
            "arrow.clockwise",
            "arrow.down.app",
            "arrow.down.circle",
            "arrow.down.circle.fill",
            "arrow.down.right",
            "arrow.right",
            "arrow.triangle.2.circlepath",
            "arrow.up.right",
            "autostartstop",
            "battery.75percent",
            "bell.slash",
            "bolt.fill",
            "chart.line.uptrend.xyaxis",
            "checkmark",
            "checkmark.circle",
            "checkmark.circle.fill",
            "checkmark.seal.fill",
            "checkmark.shield.fill",
            "checkmark.square.fill",
            "chevron.left",
            "chevron.right",
            "circle.dashed",
            "clock",
            "cpu",
            "doc.on.doc",
            "doc.plaintext",
            "doc.text.magnifyingglass",
            "exclamationmark",
            "exclamationmark.circle",
            "exclamationmark.octagon.fill",
            "exclamationmark.triangle.fill",
            "externaldrive.badge.timemachine",
            "fan",
            "folder",
            "folder.badge.minus",
            "gauge.with.dots.needle.100percent",
            "gauge.with.dots.needle.33percent",
            "gauge.with.dots.needle.50percent",
            "gauge.with.dots.needle.67percent",
            "gearshape",
            "globe",
            "hammer",
            "heart.text.square",
            "info.circle",
            "internaldrive",
            "internaldrive.fill",
            "iphone",
            "iphone.slash",
            "leaf",
            "list.bullet",
            "lock",
            "lock.fill",
            "lock.shield",
            "macwindow",
            "magnifyingglass",
            "memorychip",
            "menubar.rectangle",
            "minus.square.fill",
            "moon.zzz",
            "mug",
            "network",
            "paperclip",
            "pause.circle.fill",
            "person.crop.circle.badge.clock",
            "power",
            "puzzlepiece.extension",
            "questionmark.circle",
            "record.circle",
            "rectangle.on.rectangle",
            "shippingbox",
            "sidebar.left",
            "square",
            "square.grid.2x2",
            "square.stack.3d.up",
            "stethoscope",
            "swift",
            "terminal.fill",
            "thermometer.medium",
            "tortoise.fill",
            "trash",
            "tray.full",
            "waveform.path.ecg",
            "xmark",
            "xmark.circle.fill",
            "xmark.octagon.fill",
        };
        QHash<QString, QString> m;
        for (const char* name : kNames)
            m.insert(QString::fromLatin1(name), QStringLiteral(":/symbols/%1.svg").arg(QLatin1String(name)));
        return m;
    }();
    return map;
}

// Returns a square image of side pixels. An icon that fails to load gives a transparent image,
// which is cached like the others, so it isn't loaded again at each paint.
QImage render(const QString& path, int side, const QColor& color)
{
    static QHash<QString, QImage> cache;
    // The key holds the colour with its alpha, so one icon at two opacities makes two entries.
    const QString key = QStringLiteral("%1|%2|%3").arg(path).arg(side).arg(color.rgba(), 0, 16);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, side, side));
        // SourceIn keeps the alpha already drawn and replaces the colour, so only the icon's shape
        // counts: a half-covered edge pixel gets half the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    // Sizes and colours can vary without end, so the cache is emptied whole once it holds more
    // than 512 images.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, image);
    return image;
}

} // namespace

QStringList names()
{
    // QHash gives its keys in no fixed order.
    QStringList list = table().keys();
    std::sort(list.begin(), list.end());
    return list;
}

bool exists(const QString& name)
{
    return table().contains(name);
}

QString resourcePath(const QString& name)
{
    return table().value(name);
}

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color)
{
    const QString path = resourcePath(name);
    if (path.isEmpty() || box.isEmpty())
        return;
    const double side = std::min(box.width(), box.height());
    // A box of 20 × 30 at the origin gives a side of 20 placed at (0, 5).
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform t = painter.worldTransform();
    // The determinant is the growth in area, so its root is the linear zoom, also under rotation:
    // scaling by 2 gives 4, then 2.
    const double zoom = std::sqrt(std::abs(t.determinant()));
    // Rounded up so the image isn't coarser than the screen: a side of 14 at a ratio of 1.25 is
    // 17.5, so 18 pixels.
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * scale * (zoom > 0 ? zoom : 1.0))));
    const QImage image = render(path, pixels, color);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

QPixmap pixmap(const QString& name, double side, const QColor& color, double devicePixelRatio)
{
    const int pixels = std::max(1, static_cast<int>(std::ceil(side * devicePixelRatio)));
    QPixmap pm(pixels, pixels);
    pm.fill(Qt::transparent);
    const QString path = resourcePath(name);
    if (!path.isEmpty()) {
        QPainter p(&pm);
        p.drawImage(QRectF(0, 0, pixels, pixels), render(path, pixels, color));
    }
    // Set after painting, because the painter above works in raw pixels; set earlier, the ratio
    // would enlarge the drawing.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

} // namespace sprylo::Symbol
