#include "app/ui/startup/version_logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kav {

QPixmap VersionLogo(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // The card, tilted a little.
    p.save();
    p.translate(32, 30);
    p.rotate(-12);
    QLinearGradient body(-26, -17, 26, 17);
    body.setColorAt(0, QColor(0x1f, 0x5f, 0xa8));
    body.setColorAt(1, QColor(0x0d, 0x2f, 0x5e));
    p.setPen(QPen(QColor(0x0a, 0x24, 0x48), 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(-26, -17, 52, 34), 4, 4);
    // Its chip.
    p.setBrush(QColor(0xe0, 0xb8, 0x4a));
    p.setPen(QPen(QColor(0x9a, 0x74, 0x1c), 0.8));
    p.drawRoundedRect(QRectF(-19, -8, 12, 10), 2, 2);
    p.drawLine(QPointF(-19, -3), QPointF(-7, -3));
    p.drawLine(QPointF(-13, -8), QPointF(-13, 2));
    // A stripe of text lines.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawRect(QRectF(-19, 7, 30, 2.5));
    p.drawRect(QRectF(-19, 11, 20, 2.5));
    p.restore();

    // The key over the card's corner.
    QPainterPath ring;
    ring.addEllipse(QPointF(44, 44), 8, 8);
    QPainterPath hole;
    hole.addEllipse(QPointF(44, 44), 3.2, 3.2);
    QPainterPath blade;
    blade.addRect(QRectF(50, 42.5, 12, 3));
    blade.addRect(QRectF(56, 45, 2.5, 4.5));
    blade.addRect(QRectF(60, 45, 2.5, 5.5));
    const QPainterPath key = ring.united(blade).subtracted(hole);
    p.setPen(QPen(QColor(0x5a, 0x3e, 0x08), 1));
    p.setBrush(QColor(0xf2, 0xc9, 0x4c));
    p.drawPath(key);
    return pixmap;
}

}  // namespace kav
