/*
 * Builds a screen's top bar: a back button, a row of leading actions, a stretching title and a row
 * of trailing actions, painted on its own background. The back button shows only when the bar's
 * page is the Navigator's current page and has a page to return to. This is rechecked on every
 * show, and on each route change once a Navigator has been found. setColors() recolours the title
 * and the back icon, and buttons made afterwards use the new foreground.
 */
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "locale/my_localizations.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

AppBar::AppBar(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(56);
    const ThemeData &t = AppTheme::lightTheme();
    background_ = t.appBar;
    foreground_ = t.onSurface;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setIcon(AppIcons::icon(QStringLiteral("arrow_back"), t.onSurface));
    back_->setIconSize({22, 22});
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setFixedSize(40, 40);
    back_->setToolTip(safeTranslate(QStringLiteral("back"), QStringLiteral("Back")));
    // Hidden until showEvent decides whether there is a page to go back to.
    back_->hide();
    connect(back_, &QToolButton::clicked, this, [this] {
        // Without a Navigator above this widget, the click does nothing.
        if (auto *n = Navigator::of(this)) n->pop();
    });
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("appBarTitle"));
    AppTheme::getTextStyle(t.textTheme.titleLarge, t.onSurface, 20, 700, 0.15).applyTo(title_);
    leading_ = new QHBoxLayout;
    leading_->setSpacing(4);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row->addWidget(back_);
    row->addLayout(leading_);
    // Stretch 1 gives the title the free width between the two action rows.
    row->addWidget(title_, 1);
    row->addLayout(actions_);
}

void AppBar::setTitle(const QString &title) { title_->setText(title); }

void AppBar::changeEvent(QEvent *event) {
    // The tooltip is set again on a language change because it holds translated text.
    if (event->type() == QEvent::LanguageChange) back_->setToolTip(safeTranslate(QStringLiteral("back"), QStringLiteral("Back")));
    QWidget::changeEvent(event);
}

QToolButton *AppBar::iconButton(const QString &iconName, const QString &toolTip) {
    auto *b = new QToolButton(this);
    // The icon takes the foreground at creation; buttons added before setColors keep their old
    // colour.
    b->setIcon(AppIcons::icon(iconName, foreground_));
    b->setIconSize({22, 22});
    b->setToolTip(toolTip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(40, 40);
    return b;
}

QToolButton *AppBar::addAction(const QString &iconName, const QString &toolTip) {
    QToolButton *b = iconButton(iconName, toolTip);
    actions_->addWidget(b);
    return b;
}

QToolButton *AppBar::addLeadingAction(const QString &iconName, const QString &toolTip) {
    QToolButton *b = iconButton(iconName, toolTip);
    leading_->addWidget(b);
    return b;
}

void AppBar::setTitleCentered(bool centered) {
    title_->setAlignment(centered ? Qt::AlignCenter : Qt::AlignLeading | Qt::AlignVCenter);
}

void AppBar::addWidget(QWidget *widget) { actions_->addWidget(widget); }

void AppBar::addSpacing(int size) { actions_->addSpacing(size); }

void AppBar::setColors(const QColor &background, const QColor &foreground) {
    background_ = background;
    foreground_ = foreground;
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::getTextStyle(t.textTheme.titleLarge, foreground, 20, 700, 0.15).applyTo(title_);
    // The arrow points forward in right-to-left layouts.
    back_->setIcon(AppIcons::icon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("arrow_forward")
                                                                       : QStringLiteral("arrow_back"),
                                  foreground_));
    update();
}

void AppBar::showEvent(QShowEvent *) {
    Navigator *n = Navigator::of(this);
    // The route connection is made once, the first time a Navigator is found; later shows only
    // re-evaluate.
    if (n && !watching_) {
        watching_ = true;
        connect(n, &Navigator::routeChanged, this, [this] {
            // Rechecks only while visible; a hidden bar is rechecked on its next show.
            if (isVisible()) showEvent(nullptr);
        });
    }
    // Requires a page below (depth above 1) and that this bar lies inside the current page, so
    // bars of the pages underneath never show back.
    back_->setVisible(n && n->depth() > 1 && n->currentPage() && n->currentPage()->isAncestorOf(this));
    back_->setIcon(AppIcons::icon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("arrow_forward")
                                                                       : QStringLiteral("arrow_back"),
                                  foreground_));
}

void AppBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    // The bottom divider is drawn only with the theme's default bar colour; a custom background
    // has none.
    if (background_ == AppTheme::lightTheme().appBar) {
        p.setPen(AppTheme::lightTheme().divider);
        p.drawLine(0, height() - 1, width(), height() - 1);
    }
}
#include "moc_app_bar.cpp"
