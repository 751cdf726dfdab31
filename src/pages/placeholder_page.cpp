/*
 * Builds the placeholder page: an app bar, a round badge with a construction icon, a title and a
 * notice. They sit between stretches of 2 and 3, so the group stands above the middle. The route
 * constructor gets the title key from Routes and hands off to the key constructor. retranslate
 * fills every text, both when the page is built and on each language change.
 */
#include "pages/placeholder_page.h"
#include "locale/my_localizations.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "pages/routes.h"
#include <QEvent>
#include <QVBoxLayout>

// Routes::titleKey may give an empty key; retranslate then shows the route name itself.
PlaceholderPage::PlaceholderPage(const QString &routeName, QWidget *parent)
    : PlaceholderPage(routeName, Routes::titleKey(routeName), parent) {}

PlaceholderPage::PlaceholderPage(const QString &name, const QString &titleKey, QWidget *parent)
    : QWidget(parent), routeName_(name), titleKey_(titleKey) {
    setObjectName(QStringLiteral("placeholderPage"));
    const ThemeData &t = AppTheme::lightTheme();

    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    column->addWidget(bar_);
    column->addStretch(2);

    auto *badge = new QLabel(this);
    badge->setFixedSize(112, 112);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(AppIcons::pixmap(QStringLiteral("construction"), 56, t.primary, devicePixelRatioF()));
    // The radius is half of the 112 px side, which makes the badge a circle.
    badge->setStyleSheet(QStringLiteral("background: #E3E8EF; border-radius: 56px;"));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("placeholderTitle"));
    title_->setAlignment(Qt::AlignCenter);
    AppTheme::getTextStyle(t.textTheme.headlineSmall, t.primary, std::nullopt, 800).applyTo(title_);
    column->addWidget(title_);
    column->addSpacing(8);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("placeholderNotice"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    // A fixed width of 560 px makes a long notice wrap instead of widening the page.
    notice_->setFixedWidth(560);
    AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, std::nullopt, 500, 0.15, true).applyTo(notice_);
    column->addWidget(notice_, 0, Qt::AlignHCenter);
    column->addStretch(3);
    retranslate();
}

QString PlaceholderPage::titleText() const { return title_->text(); }
QString PlaceholderPage::noticeText() const { return notice_->text(); }

void PlaceholderPage::retranslate() {
    // An empty key shows the name untranslated, for the bar and the large title alike. The notice
    // always comes from the same translation key.
    const QString title = titleKey_.isEmpty() ? routeName_ : translate(titleKey_);
    bar_->setTitle(title);
    title_->setText(title);
    notice_->setText(translate(QStringLiteral("coming_in_later_version")));
}

void PlaceholderPage::changeEvent(QEvent *event) {
    // The base class still gets the event after the texts are redrawn.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
