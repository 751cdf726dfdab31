#pragma once
#include "states/notice.h"
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

class QApplication;
class QLineEdit;
class QVBoxLayout;
class QWidget;

// One text style: family, colour, size in logical pixels, weight on the
// 100..900 scale, letter spacing in logical pixels.
struct TextStyle {
    QStringList families;
    QColor color;
    double fontSize = 14;
    int fontWeight = 400;
    double letterSpacing = 0;
    double wordSpacing = 0;

    QFont font() const;
    // Sets the widget's font and text colour to this style.
    void applyTo(QWidget *widget) const;
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall, headlineLarge, headlineMedium, headlineSmall,
        titleLarge, titleMedium, titleSmall, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium,
        labelSmall;
};

// The colours of the application's one (light) theme.
struct ThemeData {
    QColor primary, secondary, onPrimary, onSecondary, error, onError, surface, onSurface;
    QColor scaffoldBackground, card, appBar, popupMenu, bottomAppBar;
    QColor appBarIcon, unselectedTab, popupMenuText;
    QColor divider, disabled, canvas, icon, splash, cardShadow, hint;
    QColor inputBorder, inputBorderFocused;
    double hintSize = 15;
    int inputRadius = 4;
    TextTheme textTheme;
};

// Extra colours of the sales, shipment and contact screens.
struct CustomAppTheme {
    QColor bgLayer1 = Qt::white;
    QColor border1 = QColor(0xE8, 0xEC, 0xF4);  // width 1
    QColor border2 = QColor(0xDC, 0xDE, 0xE3);  // width 1.2
};

struct StyleColors {
    static QColor mainColor() { return QColor(0x6C, 0x63, 0xFF); }
};

class AppTheme {
public:
    static const ThemeData &lightTheme();
    static const TextTheme &lightTextTheme();
    static const CustomAppTheme &lightCustomAppTheme();

    // The font the theme is drawn in: Cairo (SIL Open Font License), with
    // Noto Sans and its Bengali and Myanmar companions for the scripts Cairo lacks.
    static QString fontFamily();
    static QStringList fontFamilies();
    // The theme's hint text on a field: the hint size (15) while the field is
    // empty; the typed text keeps the field's own size.
    static void applyHintStyle(QLineEdit *field);
    // Registers the bundled font files (once).
    static void loadFonts();
    // Style, palette, font and style sheet of the whole application.
    static void apply(QApplication &app);

    // A style derived from a base: colour (muted: alpha 200), size, weight one
    // step lighter than asked from 400 to 800, letter spacing.
    static TextStyle getTextStyle(const TextStyle &base, std::optional<QColor> color = std::nullopt,
                                  std::optional<double> fontSize = std::nullopt, int fontWeight = 500,
                                  double letterSpacing = 0.15, bool muted = false);
    // The weight that getTextStyle uses for a requested weight.
    static int mappedWeight(int fontWeight);

    static QString styleSheet();

    // The colours of a notice's kind on the screen frame's message bar:
    // a light background, its border, the icon's accent and the text.
    struct NoticeColors {
        QColor background, border, accent, text;
    };
    static NoticeColors noticeColors(Notice::Kind kind);
    // The message bar's look in those colours (its frame and its buttons).
    static QString messageBarStyle(const NoticeColors &colors);
    // The words under the spinner while a screen works (saving, sending).
    static TextStyle workingTextStyle();
    // The light grey behind the cards of a page.
    static void applyPageBackground(QWidget *page, const QColor &background = QColor(0xF4, 0xF6, 0xF9));
    // A page's background and its top-level column, edge to edge without
    // spacing (the app bar goes in first).
    static QVBoxLayout *pageColumn(QWidget *page, const QColor &background = QColor(0xF4, 0xF6, 0xF9));
};

// The screens' shorthand for the application's theme.
inline const ThemeData &theme() { return AppTheme::lightTheme(); }
