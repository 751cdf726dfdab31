#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The application's icons: its own SVG files under assets/icons, named by
// meaning ("phone", "cart", ...), drawn in any colour. The code points that
// screens name (the solid font's 0xF2F6 sign-in, the custom font's 0xE935
// home, ...) map onto the same files.
class AppIcons {
public:
    static QIcon icon(const QString &name, const QColor &color = QColor(0x49, 0x50, 0x57));
    static QPixmap pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static QIcon byCodePoint(uint codePoint, const QColor &color = QColor(0x49, 0x50, 0x57));
    // The file name of a code point ("" when unknown).
    static QString nameOf(uint codePoint);
    static bool exists(const QString &name);
    static QStringList names();
    // The SVG text of an icon in the given colour (empty when unknown).
    static QByteArray svg(const QString &name, const QColor &color);
};
