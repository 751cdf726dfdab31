/*
 * Builds the sales screen: two tabs over one SalesState. The "recent" tab lists locally stored
 * sales; the "all sales" tab lists sales paged in from the server under a collapsible filter
 * panel. SalesState holds the data, filters and permissions, and this widget renders them:
 * stateChanged re-renders both tabs, and PagedLoader signals add server cards as pages arrive.
 * Every card is a SaleCard built from a Content struct, with action buttons added afterwards
 * according to permissions and the row. Deletes, sales gone from the server and date ranges go
 * through a dialog or a pushed page before calling back into the state. The state starts on the
 * first show and is closed in the destructor.
 */
#include "pages/sales/sales.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "platform/url_launcher.h"
#include "ui/message_bar.h"
#include "ui/list_watch.h"
#include "ui/shown_text.h"
#include "ui/choice_box.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/confirm_dialog.h"
#include "ui/custom_snackbar.h"
#include "ui/helper_views.h"
#include "ui/load_more_row.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Every colour name here is a reference aliasing a field of the roles object returned by
// AppTheme::roles(), not a copy of it.
const ThemeRoles &kRoles = AppTheme::roles();
const QColor &kSaleGreen = kRoles.settled, &kSaleRed = kRoles.amountDue, &kOrange = kRoles.partlyPaid,
             &kYellowAccent = kRoles.quotation, &kDeepPurple = kRoles.printAction, &kPurpleAccent = kRoles.payAction,
             &kSaleMuted = kRoles.inkMuted;

// A tooltip: the key's text when the language has one.
QString tip(const QString &key) { return AppLocalizations::of().translate(key, QString()); }

// Paid maps to green and Due to red; every other status kind falls through to orange.
QColor kindColor(SalesState::StatusKind kind) {
    switch (kind) {
    case SalesState::StatusKind::Paid: return kSaleGreen;
    case SalesState::StatusKind::Due: return kSaleRed;
    default: return kOrange;
    }
}

// Plain text format makes server-supplied names and numbers show literally, even when they contain
// characters Qt would otherwise read as rich-text markup.
QLabel *textLine(const QString &text, QWidget *parent, int size = 14, int weight = 400, QColor color = AppTheme::roles().inkStrong) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    AppTheme::setText(l, color, size, weight);
    return l;
}

// The filled flag selects the "primary" style role; otherwise the button gets the "outline" role.
QPushButton *panelButton(const QString &name, bool filled, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(b, filled ? "primary" : "outline");
    return b;
}
}  // namespace

// ---------------------------------------------------------------- SaleCard

SaleCard::SaleCard(const Content &c, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("saleCard"));
    AppTheme::setRole(this, "card");
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 12, 12, 10);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    outer->addLayout(column, 1);
    // lines_ collects the text labels in display order; text() joins them later. The badge and the
    // action buttons are not part of it.
    lines_ << textLine(c.date, this, 12, 400, kSaleMuted);
    auto *number = textLine(c.numberTitle + QLatin1Char(' ') + c.number, this, 15, 700);
    lines_ << number;
    lines_ << textLine(c.invoiceAmount, this);
    // The paid line exists only when showPaid is set, which both card builders clear for
    // quotations.
    if (c.showPaid) lines_ << textLine(c.paidAmount, this);
    // Customer and location can be long, so they wrap and are capped at three lines plus 4 px;
    // anything beyond is cut off.
    for (const QString &t : {c.customer, c.location}) {
        auto *l = textLine(t, this);
        l->setWordWrap(true);
        l->setMaximumHeight(l->fontMetrics().lineSpacing() * 3 + 4);
        lines_ << l;
    }
    for (QLabel *l : lines_) column->addWidget(l);
    // The action row starts with a stretch, so buttons appended later by addAction line up at the
    // trailing end.
    actions_ = new QWidget(this);
    auto *row = new QHBoxLayout(actions_);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    column->addWidget(actions_);

    auto *side = new QVBoxLayout;
    side->setSpacing(6);
    badge_ = new QLabel(c.badge, this);
    badge_->setObjectName(QStringLiteral("badge"));
    badge_->setAlignment(Qt::AlignCenter);
    // The badge colour is compared by value. A quotation's yellow badge gets the onAccent text
    // colour; any other badge colour uses the theme's onPrimary.
    const QColor badgeText = c.badgeColor == kYellowAccent ? kRoles.onAccent : theme().onPrimary;
    AppTheme::setFill(badge_, c.badgeColor, badgeText, 6, QStringLiteral("4px 10px"));
    AppTheme::setText(badge_, badgeText, c.badgeSize, 700);
    side->addWidget(badge_, 0, Qt::AlignRight | Qt::AlignTop);
    // The sync alert icon appears only when the content marks the sale as unsynced, which
    // recentCard sets from the row's is_synced field.
    if (c.unsynced) {
        syncAlert_ = new QLabel(this);
        syncAlert_->setObjectName(QStringLiteral("syncAlert"));
        syncAlert_->setPixmap(AppIcons::pixmap(QStringLiteral("sync_alert"), 22, Qt::black, devicePixelRatioF()));
        syncAlert_->setToolTip(translate(QStringLiteral("sync")));
        side->addWidget(syncAlert_, 0, Qt::AlignRight);
    }
    side->addStretch(1);
    outer->addLayout(side);
}

