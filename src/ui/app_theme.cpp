/*
 * Holds the application's single light look: text styles, theme colours, the global palette, and a
 * style sheet that widgets opt into through a "role" property. lightTextTheme and lightTheme are
 * built once on first use. styleSheet() fills a template's {name} slots from them and from
 * roles(), and applyStyle sets the palette and that sheet on the application. apply() loads the
 * fonts before setting the application font. The remaining helpers set roles, fills, keys and
 * tints on single widgets, and the notice functions give colours, icon names and sheets for each
 * notice kind.
 */
#include "ui/app_theme.h"
#include <QVBoxLayout>
#include <QApplication>
#include <QDirIterator>
#include <QFrame>
#include <QFontDatabase>
#include <QLineEdit>
#include <QResource>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {
// Takes 0xAARRGGBB with alpha in the top byte: the hint's 0xAA gives alpha 170 of 255, and the
// 0xFF colours are opaque.
QColor rgb(quint32 argb) { return QColor::fromRgba(argb); }

// This is the base style for every entry of the text theme. Each entry gets the full family
// fallback list, the same colour and weight 400, and only the size differs.
TextStyle style(double size) {
    TextStyle s;
    s.families = AppTheme::fontFamilies();
    s.color = rgb(0xFF4A4C4F);
    s.fontSize = size;
    s.fontWeight = 400;
    return s;
}
}  // namespace

QFont TextStyle::font() const {
    // Starts from a default QFont, so anything not set below stays at the application default.
    QFont f;
    // An empty list falls back to the theme's families, so a default-built TextStyle still gets
    // the whole fallback chain.
    f.setFamilies(families.isEmpty() ? AppTheme::fontFamilies() : families);
    // Rounds to whole pixels and keeps at least 1: 14.6 gives 15, and 0.3 gives 1 rather than an
    // invalid zero size.
    f.setPixelSize(qMax(1, qRound(fontSize)));
    // Weights outside 100..900 are clamped before the cast, so 950 becomes 900 and 50 becomes 100.
    f.setWeight(QFont::Weight(qBound(100, fontWeight, 900)));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setWordSpacing(wordSpacing);
    return f;
}

// Sets the font, and puts the same colour on WindowText, Text and ButtonText so labels, fields and
// buttons all take it. Other palette roles keep what the widget had.
void TextStyle::applyTo(QWidget *widget) const {
    widget->setFont(font());
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

QString AppTheme::fontFamily() { return QStringLiteral("Cairo"); }

QStringList AppTheme::fontFamilies() {
    // Cairo draws Latin and Arabic; Noto Sans takes the scripts it lacks,
    // and the two symbol faces the signs and dingbats that shop names hold
    // ("Květinářství ✿ Slunečnice"), which neither has.
    return {fontFamily(), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Bengali"),
            QStringLiteral("Noto Sans Myanmar"), QStringLiteral("Noto Sans Symbols"), QStringLiteral("Noto Sans Symbols2")};
}

namespace {
// Keeps a field's font at the hint size while the field is empty (when the
// hint shows) and at the field's own size once something is typed.
class HintSize : public QObject {
public:
    static constexpr const char *name = "hintSize";
    // Parented to the field, so it is deleted with it. The field's font at this moment becomes the
    // typed-text font, and later font changes made on the field are overwritten by update.
    HintSize(QLineEdit *field, double hintSize) : QObject(field), field_(field), textFont_(field->font()) {
        // applyHintStyle looks for this object name, so it never attaches a second one.
        setObjectName(QLatin1String(name));
        hintFont_ = textFont_;
        hintFont_.setPixelSize(qMax(1, qRound(hintSize)));
        connect(field, &QLineEdit::textChanged, this, &HintSize::update);
        // Applies the right font at once, because textChanged does not fire for text already in
        // the field.
        update();
    }

private:
    // Empty text means the placeholder shows, so the field takes hintFont_. Any typed character
    // switches it to textFont_, which differs only in pixel size.
    void update() { field_->setFont(field_->text().isEmpty() ? hintFont_ : textFont_); }
    QLineEdit *field_;
    QFont textFont_, hintFont_;
};
}  // namespace

void AppTheme::applyHintStyle(QLineEdit *field) {
    // A null field, or one that already has a HintSize as a direct child, is left alone, so a
    // second call adds nothing.
    if (!field || field->findChild<QObject *>(QLatin1String(HintSize::name), Qt::FindDirectChildrenOnly)) return;
    // The field owns the new object through its QObject parent. The hint size comes from the light
    // theme.
    new HintSize(field, lightTheme().hintSize);
}

void AppTheme::loadFonts() {
    // Runs at most once per process; every later call returns straight away.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    // A font stored uncompressed is read where it lies in the binary (the
    // database keeps the bytes it is given, and reads only the parts it
    // needs); a copy of the eleven fonts took 2 MB of the heap.
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf")});
    // Visits each .ttf under the fonts resource folder; files with other extensions are not
    // loaded.
    while (it.hasNext()) {
        const QResource font(it.next());
        // Only an uncompressed resource with readable data is registered from its raw bytes. A
        // compressed one, whose data() holds packed bytes, goes through its resource path so the
        // database reads and unpacks it itself.
        if (font.isValid() && font.compressionAlgorithm() == QResource::NoCompression && font.data())
            QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), qsizetype(font.size())));
        else
            QFontDatabase::addApplicationFont(font.fileName());
    }
}

