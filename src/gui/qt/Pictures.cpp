#include "gui/qt/Pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <set>

// Outside any namespace, as Qt's resource initialiser must be.
static void initPictureResources()
{
    // The resources live in a static library: register them before the first use.
    Q_INIT_RESOURCE(pictures);
}

namespace gui::qt {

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
    case Picture::History:
        return QStringLiteral(":/saldomon/icons/history.svg");
    case Picture::None:
        break;
    }
    return {};
}

constexpr int BandRows = 8;

QPixmap render(const QString& resource, QSize size)
{
    static bool registered = false;
    if (!registered) {
        initPictureResources();
        registered = true;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in bands of a few rows: Qt's raster engine hands fills of many spans to a
    // thread pool whose idle threads wake once more to expire 30 s later. A band never
    // has enough spans for that, so the program starts no extra threads at all.
    for (int top = 0; top < size.height(); top += BandRows) {
        painter.setClipRect(QRect(0, top, size.width(), BandRows));
        renderer.render(&painter);
    }
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

QSize PictureSize(Picture picture)
{
    const window::Size size = window::pictureSize(picture);
    return QSize(size.width, size.height);
}

QPixmap PicturePixmap(Picture picture, int scale)
{
    return render(resourceOf(picture), PictureSize(picture) * scale);
}

std::vector<int> PictureScales()
{
    std::set<int> scales = {1, 2};
    for (const QScreen* screen : QGuiApplication::screens())
        scales.insert(std::max(1, int(std::ceil(screen->devicePixelRatio()))));
    return {scales.begin(), scales.end()};
}

QIcon PictureIcon(Picture picture)
{
    QIcon icon;
    for (const int scale : PictureScales())
        icon.addPixmap(PicturePixmap(picture, scale));
    return icon;
}

QIcon ProgramIcon()
{
    std::set<int> sides;
    for (const int scale : PictureScales())
        for (const int side : {16, 24, 32, 48})
            sides.insert(side * scale);
    QIcon icon;
    for (const int side : sides)
        icon.addPixmap(render(QStringLiteral(":/saldomon/icons/saldomon.svg"), QSize(side, side)));
    return icon;
}

} // namespace gui::qt