// Buttons are parented to the action row and appended after its stretch, in call order. The object
// name lets action(name) find a button later, and the returned button is what callers connect to.
QToolButton *SaleCard::addAction(const QString &name, const QString &icon, const QColor &color, const QString &tip) {
    auto *b = new QToolButton(actions_);
    b->setObjectName(name);
    b->setIcon(AppIcons::icon(icon, color));
    b->setIconSize({22, 22});
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(36, 36);
    // The cast holds because the action row's layout is always the QHBoxLayout created in the
    // constructor.
    static_cast<QHBoxLayout *>(actions_->layout())->addWidget(b);
    return b;
}

// Returns null when the card was built without that action, for example "delete" without delete
// permission or "print" on a server sale with no invoice_url.
QToolButton *SaleCard::action(const QString &name) const { return actions_->findChild<QToolButton *>(name); }

// Produces one line per label, in display order: date, number, invoice amount, paid amount (when
// shown), customer and location.
QString SaleCard::text() const {
    QStringList out;
    for (QLabel *l : lines_) out << l->text();
    return out.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- Sales

Sales::Sales(const RouteArgument &argument, QWidget *parent) : QWidget(parent), state_(new SalesState(this)) {
    setObjectName(QStringLiteral("salesScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    bar_->setTitle(translate(QStringLiteral("sales")));
    sync_ = new QPushButton(translate(QStringLiteral("sync")), bar_);
    sync_->setObjectName(QStringLiteral("syncButton"));
    sync_->setFlat(true);
    sync_->setCursor(Qt::PointingHandCursor);
    bar_->addWidget(sync_);
    bar_->addSpacing(8);
    column->addWidget(bar_);

    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->setIconSize({20, 20});
    tabs_->addTab(buildRecentTab(), AppIcons::icon(QStringLiteral("line_weight")), translate(QStringLiteral("recent_sales")));
    tabs_->addTab(buildServerTab(), AppIcons::icon(QStringLiteral("line_style")), translate(QStringLiteral("all_sales")));
    AppTheme::setRole(tabs_->tabBar(), "tabs");
    // A route argument of 1 opens the all-sales tab; any other number, or no argument, opens the
    // recent tab.
    const int tab = argument.number().value_or(0);
    tabs_->setCurrentIndex(tab == 1 ? 1 : 0);
    // The tabs in the frame: its working page stands in their place while a sync runs.
    frame_ = new ScreenFrame(state_->status(), tabs_, this);
    column->addWidget(frame_, 1);

    // Syncing goes entirely through the state; the screen reacts to the resulting stateChanged and
    // status updates.
    connect(sync_, &QPushButton::clicked, this, [this] { state_->sync(); });
    // Any state change re-renders both tabs. The recent list is rebuilt from scratch, while the
    // server tab only refreshes its page choice, end indicator and filter.
    connect(state_, &SalesState::stateChanged, this, [this] {
        renderRecent();
        renderServer();
    });
    connect(state_, &SalesState::message, this, [this](const Notice &n) { showNotice(this, n); });
    connect(state_, &SalesState::goneFromServer, this,
            [this](qint64 sellId, const QString &invoiceNo) { askGone(sellId, invoiceNo); });
    // The state decides which route to open (for example to edit or pay a sale). The screen only
    // wraps the arguments and pushes them on the nearest Navigator, if there is one.
    connect(state_, &SalesState::openRoute, this, [this](const QString &name, const Json &arguments) {
        if (Navigator *nav = Navigator::of(this)) nav->pushNamed(name, RouteArgument(arguments));
    });
    PagedLoader *loader = state_->serverSales();
    // appended reports the first new row and how many rows were added. Cards are created only for
    // those rows and then the rest of the server tab is refreshed.
    connect(loader, &PagedLoader::appended, this, [this](int first, int count) {
        addServerCards(first, count);
        renderServer();
    });
    // The other loader signals bring no new rows, so they only refresh the tab's page, end
    // indicator and filter.
    connect(loader, &PagedLoader::cleared, this, &Sales::renderServer);
    connect(loader, &PagedLoader::removed, this, &Sales::renderServer);
    connect(loader, &PagedLoader::loadingChanged, this, &Sales::renderServer);
    connect(loader, &PagedLoader::endReached, this, &Sales::renderServer);
    // A sale stored, paid, sent or deleted elsewhere (the checkout, another
    // copy of this list) shows when a tab shows again.
    new ListWatch(recentStack_, ListChanges::List::Sales, [this] { state_->sells(); });
    new ListWatch(serverStack_, ListChanges::List::Sales, [this] { state_->rereadServer(); });
    // The initial render runs before any data arrives, so each tab already shows its empty or
    // unauthorised page.
    renderRecent();
    renderServer();
}

// The state is a child of this widget and is deleted only after this body runs, so close() still
// reaches a live object.
Sales::~Sales() { state_->close(); }

void Sales::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The flag starts the state on the first show only; later shows rely on the list watches
    // instead.
    if (started_) return;
    started_ = true;
    state_->start();
}

// Page 0 of the stack is the no-data view and page 1 the scrolling card column; renderRecent
// chooses between them.
QWidget *Sales::buildRecentTab() {
    recentStack_ = new QStackedWidget(this);
    recentEmpty_ = new NoDataView(recentStack_);
    recentScroll_ = new QScrollArea(recentStack_);
    recentScroll_->setObjectName(QStringLiteral("recentList"));
    recentScroll_->setWidgetResizable(true);
    recentScroll_->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(recentScroll_);
    inner->setObjectName(QStringLiteral("recentInner"));
    AppTheme::setRole(inner, "page");
    recentColumn_ = new QVBoxLayout(inner);
    recentColumn_->setContentsMargins(16, 12, 16, 12);
    recentColumn_->setSpacing(10);
    // The trailing stretch stays last: renderRecent inserts cards at indexes 0 to n-1 in front of
    // it, which keeps them packed at the top.
    recentColumn_->addStretch(1);
    recentScroll_->setWidget(inner);
    recentStack_->addWidget(recentEmpty_);
    recentStack_->addWidget(recentScroll_);
    return recentStack_;
}

// Page 0 is the unauthorised notice and page 1 the filter panel plus the paged list; renderServer
// picks by view permission.
QWidget *Sales::buildServerTab() {
    serverStack_ = new QStackedWidget(this);
    unauthorised_ = new QLabel(translate(QStringLiteral("unauthorised")), serverStack_);
    unauthorised_->setObjectName(QStringLiteral("unauthorised"));
    unauthorised_->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(unauthorised_, "notice");
    auto *page = new QWidget(serverStack_);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 10, 16, 8);
    column->setSpacing(8);
    column->addWidget(buildFilterPanel());
    // Every row reports the same fixed height. The cards are placed as index widgets, which do not
    // size their rows themselves.
    list_ = new PagedListView(state_->serverSales(), [](const Json &, int, int role) -> QVariant {
        if (role == Qt::SizeHintRole) return QSize(0, serverCardHeight);
        return {};
    }, page);
    list_->setObjectName(QStringLiteral("serverList"));
    list_->setSpacing(5);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    AppTheme::setRole(list_, "page");
    serverFrame_ = new ScreenFrame(state_->serverStatus(), list_, page);
    column->addWidget(serverFrame_, 1);

    // The load-more row sits below the framed list and is refreshed by renderServer.
    endIndicator_ = new LoadMoreRow(state_->serverSales(), page);
    column->addWidget(endIndicator_);

    serverStack_->addWidget(unauthorised_);
    serverStack_->addWidget(page);
    return serverStack_;
}

QWidget *Sales::buildFilterPanel() {
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("filterPanel"));
    AppTheme::setRole(panel, "card");
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 8, 14, 10);
    filterHeader_ = new QWidget(panel);
    filterHeader_->setObjectName(QStringLiteral("filterHeader"));
    filterHeader_->setCursor(Qt::PointingHandCursor);
    // The header is a plain widget, so clicks reach it through this screen's eventFilter.
    filterHeader_->installEventFilter(this);
    auto *head = new QHBoxLayout(filterHeader_);
    head->setContentsMargins(0, 4, 0, 4);
    chevron_ = new QLabel(filterHeader_);
    head->addWidget(chevron_);
    head->addStretch(1);
    const QColor primary = AppTheme::lightTheme().primary;
    auto *title = textLine(translate(QStringLiteral("filter")), filterHeader_, 15, 700, primary);
    head->addWidget(title);
    auto *icon = new QLabel(filterHeader_);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("filter"), 20, primary, devicePixelRatioF()));
    head->addWidget(icon);
    column->addWidget(filterHeader_);

    filterBody_ = new QWidget(panel);
    auto *grid = new QGridLayout(filterBody_);
    grid->setContentsMargins(0, 6, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    location_ = new ChoiceBox(filterBody_);
    location_->setObjectName(QStringLiteral("locationChoice"));
    customer_ = new ChoiceBox(filterBody_);
    customer_->setObjectName(QStringLiteral("customerChoice"));
    status_ = new ChoiceBox(filterBody_);
    status_->setObjectName(QStringLiteral("statusChoice"));
    dateBox_ = panelButton(QStringLiteral("dateBox"), false, filterBody_);
    // The grid has three rows. Row 0 holds location and customer; row 1 holds the date button
    // (spanning two columns) and payment status; row 2 holds reset and ok across all four columns.
    grid->addWidget(textLine(translate(QStringLiteral("location")) + QStringLiteral(" : "), filterBody_), 0, 0);
    grid->addWidget(location_, 0, 1);
    grid->addWidget(textLine(translate(QStringLiteral("customer")) + QStringLiteral(" : "), filterBody_), 0, 2);
    grid->addWidget(customer_, 0, 3);
    grid->addWidget(dateBox_, 1, 0, 1, 2);
    grid->addWidget(textLine(translate(QStringLiteral("payment_status")) + QStringLiteral(" : "), filterBody_), 1, 2);
    grid->addWidget(status_, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    reset_ = panelButton(QStringLiteral("resetButton"), false, filterBody_);
    reset_->setText(translate(QStringLiteral("reset")));
    ok_ = panelButton(QStringLiteral("okButton"), true, filterBody_);
    ok_->setText(translate(QStringLiteral("ok")));
    ok_->setDefault(true);
    buttons->addWidget(reset_);
    buttons->addWidget(ok_);
    grid->addLayout(buttons, 2, 0, 1, 4);
    column->addWidget(filterBody_);

    // activated fires only on a user's choice, not on the programmatic setCurrentIndex in
    // renderFilter. Refilling the boxes therefore never sends choices back into the state.
    connect(location_, &QComboBox::activated, this, [this](int i) { state_->chooseLocation(i); });
    connect(customer_, &QComboBox::activated, this, [this](int i) { state_->chooseCustomer(i); });
    connect(status_, &QComboBox::activated, this, [this](int i) { state_->chooseStatus(i); });
    connect(dateBox_, &QPushButton::clicked, this, &Sales::openDateRange);
    connect(reset_, &QPushButton::clicked, this, [this] { state_->reset(); });
    // Choices take effect only through onFilter; reset hands clearing over to the state.
    connect(ok_, &QPushButton::clicked, this, [this] { state_->onFilter(); });
    return panel;
}

bool Sales::eventFilter(QObject *watched, QEvent *event) {
    // A mouse release on the header toggles the panel and is consumed; every other event follows
    // the default handling.
    if (watched == filterHeader_ && event->type() == QEvent::MouseButtonRelease) {
        state_->toggleFilter();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The layout's stretch item has no widget, so the cast yields null and it is skipped.
QList<SaleCard *> Sales::recentCards() const {
    QList<SaleCard *> out;
    for (int i = 0; i < recentColumn_->count(); ++i)
        if (auto *c = qobject_cast<SaleCard *>(recentColumn_->itemAt(i)->widget())) out << c;
    return out;
}

QList<SaleCard *> Sales::serverCards() const { return list_->rowWidgets<SaleCard>(); }

void Sales::renderRecent() {
    QFont f = sync_->font();
    // The sync button gets the heaviest weight while unsynced sales exist and medium weight once
    // everything is synced.
    f.setWeight(state_->allSynced() ? QFont::Medium : QFont::Black);
    f.setPixelSize(15);
    sync_->setFont(f);
    for (SaleCard *c : recentCards()) {
        recentColumn_->removeWidget(c);
        // deleteLater postpones deletion to the event loop, so a card whose button click is still
        // being handled is not destroyed under it.
        c->deleteLater();
    }
    const Json &rows = state_->recentRows();
    int at = 0;
    for (const Json &row : rows) {
        SaleCard *card = recentCard(row);
        recentColumn_->insertWidget(at++, card);
        card->show();
    }
    // The no-data page is shown only when there are no rows at all; otherwise the list page is
    // shown.
    recentStack_->setCurrentWidget(rows.empty() ? static_cast<QWidget *>(recentEmpty_) : recentScroll_);
}

SaleCard *Sales::recentCard(const Json &row) {
    // The paid figure is derived rather than read: an invoice of 100 with 30 pending shows a paid
    // amount of 70.
    const Money invoice = Money::read(row, "invoice_amount"), pending = Money::read(row, "pending_amount");
    const bool quotation = SalesState::isQuotation(row);
    const SalesState::Status status = SalesState::checkStatus(invoice, pending);
    SaleCard::Content c;
    c.date = ShownText::serverDate(jsonText(row, "transaction_date"));
    c.numberTitle = translate(quotation ? QStringLiteral("ref_no") : QStringLiteral("invoice_no"));
    c.number = Bidi::ltr(jsonText(row, "invoice_no"));
    c.invoiceAmount = translate(QStringLiteral("invoice_amount")) + ' ' + Helper::formatAmount(invoice);
    c.paidAmount = translate(QStringLiteral("paid_amount")) + ' ' + Helper::formatAmount(invoice - pending);
    c.showPaid = !quotation;
    c.customer = translate(QStringLiteral("customer_name")) + QStringLiteral(": ") + Bidi::own(jsonText(row, "customer_name"));
    c.location = translate(QStringLiteral("location_name")) + QStringLiteral(": ") + Bidi::own(jsonText(row, "location_name"));
    // Quotations show a fixed "QUOTATION" badge in yellow. Other sales show checkStatus's text in
    // upper case, coloured by its kind.
    c.badge = quotation ? QStringLiteral("QUOTATION") : status.text.toUpper();
    c.badgeColor = quotation ? kYellowAccent : kindColor(status.kind);
    // A row with no is_synced value counts as unsynced, just like one holding 0.
    c.unsynced = jsonInt(row, "is_synced").value_or(0) == 0;
    auto *card = new SaleCard(c);
    const ThemeData &t = AppTheme::lightTheme();
    // Buttons appear in this order: edit and delete by permission, print and share always, then
    // pay and call when the state allows them for this row. The call button's tooltip is the
    // mobile number itself.
    if (state_->editPermission())
        connect(card->addAction(QStringLiteral("edit"), QStringLiteral("edit"), t.onSurface, tip(QStringLiteral("edit"))),
                &QToolButton::clicked, this, [this, row] { state_->edit(row); });
    if (state_->deletePermission())
        connect(card->addAction(QStringLiteral("delete"), QStringLiteral("delete"), kSaleRed, tip(QStringLiteral("delete"))),
                &QToolButton::clicked, this, [this, row] { confirmDeleteRecent(row); });
    connect(card->addAction(QStringLiteral("print"), QStringLiteral("print"), kDeepPurple, tip(QStringLiteral("print"))),
            &QToolButton::clicked, this, [this, row] { state_->printRecent(row, ReceiptAction::Print); });
    connect(card->addAction(QStringLiteral("share"), QStringLiteral("share"), t.primary, tip(QStringLiteral("share"))),
            &QToolButton::clicked, this, [this, row] { state_->printRecent(row, ReceiptAction::SharePdf); });
    if (state_->canPay(row))
        connect(card->addAction(QStringLiteral("pay"), QStringLiteral("card"), kPurpleAccent, tip(QStringLiteral("pay"))),
                &QToolButton::clicked, this, [this, row] { state_->pay(row); });
    if (state_->canCall(row))
        connect(card->addAction(QStringLiteral("call"), QStringLiteral("phone"), kSaleGreen, jsonText(row, "mobile")),
                &QToolButton::clicked, this, [this, row] { call(jsonText(row, "mobile")); });
    return card;
}

SaleCard *Sales::serverCard(const Json &row) {
    const bool quotation = SalesState::isQuotation(row);
    SaleCard::Content c;
    // Server rows use different keys from local ones (date_time, contact_name), and the paid
    // amount comes from the server instead of being computed.
    c.date = ShownText::serverDate(jsonText(row, "date_time"));
    c.numberTitle = translate(quotation ? QStringLiteral("ref_no") : QStringLiteral("invoice_no"));
    c.number = Bidi::ltr(jsonText(row, "invoice_no"));
    // The server's figures in the business's form; a text that is no
    // figure is shown as the server wrote it.
    const auto serverAmount = [&row](const char *key) {
        // formatAmount yields nothing when the member is not a figure. The raw text, with the
        // currency symbol added by withSymbol, is shown instead.
        return Helper::formatAmount(jsonMember(row, key)).value_or(Helper::withSymbol(jsonText(row, key)));
    };
    c.invoiceAmount = translate(QStringLiteral("invoice_amount")) + ' ' + serverAmount("invoice_amount");
    c.paidAmount = translate(QStringLiteral("paid_amount")) + ' ' + serverAmount("paid_amount");
    c.showPaid = !quotation;
    c.customer = translate(QStringLiteral("customer_name")) + QStringLiteral(": ") + Bidi::own(jsonText(row, "contact_name"));
    c.location = translate(QStringLiteral("location_name")) + QStringLiteral(": ") + Bidi::own(jsonText(row, "location_name"));
    const QString status = jsonText(row, "status");
    c.badge = quotation ? QStringLiteral("QUOTATION") : status.toUpper();
    // The badge colour comes from the server's status text through checkStatusColor, and the badge
    // uses a 12-point size.
    c.badgeColor = quotation ? kYellowAccent : kindColor(SalesState::checkStatusColor(status));
    c.badgeSize = 12;
    auto *card = new SaleCard(c);
    // A row without an id falls back to 0, which is then passed to the delete request.
    const qint64 id = jsonInt(row, "id").value_or(0);
    if (state_->deletePermission())
        connect(card->addAction(QStringLiteral("delete"), QStringLiteral("delete"), kSaleRed, tip(QStringLiteral("delete"))),
                &QToolButton::clicked, this, [this, id, invoiceNo = jsonText(row, "invoice_no")] {
                    confirmDeleteServer(id, invoiceNo);
                });
    // Print and share are offered only when the server gave an invoice URL. Server cards never get
    // edit or pay buttons.
    if (!jsonText(row, "invoice_url").isEmpty()) {
        connect(card->addAction(QStringLiteral("print"), QStringLiteral("print"), kDeepPurple, tip(QStringLiteral("print"))),
                &QToolButton::clicked, this, [this, row] { state_->printServer(row, ReceiptAction::Print); });
        connect(card->addAction(QStringLiteral("share"), QStringLiteral("share"), AppTheme::lightTheme().primary,
                                tip(QStringLiteral("share"))),
                &QToolButton::clicked, this, [this, row] { state_->printServer(row, ReceiptAction::SharePdf); });
    }
    if (state_->canCallServer(row))
        connect(card->addAction(QStringLiteral("call"), QStringLiteral("phone"), kSaleGreen, jsonText(row, "mobile")),
                &QToolButton::clicked, this, [this, row] { call(jsonText(row, "mobile")); });
    return card;
}

void Sales::addServerCards(int first, int count) {
    auto *model = list_->model();
    // Each new model row gets its card as an index widget. For example, first 20 and count 10 fill
    // rows 20 to 29, which the model must already hold.
    for (int i = first; i < first + count; ++i) list_->setIndexWidget(model->index(i, 0), serverCard(state_->serverSales()->rowAt(i)));
}

void Sales::renderServer() {
    // Page 1 (filter and list) needs view permission; without it page 0, the unauthorised notice,
    // is shown.
    serverStack_->setCurrentIndex(state_->viewPermission() ? 1 : 0);
    // It turns while a page is on its way: after a page failed nothing
    // turns, and the next scroll to the end reads it again.
    endIndicator_->refresh();
    renderFilter();
}

void Sales::renderFilter() {
    // The flag stops a nested call from running while the boxes are being refilled; it is cleared
    // again at the end.
    if (filling_) return;
    filling_ = true;
    const bool open = state_->filterOpen();
    filterBody_->setVisible(open);
    chevron_->setPixmap(AppIcons::pixmap(open ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 20,
                                         AppTheme::lightTheme().onSurface, devicePixelRatioF()));
    // Items are replaced only when the texts differ; the current index is then set in either case.
    auto fill = [](QComboBox *box, const QStringList &items, int current) {
        QStringList have;
        for (int i = 0; i < box->count(); ++i) have << box->itemText(i);
        if (have != items) {
            box->clear();
            box->addItems(items);
        }
        box->setCurrentIndex(current);
    };
    QStringList names;
    // at starts at 0, so when the chosen location is not in the list the first entry is selected.
    int at = 0, i = 0;
    for (const Json &l : state_->locationChoices()) {
        names << jsonText(l, "name");
        if (jsonInt(l, "id") == jsonInt(state_->chosenLocation(), "id")) at = i;
        ++i;
    }
    fill(location_, names, at);
    names.clear();
    at = i = 0;
    for (const Json &cst : state_->customerChoices()) {
        // "All" stands alone; a customer reads with the mobile in brackets.
        const QString mobile = jsonText(cst, "mobile");
        // The entry with id 0 shows its name alone. Other customers read as "name (mobile)", or
        // "name ( - )" when no mobile is stored.
        names << (jsonInt(cst, "id").value_or(0) == 0
                      ? jsonText(cst, "name")
                      : jsonText(cst, "name") + QStringLiteral(" (") + (mobile.isEmpty() ? QStringLiteral(" - ") : mobile) +
                            QLatin1Char(')'));
        if (jsonInt(cst, "id") == jsonInt(state_->chosenCustomer(), "id")) at = i;
        ++i;
    }
    fill(customer_, names, at);
    names.clear();
    for (const QString &s : state_->paymentStatusChoices()) names << translate(s).toUpper();
    // indexOf gives -1 when the chosen status is not among the choices; qMax turns that into the
    // first entry.
    fill(status_, names, qMax(0, state_->paymentStatusChoices().indexOf(state_->chosenStatus())));
    dateBox_->setText(state_->dateRangeText());
    filling_ = false;
}

// The row is taken by value because the coroutine outlives the click that started it. QPointer
// detects the screen being destroyed while the dialog is open.
QCoro::Task<> Sales::confirmDeleteRecent(Json row) {
    QPointer<Sales> self(this);
    // The question names the sale it deletes.
    const QString title = translate(QStringLiteral("delete_sale_named")).arg(Bidi::ltr(jsonText(row, "invoice_no")));
    const auto yes = co_await ConfirmDialog::askDelete(this, title, translate(QStringLiteral("are_you_sure")),
                                                 translate(QStringLiteral("cancel")), translate(QStringLiteral("ok")));
    // Anything other than an explicit true, such as cancel or a dismissed dialog, leaves the sale
    // in place.
    if (!self || yes != true) co_return;
    co_await state_->deleteRecent(row);
}

QCoro::Task<> Sales::askGone(qint64 sellId, QString invoiceNo) {
    QPointer<Sales> self(this);
    const auto anew = co_await ConfirmDialog::ask(this, QString(), translate(QStringLiteral("sale_deleted_on_server")).arg(invoiceNo),
                                                  translate(QStringLiteral("drop_sale")), translate(QStringLiteral("send_anew")));
    if (!self || !anew) co_return;  // closed: asked again at the next sync
    // The user's choice between dropping the sale and sending it again goes to the state
    // unchanged.
    co_await state_->resolveGone(sellId, *anew);
}

// The id and invoice number are copies, so they remain valid across the dialog's suspension.
QCoro::Task<> Sales::confirmDeleteServer(qint64 id, QString invoiceNo) {
    QPointer<Sales> self(this);
    const QString title = translate(QStringLiteral("delete_sale_named")).arg(Bidi::ltr(invoiceNo));
    const auto yes = co_await ConfirmDialog::askDelete(this, title, translate(QStringLiteral("are_you_sure")),
                                                 translate(QStringLiteral("cancel")), translate(QStringLiteral("ok")));
    if (!self || yes != true) co_return;
    co_await state_->deleteServer(id);
}

void Sales::call(const QString &mobile) {
    // When no telephone link can be made from the number, nothing happens.
    if (auto link = UrlLauncher::telLink(mobile)) UrlLauncher::launch(*link);
}

// The date-range page: a calendar on which the first click sets the start
// day and the second the end day; "reset" clears both, "ok" keeps them.
void Sales::openDateRange() {
    // Without a Navigator the date-range page cannot be pushed, so the call returns without doing
    // anything.
    Navigator *nav = Navigator::of(this);
    if (!nav) return;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("dateRangePage"));
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bar = new AppBar(page);
    bar->setTitle(translate(QStringLiteral("select_range")));
    column->addWidget(bar);
    auto *calendar = new QCalendarWidget(page);
    calendar->setObjectName(QStringLiteral("rangeCalendar"));
    calendar->setGridVisible(false);
    column->addWidget(calendar, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 8, 24, 20);
    buttons->addStretch(1);
    auto *reset = panelButton(QStringLiteral("rangeReset"), false, page);
    reset->setText(translate(QStringLiteral("reset")));
    auto *ok = panelButton(QStringLiteral("rangeOk"), true, page);
    ok->setText(translate(QStringLiteral("ok")));
    buttons->addWidget(reset);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    struct Range {
        QDate start, end;
    };
    // The range is shared by the click, reset and paint lambdas, which live on after this function
    // returns, so it is held in a shared pointer.
    auto range = std::make_shared<Range>();
    // The stored dates use the yyyy-MM-dd form. A string that does not parse gives an invalid
    // date, which counts as unset.
    if (auto s = state_->startDate()) range->start = QDate::fromString(*s, QStringLiteral("yyyy-MM-dd"));
    if (auto e = state_->endDate()) range->end = QDate::fromString(*e, QStringLiteral("yyyy-MM-dd"));
    QPointer<Sales> self(this);
    auto paint = [calendar, range] {
        // A null date clears every highlighted day. The start day through the end day, or the
        // start day alone, is then painted again.
        calendar->setDateTextFormat(QDate(), QTextCharFormat());
        if (!range->start.isValid()) return;
        QTextCharFormat f;
        f.setBackground(AppTheme::lightTheme().primary.lighter(170));
        const QDate last = range->end.isValid() ? range->end : range->start;
        for (QDate d = range->start; d <= last; d = d.addDays(1)) calendar->setDateTextFormat(d, f);
    };
    // Each change is written to the state at once, so "ok" only needs to close the page. The guard
    // covers the screen being gone while the page is still open.
    auto store = [self, range] {
        if (!self) return;
        auto text = [](const QDate &d) -> std::optional<QString> {
            if (!d.isValid()) return std::nullopt;
            return d.toString(QStringLiteral("yyyy-MM-dd"));
        };
        self->state_->setDates(text(range->start), text(range->end));
    };
    connect(calendar, &QCalendarWidget::clicked, page, [=](const QDate &day) {
        // With no start or a complete range, a click begins a new range. A click before the start
        // swaps the days: with the start on the 10th, clicking the 5th gives the 5th to the 10th,
        // while clicking the 12th gives the 10th to the 12th.
        if (!range->start.isValid() || range->end.isValid()) {
            range->start = day;
            range->end = QDate();
        } else if (day < range->start) {
            range->end = range->start;
            range->start = day;
        } else {
            range->end = day;
        }
        paint();
        store();
    });
    connect(reset, &QPushButton::clicked, page, [=] {
        // Reset clears both days and stores them as empty before closing the page.
        range->start = range->end = QDate();
        store();
        nav->pop();
    });
    // Every click has already stored the range, so "ok" only pops the page.
    connect(ok, &QPushButton::clicked, page, [nav] { nav->pop(); });
    paint();
    // The page is created without a parent and handed to the Navigator, then the calendar takes
    // keyboard focus.
    nav->pushPage(page);
    calendar->setFocus();
}
#include "moc_sales.cpp"