const TextTheme &AppTheme::lightTextTheme() {
    // Built on the first call by an immediately run lambda and kept for the life of the process.
    // Every entry comes from style(), so all entries share colour, weight and families and differ
    // only in pixel size.
    static const TextTheme t = [] {
        TextTheme t;
        t.displayLarge = style(102);
        t.displayMedium = style(64);
        t.displaySmall = style(51);
        t.headlineLarge = style(32);  // the toolkit's default size
        t.headlineMedium = style(36);
        t.headlineSmall = style(25);
        t.titleLarge = style(18);
        t.titleMedium = style(17);
        t.titleSmall = style(15);
        t.bodyLarge = style(16);
        t.bodyMedium = style(14);
        t.bodySmall = style(13);
        t.labelLarge = style(15);
        t.labelMedium = style(12);  // the toolkit's default size
        t.labelSmall = style(11);
        return t;
    }();
    return t;
}

const ThemeData &AppTheme::lightTheme() {
    // Built once, like the text theme. Fields not assigned here, such as hintSize and inputRadius
    // used elsewhere in this file, keep ThemeData's own defaults.
    static const ThemeData d = [] {
        ThemeData d;
        d.primary = rgb(0xFF2F4664);
        d.secondary = rgb(0xFF2F4664);
        d.onPrimary = d.onSecondary = d.onError = Qt::white;
        d.error = rgb(0xFFB00020);
        d.surface = d.scaffoldBackground = d.card = d.appBar = d.popupMenu = d.bottomAppBar = Qt::white;
        d.onSurface = d.appBarIcon = d.unselectedTab = d.popupMenuText = rgb(0xFF495057);
        d.divider = rgb(0xFFD1D1D1);
        d.disabled = rgb(0xFFDCC7FF);
        d.canvas = Qt::transparent;
        d.icon = Qt::white;
        d.splash = QColor(255, 255, 255, 100);
        d.cardShadow = QColor(0, 0, 0, 102);
        d.hint = rgb(0xAA495057);
        // 0.54 × 255 is 137.7, which rounds to 138, the same alpha as the literal rgba(0,0,0,138)
        // the style sheet uses for inputBorder.
        d.inputBorder = QColor(0, 0, 0, qRound(0.54 * 255));
        d.inputBorderFocused = rgb(0xFF2F4664);
        // A copy of the finished text theme, so what lightTheme().textTheme returns matches
        // lightTextTheme().
        d.textTheme = lightTextTheme();
        return d;
    }();
    return d;
}

const CustomAppTheme &AppTheme::lightCustomAppTheme() {
    // Built with default values once; every caller shares the same instance.
    static const CustomAppTheme c;
    return c;
}

// Requested weights 400 through 800 move down one step, so 600 gives 500. 100, 200, 300 and 900
// stay as they are. Any other number, such as 0 or 450, becomes 400.
int AppTheme::mappedWeight(int w) {
    switch (w) {
    case 100: return 100;
    case 200: return 200;
    case 300: return 300;
    case 400: return 300;
    case 500: return 400;
    case 600: return 500;
    case 700: return 600;
    case 800: return 700;
    case 900: return 900;
    default: return 400;
    }
}

// Starts from a copy of base but always resets families to the full list and word spacing to 0.
// The weight always goes through mappedWeight, so base's own weight is dropped.
TextStyle AppTheme::getTextStyle(const TextStyle &base, std::optional<QColor> color,
                                 std::optional<double> fontSize, int fontWeight, double letterSpacing,
                                 bool muted) {
    TextStyle s = base;
    s.families = fontFamilies();
    s.color = color ? *color : base.color;
    // Muted sets the alpha to 200 whatever it was, including an alpha carried by the color
    // argument.
    if (muted) s.color.setAlpha(200);
    // With no size given, base's size stays, so bodyLarge keeps 16 unless a size is passed.
    if (fontSize) s.fontSize = *fontSize;
    s.fontWeight = mappedWeight(fontWeight);
    s.letterSpacing = letterSpacing;
    s.wordSpacing = 0;
    return s;
}

const ThemeRoles &AppTheme::roles() {
    // Built with default values once and shared, like the custom theme.
    static const ThemeRoles r;
    return r;
}

