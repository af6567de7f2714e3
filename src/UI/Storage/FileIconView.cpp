/*
 * Finds a theme icon for a file's MIME type and paints it in a fixed square, with a drawn symbol
 * as the fallback. The icon and whether the path is a folder are looked up once, in the
 * constructor, so painting does not go back to the disk.
 */
#include "UI/Storage/FileIconView.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Symbol.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPainter>

#include <cmath>

namespace sprylo {

namespace {

QIcon iconOf(const QMimeType& type)
{
    if (!type.isValid())
        return {};
    // The type's own icon is tried before the generic one. The theme is asked first whether it has
    // the name, so a missing icon leads on to the next.
    for (const QString& name : {type.iconName(), type.genericIconName()}) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return {};
}

} // namespace

QIcon FileIconView::themeIcon(const QString& path)
{
    // The default match may read the file's content as well as its name, so it can cost a disk
    // access.
    return iconOf(QMimeDatabase().mimeTypeForFile(path));
}

QIcon FileIconView::folderIcon()
{
    return iconOf(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")));
}

FileIconView::FileIconView(const QString& path, double side, QWidget* parent)
    : QWidget(parent)
    , m_icon(themeIcon(path))
    , m_isFolder(QFileInfo(path).isDir())
    , m_side(side)
{
    const int s = static_cast<int>(std::lround(side));
    setFixedSize(s, s);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

QSize FileIconView::sizeHint() const
{
    // Rounds as the constructor does, so the hint equals the fixed size: 21.6 gives 22 in both.
    const int s = static_cast<int>(std::lround(m_side));
    return QSize(s, s);
}

void FileIconView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_icon.isNull()) {
        m_icon.paint(&p, rect(), Qt::AlignCenter);
        return;
    }
    Symbol::paint(p, QRectF(rect()), m_isFolder ? QStringLiteral("folder") : QStringLiteral("doc.plaintext"),
                  SystemColor::secondary(Appearance::of(this)));
}

} // namespace sprylo
