/*
 * Builds the signed-in main screen: a page area above a three-tab bottom bar. A tab click reaches
 * Layout::changePage through the bar's itemSelected signal. changePage first makes the new page,
 * from a registered factory or else the built-in default. It discards the old page only if that
 * succeeded, then moves the bar's highlight. The first page is made on the layout's first Polish
 * event, not in the constructor. BottomTabBar keeps its buttons and icon names in parallel lists,
 * restyles every button on each change, and paints a rounded pill behind the current one, sliding
 * it between buttons while visible.
 */
#include "pages/layout.h"
#include "locale/my_localizations.h"
#include "pages/home/home_screen.h"
#include "ui/app_hooks.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "pages/routes.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A tab's translation key and the code point that AppIcons::nameOf turns into its icon name.
struct Tab {
    const char *titleKey;
    uint codePoint;
};
const Tab kTabs[] = {
    {"home", 0xE935},
    {"Categories", 0xE922},
    {"sales", 0xE923},
};

ScreenFactory &tabFactory(int index) {
    // One factory per tab, shared by every Layout. Each starts empty until registerTabPage fills
    // it. The index must be 0 to 2, which callers check.
    static ScreenFactory factories[3];
    return factories[index];
}

// The page of a tab: the home dashboard, made in its place under `area`, or
// the screens of the routes of the other two tabs.
QWidget *defaultTabPage(int index, QWidget *area) {
    // The home page is parented to the area at once. Route builders get no parent here; their page
    // is reparented when changePage adds it to the page layout.
    if (index == 0) return new Home(area);
    const QString route = index == 1 ? QStringLiteral("/Categories") : QStringLiteral("/sale");
    // The first route with a matching name and a builder wins. If none matches, the result is
    // null, which changePage treats as no change.
    for (const RouteEntry &e : Routes::generateRoute())
        if (e.name == route && e.builder) return e.builder(RouteArgument());
    return nullptr;
}
}  // namespace

// ---- tab bar

BottomTabBar::BottomTabBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bottomTabBar"));
    setFixedHeight(68);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    slide_.setParent(this);  // a child, so a look over the window finds it moving
    slide_.setDuration(250);
    slide_.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step copies the interpolated rectangle into pill_ and repaints; paintEvent
    // draws whatever pill_ holds.
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        pill_ = v.toRectF();
        update();
    });
}

void BottomTabBar::addItem(const QString &iconName, const QString &title) {
    // The index is the count before appending, so buttons are numbered 0, 1, 2 in the order added,
    // and the click handler captures that fixed number.
    const int index = count();
    auto *b = new QToolButton(this);
    b->setObjectName(QStringLiteral("tab%1").arg(index));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setText(title);
    b->setIconSize({24, 24});
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    AppTheme::setRole(b, "flat");
    // A click only emits itemSelected. The bar leaves its current index alone until its owner
    // calls setCurrentIndex.
    connect(b, &QToolButton::clicked, this, [this, index] { emit itemSelected(index); });
    items_.append(b);
    icons_.append(iconName);
    layout()->addWidget(b);
    // All buttons are restyled, so the new one gets the idle or current colours.
    restyle();
}

void BottomTabBar::setItemTitle(int index, const QString &title) {
    if (auto *b = item(index)) b->setText(title);
}

void BottomTabBar::setCurrentIndex(int index) {
    // An out-of-range index is ignored and the current tab stays.
    if (index < 0 || index >= count()) return;
    current_ = index;
    restyle();
    slide_.stop();
    // A null pill means none has been placed yet, and a hidden bar cannot show a slide. In both
    // cases the pill jumps straight to its target.
    if (pill_.isNull() || !isVisible()) {
        pill_ = pillFor(index);
        update();
        return;
    }
    // The slide starts wherever the pill is now, even partway through a slide, because stop()
    // leaves pill_ at the last step's value.
    slide_.setStartValue(pill_);
    slide_.setEndValue(pillFor(index));
    slide_.start();
}

QRectF BottomTabBar::pillFor(int index) const {
    const QToolButton *b = item(index);
    // An invalid index gives a null rectangle, which paintEvent skips.
    if (!b) return {};
    const QRect g = b->geometry();
    // The width is at most 120, otherwise the button width minus 8. A 100-wide button gets a
    // 92-wide pill and a 200-wide one gets 120. The pill is centred on the button and inset by 2
    // at the top and bottom.
    const double w = qMin(120.0, g.width() - 8.0);
    return QRectF(g.center().x() - w / 2.0 + 0.5, g.top() + 2, w, g.height() - 4);
}