namespace {
// Fills a template's {name} slots with colours and sizes of the theme.
QString filledSheet(QString sheet, const std::initializer_list<std::pair<const char *, QString>> &values) {
    // Replaces every exact {name} token; the sheet's own rule braces never match because they are
    // followed by spaces. A slot given no value stays as literal text, and a value that contains
    // another slot's token would be filled by a later pair.
    for (const auto &[name, value] : values)
        sheet.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
    return sheet;
}

// An opaque colour gives #rrggbb; any other alpha gives #aarrggbb so the transparency reaches the
// sheet.
QString sheetColor(const QColor &c) { return c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb); }
}  // namespace

// Rebuilt on every call from the light theme and roles(). Most rules match on the role property
// set by setRole, while the first block has no role and styles every field, combo list, menu and
// tooltip.
QString AppTheme::styleSheet() {
    const ThemeData &t = lightTheme();
    const ThemeRoles &r = roles();
    // name() drops alpha, so only overlay goes through sheetColor and keeps its transparency.
    // Hover shades are derived: primaryHover is darker(115), the primary's value divided by 1.15,
    // and primaryLight is lighter(135).
    return filledSheet(QStringLiteral(
        // Fields, lists and menus everywhere.
        "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateTimeEdit {"
        " background: white; color: {onSurface}; border: 1px solid {inputBorder}; border-radius: {inputRadius}px;"
        " padding: 6px 8px; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus,"
        " QDoubleSpinBox:focus, QDateTimeEdit:focus { border: 1px solid {primary}; }"
        "QComboBox QAbstractItemView { background: white; color: {onSurface}; border: 1px solid {divider}; outline: none;"
        " selection-background-color: {selection}; selection-color: {primary}; }"
        "QMenu { background: white; color: {onSurface}; border: 1px solid {divider}; padding: 4px 0; }"
        "QMenu::item { padding: 8px 24px; } QMenu::item:selected { background: {selection}; }"
        "QToolTip { background: {primary}; color: white; border: none; padding: 4px 8px; }"

        // Surfaces.
        "*[role=\"page\"] { background: {page}; }"
        "*[role=\"formPage\"] { background: {formPage}; }"
        "QListView[role=\"paddedPage\"] { background: {page}; padding: 0 11px; }"
        "*[role=\"sheet\"] { background: {card}; }"
        "*[role=\"transparent\"] { background: transparent; border: none; }"
        "*[role=\"card\"] { background: {card}; border: 1px solid {cardBorder}; border-radius: 12px; }"
        "*[role=\"shadowCard\"] { background: {card}; border-radius: 10px; }"
        "*[role=\"raisedCard\"] { background: {card}; border-radius: 16px; }"
        "*[role=\"stripeCard\"] { background: {stripe}; border: 1px solid {cardBorder}; border-radius: 12px; }"
        "*[role=\"inset\"] { background: {inset}; border: 1px solid {insetBorder}; border-radius: 10px; }"
        "*[role=\"tile\"] { background: {card}; border: 1px solid {cardBorder}; border-radius: 12px; }"
        "*[role=\"tile\"]:hover, *[role=\"tile\"]:focus { border: 1px solid {primary}; }"
        "*[role=\"drawerHeader\"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 {primary},"
        " stop:1 {primaryLight}); }"
        "*[role=\"bottomSheet\"] { background: {card}; border-top-left-radius: 16px; border-top-right-radius: 16px; }"
        "*[role=\"bottomBar\"] { background: {card}; border-top: 1px solid {cardBorder}; }"
        "*[role=\"overlay\"] { background: {overlay}; }"
        // Every dialog and question: a white card, framed all round, rounded
        // (square where the desktop cannot show a window's round corners).
        "*[role=\"dialogCard\"] { background: {card}; border: 1px solid {dialogBorder}; border-radius: 14px; }"
        "*[role=\"dialogSquare\"] { background: {card}; border: 1px solid {dialogBorder}; }"
        "QFrame[role=\"rule\"] { color: {cardBorder}; }"
        "QFrame[role=\"fillRule\"] { background: {insetBorder}; border: none; }"

        // Buttons.
        "QPushButton[role=\"primary\"] { background: {primary}; color: {onPrimary}; border: none; border-radius: 8px;"
        " padding: 8px 24px; font-weight: 600; }"
        "QPushButton[role=\"primary\"]:hover { background: {primaryHover}; }"
        "QPushButton[role=\"primary\"]:focus { border: 2px solid {inkDeep}; }"
        "QPushButton[role=\"primary\"]:disabled { background: {disabledPrimary}; }"
        // The one big key that ends a form.
        "QPushButton[role=\"finish\"] { background: {primary}; color: {onPrimary}; border: none; border-radius: 12px;"
        " padding: 0 32px; font-size: 17px; font-weight: 800; }"
        "QPushButton[role=\"finish\"]:hover { background: {primaryHover}; }"
        "QPushButton[role=\"finish\"]:focus { border: 2px solid {inkDeep}; }"
        "QPushButton[role=\"finish\"]:disabled { background: {disabledPrimary}; }"
        // A dialog's key that deletes or drops.
        "QPushButton[role=\"danger\"] { background: {danger}; color: white; border: none; border-radius: 8px;"
        " padding: 8px 24px; font-weight: 600; }"
        "QPushButton[role=\"danger\"]:hover { background: {dangerHover}; }"
        "QPushButton[role=\"danger\"]:focus { border: 2px solid {inkDeep}; }"
        "QPushButton[role=\"outline\"] { background: white; color: {primary}; border: 1.5px solid {primary};"
        " border-radius: 8px; padding: 7px 18px; font-weight: 600; }"
        "QPushButton[role=\"outline\"]:hover, QPushButton[role=\"outline\"]:focus { background: {accentSoft}; }"
        "QPushButton[role=\"small\"] { color: {primary}; background: transparent; border: 1px solid {primary};"
        " border-radius: 8px; padding: 4px 12px; font-weight: 600; }"
        "QPushButton[role=\"small\"]:hover, QPushButton[role=\"small\"]:focus { background: {accentSoft}; }"
        "QPushButton[role=\"phone\"] { color: {inkStrong}; border: none; padding: 0; text-align: left; font-size: 14px;"
        " background: transparent; }"
        "QPushButton[role=\"phone\"]:focus { text-decoration: underline; }"
        "QPushButton[role=\"outline\"]:checked { background: {primary}; color: {onPrimary}; }"
        "QPushButton[role=\"dashed\"] { background: white; color: {primary}; border: 1px dashed {primary};"
        " border-radius: 10px; padding: 6px 18px; font-weight: 700; }"
        "QPushButton[role=\"dashed\"]:hover, QPushButton[role=\"dashed\"]:focus { background: {accentSoft}; }"
        "QPushButton[role=\"link\"] { background: transparent; color: {primary}; border: none; padding: 6px 8px;"
        " font-weight: 600; }"
        "QPushButton[role=\"link\"]:hover, QPushButton[role=\"link\"]:focus { background: {accentSoft}; border-radius: 6px; }"
        "QPushButton[role=\"onPrimary\"] { color: {onPrimary}; background: transparent; border: 1px solid {onPrimary};"
        " border-radius: 4px; padding: 8px 18px; }"
        "QPushButton[role=\"onPrimary\"]:hover, QPushButton[role=\"onPrimary\"]:focus { background: {onPrimaryHover}; }"
        "QPushButton[role=\"fieldButton\"] { background: white; color: {ink}; border: 1px solid {fieldBorder};"
        " border-radius: 8px; padding: 4px 14px; font-weight: 600; }"
        "QPushButton[role=\"fieldButton\"]:focus { border: 1.5px solid {primary}; }"
        "QPushButton[role=\"barPill\"] { background: rgba(255,255,255,36); color: {onPrimary};"
        " border: 1px solid rgba(255,255,255,70); border-radius: 18px; padding: 4px 14px; font-weight: 600; }"
        "QPushButton[role=\"barPill\"]:focus { border-color: {onPrimary}; }"
        "QPushButton[role=\"drawerLink\"] { background: transparent; color: {primary}; border: none; font-size: 15px;"
        " font-weight: 600; padding: 6px 4px; text-align: left; }"
        "QPushButton[role=\"drawerLink\"]:focus { text-decoration: underline; }"
        "QPushButton[role=\"menuEntry\"] { text-align: left; padding: 0 16px; border: none; border-radius: 10px;"
        " background: transparent; color: {onSurface}; }"
        "QPushButton[role=\"menuEntry\"]:hover, QPushButton[role=\"menuEntry\"]:focus { background: {accentSoft}; }"
        "QPushButton[role=\"text\"] { color: {primary}; background: transparent; border: none; padding: 8px 24px;"
        " border-radius: 18px; }"
        "QPushButton[role=\"text\"]:hover, QPushButton[role=\"text\"]:focus { background: {accentSoft}; }"
        "QPushButton[role=\"onFill\"] { color: {onPrimary}; background: transparent; border: none; }"
        "QPushButton[role=\"onFill\"]:focus { text-decoration: underline; }"
        "QPushButton[role=\"segment\"] { background: white; color: {primary}; border: 1px solid {primary};"
        " padding: 6px 22px; font-weight: 600; }"
        "QPushButton[role=\"segment\"]:checked { background: {primary}; color: {onPrimary}; }"
        "QPushButton[role=\"segment\"]:focus { text-decoration: underline; }"
        "QPushButton[role=\"pill\"] { background: {primary}; color: {onPrimary}; border: none; border-radius: 24px;"
        " padding: 0 26px; font-size: 16px; font-weight: 700; }"
        "QPushButton[role=\"pill\"]:hover { background: {primaryHover}; }"
        "QPushButton[role=\"pill\"]:focus { border: 2px solid {inkDeep}; }"
        "QPushButton[role=\"pickerField\"] { background: white; color: {inkStrong}; border: 1px solid {fieldBorder};"
        " border-radius: 8px; padding: 6px 10px; font-size: 15px; text-align: left; }"
        "QPushButton[role=\"pickerField\"]:focus { border-color: {primary}; }"
        "QToolButton[role=\"toolLink\"] { font-size: 14px; font-weight: 600; color: {primary}; padding: 4px; }"
        "QToolButton[role=\"square\"] { background: {page}; border: 1px solid {cardBorder}; border-radius: 12px; }"
        "QToolButton[role=\"square\"]:hover { background: {squareHover}; border-color: {squareHoverBorder}; }"
        "QToolButton[role=\"square\"]:pressed { background: {squarePressed}; }"
        "QToolButton[role=\"square\"]:focus { border-color: {primary}; }"
        "QPushButton[role=\"splashLogin\"] { background: white; color: {primary}; border: 2px solid white;"
        " border-radius: 26px; padding: 0 20px; }"
        "QPushButton[role=\"splashLogin\"]:hover { background: {splashHover}; border-color: {splashHover}; }"
        "QPushButton[role=\"splashLogin\"]:focus { border-color: {splashFocus}; }"
        "QPushButton[role=\"splashRegister\"] { background: transparent; color: white; border: 2px solid white;"
        " border-radius: 26px; padding: 0 20px; }"
        "QPushButton[role=\"splashRegister\"]:hover { background: rgba(255,255,255,0.12); }"
        "QPushButton[role=\"splashRegister\"]:focus { border-color: {splashFocusLight}; }"
        "QCheckBox[role=\"bigCheck\"] { spacing: 10px; }"
        "QCheckBox[role=\"bigCheck\"]::indicator { width: 20px; height: 20px; }"
        "QToolButton[role=\"fab\"] { background: {primary}; border: none; border-radius: 28px; }"
        "QToolButton[role=\"fab\"]:hover { background: {primaryHover}; }"
        "QToolButton[role=\"fab\"]:focus { border: 2px solid {inkDeep}; }"
        "QToolButton[role=\"flat\"] { background: transparent; border: none; }"
        "QToolButton[role=\"onPrimary\"] { background: transparent; border: none; }"
        "QToolButton[role=\"onPrimary\"]:hover, QToolButton[role=\"onPrimary\"]:focus { background: {onPrimaryHover};"
        " border-radius: 6px; }"
        "QRadioButton[role=\"choice\"] { background: {inset}; border: 1px solid {insetBorder}; border-radius: 10px;"
        " padding: 0 12px; font-weight: 600; }"
        "QRadioButton[role=\"choice\"]:checked { background: {accentSoft}; border: 1px solid {primary}; color: {primary}; }"

        // Fields with a shape of their own.
        "QLineEdit[role=\"search\"] { border: 1px solid {fieldBorder}; border-radius: 10px; padding: 4px 10px;"
        " background: {inset}; }"
        "QLineEdit[role=\"search\"]:focus { border: 1.5px solid {primary}; background: white; }"
        "QLineEdit[role=\"field\"], QPlainTextEdit[role=\"field\"], QDateTimeEdit[role=\"field\"] {"
        " background: white; color: {ink}; border: 1px solid {fieldBorder}; border-radius: 8px; padding: 6px 10px; }"
        "QLineEdit[role=\"field\"]:focus, QPlainTextEdit[role=\"field\"]:focus, QDateTimeEdit[role=\"field\"]:focus {"
        " border: 1.5px solid {primary}; }"
        "QDateTimeEdit[role=\"field\"]::drop-down { border: none; width: 22px; }"
        // A typed day or time that reads as none.
        "QLineEdit[unreadable=\"true\"], QLineEdit[unreadable=\"true\"]:focus { border: 1.5px solid {error}; }"
        "QFrame[role=\"fieldFrame\"] { background: white; border: 1px solid {fieldBorder}; border-radius: 10px; }"
        "QLineEdit[role=\"tapField\"] { background: {tapField}; border: 1px solid {tapFieldBorder}; border-radius: 4px;"
        " padding: 4px 10px; }"
        "QSpinBox[role=\"wheel\"] { background: white; border: 1px solid {fieldBorder}; border-radius: 10px; }"
        "QSpinBox[role=\"wheel\"]:focus { border: 2px solid {primary}; }"
        "QTableWidget[role=\"orderTable\"] { background: white; border-radius: 8px; gridline-color: {tableLine}; }"
        "QTableWidget[role=\"orderTable\"] QHeaderView::section { background: {tableHead}; color: black; border: none;"
        " border-bottom: 1px solid {tableLine}; padding: 4px; }"
        "QTableWidget[role=\"orderTable\"] QTableCornerButton::section { background: {tableHead}; border: none; }"
        "QLineEdit[role=\"bare\"] { border: none; background: transparent; }"
        "QLineEdit[role=\"quantity\"] { font-size: 14px; font-weight: 700; color: {ink}; background: transparent;"
        " border: 1px solid transparent; border-radius: 6px; padding: 1px 2px; }"
        "QLineEdit[role=\"quantity\"]:hover { border-color: {fieldBorder}; }"
        "QLineEdit[role=\"quantity\"]:focus { background: white; border-color: {primary}; }"
        "QListWidget[role=\"list\"] { background: white; border: 1px solid {fieldBorder}; border-radius: 6px; }"
        "QListWidget[role=\"list\"]::item { padding: 8px; border-bottom: 1px solid {selection}; }"
        "QListWidget[role=\"list\"]::item:selected { background: {selection}; color: {ink}; }"
        "QTableWidget[role=\"table\"] { background: white; gridline-color: {inkFaint}; border: 1px solid {inkFaint}; }"
        "QTableWidget[role=\"table\"]::item { padding: 6px; }"
        "QTableWidget[role=\"reportTable\"] { background: white; border: 1px solid {cardBorder}; border-radius: 10px; }"
        "QTableWidget[role=\"reportTable\"] QHeaderView::section { background: {accentSoft}; padding: 6px 10px;"
        " border: none; font-weight: 700; }"
        "QTabBar[role=\"tabs\"] { background: white; }"
        "QTabBar[role=\"tabs\"]::tab { padding: 10px 24px; font-size: 15px; font-weight: 600; color: {inkMuted};"
        " border: none; border-bottom: 3px solid transparent; background: white; }"
        "QTabBar[role=\"tabs\"]::tab:selected { color: {primary}; border-bottom: 3px solid {primary}; }"
        "QTabBar[role=\"tabs\"]::tab:focus { text-decoration: underline; }"

        // Texts.
        "QLabel[role=\"title\"] { color: {ink}; font-size: 18px; font-weight: 700; }"
        "QLabel[role=\"heading\"] { color: {ink}; font-size: 17px; font-weight: 700; }"
        "QLabel[role=\"label\"] { color: {ink}; font-weight: 600; }"
        "QLabel[role=\"caption\"] { color: {inkMuted}; font-size: 14px; }"
        "QLabel[role=\"error\"] { color: {error}; font-size: 12px; }"
        "QLabel[role=\"notice\"] { color: black; font-size: 18px; }"),
        {{"onSurface", t.onSurface.name()},
         {"inputBorder", QStringLiteral("rgba(0,0,0,138)")},
         {"inputRadius", QString::number(t.inputRadius)},
         {"primary", t.primary.name()},
         {"primaryHover", t.primary.darker(115).name()},
         {"primaryLight", t.primary.lighter(135).name()},
         {"onPrimary", t.onPrimary.name()},
         {"onPrimaryHover", QStringLiteral("rgba(255,255,255,40)")},
         {"divider", t.divider.name()},
         {"page", r.page.name()},
         {"formPage", r.formPage.name()},
         {"card", r.card.name()},
         {"cardBorder", r.cardBorder.name()},
         {"inset", r.inset.name()},
         {"insetBorder", r.insetBorder.name()},
         {"fieldBorder", r.fieldBorder.name()},
         {"ink", r.ink.name()},
         {"inkDeep", r.inkDeep.name()},
         {"inkStrong", r.inkStrong.name()},
         {"inkMuted", r.inkMuted.name()},
         {"inkFaint", r.inkFaint.name()},
         {"accentSoft", r.accentSoft.name()},
         {"selection", r.selection.name()},
         {"disabledPrimary", r.disabledPrimary.name()},
         {"danger", r.danger.name()},
         {"dangerHover", r.danger.darker(115).name()},
         {"dialogBorder", QColor(0xD5, 0xDB, 0xE4).name()},
         {"error", t.error.name()},
         {"squareHover", QColor(0xEA, 0xEE, 0xF4).name()},
         {"squareHoverBorder", QColor(0xD3, 0xDA, 0xE4).name()},
         {"squarePressed", QColor(0xE0, 0xE6, 0xEE).name()},
         {"splashHover", QColor(0xE8, 0xED, 0xF3).name()},
         {"splashFocus", QColor(0x9F, 0xB3, 0xCC).name()},
         {"splashFocusLight", QColor(0xC9, 0xD6, 0xE6).name()},
         {"stripe", r.stripe.name()},
         {"tableLine", QColor(0xE1, 0xE4, 0xEA).name()},
         {"tableHead", r.tableHead.name()},
         {"tapField", r.tapField.name()},
         {"tapFieldBorder", r.tapFieldBorder.name()},
         {"overlay", sheetColor(r.overlay)}});
}

