/*
 * Builds the home dashboard's widgets once, then redraws them from its HomeState on every
 * stateChanged signal. The loads start after the first paint, or at once from a zero timer when
 * the page is not visible; later non-spontaneous showings refresh the figures. Menu tiles and
 * drawer entries both go through choose(), which turns the state's EntryAction into navigation, a
 * dialog or a notice. The drawer and dialogs are held in guarded pointers that become null once
 * each object is destroyed. Attendance and logout are coroutines that await a dialog's finished
 * signal and check whether the page still exists.
 */
#include "pages/home/home_screen.h"
#include "locale/my_localizations.h"
#include "pages/home/home_dialogs.h"
#include "pages/home/home_drawer.h"
#include "ui/message_bar.h"
#include "ui/custom_snackbar.h"
#include "pages/home/widgets/greeting_widget.h"
#include "pages/home/widgets/item_widget.h"
#include "pages/home/widgets/statistics.h"
#include "pages/pos/pos_screen.h"
#include "ui/app_bar.h"
#include "ui/app_hooks.h"
#include "ui/app_theme.h"
#include "ui/aspect_grid.h"
#include "ui/elided_label.h"
#include "pages/my_app.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include <QCoroSignal>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
// Merges several lambdas into one visitor so std::visit in choose() can handle each alternative
// with its own lambda.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// A themed card widget, named so it can be found by object name.
QWidget *homeCard(QWidget *parent, const char *name) {
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    AppTheme::setRole(w, "card");
    return w;
}

// Returns null when no application instance exists; the state is then built with a null language.
AppLanguage *appLanguage() {
    MyApp *app = MyApp::instance();
    return app ? app->appLanguage() : nullptr;
}
}  // namespace

// The state is created before build(), because buildMenuGrid() reads its menu items. The page owns
// it as its parent.
Home::Home(QWidget *parent) : QWidget(parent), state_(new HomeState(appLanguage(), this)) {
    setObjectName(QStringLiteral("home"));
    build();
    connect(state_, &HomeState::stateChanged, this, &Home::redraw);
    connect(state_, &HomeState::message, this, [this](const Notice &n) { showNotice(this, n, 16); });
    // No stateChanged signal has fired yet, so the initial state is drawn directly.
    redraw();
    // The loads start once the page has first been painted, so the first
    // frame does not wait for the dashboard's reads; a page not on screen by
    // then starts them at once. Nothing of them is waited for.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) start();
    });
}

void Home::start() {
    // Both the zero timer and the first paint can call start(); started_ makes the loads run once.
    if (started_) return;
    started_ = true;
    state_->start();
    AppHooks::syncCallLogs();
}

bool Home::event(QEvent *event) {
    // Only the first paint schedules the start, and the zero delay lets that paint complete before
    // the loads begin.
    if (event->type() == QEvent::Paint && !startAsked_) {
        startAsked_ = true;
        QTimer::singleShot(0, this, &Home::start);
    }
    return QWidget::event(event);
}

void Home::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system. Only shows caused by the application, after
    // the first start, re-read the figures.
    if (started_ && !event->spontaneous()) state_->refreshFigures();
}

Home::~Home() {
    // Dialogs drawn over the window go with the page.
    delete languageDialog_.data();
    delete pendingSync_.data();
    delete noteDialog_.data();
    // The wait dialog has the window as its parent, not the page, so it is ended through finish()
    // here.
    if (wait_) wait_->finish();
}

QWidget *Home::makePosScreen() { return new PosScreen; }

