/*
 * Builds the icons and fonts of the user interface. ThemeIcon gathers Adwaita PNGs of four sizes
 * from the system data directories, with a style icon as fallback. DatabaseIcon, EllipsisIcon and
 * SyncIcon each hand a painter to drawnIcon, which renders it into transparent antialiased pixmaps
 * of the same sizes. Every painter scales its measures by the side length s. UiFont keeps the
 * application font and replaces only its families and, when asked, its pixel size.
 */
#include "shell/UiLook.h"

#include <QApplication>
#include <QtMath>
#include <cmath>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStandardPaths>
#include <functional>

QIcon ThemeIcon(const QString& name, QStyle::StandardPixmap fallback)
{
    QIcon icon;
    // Each size found adds one file. Sizes the theme lacks are simply absent, and QIcon scales the
    // nearest one.
    for (const int size : {16, 24, 32, 48}) {
        const QString file = QStandardPaths::locate(
            QStandardPaths::GenericDataLocation,
            QStringLiteral("icons/Adwaita/%1x%1/legacy/%2.png").arg(size).arg(name));
        if (!file.isEmpty())
            icon.addFile(file, QSize(size, size));
    }
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(fallback);
    return icon;
}

namespace {
QPixmap drawn(int size, const std::function<void(QPainter&, qreal)>& paint)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, size);
    return pm;
}

void paintCylinder(QPainter& p, qreal s)
{
    const qreal left = s * 0.15, width = s * 0.70, lid = s * 0.22, top = s * 0.10, bottom = s * 0.90;
    QPainterPath body;
    body.moveTo(left, top + lid / 2);
    body.lineTo(left, bottom - lid / 2);
    // The bottom edge is the lower half of an ellipse as high as the lid: it starts at 180° and
    // sweeps 180° counter-clockwise.
    body.arcTo(left, bottom - lid, width, lid, 180, 180);
    body.lineTo(left + width, top + lid / 2);
    body.arcTo(left, top, width, lid, 0, -180);
    QLinearGradient fill(left, 0, left + width, 0);
    fill.setColorAt(0, QColor(66, 120, 196));
    fill.setColorAt(0.45, QColor(128, 178, 238));
    fill.setColorAt(1, QColor(44, 92, 166));
    // The outline is 1 px at 16, 24 and 32, and 2 px at 48.
    p.setPen(QPen(QColor(30, 64, 120), qMax(1.0, s / 24)));
    p.setBrush(fill);
    p.drawPath(body);
    // Two bands: the stacked discs of the usual database picture.
    p.setBrush(Qt::NoBrush);
    for (const qreal y : {top + (bottom - top) / 3, top + 2 * (bottom - top) / 3})
        p.drawArc(QRectF(left, y - lid / 2, width, lid), 180 * 16, 180 * 16);
    p.setBrush(QColor(170, 205, 245));
    p.drawEllipse(QRectF(left, top, width, lid));
}

void paintDots(QPainter& p, qreal s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    const qreal r = s / 10;
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(s * (0.25 + 0.25 * i), s * 0.6), r, r);
}

void paintSync(QPainter& p, qreal s)
{
    const QRectF ring(s * 0.16, s * 0.16, s * 0.68, s * 0.68);
    const qreal pen = qMax(1.5, s / 9);
    const QColor colours[] = {QColor(32, 132, 64), QColor(36, 104, 196)};
    for (int half = 0; half < 2; ++half) {
        // Each arc spans 140°, so the halves cover 100–240° and 280–420°. That leaves two 40° gaps
        // for the heads to point into.
        const int start = half == 0 ? 100 : 280;  // degrees, counter-clockwise from three o'clock
        p.setPen(QPen(colours[half], pen, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(ring, start * 16, 140 * 16);
        // The head at the arc's end, pointing on round the circle.
        const qreal end = qDegreesToRadians(double(start + 140));
        // Screen y grows downward, hence the minus before sin.
        const QPointF tip(ring.center().x() + ring.width() / 2 * std::cos(end), ring.center().y() - ring.height() / 2 * std::sin(end));
        // This is the derivative of the tip's position by angle, so it points the way the arc was
        // drawn.
        const QPointF along(-std::sin(end), -std::cos(end));  // on along the arc
        const QPointF out(std::cos(end), -std::sin(end));    // away from the centre
        const qreal h = s * 0.2;
        QPolygonF head;
        // The apex lies 0.18 s ahead of the tip, and the base reaches 0.11 s inside and outside
        // the ring. The flat cap ends the line flush beneath it.
        head << tip + along * h * 0.9 << tip + out * h * 0.55 << tip - out * h * 0.55;
        p.setPen(Qt::NoPen);
        p.setBrush(colours[half]);
        p.drawPolygon(head);
    }
}

QIcon drawnIcon(const std::function<void(QPainter&, qreal)>& paint)
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48})
        icon.addPixmap(drawn(size, paint));
    return icon;
}
} // namespace

QIcon DatabaseIcon() { return drawnIcon(paintCylinder); }
QIcon EllipsisIcon() { return drawnIcon(paintDots); }
QIcon SyncIcon() { return drawnIcon(paintSync); }

QFont UiFont(TUiFontFamily family, int pixelSize)
{
    QFont font = QApplication::font();
    if (family == TUiFontFamily::YaHei)
        font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("Noto Sans CJK SC")});
    else
        font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                          QStringLiteral("Noto Sans CJK SC")});
    // Zero or a negative size keeps the application font's size.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    return font;
}
