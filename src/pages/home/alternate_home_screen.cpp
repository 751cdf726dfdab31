/*
 * Builds a home page from an app bar, a greeting row and a scroll area holding the statistic
 * tiles, which are set once to a zero count and zero amounts. The bell's badge mirrors the
 * notifications holder: showCount runs at construction and on each of its stateChanged signals,
 * and shows 0 when there is no holder. Logout first reads how many sales are unsynced and leaves
 * the session untouched on a read error or when any remain. Language-dependent texts are set in
 * retranslate, which reruns on each language change.
 */
#include "pages/home/alternate_home_screen.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/sale_store.h"
#include "pages/home/widgets/greeting_widget.h"
#include "pages/home/widgets/statistics.h"
#include "platform/preferences.h"
#include "states/notifications_cubit.h"
#include "ui/app_bar.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

HomeScreen::HomeScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    list_ = bar_->addLeadingAction(QStringLiteral("list"), QString());
    list_->setObjectName(QStringLiteral("listButton"));
    list_->setToolTip(translate(QStringLiteral("open_menu")));
    bell_ = bar_->addLeadingAction(QStringLiteral("bell"), QString());
    bell_->setObjectName(QStringLiteral("bellButton"));
    // The badge sits on the bell's upper corner.
    badge_ = new QLabel(bell_);
    badge_->setObjectName(QStringLiteral("notificationBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumSize(18, 18);
    AppTheme::setFill(badge_, AppTheme::roles().danger, theme().onPrimary, 9, QStringLiteral("0 4px"));
    AppTheme::setText(badge_, theme().onPrimary, 11, 700);
    // Placement from the bell's width at construction; showCount places it again once it has text.
    badge_->move(bell_->width() - 20, 1);
    sync_ = bar_->addAction(QStringLiteral("sync"), QString());
    sync_->setObjectName(QStringLiteral("syncButton"));
    logout_ = bar_->addAction(QStringLiteral("logout"), QString());
    logout_->setObjectName(QStringLiteral("logoutButton"));
    connect(logout_, &QToolButton::clicked, this, &HomeScreen::handleLogout);
    // The list icon would open a drawer this page does not have; the bell
    // and the sync icon do nothing either.
    column->addWidget(bar_);

    greeting_ = new GreetingWidget(greetingName(), this);
    auto *greetingRow = new QHBoxLayout;
    greetingRow->setContentsMargins(16, 12, 16, 0);
    greetingRow->addWidget(greeting_);
    column->addLayout(greetingRow);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("homeScreenBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 16, 16, 16);
    statistics_ = new Statistics(content);
    // No sales are read here: no sales, and zero amounts.
    const QString zero = Helper::formatAmount(Money::zero());
    statistics_->setValues({Helper::formatCount(0), zero, zero, zero});
    inner->addWidget(statistics_);
    inner->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Held in a QPointer, so a deleted holder makes the badge read 0.
    cubit_ = NotificationsCubit::shared();
    if (cubit_) connect(cubit_, &NotificationsCubit::stateChanged, this, &HomeScreen::showCount);
    showCount();
    retranslate();
}

void HomeScreen::showCount() {
    badge_->setText(QString::number(cubit_ ? cubit_->count() : 0));
    badge_->adjustSize();
    // Right-aligned one pixel inside the bell: a 32-pixel bell and an 18-pixel badge give x = 13;
    // the clamp at 0 keeps a badge wider than the bell at its left edge.
    badge_->move(qMax(0, bell_->width() - badge_->width() - 1), 1);
}

void HomeScreen::retranslate() {
    bar_->setTitle(translate(QStringLiteral("home")));
    sync_->setToolTip(translate(QStringLiteral("sync")));
    logout_->setToolTip(translate(QStringLiteral("logout")));
    bell_->setToolTip(translate(QStringLiteral("notifications")));
}

void HomeScreen::handleLogout() {
    const DbResult<int> unsynced = SaleStore::unsyncedCount();
    // A failed count shows the error text in a toast and changes nothing.
    if (!unsynced) {
        Toast::error(this, QStringLiteral("Error during logout: ") + unsynced.error);
        return;
    }
    if (*unsynced > 0) {
        Toast::show(this, translate(QStringLiteral("sync_all_sales_before_logout")));
        return;
    }
    const std::optional<int> user = currentUserId();
    // The previous user is recorded only when an id is present; userId is removed in either case.
    if (user) Preferences::setInt(QStringLiteral("prevUserId"), *user);
    Preferences::remove(QStringLiteral("userId"));
    // Without a navigator the stored user is removed but the page stays.
    if (Navigator *n = Navigator::of(this)) n->pushNamedAndRemoveUntil(QStringLiteral("/login"), QStringLiteral("/login"));
}

void HomeScreen::changeEvent(QEvent *event) {
    // Texts are refreshed before the base class handles the event.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_alternate_home_screen.cpp"