void AppTheme::setRole(QWidget *widget, const char *role) {
    // An unchanged role returns early, so repeated calls cost no restyle.
    const QString name = QString::fromLatin1(role);
    if (widget->property("role").toString() == name) return;
    widget->setProperty("role", name);
    // A plain widget paints a style sheet's background only when asked to.
    static const QStringList surfaces = {QStringLiteral("page"),     QStringLiteral("formPage"),
                                         QStringLiteral("sheet"),    QStringLiteral("card"),
                                         QStringLiteral("shadowCard"), QStringLiteral("raisedCard"), QStringLiteral("inset"),
                                         QStringLiteral("bottomBar"), QStringLiteral("overlay"),
                                         QStringLiteral("tile"), QStringLiteral("drawerHeader"),
                                         QStringLiteral("bottomSheet"), QStringLiteral("stripeCard")};
    // Only surface roles get the attribute. A QFrame or any subclass is skipped, because frames
    // draw a style sheet background on their own.
    if (surfaces.contains(name) && !qobject_cast<QFrame *>(widget)) widget->setAttribute(Qt::WA_StyledBackground);
    // Qt does not re-run style sheet selectors when a dynamic property changes. A widget that is
    // already polished is therefore unpolished and polished again to pick up the new role, while
    // one not yet polished reads the role at its first polish.
    if (widget->testAttribute(Qt::WA_WState_Polished)) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

// Unlike getTextStyle, the weight is used as given, without mappedWeight. Only the font and
// palette change, never a style sheet.
void AppTheme::setText(QWidget *widget, const QColor &color, double pixelSize, int weight) {
    TextStyle s;
    s.families = fontFamilies();
    s.color = color;
    s.fontSize = pixelSize;
    s.fontWeight = weight;
    s.applyTo(widget);
}

void AppTheme::setFill(QWidget *widget, const QColor &fill, const QColor &text, int radius, const QString &padding) {
    // Both colours keep their alpha through sheetColor, and the radius fills %3, so 8 gives
    // "border-radius: 8px;".
    QString sheet = QStringLiteral("background: %1; color: %2; border: none; border-radius: %3px;")
                        .arg(sheetColor(fill), sheetColor(text))
                        .arg(radius);
    // The padding is passed through as CSS shorthand, such as "4px 8px"; an empty string adds no
    // padding rule.
    if (!padding.isEmpty()) sheet += QStringLiteral(" padding: %1;").arg(padding);
    // Named, the fill stays on the widget and its texts keep their own colours.
    if (!widget->objectName().isEmpty()) sheet = QLatin1Char('#') + widget->objectName() + QStringLiteral(" { ") + sheet + QStringLiteral(" }");
    // Same rule as setRole: frames draw the background without the attribute.
    if (!qobject_cast<QFrame *>(widget)) widget->setAttribute(Qt::WA_StyledBackground);
    // Replaces any style sheet the widget had before.
    widget->setStyleSheet(sheet);
}

void AppTheme::setKey(QWidget *button, const QColor &fill) {
    // Replaces the button's whole style sheet. Hover is the fill's value divided by 1.12, and the
    // disabled state uses the roles' disabled fill rather than the colour given.
    button->setStyleSheet(filledSheet(QStringLiteral(
        "QPushButton { background: {fill}; color: {onPrimary}; border: none; border-radius: 10px; padding: 6px 18px;"
        " font-weight: 700; }"
        "QPushButton:hover { background: {hover}; } QPushButton:focus { border: 2px solid {inkDeep}; }"
        "QPushButton:disabled { background: {disabled}; }"),
        {{"fill", fill.name()},
         {"hover", fill.darker(112).name()},
         {"onPrimary", lightTheme().onPrimary.name()},
         {"inkDeep", roles().inkDeep.name()},
         {"disabled", roles().disabledFill.name()}}));
}

void AppTheme::setTint(QWidget *button, const QColor &color) {
    // Both shades keep the colour's RGB but take fixed alphas: 28 at rest and 60 on hover or
    // focus, whatever alpha the colour had.
    QColor rest = color, hover = color;
    rest.setAlpha(28);
    hover.setAlpha(60);
    // The radius is half the button's height at the time of the call, by integer division: 36
    // gives 18, and 37 also gives 18. A later resize does not change it.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                                         "QToolButton:hover, QToolButton:focus { background: %3; }")
                              .arg(sheetColor(rest))
                              .arg(button->height() / 2)
                              .arg(sheetColor(hover)));
}

