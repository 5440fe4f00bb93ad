/*
 * Draws the program's pictures in code with QPainter. picture maps a number to one of the drawing
 * functions, and numbers between 1000 and 2000 go to button with 1000 taken off; an unknown number
 * gives a null pixmap. A drawing function opens a Canvas, paints on it, mostly through the shared
 * shape helpers, and returns what done hands back. The helpers leave their pen and brush set, so
 * code after a helper has to choose its own. Nothing is cached, and since pixmaps are used the
 * QApplication must exist first.
 */
#include "app/resources/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace wkavrin {

namespace {

// A transparent pixmap and a painter on it.
struct Canvas {
    // Declared before the painter and so destroyed after it; a painter must not outlive the device
    // it is active on.
    QPixmap pixmap;
    QPainter painter;
    Canvas(int width, int height, bool antialias = true) : pixmap(width, height) {
        // Filling comes before begin, because the result of filling a pixmap that is being painted
        // on is undefined.
        pixmap.fill(Qt::transparent);
        painter.begin(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, antialias);
    }
    QPixmap done() {
        painter.end();
        return pixmap;
    }
};

const QColor kInk(0x20, 0x20, 0x20);
const QColor kFolder(0xF0, 0xC8, 0x40);
const QColor kGreen(0x20, 0x9A, 0x30);
const QColor kRed(0xD0, 0x20, 0x20);
const QColor kBlue(0x20, 0x50, 0xC0);

// The left 40 percent of the top edge lies 2 units lower, then a slope climbs to full height at
// half the width. For the 15 by 10 rectangle at (0.5, 1.5) the edge runs (0.5, 3.5), (6.5, 3.5),
// (8, 1.5), (15.5, 1.5).
void folderShape(QPainter &p, const QRectF &r, const QColor &fill) {
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 2);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + 2);
    path.lineTo(r.left() + r.width() * 0.5, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    // A pen 1 wide is centred on the path, so callers pass rectangles at half coordinates to make
    // the straight edges fill whole pixels.
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void plusMinus(QPainter &p, const QPointF &c, qreal half, bool plus, const QColor &color, qreal width = 2) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
    if (plus) p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
}

void page(QPainter &p, const QRectF &r, bool lines) {
    QPainterPath path;
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    if (!lines) return;
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    // For a height of 11 from top 0.5 the lines fall at 4.35, 6.33, 8.31 and 10.29; the next,
    // 12.27, is past the limit of 10.5.
    for (qreal y = r.top() + r.height() * 0.35; y < r.bottom() - 1; y += r.height() * 0.18) {
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

void checkMark(QPainter &p, const QRectF &r, const QColor &color, qreal width) {
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // For the rectangle (2, 3, 16, 14) of button 1 the stroke runs (2, 10), (8.08, 17), (18, 3);
    // the round ends reach beyond the rectangle by half the pen width.
    p.drawPolyline(QPolygonF({QPointF(r.left(), r.center().y()), QPointF(r.left() + r.width() * 0.38, r.bottom()),
                              QPointF(r.right(), r.top())}));
}

void triangle(QPainter &p, const QRectF &r, bool down, const QColor &fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (down) {
        p.drawPolygon(QPolygonF({r.topLeft(), r.topRight(), QPointF(r.center().x(), r.bottom())}));
    } else {
        p.drawPolygon(QPolygonF({r.bottomLeft(), r.bottomRight(), QPointF(r.center().x(), r.top())}));
    }
}

void circleSign(QPainter &p, const QRectF &r, const QColor &fill, const QString &sign) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(fill);
    p.drawEllipse(r);
    QFont font = p.font();
    font.setBold(true);
    // Cut to whole pixels: a circle 17 high gives 12.75 and so a 12 pixel sign.
    font.setPixelSize(static_cast<int>(r.height() * 0.75));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, sign);
}

