/*
 * Draws and serves a picture of each catalogue product. The route finds the product's first
 * variation in the "variations" fixture and maps its sub_category_id to a Kind. drawProduct then
 * paints a 400 by 400 PNG with QPainter shapes in that kind's palette, with the main colour's hue
 * shifted by the product id. Every drawing case reuses one body gradient and shade helper over a
 * shared background and floor shadow. Encoded PNGs are kept in a static hash keyed by product id,
 * so each product is drawn at most once per process.
 */
#include "test_backend.h"
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace backend {

namespace {
// What a picture shows, by the product's sub-category.
enum class Kind { CoffeeBag, TeaCup, Bottle, Loaf, Croissant, ChipsBag, Jar, Cheese, Household };

// Reads the sub-category as an integer and treats a missing or non-integer value as 0. Ids 6 to 13
// pick a drawing, and every other value, 0 included, gives Household.
Kind kindOf(const Json &subCategory) {
    switch (subCategory.is_number_integer() ? subCategory.get<int>() : 0) {
    case 6: return Kind::CoffeeBag;
    case 7: return Kind::TeaCup;
    case 8: return Kind::Bottle;
    case 9: return Kind::Loaf;
    case 10: return Kind::Croissant;
    case 11: return Kind::ChipsBag;
    case 12: return Kind::Jar;
    case 13: return Kind::Cheese;
    default: return Kind::Household;
    }
}

// The top and bottom stops of the background gradient, the colour of the product body, and a
// second colour for labels, caps and marks.
struct Palette {
    QColor backTop, backBottom, main, accent;
};

Palette paletteOf(Kind kind, int product) {
    // a small shift per product so neighbouring tiles differ
    const int shift = (product * 37) % 30 - 15;
    // Adding 360 before the modulo keeps a shifted hue within 0..359, and saturation and value are
    // kept. Only the main colour is tinted; backgrounds and accents are fixed per kind.
    auto tint = [shift](QColor c) { return QColor::fromHsv((c.hsvHue() + shift + 360) % 360, c.hsvSaturation(), c.value()); };
    switch (kind) {
    case Kind::CoffeeBag: return {QColor(0xF6, 0xEE, 0xE4), QColor(0xEA, 0xD9, 0xC6), tint(QColor(0x6B, 0x43, 0x2C)), QColor(0xE9, 0xB9, 0x6E)};
    case Kind::TeaCup: return {QColor(0xEE, 0xF6, 0xEC), QColor(0xD9, 0xEA, 0xD3), tint(QColor(0x4E, 0x8F, 0x5A)), QColor(0xF4, 0xF1, 0xE6)};
    case Kind::Bottle: return {QColor(0xFF, 0xF4, 0xE0), QColor(0xFD, 0xE3, 0xB8), tint(QColor(0xF5, 0x9E, 0x1B)), QColor(0x3F, 0x9C, 0x4B)};
    case Kind::Loaf: return {QColor(0xFB, 0xF1, 0xE6), QColor(0xF1, 0xDE, 0xC8), tint(QColor(0xC2, 0x7A, 0x3A)), QColor(0xE8, 0xB0, 0x73)};
    case Kind::Croissant: return {QColor(0xFF, 0xF6, 0xE5), QColor(0xF9, 0xE6, 0xC2), tint(QColor(0xD9, 0x8E, 0x2F)), QColor(0xF2, 0xC1, 0x6B)};
    case Kind::ChipsBag: return {QColor(0xFD, 0xEE, 0xEE), QColor(0xF6, 0xD7, 0xD7), tint(QColor(0xD6, 0x3B, 0x3B)), QColor(0xF7, 0xD0, 0x4A)};
    case Kind::Jar: return {QColor(0xF3, 0xEF, 0xE9), QColor(0xE3, 0xDA, 0xCD), tint(QColor(0xA6, 0x7B, 0x4F)), QColor(0x5B, 0x6B, 0x7A)};
    case Kind::Cheese: return {QColor(0xFF, 0xF9, 0xE3), QColor(0xFB, 0xEC, 0xB5), tint(QColor(0xF2, 0xC2, 0x2E)), QColor(0xE0, 0xA8, 0x1E)};
    case Kind::Household: return {QColor(0xEA, 0xF3, 0xFA), QColor(0xD3, 0xE6, 0xF4), tint(QColor(0x2E, 0x86, 0xC1)), QColor(0xF5, 0xF8, 0xFB)};
    }
    // Reached only if kind holds a value outside the enumerators; it returns default colours.
    return {};
}

// A plain illustration of the product on a soft background (shapes only, so
// it draws without a GUI application or fonts).
QByteArray drawProduct(Kind kind, int product) {
    // Every coordinate below is a fraction of s, so changing s rescales the whole drawing.
    const int s = 400;
    // The gradient fill below covers every pixel, so the image's initial content never shows.
    QImage img(s, s, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const Palette c = paletteOf(kind, product);
    QLinearGradient back(0, 0, 0, s);
    back.setColorAt(0, c.backTop);
    back.setColorAt(1, c.backBottom);
    p.fillRect(img.rect(), back);
    // the floor shadow
    QRadialGradient floor(s / 2.0, s * 0.84, s * 0.32);
    // Black at alpha 46 in the centre, fading to transparent at radius 0.32s, gives a soft shadow
    // under the product.
    floor.setColorAt(0, QColor(0, 0, 0, 46));
    floor.setColorAt(1, QColor(0, 0, 0, 0));
    // Shapes are filled without outlines; a case that sets a pen resets it to none after use.
    p.setPen(Qt::NoPen);
    p.setBrush(floor);
    p.drawEllipse(QRectF(s * 0.18, s * 0.76, s * 0.64, s * 0.16));
    // Above 100, f lightens by that percentage; otherwise the colour goes through darker(200 - f),
    // so 80 gives darker(120), 75 gives darker(125) and 100 leaves it unchanged.
    auto shade = [](QColor col, int f) { return f > 100 ? col.lighter(f) : col.darker(200 - f); };
    // Dark at x 0.3s, brightest at 45% of the way and darkest at 0.7s, this horizontal gradient
    // gives each body a rounded look.
    QLinearGradient body(s * 0.3, 0, s * 0.7, 0);
    body.setColorAt(0, shade(c.main, 80));
    body.setColorAt(0.45, shade(c.main, 118));
    body.setColorAt(1, shade(c.main, 75));
    switch (kind) {
    case Kind::CoffeeBag:
    // Both bags share one outline, top strip and label; only the mark on the label differs.
    case Kind::ChipsBag: {
        QPainterPath bag;
        bag.moveTo(s * 0.30, s * 0.22);
        bag.lineTo(s * 0.70, s * 0.22);
        bag.quadTo(s * 0.76, s * 0.55, s * 0.72, s * 0.84);
        bag.lineTo(s * 0.28, s * 0.84);
        bag.quadTo(s * 0.24, s * 0.55, s * 0.30, s * 0.22);
        p.setBrush(body);
        p.drawPath(bag);
        p.setBrush(shade(c.main, 70));
        p.drawRect(QRectF(s * 0.30, s * 0.19, s * 0.40, s * 0.05));
        p.setBrush(c.accent);
        p.drawRoundedRect(QRectF(s * 0.34, s * 0.42, s * 0.32, s * 0.22), 10, 10);
        p.setBrush(shade(c.main, 90));
        if (kind == Kind::CoffeeBag) {
            // save and restore confine the translation and the 25-degree tilt to the coffee bean,
            // which is drawn centred on the translated origin.
            p.save();
            p.translate(s * 0.5, s * 0.53);
            p.rotate(-25);
            p.drawEllipse(QRectF(-s * 0.05, -s * 0.07, s * 0.10, s * 0.14));
            p.restore();
        } else {
            p.drawEllipse(QRectF(s * 0.44, s * 0.47, s * 0.12, s * 0.12));
        }
        break;
    }
    case Kind::TeaCup: {
        p.setBrush(QColor(255, 255, 255));
        p.drawEllipse(QRectF(s * 0.20, s * 0.70, s * 0.60, s * 0.10));
        QPainterPath cup;
        cup.moveTo(s * 0.26, s * 0.40);
        cup.lineTo(s * 0.74, s * 0.40);
        cup.quadTo(s * 0.72, s * 0.74, s * 0.50, s * 0.75);
        cup.quadTo(s * 0.28, s * 0.74, s * 0.26, s * 0.40);
        p.setBrush(body);
        p.drawPath(cup);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(shade(c.main, 85), s * 0.035));
        // Angles are in sixteenths of a degree, so starting at -90 and spanning 180 draws the
        // right half of the circle as the handle.
        p.drawArc(QRectF(s * 0.66, s * 0.46, s * 0.16, s * 0.16), -90 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        // The tea surface is drawn after the cup body, so it sits over the rim.
        p.setBrush(QColor(0x8A, 0x5A, 0x2B));
        p.drawEllipse(QRectF(s * 0.28, s * 0.37, s * 0.44, s * 0.07));
        p.setPen(QPen(QColor(255, 255, 255, 170), s * 0.018, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            QPainterPath steam;
            // Three wisps at x 0.40s, 0.50s and 0.60s, each curving up from 0.33s to 0.18s.
            const double x = s * (0.40 + 0.1 * i);
            steam.moveTo(x, s * 0.33);
            steam.cubicTo(x - s * 0.04, s * 0.28, x + s * 0.04, s * 0.24, x, s * 0.18);
            p.drawPath(steam);
        }
        p.setPen(Qt::NoPen);
        break;
    }
    case Kind::Bottle: {
        QPainterPath bottle;
        bottle.moveTo(s * 0.44, s * 0.14);
        bottle.lineTo(s * 0.56, s * 0.14);
        bottle.lineTo(s * 0.56, s * 0.28);
        bottle.quadTo(s * 0.66, s * 0.34, s * 0.66, s * 0.44);
        bottle.lineTo(s * 0.66, s * 0.82);
        bottle.quadTo(s * 0.66, s * 0.86, s * 0.62, s * 0.86);
        bottle.lineTo(s * 0.38, s * 0.86);
        bottle.quadTo(s * 0.34, s * 0.86, s * 0.34, s * 0.82);
        bottle.lineTo(s * 0.34, s * 0.44);
        bottle.quadTo(s * 0.34, s * 0.34, s * 0.44, s * 0.28);
        bottle.closeSubpath();
        p.setBrush(body);
        p.drawPath(bottle);
        p.setBrush(c.accent);
        p.drawRect(QRectF(s * 0.43, s * 0.11, s * 0.14, s * 0.05));
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(QRectF(s * 0.36, s * 0.50, s * 0.28, s * 0.20), 6, 6);
        p.setBrush(c.accent);
        p.drawEllipse(QRectF(s * 0.45, s * 0.54, s * 0.10, s * 0.10));
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawRoundedRect(QRectF(s * 0.38, s * 0.30, s * 0.04, s * 0.16), 4, 4);
        break;
    }
    case Kind::Loaf: {
        QPainterPath loaf;
        loaf.moveTo(s * 0.18, s * 0.78);
        loaf.lineTo(s * 0.18, s * 0.52);
        loaf.cubicTo(s * 0.18, s * 0.30, s * 0.82, s * 0.30, s * 0.82, s * 0.52);
        loaf.lineTo(s * 0.82, s * 0.78);
        loaf.closeSubpath();
        p.setBrush(body);
        p.drawPath(loaf);
        p.setPen(QPen(shade(c.main, 70), s * 0.02, Qt::SolidLine, Qt::RoundCap));
        // Three slashes across the crust, each 0.14s to the right of the previous one.
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(s * (0.34 + 0.14 * i), s * 0.44), QPointF(s * (0.28 + 0.14 * i), s * 0.56));
        p.setPen(Qt::NoPen);
        break;
    }
    case Kind::Croissant: {
        p.setBrush(body);
        for (int i = 0; i < 5; ++i) {
            // dy grows with the distance from the middle segment. For i = 2, dy is 0 and the
            // height is the full 0.26s. For i = 0 and i = 4, dy is 0.12s, so those segments start
            // lower and are shorter, which gives the crescent.
            const double x = s * (0.22 + 0.14 * i), dy = std::abs(i - 2) * s * 0.06;
            p.drawEllipse(QRectF(x - s * 0.02, s * 0.42 + dy, s * 0.16, s * 0.26 - dy));
        }
        p.setBrush(c.accent);
        // The accent colour redraws the middle segment over the body colour.
        p.drawEllipse(QRectF(s * 0.42, s * 0.42, s * 0.16, s * 0.26));
        break;
    }
    case Kind::Jar: {
        p.setBrush(shade(c.accent, 100));
        p.drawRoundedRect(QRectF(s * 0.30, s * 0.20, s * 0.40, s * 0.10), 8, 8);
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawRoundedRect(QRectF(s * 0.27, s * 0.29, s * 0.46, s * 0.56), 26, 26);
        p.setBrush(body);
        for (int i = 0; i < 9; ++i) {
            // i % 3 picks the column and i / 3 the row, which lays the nine pieces out in a 3 by 3
            // grid.
            const double x = s * (0.32 + (i % 3) * 0.12), y = s * (0.50 + (i / 3) * 0.10);
            p.drawEllipse(QRectF(x, y, s * 0.11, s * 0.08));
        }
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawRoundedRect(QRectF(s * 0.31, s * 0.36, s * 0.38, s * 0.11), 5, 5);
        break;
    }
    case Kind::Cheese: {
        QPainterPath wedge;
        wedge.moveTo(s * 0.18, s * 0.72);
        wedge.lineTo(s * 0.82, s * 0.72);
        wedge.lineTo(s * 0.82, s * 0.50);
        wedge.lineTo(s * 0.30, s * 0.34);
        wedge.closeSubpath();
        p.setBrush(body);
        p.drawPath(wedge);
        p.setBrush(shade(c.main, 112));
        QPainterPath top;
        top.moveTo(s * 0.18, s * 0.72);
        top.lineTo(s * 0.30, s * 0.34);
        top.lineTo(s * 0.36, s * 0.52);
        top.closeSubpath();
        p.drawPath(top);
        p.setBrush(c.accent);
        p.drawEllipse(QRectF(s * 0.48, s * 0.56, s * 0.07, s * 0.07));
        p.drawEllipse(QRectF(s * 0.64, s * 0.60, s * 0.05, s * 0.05));
        p.drawEllipse(QRectF(s * 0.40, s * 0.64, s * 0.04, s * 0.04));
        break;
    }
    case Kind::Household: {
        p.setBrush(body);
        p.drawRoundedRect(QRectF(s * 0.34, s * 0.36, s * 0.32, s * 0.50), 18, 18);
        p.setBrush(shade(c.main, 70));
        p.drawRoundedRect(QRectF(s * 0.42, s * 0.24, s * 0.16, s * 0.13), 5, 5);
        p.drawRoundedRect(QRectF(s * 0.52, s * 0.22, s * 0.16, s * 0.05), 3, 3);
        p.setBrush(c.accent);
        p.drawRoundedRect(QRectF(s * 0.38, s * 0.50, s * 0.24, s * 0.20), 6, 6);
        p.setBrush(shade(c.main, 110));
        p.drawEllipse(QRectF(s * 0.45, s * 0.55, s * 0.10, s * 0.10));
        break;
    }
    }
    // Painting is finished before the image is encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is written into the byte array through a QBuffer, in memory.
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}
}  // namespace

// GET /img/products/<product id>.png: a picture of the product, drawn by
// its sub-category; 404 for a product the catalogue does not hold. Pictures
// need no token, as images under the base URL.
void registerImageRoutes(TestBackend &b) {
    b.route(
        "GET", "/img/products/(\\d+)\\.png",
        [&b](Request &req) {
            // The captured digits are the product id.
            const int product = req.params.value(0).toInt();
            // The static hash lives for the whole process and is shared by every backend this
            // route is registered on. Once a product is drawn, later changes to its fixture entry
            // do not change its picture.
            static QHash<int, QByteArray> drawn;
            auto it = drawn.constFind(product);
            if (it == drawn.constEnd()) {
                const Json &catalogue = b.data("variations");
                // A catalogue that is not an object or has no "data" is treated as empty, so every
                // request then gets 404.
                const Json &items = catalogue.is_object() && catalogue.contains("data") ? catalogue["data"] : Json::array();
                const Json *record = nullptr;
                for (const Json &r : items)
                    if (member(r, "product_id") == Json(product)) {
                        record = &r;
                        break;
                    }
                // A missing product is not stored in the hash, so it is looked up again on every
                // request.
                if (!record) return Response::error(404, "Not Found");
                // insert returns an iterator to the new entry, which is then used exactly like a
                // cache hit.
                it = drawn.insert(product, drawProduct(kindOf(member(*record, "sub_category_id")), product));
            }
            Response r;
            r.body = *it;
            r.contentType = "image/png";
            // Lets clients keep the picture for one day (86400 seconds).
            r.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=86400")));
            return r;
        },
        false);
}

}  // namespace backend
