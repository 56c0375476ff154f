/*
 * Maps each command picture to an SVG resource and renders it into a transparent pixmap at that
 * picture's own pixel size. The program icon is rendered the same way at four sizes. The resources
 * are registered on the first render. A new renderer and pixmap are built on every call.
 */
#include "app/Pictures.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Kept at file scope, outside the anonymous namespace, because Qt's Q_INIT_RESOURCE cannot be used
// inside a namespace.
static void initPictureResources()
{
    // The resources live in a static library: register them before the first use.
    Q_INIT_RESOURCE(app);
}

namespace {

QString resourceOf(Picture picture)
{
    switch (picture) {
    case Picture::Hide:
        return QStringLiteral(":/saldomon/icons/hide.svg");
    case Picture::Exit:
        return QStringLiteral(":/saldomon/icons/exit.svg");
    case Picture::Check:
        return QStringLiteral(":/saldomon/icons/check.svg");
    case Picture::Show:
        return QStringLiteral(":/saldomon/icons/show.svg");
    case Picture::About:
        return QStringLiteral(":/saldomon/icons/about.svg");
    case Picture::Help:
        return QStringLiteral(":/saldomon/icons/help.svg");
    case Picture::Portal:
        return QStringLiteral(":/saldomon/icons/portal.svg");
    }
    // Reached only with a value outside the enum.
    return {};
}

QPixmap render(const QString& resource, QSize size)
{
    static bool registered = false;
    if (!registered) {
        initPictureResources();
        registered = true;
    }
    QPixmap pixmap(size);
    // A new pixmap's contents are undefined, so filling it keeps the areas the SVG leaves blank
    // see-through.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Renders onto the whole pixmap, so the drawing is scaled to the requested size, e.g. 14 x 16
    // for the portal picture.
    renderer.render(&painter);
    return pixmap;
}

} // namespace

QSize PictureSize(Picture picture)
{
    return picture == Picture::Portal ? QSize(14, 16) : QSize(16, 16);
}

QPixmap PicturePixmap(Picture picture)
{
    return render(resourceOf(picture), PictureSize(picture));
}

QIcon PictureIcon(Picture picture)
{
    return QIcon(PicturePixmap(picture));
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is rendered on its own rather than scaled from one image, so every size is drawn
    // sharply.
    for (const int side : {16, 24, 32, 48})
        icon.addPixmap(render(QStringLiteral(":/saldomon/icons/saldomon.svg"), QSize(side, side)));
    return icon;
}