void Home::build() {
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    menu_ = bar_->addLeadingAction(QStringLiteral("menu"), QString());
    menu_->setObjectName(QStringLiteral("menuButton"));
    menu_->setToolTip(translate(QStringLiteral("open_menu")));
    sync_ = bar_->addAction(QStringLiteral("sync"), QString());
    sync_->setObjectName(QStringLiteral("syncButton"));
    logout_ = bar_->addAction(QStringLiteral("logout"), QString());
    logout_->setObjectName(QStringLiteral("logoutButton"));
    connect(menu_, &QToolButton::clicked, this, &Home::openDrawer);
    // The returned task is not kept; the coroutine runs on its own after the click handler
    // returns.
    connect(sync_, &QToolButton::clicked, this, [this] { sync(); });
    connect(logout_, &QToolButton::clicked, this, [this] { handleLogout(); });
    column->addWidget(bar_);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("homeBody"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The viewport does not paint a background, so the page's own background shows behind the
    // cards.
    scroll_->viewport()->setAutoFillBackground(false);
    // The body goes into the scroll area before it is filled: the area shows
    // (and so polishes) what it is given, and every card polished before the
    // page has its place in the window would be polished again there.
    auto *holder = new QWidget;
    scroll_->setWidget(holder);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 16, 16, 16);
    auto *body = new QWidget(holder);
    body->setObjectName(QStringLiteral("homeContent"));
    body->setMaximumWidth(1200);
    centre->addWidget(body);
    auto *cards = new QVBoxLayout(body);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(16);

    greeting_ = new GreetingWidget(QString(), body);
    cards->addWidget(greeting_);
    statistics_ = new Statistics(body);
    cards->addWidget(statistics_);

    cards->addWidget(buildMenuGrid(body));
    cards->addWidget(buildPaymentSummary(body));
    cards->addStretch(1);
    column->addWidget(scroll_, 1);

    // The body fades in once, over 800 ms.
    auto *fade = new QGraphicsOpacityEffect(holder);
    fade->setOpacity(0);
    holder->setGraphicsEffect(fade);
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(800);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toReal()); });
    // Removing the effect at the end deletes it (QWidget deletes a replaced effect), so the body
    // is no longer painted through an opacity layer. The animation deletes itself when it stops.
    connect(animation, &QVariantAnimation::finished, holder, [holder] { holder->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);

    // Runs after every label it sets has been created.
    retranslate();
}

// The menu tiles, four a row, each coming in after the one before.
QWidget *Home::buildMenuGrid(QWidget *body) {
    auto *grid = new AspectGrid(4, 1.3, 12, body);
    grid->setObjectName(QStringLiteral("menuGrid"));
    int position = 0;
    for (const MenuItem &item : state_->menuItems()) {
        const HomeEntry entry = item.entry;
        // The entry is captured by value, so each tile keeps its own entry after the loop.
        auto *tile = new ItemWidget(item.name, item.icon, [this, entry] { choose(entry); });
        tiles_ << tile;
        // The running position gives each animated wrapper its place in the staggered entrance.
        grid->addWidget(new AnimatedItem(tile, position++, grid));
    }
    return grid;
}

// What the payments of the day come to, row by row.
QWidget *Home::buildPaymentSummary(QWidget *body) {
    const ThemeData &t = AppTheme::lightTheme();
    QWidget *summary = homeCard(body, "paymentSummary");
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(18, 14, 18, 16);
    summaryColumn->setSpacing(10);
    summaryTitle_ = new QLabel(summary);
    summaryTitle_->setObjectName(QStringLiteral("paymentSummaryTitle"));
    AppTheme::getTextStyle(t.textTheme.titleMedium, t.onSurface, 18, 800, 0.1).applyTo(summaryTitle_);
    summaryColumn->addWidget(summaryTitle_);
    // The rows have a separate layout, so redraw() can empty and refill them without touching the
    // title.
    summaryRows_ = new QVBoxLayout;
    summaryRows_->setSpacing(8);
    summaryColumn->addLayout(summaryRows_);
    return summary;
}

// Covers only the fixed texts; the summary rows take their labels from the state on each redraw.
void Home::retranslate() {
    bar_->setTitle(translate(QStringLiteral("home")));
    sync_->setToolTip(translate(QStringLiteral("sync")));
    logout_->setToolTip(translate(QStringLiteral("logout")));
    summaryTitle_->setText(translate(QStringLiteral("payment_details")));
}