// Fold list boxes: 12 by 12.
QPixmap foldBox(bool plus, bool printed) {
    Canvas c(12, 12, false);
    c.painter.setPen(QPen(printed ? Qt::black : kInk, 1));
    c.painter.setBrush(printed ? QColor(Qt::white) : QColor(0xF8, 0xE0, 0x30));
    // The outline covers pixels 1 to 10 each way, leaving one free pixel around the box.
    c.painter.drawRect(1, 1, 9, 9);
    plusMinus(c.painter, QPointF(6, 6), 3, plus, printed ? QColor(Qt::black) : kRed, 1);
    return c.done();
}

// Fold list arrows on black, and their masks (the black shape on white).
// Not smoothed: the mask is pure black and white, so the picture drawn
// through it keeps its colours exactly.
QPixmap foldArrow(bool down, int variant) {
    Canvas c(12, 12, false);
    if (variant == 0) {
        c.painter.fillRect(0, 0, 12, 12, Qt::black);
        triangle(c.painter, QRectF(2, 3, 8, 6), down, down ? QColor(0x30, 0xD0, 0x30) : kRed);
    } else {
        c.painter.fillRect(0, 0, 12, 12, Qt::white);
        // The rectangle must stay the same as in the picture branch, or the mask would no longer
        // match the arrow.
        triangle(c.painter, QRectF(2, 3, 8, 6), down, Qt::black);
    }
    return c.done();
}

QPixmap drive(bool floppy) {
    Canvas c(23, 13);
    c.painter.setPen(QPen(kInk, 1));
    c.painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    c.painter.drawRoundedRect(QRectF(1.5, 2.5, 20, 8), 1.5, 1.5);
    if (floppy) {
        c.painter.setPen(QPen(kInk, 1.5));
        c.painter.drawLine(QPointF(5, 6.5), QPointF(18, 6.5));
    } else {
        c.painter.setPen(Qt::NoPen);
        c.painter.setBrush(kGreen);
        c.painter.drawEllipse(QRectF(16, 5, 3, 3));
    }
    return c.done();
}

QPixmap folder(int variant) {
    Canvas c(16, 12);
    folderShape(c.painter, QRectF(0.5, 1.5, 15, 10), kFolder);
    // The variants are the picture numbers themselves; 40 passes both tests by and stays a plain
    // folder.
    if (variant == 50) plusMinus(c.painter, QPointF(8, 7), 3, true, kRed);
    if (variant == 60) plusMinus(c.painter, QPointF(8, 7), 3, false, kRed);
    return c.done();
}

QPixmap folderMask() {
    Canvas c(16, 12);
    c.painter.fillRect(0, 0, 16, 12, Qt::white);
    // Same canvas size and rectangle as in folder, so this one mask fits its three variants, whose
    // signs lie inside the shape.
    folderShape(c.painter, QRectF(0.5, 1.5, 15, 10), Qt::black);
    return c.done();
}

QPixmap document(bool mask) {
    Canvas c(10, 12);
    if (mask) {
        c.painter.fillRect(0, 0, 10, 12, Qt::white);
        // The block takes columns 1 to 8, the width of the page with its outline; the cut corner
        // is not followed.
        c.painter.fillRect(1, 0, 8, 12, Qt::black);
    } else {
        page(c.painter, QRectF(1.5, 0.5, 7, 11), true);
    }
    return c.done();
}

QPixmap markedDocument(bool mask) {
    Canvas c(10, 12);
    if (mask) {
        c.painter.fillRect(0, 0, 10, 12, Qt::white);
        // One unit wider than the red stroke, so the mask extends half a unit past it on both
        // sides.
        checkMark(c.painter, QRectF(1, 2, 8, 8), Qt::black, 3);
    } else {
        checkMark(c.painter, QRectF(1, 2, 8, 8), kRed, 2);
    }
    return c.done();
}

