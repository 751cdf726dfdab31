/*
 * Turns the SVG files under the icon resource folder into icons and pixmaps drawn in any colour.
 * templateOf reads each file once and caches its text, and svg() writes the colour into a copy of
 * that text. icon() wraps a name in SvgIconEngine, which renders a freshly coloured SVG each time
 * Qt asks it to paint, while pixmap() renders one at once. Code points reach the same files
 * through a fixed table. An unknown name or code point gives a null icon or a transparent pixmap.
 */
#include "ui/app_icons.h"
#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

Q_LOGGING_CATEGORY(lcIcons, "tillvoro.icons")

namespace {
const QString kRoot = QStringLiteral(":/assets/icons/");

const QHash<uint, QString> &codePoints() {
    static const QHash<uint, QString> map = {
        {0xF390, QStringLiteral("store")},       // splash badge
        {0xF2F6, QStringLiteral("sign_in")},     // splash "login"
        {0xF234, QStringLiteral("user_plus")},   // splash "register"
        {0xE935, QStringLiteral("home")},        // layout tab "home"
        {0xE922, QStringLiteral("categories")},  // layout tab "Categories"
        {0xE923, QStringLiteral("sales")},       // layout tab "sales"
    };
    return map;
}

// A missing or unreadable file is cached as empty text too, so each unknown name warns only once
// and exists() stays false for it.
QByteArray templateOf(const QString &name) {
    static QHash<QString, QByteArray> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    QFile f(kRoot + name + QStringLiteral(".svg"));
    QByteArray text;
    if (f.open(QIODevice::ReadOnly)) text = f.readAll();
    else qCWarning(lcIcons) << "no icon named" << name;
    cache.insert(name, text);
    return text;
}

class SvgIconEngine : public QIconEngine {
public:
    SvgIconEngine(QString name, QColor color) : name_(std::move(name)), color_(std::move(color)) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color_;
        // A disabled icon keeps its colour but takes 38% of its alpha, so an opaque colour ends up
        // with the SVG opacity 0.380.
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.38);
        QSvgRenderer renderer(AppIcons::svg(name_, c));
        if (renderer.isValid()) renderer.render(painter, QRectF(rect));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Renders at device pixels, so 24×24 at scale 2 becomes 48×48, then records the ratio so
        // the pixmap is laid out at 24×24.
        QPixmap pm = pixmap(size * scale, mode, state);
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QIconEngine *clone() const override { return new SvgIconEngine(name_, color_); }
    QString key() const override { return QStringLiteral("tillvoro-svg"); }

private:
    QString name_;
    QColor color_;
};
}  // namespace

QByteArray AppIcons::svg(const QString &name, const QColor &color) {
    QByteArray text = templateOf(name);
    if (text.isEmpty()) return text;
    // name(HexRgb) drops alpha, so the next step carries any transparency as an opacity attribute
    // on the root element.
    text.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alpha() < 255)
        text.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
    return text;
}

QIcon AppIcons::icon(const QString &name, const QColor &color) {
    // An unknown or empty name gives a null icon rather than an engine that would paint nothing.
    if (!exists(name)) return QIcon();
    return QIcon(new SvgIconEngine(name, color));
}

QPixmap AppIcons::pixmap(const QString &name, int size, const QColor &color, qreal dpr) {
    // The size is in logical pixels: 24 at ratio 2.0 gives a 48×48 image. An invalid renderer
    // still returns a full-size transparent pixmap, never a null one.
    QPixmap pm(QSize(size, size) * dpr);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(svg(name, color));
    if (renderer.isValid()) {
        QPainter p(&pm);
        renderer.render(&p);
    }
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon AppIcons::byCodePoint(uint codePoint, const QColor &color) { return icon(nameOf(codePoint), color); }

QString AppIcons::nameOf(uint codePoint) { return codePoints().value(codePoint); }

bool AppIcons::exists(const QString &name) { return !name.isEmpty() && !templateOf(name).isEmpty(); }

QStringList AppIcons::names() {
    QStringList out;
    for (const QString &f : QDir(kRoot).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        out << f.chopped(4);
    return out;
}