void BottomTabBar::restyle() {
    const ThemeData &t = AppTheme::lightTheme();
    for (int i = 0; i < count(); ++i) {
        const bool on = i == current_;
        QToolButton *b = items_[i];
        const QColor c = on ? t.primary : AppTheme::roles().tabIdle;
        b->setIcon(AppIcons::icon(icons_[i], c));
        b->setFont(AppTheme::getTextStyle(t.textTheme.labelLarge, c, 13, on ? 800 : 600, 0.2).font());
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, c);
        b->setPalette(p);
        b->setChecked(on);
        b->setProperty("current", on);
    }
}

void BottomTabBar::resizeEvent(QResizeEvent *) {
    // A resize moves the buttons, so a running slide is dropped. Activating the layout first gives
    // the buttons their new geometry before pillFor reads it.
    slide_.stop();
    layout()->activate();
    pill_ = pillFor(current_);
}

void BottomTabBar::changeEvent(QEvent *event) {
    // Mirroring swaps the button positions, so the pill is recomputed the same way a resize does
    // it.
    if (event->type() == QEvent::LayoutDirectionChange) {
        layout()->activate();
        pill_ = pillFor(current_);
        update();
    }
    QWidget::changeEvent(event);
}

void BottomTabBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &t = AppTheme::lightTheme();
    p.fillRect(rect(), t.bottomAppBar);
    // a soft shadow line above the bar
    for (int i = 0; i < 4; ++i) {
        // Alphas 18, 14, 10 and 6 on rows 0 to 3 fade the line downward.
        p.setPen(QColor(0, 0, 0, 18 - i * 4));
        p.drawLine(0, i, width(), i);
    }
    if (!pill_.isNull()) {
        QColor fill = t.primary;
        // An alpha of 26 out of 255 gives a faint tint of the primary colour.
        fill.setAlpha(26);
        QPainterPath path;
        path.addRoundedRect(pill_, 14, 14);
        p.fillPath(path, fill);
    }
}

// ---- layout

Layout::Layout(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("layout"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One page at a time: the page left goes before the chosen one is made.
    // The page shows when the layout does, so a layout made before it has
    // its place in the window polishes nothing that would be polished again
    // there.
    area_ = new QWidget(this);
    pages_ = new QVBoxLayout(area_);
    pages_->setContentsMargins(0, 0, 0, 0);
    pages_->setSpacing(0);
    column->addWidget(area_, 1);
    bar_ = new BottomTabBar(this);
    // The titles are translated here; retranslate sets them again on a language change.
    for (const Tab &tab : kTabs) bar_->addItem(AppIcons::nameOf(tab.codePoint), translate(QString::fromLatin1(tab.titleKey)));
    column->addWidget(bar_);
    connect(bar_, &BottomTabBar::itemSelected, this, &Layout::changePage);
    // Start-up loads, neither waited for.
    AppHooks::loadBusinessPrecisions();
    AppHooks::syncCallLogs();
}

QWidget *Layout::makePage(int index) {
    // A registered factory wins. An empty std::function tests false, so the default page is used.
    if (const ScreenFactory &f = tabFactory(index)) return f(RouteArgument());
    return defaultTabPage(index, area_);
}

void Layout::changePage(int index) {
    // Choosing the current tab or an out-of-range one does nothing. index_ starts at -1, so the
    // first call with 0 passes.
    if (index == index_ || index < 0 || index >= int(std::size(kTabs))) return;
    QWidget *page = makePage(index);
    // If no page can be made, the current page and the bar's tab both stay.
    if (!page) return;
    if (page_) {
        pages_->removeWidget(page_);
        page_->hide();
        // The old page is hidden at once and deleted on a later pass of the event loop.
        page_->deleteLater();
    }
    index_ = index;
    page_ = page;
    pages_->addWidget(page);
    if (isVisible()) page->show();
    // The bar moves only after the page swap succeeded, so bar and page always agree.
    bar_->setCurrentIndex(index);
}

void Layout::registerTabPage(int index, ScreenFactory factory) {
    if (index < 0 || index >= int(std::size(kTabs))) return;
    // The factory is stored for every layout and takes effect the next time that tab's page is
    // made; a page already shown stays.
    tabFactory(index) = std::move(factory);
}

void Layout::retranslate() {
    for (int i = 0; i < int(std::size(kTabs)); ++i) bar_->setItemTitle(i, translate(QString::fromLatin1(kTabs[i].titleKey)));
}

// Only a Polish event while no tab is set makes a page. If making page 0 fails, index_ stays -1
// and a later Polish tries again.
bool Layout::event(QEvent *event) {
    // Polished before its children: the page made now is polished with them,
    // once, under the parents it keeps.
    if (event->type() == QEvent::Polish && index_ < 0) changePage(0);
    return QWidget::event(event);
}

void Layout::changeEvent(QEvent *event) {
    // Only the tab titles are set again here; the pages receive the same event themselves.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_layout.cpp"