// Pictures of the picture buttons (button id + 1000).
QPixmap button(int id) {
    // The small pair gets a 12 by 12 canvas. The other cases use coordinates meant for 20 by 20,
    // so a new small id needs its own shapes as well as an entry here.
    const bool small = id == 269 || id == 270;
    const int size = small ? 12 : 20;
    Canvas c(size, size);
    QPainter &p = c.painter;
    switch (id) {
    case 1:  // OK
    case 269:  // Mark
        // The margins are fixed, so id 269 gets an 8 by 6 mark and id 1 one of 16 by 14.
        checkMark(p, QRectF(2, 3, size - 4, size - 6), id == 1 ? kGreen : kRed, small ? 2 : 3);
        break;
    case 2:  // Cancel
        p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(16, 16));
        p.drawLine(QPointF(16, 4), QPointF(4, 16));
        break;
    case 270:  // Unmark
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 9, 9));
        break;
    case 998:  // Help
        circleSign(p, QRectF(1.5, 1.5, 17, 17), kBlue, QStringLiteral("?"));
        break;
    case 263:  // About
        circleSign(p, QRectF(1.5, 1.5, 17, 17), kBlue, QStringLiteral("i"));
        break;
    case 257:  // add sources
    case 264:  // remove selected sources
        page(p, QRectF(2.5, 1.5, 11, 15), true);
        p.setPen(Qt::NoPen);
        p.setBrush(id == 257 ? kGreen : kRed);
        p.drawEllipse(QRectF(10, 10, 9, 9));
        plusMinus(p, QPointF(14.5, 14.5), 2.5, id == 257, Qt::white, 1.6);
        break;
    case 268: {  // empty the list
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xA0, 0xA8, 0xB0));
        p.drawRect(QRectF(4.5, 5.5, 11, 13));
        p.drawRect(QRectF(2.5, 3.5, 15, 2));
        p.drawRect(QRectF(8.5, 1.5, 3, 2));
        for (const qreal x : {7.5, 10.0, 12.5}) p.drawLine(QPointF(x, 8), QPointF(x, 16));
        break;
    }
    case 258:  // destination directory
        folderShape(p, QRectF(1.5, 4.5, 17, 13), kFolder);
        p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(6, 11), QPointF(14, 11));
        p.drawPolyline(QPolygonF({QPointF(11, 8), QPointF(14, 11), QPointF(11, 14)}));
        break;
    case 259:  // Exit: an open door
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0x90, 0x60, 0x30));
        p.drawRect(QRectF(3.5, 1.5, 10, 17));
        p.setBrush(QColor(0xD8, 0xB0, 0x70));
        p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 3.5), QPointF(9.5, 19.5), QPointF(3.5, 18.5)}));
        p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(12, 10), QPointF(19, 10));
        p.drawPolyline(QPolygonF({QPointF(16, 7), QPointF(19, 10), QPointF(16, 13)}));
        break;
    case 260:  // Run
        p.setPen(QPen(kInk, 1));
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF({QPointF(5, 2.5), QPointF(17, 10), QPointF(5, 17.5)}));
        break;
    case 261: {  // credit: the conversion library, a cog wheel
        // With the origin at the centre, one tooth is drawn eight times with a turn of 45 degrees
        // after each, and 8 x 45 = 360 brings the axes back. The teeth span 4 to 9 from the
        // centre; the disc of radius 6.5 drawn next covers their inner ends.
        p.translate(10, 10);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x70, 0x78, 0x88));
        for (int i = 0; i < 8; ++i) {
            p.drawRect(QRectF(-1.8, -9, 3.6, 5));
            p.rotate(45);
        }
        p.drawEllipse(QPointF(0, 0), 6.5, 6.5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), 2.5, 2.5);
        break;
    }
    case 262:  // credit: the Windows interface, a window
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 3.5, 17, 13));
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 3.5, 17, 4));
        break;
    case 265: {  // View: a magnifier
        // The handle comes first: its round end reaches into the lens, and the lens drawn over it
        // hides that part.
        p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 12), QPointF(18, 18));
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(0xD0, 0xE8, 0xFF));
        p.drawEllipse(QRectF(2, 2, 11, 11));
        break;
    }
    case 266:  // Param.: three sliders
        for (int i = 0; i < 3; ++i) {
            const qreal y = 4.5 + i * 5.5;
            p.setPen(QPen(kInk, 1));
            p.drawLine(QPointF(2, y), QPointF(18, y));
            p.setBrush(kBlue);
            // The knobs step to the right by 4.5 and are centred on their lines: left edges 4.5, 9
            // and 13.5 at heights 4.5, 10 and 15.5.
            p.drawRect(QRectF(4.5 + i * 4.5, y - 2, 4, 4));
        }
        break;
    case 267:  // Filter: a funnel
        p.setPen(QPen(kInk, 1));
        p.setBrush(kFolder);
        p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(18, 3), QPointF(11.5, 10.5), QPointF(11.5, 17),
                                 QPointF(8.5, 18.5), QPointF(8.5, 10.5)}));
        break;
    case 271: {  // Select (a font)
        QFont font = p.font();
        // Where this family is not installed, Qt's font matching picks another, so the letter's
        // shape can differ between systems.
        font.setFamily(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(17);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kBlue);
        p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case 272:  // Print: a printer with its page
        // Painted back to front: the body hides the lower edge of this page, and the second page
        // is laid over the body.
        page(p, QRectF(5.5, 1.5, 9, 8), false);
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xB0, 0xB0, 0xB0));
        p.drawRoundedRect(QRectF(1.5, 8.5, 17, 7), 1.5, 1.5);
        page(p, QRectF(5.5, 13.5, 9, 5), false);
        break;
    case 273:  // Expand All
        // Moves a box of 12 units to the middle of the 20 unit canvas: 4 + 12 + 4.
        p.translate(4, 4);
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xF8, 0xE0, 0x30));
        p.drawRect(QRectF(0.5, 0.5, 11, 11));
        plusMinus(p, QPointF(6, 6), 3.5, true, kRed, 1.5);
        break;
    case 274:  // Expand Texts
    case 275:  // Collapse Texts
        triangle(p, QRectF(2, 2, 9, 7), id == 274, id == 274 ? kGreen : kRed);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.5));
        for (const qreal y : {12.0, 15.0, 18.0}) p.drawLine(QPointF(5, y), QPointF(18, y));
        break;
    default:
        // An id without a picture gives a null pixmap, which a caller can tell from an empty
        // transparent one.
        c.painter.end();
        return QPixmap();
    }
    return c.done();
}

}  // namespace

