/*
 * Draws the icon in code on a transparent 32 by 32 pixmap. Shapes are painted from back to front,
 * and a pen or brush stays in force until the next one is set, so the order of the calls matters.
 * A QPixmap needs the application object to exist first.
 */
#include "install/resources/icon.h"

#include <QPainter>
#include <QPixmap>

namespace kvinstall {

QIcon installerIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x20, 0x20, 0x30);
    // The disk, its metal shutter and its label.
    p.setPen(QPen(ink, 1.2));
    p.setBrush(QColor(0x2F, 0x4F, 0x9F));
    // The top right corner is cut off by 3 units, from (25.5, 3.5) to (28.5, 6.5).
    p.drawPolygon(QPolygonF({QPointF(3.5, 3.5), QPointF(25.5, 3.5), QPointF(28.5, 6.5), QPointF(28.5, 28.5),
                             QPointF(3.5, 28.5)}));
    p.setBrush(QColor(0xC8, 0xC8, 0xD0));
    p.drawRect(QRectF(9.5, 3.5, 13, 8));
    p.setBrush(ink);
    p.drawRect(QRectF(17.5, 5, 3, 5));
    p.setBrush(QColor(0xFF, 0xFF, 0xF4));
    p.drawRect(QRectF(7.5, 15.5, 17, 13));
    p.setPen(QPen(QColor(0x2F, 0x4F, 0x9F), 1.5));
    for (const double y : {19.5, 22.5, 25.5}) p.drawLine(QPointF(10, y), QPointF(22, y));
    // An arrow into the disk: installing.
    p.setPen(QPen(QColor(0xC0, 0x30, 0x20), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(16, 0.5), QPointF(16, 9));
    // Painting must end before the pixmap is handed on to the QIcon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace kvinstall