void AppTheme::applyPageBackground(QWidget *page, const QColor &background) {
    // Works through the palette, not a style sheet, so autoFillBackground is needed for the Window
    // colour to be painted at all.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, background);
    page->setPalette(pal);
}

QVBoxLayout *AppTheme::pageColumn(QWidget *page, const QColor &background) {
    applyPageBackground(page, background);
    // Installs the column as the page's layout, so the page must not already have one. Margins and
    // spacing start at 0.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

void AppTheme::apply(QApplication &app) {
    // Fonts are registered first so the application font's families resolve to them.
    loadFonts();
    // Takes bodyMedium's 14 px and its family list; the weight is then set to Normal on the QFont
    // itself.
    QFont f = lightTextTheme().bodyMedium.font();
    f.setWeight(QFont::Normal);
    app.setFont(f);
    // The sheet set in applyStyle overrides this font for widgets whose rules give their own size
    // or weight.
    applyStyle(app);
}

void AppTheme::applyStyle(QApplication &app) {
    // If Fusion cannot be created, the current style stays, and the palette and sheet are still
    // applied.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    const ThemeData &t = lightTheme();
    QPalette p;
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.surface);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF6, 0xF8));  // every other row of a table
    p.setColor(QPalette::Text, t.onSurface);
    p.setColor(QPalette::PlaceholderText, t.hint);
    p.setColor(QPalette::Button, t.surface);
    p.setColor(QPalette::ButtonText, t.onSurface);
    p.setColor(QPalette::Highlight, t.primary);
    p.setColor(QPalette::HighlightedText, t.onPrimary);
    p.setColor(QPalette::ToolTipBase, t.primary);
    p.setColor(QPalette::ToolTipText, t.onPrimary);
    p.setColor(QPalette::Link, t.primary);
    p.setColor(QPalette::Mid, t.divider);
    // Disabled text and button text use the disabled colour darkened by 160, its value divided by
    // 1.6.
    p.setColor(QPalette::Disabled, QPalette::Text, t.disabled.darker(160));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.disabled.darker(160));
    app.setPalette(p);
    // Set after the palette, so sheet rules win wherever both give a colour.
    app.setStyleSheet(styleSheet());
}

