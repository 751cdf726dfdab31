#include "ui/app_theme.h"
#include <QVBoxLayout>
#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QLineEdit>
#include <QResource>
#include <QPalette>
#include <QStyleFactory>
#include <QWidget>

namespace {
QColor rgb(quint32 argb) { return QColor::fromRgba(argb); }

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
    QFont f;
    f.setFamilies(families.isEmpty() ? AppTheme::fontFamilies() : families);
    f.setPixelSize(qMax(1, qRound(fontSize)));
    f.setWeight(QFont::Weight(qBound(100, fontWeight, 900)));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setWordSpacing(wordSpacing);
    return f;
}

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
    // Cairo draws Latin and Arabic; Noto Sans takes the scripts it lacks.
    return {fontFamily(), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Bengali"),
            QStringLiteral("Noto Sans Myanmar")};
}

namespace {
// Keeps a field's font at the hint size while the field is empty (when the
// hint shows) and at the field's own size once something is typed.
class HintSize : public QObject {
public:
    static constexpr const char *name = "hintSize";
    HintSize(QLineEdit *field, double hintSize) : QObject(field), field_(field), textFont_(field->font()) {
        setObjectName(QLatin1String(name));
        hintFont_ = textFont_;
        hintFont_.setPixelSize(qMax(1, qRound(hintSize)));
        connect(field, &QLineEdit::textChanged, this, &HintSize::update);
        update();
    }

private:
    void update() { field_->setFont(field_->text().isEmpty() ? hintFont_ : textFont_); }
    QLineEdit *field_;
    QFont textFont_, hintFont_;
};
}  // namespace

void AppTheme::applyHintStyle(QLineEdit *field) {
    if (!field || field->findChild<QObject *>(QLatin1String(HintSize::name), Qt::FindDirectChildrenOnly)) return;
    new HintSize(field, lightTheme().hintSize);
}

void AppTheme::loadFonts() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    // A font stored uncompressed is read where it lies in the binary (the
    // database keeps the bytes it is given, and reads only the parts it
    // needs); a copy of the eleven fonts took 2 MB of the heap.
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf")});
    while (it.hasNext()) {
        const QResource font(it.next());
        if (font.isValid() && font.compressionAlgorithm() == QResource::NoCompression && font.data())
            QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(font.data()), qsizetype(font.size())));
        else
            QFontDatabase::addApplicationFont(font.fileName());
    }
}

const TextTheme &AppTheme::lightTextTheme() {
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
        d.inputBorder = QColor(0, 0, 0, qRound(0.54 * 255));
        d.inputBorderFocused = rgb(0xFF2F4664);
        d.textTheme = lightTextTheme();
        return d;
    }();
    return d;
}

const CustomAppTheme &AppTheme::lightCustomAppTheme() {
    static const CustomAppTheme c;
    return c;
}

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

TextStyle AppTheme::getTextStyle(const TextStyle &base, std::optional<QColor> color,
                                 std::optional<double> fontSize, int fontWeight, double letterSpacing,
                                 bool muted) {
    TextStyle s = base;
    s.families = fontFamilies();
    s.color = color ? *color : base.color;
    if (muted) s.color.setAlpha(200);
    if (fontSize) s.fontSize = *fontSize;
    s.fontWeight = mappedWeight(fontWeight);
    s.letterSpacing = letterSpacing;
    s.wordSpacing = 0;
    return s;
}

QString AppTheme::styleSheet() {
    const ThemeData &t = lightTheme();
    const QString border = QStringLiteral("rgba(0,0,0,138)");
    return QStringLiteral(
               "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateTimeEdit {"
               " background: white; color: %1; border: 1px solid %2; border-radius: %3px; padding: 6px 8px; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus,"
               " QDoubleSpinBox:focus, QDateTimeEdit:focus { border: 1px solid %4; }"
               "QComboBox QAbstractItemView { background: white; color: %1; border: 1px solid %5; outline: none;"
               " selection-background-color: %6; selection-color: %4; }"
               "QMenu { background: white; color: %1; border: 1px solid %5; padding: 4px 0; }"
               "QMenu::item { padding: 8px 24px; } QMenu::item:selected { background: %6; }"
               "QToolTip { background: %4; color: white; border: none; padding: 4px 8px; }")
        .arg(t.onSurface.name(), border)
        .arg(t.inputRadius)
        .arg(t.inputBorderFocused.name(), t.divider.name(), QStringLiteral("#EEF1F5"));
}

void AppTheme::applyPageBackground(QWidget *page, const QColor &background) {
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, background);
    page->setPalette(pal);
}

QVBoxLayout *AppTheme::pageColumn(QWidget *page, const QColor &background) {
    applyPageBackground(page, background);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

void AppTheme::apply(QApplication &app) {
    loadFonts();
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    const ThemeData &t = lightTheme();
    QPalette p;
    p.setColor(QPalette::Window, t.scaffoldBackground);
    p.setColor(QPalette::WindowText, t.onSurface);
    p.setColor(QPalette::Base, t.surface);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF6, 0xF8));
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
    p.setColor(QPalette::Disabled, QPalette::Text, t.disabled.darker(160));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, t.disabled.darker(160));
    app.setPalette(p);
    QFont f = lightTextTheme().bodyMedium.font();
    f.setWeight(QFont::Normal);
    app.setFont(f);
    app.setStyleSheet(styleSheet());
}