QPixmap picture(int number) {
    switch (number) {
    case 10: return drive(true);
    case 20: return drive(false);
    case 40:
    case 50:
    case 60: return folder(number);
    case 45: return folderMask();
    case 70: return document(false);
    case 75: return document(true);
    case 80: return markedDocument(false);
    case 85: return markedDocument(true);
    case 90: return foldBox(true, false);
    case 100: return foldBox(false, false);
    case 110: return foldArrow(true, 0);
    case 115: return foldArrow(true, 1);
    case 120: return foldArrow(false, 0);
    case 125: return foldArrow(false, 1);
    case 130: return foldBox(true, true);
    case 135: return foldBox(false, true);
    default: break;
    }
    // Both limits are excluded. 1269 leads to button 269; 1999 passes this test but ends in the
    // default case of button.
    if (number > 1000 && number < 2000) return button(number - 1000);
    return QPixmap();
}

QIcon applicationIcon() {
    // There is just this one size; QIcon scales the pixmap down for smaller requests.
    Canvas c(32, 32);
    QPainter &p = c.painter;
    // An envelope turning into a page of text.
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0xFF, 0xF4, 0xD0));
    p.drawRect(QRectF(1.5, 4.5, 17, 12));
    p.drawPolyline(QPolygonF({QPointF(1.5, 4.5), QPointF(10, 11), QPointF(18.5, 4.5)}));
    // Drawn after the envelope, whose lower right corner it covers.
    page(p, QRectF(13.5, 11.5, 16, 19), true);
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(6, 22), QPointF(11, 22));
    p.drawPolyline(QPolygonF({QPointF(9, 19.5), QPointF(11.5, 22), QPointF(9, 24.5)}));
    return QIcon(c.done());
}

}  // namespace wkavrin