// Each kind gets four colours, and the last is always onSurface. Error's third colour is the
// theme's error colour, and the fallback's is the primary.
AppTheme::NoticeColors AppTheme::noticeColors(Notice::Kind kind) {
    const ThemeData &t = lightTheme();
    switch (kind) {
    case Notice::Kind::Success: return {QColor(0xE8, 0xF5, 0xE9), QColor(0xA5, 0xD6, 0xA7), QColor(0x2E, 0x7D, 0x32), t.onSurface};
    case Notice::Kind::Warning: return {QColor(0xFF, 0xF8, 0xE1), QColor(0xFF, 0xE0, 0x82), QColor(0xB2, 0x6A, 0x00), t.onSurface};
    case Notice::Kind::Error: return {QColor(0xFD, 0xEC, 0xEA), QColor(0xF5, 0xB7, 0xB1), t.error, t.onSurface};
    // Info breaks out of the switch and shares the final return with any value outside the listed
    // kinds.
    case Notice::Kind::Info: break;
    }
    return {QColor(0xE8, 0xF0, 0xFE), QColor(0xB3, 0xCD, 0xF6), t.primary, t.onSurface};
}

QString AppTheme::messageBarStyle(const NoticeColors &c) {
    // Every rule is scoped to #messageBar, so it applies only inside a widget with that object
    // name. %3 fills three places: the buttons' text colour, their border and their focus border.
    return QStringLiteral("#messageBar { background: %1; border: 1px solid %2; border-radius: 8px; }"
                          " #messageBar QLabel { color: %4; background: transparent; }"
                          " #messageBar QPushButton { background: transparent; color: %3; border: 1px solid %3;"
                          " border-radius: 6px; padding: 4px 14px; font-weight: 600; }"
                          " #messageBar QPushButton:focus { border: 2px solid %3; }"
                          " #messageBar QToolButton { border: none; background: transparent; }")
        .arg(c.background.name(), c.border.name(), c.accent.name(), c.text.name());
}

