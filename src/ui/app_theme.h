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

// The colours of the screens by what they mean. Pages take their colours from
// here (or from ThemeData) and never name one themselves.
struct ThemeRoles {
    QColor page = QColor(0xF4, 0xF6, 0xF9);         // behind the cards of a list or a dashboard
    QColor formPage = QColor(0xF6, 0xF7, 0xF9);     // behind the sections of a back-office form
    QColor card = Qt::white;
    QColor cardBorder = QColor(0xE3, 0xE7, 0xEF);
    QColor inset = QColor(0xF7, 0xF8, 0xFA);        // a tile or a line inside a card
    QColor insetBorder = QColor(0xE6, 0xE9, 0xEE);  // and a rule between a card's parts
    QColor fieldBorder = QColor(0xDC, 0xE1, 0xE8);
    QColor ink = QColor(0x2B, 0x33, 0x3D);          // the text of cards and forms
    QColor inkStrong = QColor(0x22, 0x25, 0x2B);    // names and headings
    QColor inkDeep = QColor(0x1B, 0x1F, 0x3B);      // focus rings of filled buttons
    QColor inkSoft = QColor(0x3A, 0x3F, 0x4B);      // field labels and a card's second lines
    QColor inkMuted = QColor(0x6B, 0x72, 0x80);     // captions and descriptions
    QColor inkFaint = QColor(0x9A, 0xA1, 0xAE);     // grid lines and placeholders
    QColor accentSoft = QColor(0xEE, 0xF0, 0xFF);   // hover and focus behind a primary outline
    QColor selection = QColor(0xEE, 0xF1, 0xF5);    // the chosen row of a list
    QColor disabledFill = QColor(0xB8, 0xBE, 0xC8);  // a filled button that cannot be pressed
    QColor disabledPrimary = QColor(0x9A, 0xA8, 0xBC);  // the primary key that cannot be pressed
    QColor danger = QColor(0xD6, 0x3B, 0x3B);       // a field's refusal, an unread count
    QColor amountDue = QColor(0xD3, 0x2F, 0x2F);    // still to pay, to give back, out of stock
    QColor settled = QColor(0x2E, 0x9E, 0x4F);      // paid, in stock
    QColor stockLow = QColor(0xD3, 0x2F, 0x2F);     // a product at or under its alert quantity
    QColor inStock = QColor(0x2E, 0x9E, 0x4F);
    QColor stockWarning = QColor(0xF5, 0x8A, 0x07); // the count of products running low
    QColor stripe = QColor(0xEE, 0xF0, 0xF6);       // every other card of a report
    QColor exported = QColor(0x3C, 0xD2, 0x78);     // the notice of a file written
    QColor exportFailed = QColor(0xF0, 0x32, 0x3C);
    QColor picture = QColor(0xF2, 0xF4, 0xF7);      // behind a picture that is still loading
    QColor picked = QColor(0x2E, 0x9E, 0x5B);       // the mark of a product in the cart
    QColor tabIdle = QColor(0x8A, 0x93, 0x9B);      // a bottom tab that is not the current one
    QColor cardHover = QColor(0xF1, 0xF4, 0xF9);    // a card drawn by hand, under the pointer
    QColor sketch = QColor(0x45, 0x5A, 0x64);       // the lines of a screen still to be drawn
    QColor cash = QColor(0x2E, 0x9E, 0x5B);         // the cash key, one more
    QColor credit = QColor(0xF0, 0x8C, 0x1A);       // the card key
    QColor remove = QColor(0xE5, 0x39, 0x35);       // cancel a sale, one less, delete a line
    QColor neutralKey = QColor(0x8A, 0x94, 0xA6);   // a dialog's cancel
    QColor counter = QColor(0xF1, 0xF3, 0xF7);      // behind the selling screen
    QColor emptyIcon = QColor(0x9A, 0xA5, 0xB4);    // the picture of an empty list
    QColor emptyText = QColor(0x4A, 0x55, 0x66);
    QColor partlyPaid = QColor(0xF5, 0x8A, 0x07);   // a sale's state between due and paid
    QColor quotation = QColor(0xFF, 0xD7, 0x40);    // a quotation's badge
    QColor onAccent = QColor(0x3A, 0x2E, 0x00);     // text on the quotation's yellow
    // The dashboard's four statistics tiles.
    QColor statistics[4] = {QColor(0x3F, 0x51, 0xB5), QColor(0x00, 0x89, 0x7B), QColor(0xEF, 0x6C, 0x00),
                            QColor(0x8E, 0x24, 0xAA)};
    QColor purchasePaid = QColor(0x8B, 0xC3, 0x4A);  // a purchase's badge: paid
    QColor purchaseDue = QColor(0xFF, 0xAB, 0x40);   // and not yet paid
    QColor tableFrame = QColor(0xE8, 0xEA, 0xFB);    // around the purchase order's table
    QColor tableHead = QColor(0xF3, 0xF4, 0xFA);     // its heading row and column
    QColor tapField = QColor(0xEE, 0xF0, 0xF4);      // a field that opens a picker
    QColor tapFieldBorder = QColor(0xC9, 0xCE, 0xD6);
    QColor chosenRow = QColor(0, 0, 0, 115);         // a product row already in the purchase
    QColor proceedBar = QColor(0x3C, 0x62, 0x55);   // the bar that leads on to the checkout
    QColor printAction = QColor(0x5E, 0x35, 0xB1);
    QColor payAction = QColor(0xAA, 0x00, 0xFF);
    QColor overlay = QColor(0, 0, 0, 90);           // behind a wait card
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
    // The same without the font: style, palette and style sheet.
    static void applyStyle(QApplication &app);