void Home::redraw() {
    const HomeData &d = state_->state();
    greeting_->setName(d.displayName);
    statistics_->setValues(state_->statisticTexts());

    // The summary lines, only once every payment line has been summed.
    while (QLayoutItem *item = summaryRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ThemeData &t = AppTheme::lightTheme();
    for (const PaymentSummaryRow &row : d.summaryRows) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("paymentSummaryRow"));
        auto *r = new QHBoxLayout(line);
        r->setContentsMargins(0, 0, 0, 0);
        // The label gets stretch 1 and is elided, so a long label shortens while the amount keeps
        // its full width.
        auto *label = new ElidedLabel(line);
        label->setObjectName(QStringLiteral("paymentSummaryLabel"));
        label->setText(row.label);
        AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, 16, 600, 0.1).applyTo(label);
        auto *amount = new QLabel(state_->summaryAmountText(row), line);
        amount->setObjectName(QStringLiteral("paymentSummaryAmount"));
        AppTheme::getTextStyle(t.textTheme.bodyLarge, t.primary, 16, 800, 0.1).applyTo(amount);
        r->addWidget(label, 1);
        r->addWidget(amount);
        summaryRows_->addWidget(line);
    }

    // Does nothing unless a drawer is open and the attendance status is known.
    showAttendance();

    // The wait dialog of the manual sync covers the whole window while it runs.
    if (d.syncing && !wait_) {
        wait_ = new SyncWaitDialog(window());
        wait_->showOver(this);
    } else if (!d.syncing && wait_) {
        SyncWaitDialog *dialog = wait_;
        wait_ = nullptr;
        dialog->finish();
    }
}

ItemWidget *Home::menuTile(const QString &nameKey) const {
    for (ItemWidget *tile : tiles_)
        if (tile->nameKey() == nameKey) return tile;
    return nullptr;
}

// Reads the rows back from the widgets, skipping layout items without a widget and rows that lack
// either child.
QList<QPair<QString, QString>> Home::summaryLines() const {
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < summaryRows_->count(); ++i) {
        QWidget *line = summaryRows_->itemAt(i)->widget();
        if (!line) continue;
        auto *label = line->findChild<ElidedLabel *>(QStringLiteral("paymentSummaryLabel"));
        auto *amount = line->findChild<QLabel *>(QStringLiteral("paymentSummaryAmount"));
        if (label && amount) out.append({label->text(), amount->text()});
    }
    return out;
}

void Home::choose(HomeEntry entry) {
    // The state decides what the entry does. When no Navigator is found, a route or page action
    // does nothing.
    const EntryAction action = state_->open(entry);
    std::visit(Overloaded{
                   [this](const OpenRoute &route) {
                       if (Navigator *n = Navigator::of(this)) n->pushNamed(route.name);
                   },
                   [this](const OpenPosScreen &) {
                       if (Navigator *n = Navigator::of(this)) n->pushPage(makePosScreen());
                   },
                   [this](const OpenLanguageDialog &) { showLanguageDialog(); },
                   [this](const ShowNotice &notice) { showNotice(this, Notice::info(notice.text), 16); },
                   [](const DoNothing &) {},
               },
               action);
}

void Home::openDrawer() {
    // Only one drawer at a time; drawer_ becomes null again once the closed drawer deletes itself.
    if (drawer_) return;
    // Built anew each time, so it shows the entries the permissions allow now.
    drawer_ = new HomeDrawer(state_->drawerEntries(), [this](HomeEntry entry) { choose(entry); }, this);
    connect(drawer_, &HomeDrawer::attendancePressed, this, [this] { pressAttendance(); });
    // Sends the known attendance status before opening, so the button is already filled in when
    // the panel slides in.
    showAttendance();
    drawer_->open();
}

void Home::showAttendance() {
    const HomeData &d = state_->state();
    if (!drawer_ || !d.attendanceStatus) return;  // no button until the status is known
    // The label key from the state is translated here, and the button is disabled while a clock
    // action runs.
    drawer_->setAttendance(translate(state_->attendanceLabelKey()), *d.attendanceStatus, state_->attendanceElapsed(),
                           d.clocking);
}