// These are AppIcons names. Info, and any kind not listed, falls through to "info".
QString AppTheme::noticeIcon(Notice::Kind kind) {
    switch (kind) {
    case Notice::Kind::Success: return QStringLiteral("check_circle");
    case Notice::Kind::Warning: return QStringLiteral("warning");
    case Notice::Kind::Error: return QStringLiteral("error");
    case Notice::Kind::Info: break;
    }
    return QStringLiteral("info");
}

QString AppTheme::noticeStyle(const QString &selector, const NoticeColors &c, bool rightToLeft) {
    // Padding runs top, right, bottom, left. Left-to-right gives 12 20 12 46, and right-to-left
    // gives 12 46 12 20, so the 46 px side is always the side the text starts from.
    return QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 10px; "
                          "padding: 12px %5px 12px %6px; }")
        .arg(selector, c.background.name(), c.text.name(), c.border.name())
        .arg(rightToLeft ? 46 : 20)
        .arg(rightToLeft ? 20 : 46);
}

TextStyle AppTheme::workingTextStyle() {
    // Traced through getTextStyle: bodyLarge's 16 px becomes 15, weight 500 maps to 400, letter
    // spacing is 0.1 px, and the colour is onSurface.
    return getTextStyle(lightTheme().textTheme.bodyLarge, lightTheme().onSurface, 15, 500, 0.1);
}