    // A style derived from a base: colour (muted: alpha 200), size, weight one
    // step lighter than asked from 400 to 800, letter spacing.
    static TextStyle getTextStyle(const TextStyle &base, std::optional<QColor> color = std::nullopt,
                                  std::optional<double> fontSize = std::nullopt, int fontWeight = 500,
                                  double letterSpacing = 0.15, bool muted = false);
    // The weight that getTextStyle uses for a requested weight.
    static int mappedWeight(int fontWeight);

    static const ThemeRoles &roles();

    // The application's one style sheet, built from the roles. Shapes are
    // chosen by a widget's "role" property: surfaces ("page", "formPage",
    // "sheet", "card", "inset", "tile", "bottomBar", ...), buttons ("primary",
    // "finish", "outline", "segment", "link", "fab", "pill", ...), fields
    // ("field", "search", "quantity", "tapField", ...), lists and tables, and
    // texts ("title", "heading", "label", "caption", "error", "notice").
    static QString styleSheet();
    // Gives a widget one of the style sheet's roles (and draws it again when
    // the role changes after it was shown).
    static void setRole(QWidget *widget, const char *role);
    // A label or button's text in a colour of the theme, at a pixel size and
    // a weight on the 100..900 scale.
    static void setText(QWidget *widget, const QColor &color, double pixelSize, int weight = 400);
    // A filled rounded shape whose colour comes from the data (a state badge,
    // a statistics block): the fill, the text colour and the corner radius.
    static void setFill(QWidget *widget, const QColor &fill, const QColor &text, int radius, const QString &padding = {});
    // A filled key in a colour that says what it does (cash, card, cancel):
    // white text, darker under the pointer, grey while it cannot be pressed.
    static void setKey(QWidget *button, const QColor &fill);
    // A round button tinted with its icon's colour.
    static void setTint(QWidget *button, const QColor &color);

    // The colours of a notice's kind on the screen frame's message bar:
    // a light background, its border, the icon's accent and the text.
    struct NoticeColors {
        QColor background, border, accent, text;
    };
    static NoticeColors noticeColors(Notice::Kind kind);
    // The message bar's look in those colours (its frame and its buttons).
    static QString messageBarStyle(const NoticeColors &colors);
    // The icon of a notice's kind: "info", "check_circle", "warning", "error".
    static QString noticeIcon(Notice::Kind kind);
    // The box of a passing notice (a toast) in those colours, for the style
    // sheet selector given: the light background, its border, rounded, with
    // room for the kind's icon at the start of the line.
    static QString noticeStyle(const QString &selector, const NoticeColors &colors, bool rightToLeft);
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