QCoro::Task<> Home::pressAttendance() {
    if (noteDialog_ || !state_->startClockFlow()) co_return;  // a flow runs already
    // Guards every step after a suspension in case the page is destroyed while the note dialog is
    // open.
    QPointer<Home> self(this);
    closeDrawer();
    // With no known status, the flow is treated as a clock-in.
    const bool clockedIn = state_->state().attendanceStatus.value_or(false);
    noteDialog_ = new AttendanceNoteDialog(clockedIn ? QStringLiteral("check_out_note") : QStringLiteral("check_in_note"),
                                           state_->state().noteClockedIn == clockedIn ? state_->state().note : QString(), this);
    // Each edit goes straight to the state, which is why a cancelled dialog keeps its text.
    connect(noteDialog_, &AttendanceNoteDialog::noteChanged, state_, &HomeState::setNote);
    noteDialog_->open();
    const int choice = co_await qCoro(noteDialog_.data(), &OverlayDialog::finished);
    // Only Ok leads on to the clock action; any other result, or a destroyed page, ends here.
    if (!self || choice != AttendanceNoteDialog::Ok) co_return;
    co_await state_->checkIO();
}

void Home::closeDrawer() {
    if (drawer_) drawer_->close();
}

void Home::showLanguageDialog() {
    if (languageDialog_) return;
    languageDialog_ = new LanguageDialog(HomeState::languages(), state_->state().languageCode, this);
    // A chosen language goes straight to the state; the page does not handle it.
    connect(languageDialog_, &LanguageDialog::chosen, state_, &HomeState::changeAppLanguage);
    languageDialog_->open();
}

QCoro::Task<> Home::sync() {
    // The holder shows its progress through its state (the wait dialog) and
    // its end through a notice; a press while a sync runs does nothing.
    co_await state_->sync();
}

QCoro::Task<> Home::handleLogout() {
    // loggingOut_ is set in followLogout() and blocks a second logout press while a dialog or sync
    // is pending.
    if (loggingOut_) co_return;  // the dialog is already up
    // The first step is decided without waiting; only a pending-sync step leads to the dialog.
    const LogoutStep step = state_->handleLogout();
    co_await followLogout(step);
}

QCoro::Task<> Home::followLogout(const LogoutStep &first) {
    LogoutStep step = first;  // copied before the first suspension
    QPointer<Home> self(this);
    // The flag stays set across all loop passes and is cleared on each break. When the page is
    // gone, the co_return skips clearing it.
    loggingOut_ = true;
    for (;;) {
        if (std::holds_alternative<LoggedOut>(step)) {
            // The next user signs in from a fresh stack.
            if (Navigator *n = Navigator::of(this)) n->pushNamedAndRemoveUntil(QStringLiteral("/login"), QStringLiteral("/login"));
            break;
        }
        if (const auto *failed = std::get_if<LogoutFailed>(&step)) {
            showNotice(this, Notice::error(failed->message), 16);
            break;
        }
        // A new dialog is built on each pass; after a sync or a logout without sync, the loop
        // checks the resulting step again.
        pendingSync_ = new PendingSyncDialog(this);
        PendingSyncDialog *dialog = pendingSync_;
        dialog->open();
        const int choice = co_await qCoro(dialog, &OverlayDialog::finished);
        // The page was destroyed while the dialog was open, so no member may be touched.
        if (!self) co_return;
        if (choice == PendingSyncDialog::Sync) {
            step = co_await state_->syncThenLogout();
            if (!self) co_return;
        } else if (choice == PendingSyncDialog::LogoutWithoutSync) {
            step = state_->logoutWithoutSync();
        } else {
            break;  // cancel: nothing is written, the dashboard stays
        }
    }
    loggingOut_ = false;
}

void Home::changeEvent(QEvent *event) {
    // Only the page's own texts are redone here; child widgets handle their own language change.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_home_screen.cpp"
