// The visual kit: text styles, sizes, icons, animations and the shared views.
#include "test_env.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "locale/my_localizations.h"
#include "pages/splash.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/card_shadow.h"
#include "ui/choice_box.h"
#include "ui/elements.h"
#include "ui/helper_views.h"
#include "ui/input_filters.h"
#include "ui/lottie_view.h"
#include "ui/navigator.h"
#include "pages/routes.h"
#include "ui/size_config.h"
#include "ui/spinner.h"
#include <QAbstractItemView>
#include <QFontDatabase>
#include <QRawFont>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Counts the pixels whose alpha is above zero, which the tests use as a measure of how much was
// drawn; a fully transparent image gives 0 and a fully drawn 48x48 image gives 2304.
int opaquePixels(const QImage &image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++n;
    return n;
}
}  // namespace

// Qt Test runs init before and cleanup after each private slot, and feeds each slot that has a
// matching _data slot once per row, read back with QFETCH.
class VisualKitTest : public QObject {
    Q_OBJECT
private slots:
    // Every test starts a fresh screen fixture for nobody and loads the theme fonts first, so font
    // lookups in any test see the registered faces; if start fails, the test stops here.
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::Nobody));
        AppTheme::loadFonts();
    }
    // Ending the fixture after each test keeps one test's screen state out of the next one's init.
    void cleanup() { ScreenFixture::finish(); }

    // Each row pairs an asked weight with the expected one: 100, 200, 300 and 900 stay the same,
    // 400 through 800 drop one hundred step (for example 600 gives 500), and values outside those
    // steps (450, 0, 1000) end at 400.
    void textStyleWeights_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("weight");
        const int table[][2] = {{100, 100}, {200, 200}, {300, 300}, {400, 300}, {500, 400}, {600, 500},
                                {700, 600}, {800, 700}, {900, 900}, {450, 400}, {0, 400}, {1000, 400}};
        // The row is named after the asked weight, so a failing row reports, for example, "450".
        for (auto &row : table) QTest::newRow(qPrintable(QString::number(row[0]))) << row[0] << row[1];
    }
    void textStyleWeights() {
        QFETCH(int, asked);
        QFETCH(int, weight);
        // Colour and size are passed as nullopt, so only the weight may change, and the base
        // bodyLarge size 16 and spacing 0.15 must come through untouched.
        const TextStyle s = AppTheme::getTextStyle(AppTheme::lightTextTheme().bodyLarge, std::nullopt, std::nullopt, asked);
        QCOMPARE(s.fontWeight, weight);
        QCOMPARE(s.fontSize, 16.0);  // the base style's size
        QCOMPARE(s.letterSpacing, 0.15);
    }

    void textStyleColours() {
        const TextStyle base = AppTheme::lightTextTheme().titleSmall;
        QCOMPARE(base.color, QColor(0x4A, 0x4C, 0x4F));
        QCOMPARE(base.fontSize, 15.0);
        // With the last flag set to true, alpha becomes 200 whether a colour is given or the base
        // colour is kept. rgb() ignores alpha, which is why hue and alpha are compared separately.
        const TextStyle muted = AppTheme::getTextStyle(base, QColor(0x3C, 0x62, 0x55), 20, 500, 0.15, true);
        QCOMPARE(muted.color.rgb(), QColor(0x3C, 0x62, 0x55).rgb());
        QCOMPARE(muted.color.alpha(), 200);
        QCOMPARE(muted.fontSize, 20.0);
        const TextStyle plain = AppTheme::getTextStyle(base, std::nullopt, std::nullopt, 500, 0.15, true);
        QCOMPARE(plain.color.rgb(), base.color.rgb());
        QCOMPARE(plain.color.alpha(), 200);
        // font() turns the style's fontSize into a pixel size, so 15.0 becomes 15 px in the Cairo
        // family.
        QCOMPARE(plain.font().pixelSize(), 15);
        QCOMPARE(plain.font().family(), QString("Cairo"));
        // Theme colours are compared exactly, so any change to the palette must be mirrored here.
        const ThemeData &t = AppTheme::lightTheme();
        QCOMPARE(t.primary, QColor(0x2F, 0x46, 0x64));
        QCOMPARE(t.error, QColor(0xB0, 0x00, 0x20));
        QCOMPARE(t.onSurface, QColor(0x49, 0x50, 0x57));
        QCOMPARE(StyleColors::mainColor(), QColor(0x6C, 0x63, 0xFF));
        QCOMPARE(AppTheme::lightCustomAppTheme().border1, QColor(0xE8, 0xEC, 0xF4));
    }

    // The theme's font is Cairo in the weights the styles use; Cairo draws
    // Latin and Arabic, and Noto Sans stands in for Bengali and Myanmar.
    void fonts() {
        const QStringList families = QFontDatabase::families();
        for (const char *family : {"Cairo", "Noto Sans", "Noto Sans Bengali", "Noto Sans Myanmar"})
            QVERIFY2(families.contains(family), family);
        QCOMPARE(AppTheme::fontFamilies().first(), QString("Cairo"));
        // A weight missing from the loaded faces makes QFontInfo report the nearest face instead,
        // so both the family and the exact weight are checked.
        for (int weight : {200, 300, 400, 500, 600, 700, 900}) {
            QFont f(QStringLiteral("Cairo"));
            f.setWeight(QFont::Weight(weight));
            QCOMPARE(QFontInfo(f).family(), QString("Cairo"));
            QCOMPARE(int(QFontInfo(f).weight()), weight);
        }
        // A QRawFont is one concrete face without fallback, so supportsCharacter tests Cairo
        // alone; that is why Cairo must lack Bengali and Myanmar while the Noto faces cover them.
        auto face = [](const char *family) { return QRawFont::fromFont(QFont(QString::fromLatin1(family))); };
        const QRawFont cairo = face("Cairo");
        QVERIFY(cairo.supportsCharacter(QChar(0x0627)));   // Arabic alef
        QVERIFY(cairo.supportsCharacter(QChar('W')));
        QVERIFY(!cairo.supportsCharacter(QChar(0x0995)));  // Bengali ka
        QVERIFY(!cairo.supportsCharacter(QChar(0x1000)));  // Myanmar ka
        QVERIFY(face("Noto Sans Bengali").supportsCharacter(QChar(0x0995)));
        QVERIFY(face("Noto Sans Myanmar").supportsCharacter(QChar(0x1000)));
        // A style's font lists the fallbacks after Cairo.
        QCOMPARE(AppTheme::lightTextTheme().bodyLarge.font().families(), AppTheme::fontFamilies());
    }

    // A long list opened near the window's bottom edge (the suppliers of a
    // purchase) stays inside the window: shorter, and moved up.
    void listOpensInsideTheWindow() {
        // The box spans y 340 to 380 in a 400-high window, leaving 20 px below it, so 80 items can
        // only fit if the list shrinks and moves up.
        QWidget window;
        window.resize(640, 400);
        auto *box = new ChoiceBox(&window);
        for (int i = 0; i < 80; ++i) box->addItem(QString("Supplier %1").arg(i));
        box->setGeometry(20, 340, 300, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->showPopup();
        // The popup list lives in its own top-level window whose geometry is global, which is why
        // the bounds are built with mapToGlobal.
        QWidget *popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
        QVERIFY2(inside.contains(popup->geometry()),
                 qPrintable(QString("list at %1,%2 %3x%4").arg(popup->x()).arg(popup->y()).arg(popup->width()).arg(popup->height())));
        box->hidePopup();
    }

    // Every character of the names a shop keeps has a glyph in one of the
    // theme's faces (no box for a missing one): Czech letters, the dashes
    // and dots between words, dingbats and signs such as the flower of a
    // florist's name.
    void everyGlyphOfTheData_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("florist") << QString::fromUtf8("Květinářství ✿ Slunečnice");
        QTest::newRow("flower") << QString::fromUtf8("Květinářství ❀ Slunečnice");
        QTest::newRow("floral heart") << QString::fromUtf8("Květinářství ❦ Slunečnice");
        QTest::newRow("dashes and dots") << QString::fromUtf8("Pekárna – U Mlýna · Brno • Řeky ‧ Žďár");
        QTest::newRow("signs") << QString::fromUtf8("Železářství ★ Nářadí ☎ 24/7 № 5 ✓");
        QTest::newRow("arabic") << QString::fromUtf8("مخبز الأمل");
        QTest::newRow("bengali") << QString::fromUtf8("মিষ্টি দোকান");
    }
    void everyGlyphOfTheData() {
        QFETCH(QString, name);
        QList<QRawFont> faces;
        // Every listed family must be installed. Otherwise QFont would silently substitute another
        // face and supportsCharacter would test the wrong one.
        for (const QString &family : AppTheme::fontFamilies()) {
            QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
            faces << QRawFont::fromFont(QFont(family));
        }
        // toUcs4 yields whole code points, so a character outside the basic plane is checked once
        // rather than as two surrogate halves; spaces are skipped because they draw nothing.
        for (const uint c : name.toUcs4()) {
            if (QChar::isSpace(c)) continue;
            bool drawn = false;
            for (const QRawFont &f : faces) drawn = drawn || f.supportsCharacter(c);
            // The message gives the code point in hex padded to four digits, for example U+2605.
            QVERIFY2(drawn, qPrintable(QString("no face draws U+%1").arg(c, 4, 16, QChar('0')).toUpper()));
        }
    }

    // The hint of a field is drawn at the theme's hint size (15); typed text
    // keeps the field's size.
    void hintSize() {
        // The field's own font is set to 17 px before the hint style, so the test can tell the
        // hint size apart from the typed size. The size switches to 15 when empty and back to 17
        // on typing, and clearing returns it to 15, so the style follows text changes and is not a
        // one-off font change.
        QLineEdit field;
        QFont own = field.font();
        own.setPixelSize(17);
        field.setFont(own);
        field.setPlaceholderText("User name");
        AppTheme::applyHintStyle(&field);
        QCOMPARE(AppTheme::lightTheme().hintSize, 15.0);
        QCOMPARE(field.font().pixelSize(), 15);
        QTest::keyClicks(&field, "ab");
        QCOMPARE(field.font().pixelSize(), 17);
        field.clear();
        QCOMPARE(field.font().pixelSize(), 15);
    }

    void sizes_data() {
        QTest::addColumn<double>("safeHeight");
        QTest::addColumn<double>("factor");
        QTest::newRow("820") << 820.0 << 1.0;
        QTest::newRow("410") << 410.0 << 0.75;
        QTest::newRow("1640") << 1640.0 << 2.0;
    }
    void sizes() {
        QFETCH(double, safeHeight);
        QFETCH(double, factor);
        // The screen is 1200 wide and safeHeight + 30 high, with left 10, top 20, right 5 and
        // bottom 10 margins, so safeWidth is 1200 - 10 - 5 = 1185 and safeHeight is the height
        // minus 30. Doubling 820 gives a factor of 2, but halving it gives 0.75, not 0.5.
        MySize::init(QSizeF(1200, safeHeight + 30), QMarginsF(10, 20, 5, 10));
        QCOMPARE(MySize::safeHeight, safeHeight);
        QCOMPARE(MySize::safeWidth, 1185.0);
        QCOMPARE(MySize::scaleFactorHeight, factor);
        QCOMPARE(MySize::size0, 0.0);
        // The fixed sizes are multiples of the factor, for example size160 is 120 at 410 and 320
        // at 1640; size0 stays 0.
        QCOMPARE(MySize::size10, 10 * factor);
        QCOMPARE(MySize::size160, 160 * factor);
    }

    // The splash sets the shared sizes from its window and scales with it.
    void splashSizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("label");
        QTest::newRow("1600 wide") << 1600 << 1200 << 44 << 18;
        QTest::newRow("700 wide") << 700 << 630 << 36 << 16;
    }
    void splashSizes() {
        QFETCH(int, width);
        QFETCH(int, content);
        QFETCH(int, title);
        QFETCH(int, label);
        // MySize fields are shared static state that the splash rewrites from its own window, so
        // an 820-high splash brings size10 back to 10 whatever earlier tests set.
        Splash splash;
        splash.resize(width, 820);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(splash.content()->width(), content);
        QCOMPARE(splash.titleLabel()->font().pixelSize(), title);
        // QFont::Bold is weight 700; the check fails if the title uses the 900 weight.
        QCOMPARE(splash.titleLabel()->font().weight(), QFont::Bold);  // bold, not black
        QCOMPARE(splash.loginButton()->font().pixelSize(), label);
        // The login button keeps 220 px at both widths, while the content, title and label sizes
        // grow with the window.
        QCOMPARE(splash.loginButton()->width(), 220);
        QCOMPARE(MySize::screenWidth, double(width));
        QCOMPARE(MySize::size10, 10.0);
    }

    void icons() {
        // Each listed code point must resolve to a name and a non-null icon, while an unmapped one
        // such as 0x1234 must give a null icon.
        for (uint cp : {0xF390u, 0xF2F6u, 0xF234u, 0xE935u, 0xE922u, 0xE923u}) {
            QVERIFY2(!AppIcons::nameOf(cp).isEmpty(), qPrintable(QString::number(cp, 16)));
            QVERIFY(!AppIcons::byCodePoint(cp).isNull());
        }
        QVERIFY(AppIcons::byCodePoint(0x1234).isNull());
        const QStringList names = AppIcons::names();
        QVERIFY(names.size() >= 60);
        for (const QString &name : names) {
            const QImage image = AppIcons::pixmap(name, 48, Qt::black).toImage();
            // More than 40 opaque pixels at 48 px rules out an icon name whose glyph renders
            // blank.
            QVERIFY2(opaquePixels(image) > 40, qPrintable(name));
        }
        // drawn in the asked colour
        const QImage red = AppIcons::pixmap("close", 48, QColor(255, 0, 0)).toImage();
        bool found = false;
        // QColor equality also compares alpha, so at least one pixel on the diagonal must be
        // exactly opaque pure red; antialiased edge pixels will not match.
        for (int i = 0; i < 48 && !found; ++i) found = red.pixelColor(i, i) == QColor(255, 0, 0);
        QVERIFY(found);
    }

    void animations_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("welcome") << "welcome";
        QTest::newRow("loading") << "loading";
        QTest::newRow("empty") << "empty";
    }
    void animations() {
        QFETCH(QString, name);
        // The name picks a resource such as ":/assets/lottie/loading.json".
        LottieView view(":/assets/lottie/" + name + ".json");
        QVERIFY(view.isValid());
        QVERIFY(view.totalFrames() > 20);
        QCOMPARE(view.frameRate(), 30.0);
        const QImage first = view.renderFrame(0, {200, 200});
        // Integer division picks an early frame, for example frame 30 of 90. That frame must cover
        // more than 1000 of the 40000 pixels and differ from frame 0.
        const QImage middle = view.renderFrame(view.totalFrames() / 3, {200, 200});
        QVERIFY(opaquePixels(middle) > 1000);
        QVERIFY(first != middle);  // it moves
        view.resize(120, 120);
        view.show();
        // Playback starts only once the view is shown, so the frame counter is polled through the
        // event loop.
        QTRY_VERIFY(view.currentFrame() > 0);
    }

    // The empty-state view shows the animation when the server has no picture.
    void noDataFallsBackToAnimation() {
        // The helper returns an unparented widget; the unique_ptr deletes it when the test ends.
        std::unique_ptr<QWidget> view(HelperViews::noDataWidget());
        auto *noData = qobject_cast<NoDataView *>(view.get());
        QVERIFY(noData);
        view->resize(400, 400);
        view->show();
        QCOMPARE(noData->label()->text(), QString("No data found"));
        // The animation child appears only later, so it is polled for up to 10 s. The request
        // check then confirms the picture was asked for at the test backend.
        QTRY_VERIFY_WITH_TIMEOUT(noData->animation(), 10000);
        QVERIFY(noData->animation()->isValid());
        QVERIFY(noData->animation()->path().endsWith("empty.json"));
        QVERIFY(!TestEnv::backend().requests("GET", "/Uploads/mobile/no_data.jpg").isEmpty());
    }

    void loadingIndicator() {
        std::unique_ptr<QWidget> view(HelperViews::loadingIndicator());
        // findChild searches recursively, so the spinner may sit at any depth.
        QVERIFY(view->findChild<Spinner *>());
    }

    // A card's shadow is painted beside it, under it in the stacking order,
    // and follows its size and visibility; the card itself carries no effect,
    // so what repaints inside it repaints alone.
    void cardShadow() {
        QWidget area;
        area.setStyleSheet(QStringLiteral("background: white;"));
        area.resize(400, 300);
        auto *column = new QVBoxLayout(&area);
        auto *card = new QWidget(&area);
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("background: white; border-radius: 16px;"));
        card->setFixedSize(200, 100);
        column->addWidget(card, 0, Qt::AlignCenter);
        // The later bounds check widens the card by 24 on three sides and by 28 below, which
        // matches the 24 here plus the vertical offset of 4.
        CardShadow *shadow = CardShadow::under(card, {24, {0, 4}, QColor(0, 0, 0, 80), 16});
        QVERIFY(shadow);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QVERIFY(!card->graphicsEffect());
        auto surrounds = [&] { return shadow->geometry().contains(card->geometry().adjusted(-24, -24, 24, 28)); };
        QVERIFY(surrounds());
        // Siblings paint in child-list order, so an earlier index means the shadow is drawn
        // beneath the card.
        QVERIFY(area.children().indexOf(shadow) < area.children().indexOf(card));
        const QImage picture = area.grab().toImage();
        // A pixel 6 px below the card's bottom centre must be darker than near-white, while the
        // card's centre and the area's corner stay pure white, so the shadow neither tints the
        // card nor spreads across the whole area.
        const QPoint below(card->geometry().center().x(), card->geometry().bottom() + 6);
        QVERIFY2(qGray(picture.pixel(below)) < 250, "no shadow under the card");
        QCOMPARE(qGray(picture.pixel(card->geometry().center())), 255);
        QCOMPARE(qGray(picture.pixel(5, 5)), 255);
        card->setFixedSize(300, 150);
        // The shadow catches the new size through events, so the check is polled.
        QTRY_VERIFY(surrounds());
        card->hide();
        // Visibility is checked without waiting, so the shadow must hide and reappear at once with
        // the card.
        QVERIFY(!shadow->isVisible());
        card->show();
        QVERIFY(shadow->isVisible());
    }

    // The cart bottom bar pushes its route with the sale's arguments over the current screen.
    void cartBottomBar() {
        // The pushed page becomes the first route, with the empty name, which is why the click
        // must give exactly "" then "/customer".
        Navigator nav;
        nav.setRoutes(Routes::generateRoute());
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addStretch(1);
        // The null sellId must come back unchanged in the pushed page's argument.
        const Json args = {{"sellId", nullptr}, {"locationId", 2}};
        QWidget *bar = ::cartBottomBar("/customer", "Customer", page, args);
        column->addWidget(bar);
        nav.pushPage(page);
        nav.resize(600, 400);
        nav.show();
        QCOMPARE(bar->height(), 55);
        auto *button = bar->findChild<QPushButton *>("bottomBarMenu");
        QVERIFY(button);
        QCOMPARE(button->text(), QString("Customer"));
        // The band's action reads as the way on: a wide outlined button with
        // white ink on the green band (no small white box on it).
        QTRY_VERIFY(button->isVisible() && button->width() > 0);
        QVERIFY(button->width() >= 280);
        const QImage drawn = bar->grab().toImage();
        // A 4 px inset keeps the outline out of the count. Pixels with all channels above 230
        // count as label ink, and pixels with green below 140 count as band. For a 290x40 inset
        // area of 11600 pixels, the ink must stay under 2320 and the band must exceed 5800, which
        // a white filled button cannot meet.
        const QRect inside = button->geometry().adjusted(4, 4, -4, -4);
        int white = 0, band = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                const QColor c = drawn.pixelColor(x, y);
                if (qMin(c.red(), qMin(c.green(), c.blue())) > 230) ++white;  // the label
                else if (c.green() < 140) ++band;                              // the band shows through
            }
        const int area = inside.width() * inside.height();
        QVERIFY2(white > 0 && white < area / 5, qPrintable(QString::number(white)));
        QVERIFY2(band > area / 2, qPrintable(QString::number(band)));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(nav.routeNames(), (QStringList{"", "/customer"}));
        QCOMPARE(*Navigator::argumentOf(nav.currentPage()).json(), args);
    }

    // The call menu drops absent entries and "null" from the caller's list and opens safe links.
    void callMenu_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("link");
        // toEncoded percent-encodes the spaces of "+49 30 1234". The chat link drops them, and an
        // unknown kind such as sms opens nothing.
        QTest::newRow("call") << "call" << "tel:+49%2030%201234";
        QTest::newRow("chat") << "whatsApp" << "https://wa.me/+49301234";
        QTest::newRow("other kind") << "sms" << "";
    }
    void callMenu() {
        QFETCH(QString, kind);
        QFETCH(QString, link);
        UrlRecorder recorder;
        // The list is changed in place: both "null" entries, the null and empty strings and the
        // blank one are removed, leaving one number and so one menu action.
        QStringList numbers = {"null", QString(), "+49 30 1234", "", "  ", "null"};
        std::unique_ptr<QToolButton> button(HelperViews::callDropdown(numbers, kind));
        QCOMPARE(numbers, QStringList{"+49 30 1234"});
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->menu()->actions().size(), 1);
        QCOMPARE(button->menu()->actions().first()->text(), QString("+49 30 1234"));
        button->menu()->actions().first()->trigger();
        // An unknown kind still builds the menu, but triggering the action records no URL.
        QCOMPARE(recorder.urls.size(), link.isEmpty() ? 0 : 1);
        if (!link.isEmpty()) QCOMPARE(QString::fromLatin1(recorder.urls.first().toEncoded()), link);
    }
    // Amount fields keep the leading valid part of what is typed or pasted.
    void amountFilter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");   // key by key: each keystroke is filtered
        QTest::addColumn<QString>("pasted");  // at once: the leading valid part stays
        // Typed keys are checked one at a time against the current text, so a rejected key is
        // dropped and later ones may still be accepted ("1.2.3" gives "1.23"). A paste keeps only
        // the valid prefix ("1.2"), so a leading minus leaves nothing, and at most two decimals
        // survive either way.
        QTest::newRow("three decimals") << "12.345" << "12.34" << "12.34";
        QTest::newRow("second point") << "1.2.3" << "1.23" << "1.2";
        QTest::newRow("letter inside") << "7a9" << "79" << "7";
        QTest::newRow("minus sign") << "-5" << "5" << "";
        QTest::newRow("leading point") << ".5" << ".5" << ".5";
        QTest::newRow("plain") << "250" << "250" << "250";
    }
    void amountFilter() {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QLineEdit field;
        setAmountFilter(&field);
        // The field is shown and focused before simulating keys, so each click goes through the
        // field's normal input handling.
        field.show();
        field.setFocus();
        QTest::keyClicks(&field, text);
        QCOMPARE(field.text(), typed);
        field.clear();
        // insert applies the whole text as one edit, unlike keyClicks.
        field.insert(text);
        QCOMPARE(field.text(), pasted);
    }
};

// The class is tied to the name "visual_kit" through the macro from test_registry.h. The moc
// include below is needed because the Q_OBJECT class is defined in this .cpp file.
TILLVORO_TEST(VisualKitTest, "visual_kit")
#include "tst_visual_kit.moc"
