/*
 * Builds the counter page: an app bar with branch, date, full-screen, expenses, printer-state,
 * drawer and key-help controls, a body with the customer selector and cart summary on the left and
 * the product grid on the right, and a bottom bar with the total payable and four keys. The
 * constructor creates a PosScreenState and a ProductGridState that shares its cart, builds the
 * widgets, and wires state signals to render, renderTotal and notices before it loads data. render
 * redraws the selectors, moves the grid to the state's branch and disables the sale keys while a
 * submit runs, and renderTotal follows every cart change. The coroutine handlers (submit, cancel,
 * offerReceipt, openDrawer) keep a QPointer to the screen and stop after their await if the screen
 * was destroyed.
 */
#include "pages/pos/pos_screen.h"
#include "helpers/counter_printer.h"
#include "helpers/helper.h"
#include "helpers/receipt_printer.h"
#include "states/pos_screen_state.h"
#include "locale/my_localizations.h"
#include "pages/pos/cart_summary.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "ui/message_bar.h"
#include "ui/paged_list_view.h"
#include "ui/platform/window_service.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/confirm_dialog.h"
#include "ui/custom_snackbar.h"
#include "ui/key_help.h"
#include "ui/navigator.h"
#include "ui/shown_text.h"
#include "platform/sound.h"
#include "ui/toast.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The counter's keys (listed by F1, named in the buttons' tooltips).
const QKeySequence kHelpKey(Qt::Key_F1), kSearchKey(Qt::Key_F2), kCustomerKey(Qt::Key_F3), kCreditKey(Qt::Key_F8),
    kCashKey(Qt::Key_F9), kFullScreenKey(Qt::Key_F11);

// Makes one of the bottom bar's large keys: a named button of at least 46 by 120 pixels, with a
// white icon on the given key colour and bold on-primary text at size 15.
QPushButton *barButton(QWidget *parent, const char *name, const QString &icon, const QColor &color) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(46);
    b->setMinimumWidth(120);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the scanner's typing in the search field
    b->setIcon(AppIcons::icon(icon, Qt::white));
    b->setIconSize(QSize(20, 20));
    AppTheme::setKey(b, color);
    AppTheme::setText(b, theme().onPrimary, 15, 700);
    return b;
}
}  // namespace

// gridState_ is built from state_->cart() in the initializer list, which works only because the
// header declares state_ before gridState_, so state_ is constructed first.
PosScreen::PosScreen(QWidget *parent)
    : QWidget(parent), state_(new PosScreenState(this)), gridState_(new ProductGridState(state_->cart(), this)) {
    setObjectName(QStringLiteral("posScreen"));
    // The widgets are built before any connection and before initializeData, so every pointer that
    // render and renderTotal use exists when the first signal arrives.
    build();
    connect(state_, &PosScreenState::stateChanged, this, &PosScreen::render);
    // A cart change refreshes only the bottom total here, without a full render.
    connect(state_->cart(), &PosCart::stateChanged, this, &PosScreen::renderTotal);
    connect(state_, &PosScreenState::message, this, [this](const Notice &n) { showNotice(this, n); });
    // A sale on credit needs its customer: the search opens for the cashier.
    connect(state_, &PosScreenState::customerWanted, this, [this] { customer_->openSearch(); });
    // After a saved sale the grid reloads stock, then the receipt is either printed directly by
    // the counter printer or offered through a yes/no dialog.
    connect(state_, &PosScreenState::saleSaved, this, [this](qint64 sellId, const Json &taxId) {
        gridState_->refreshStock();  // the tiles show what the sale left
        // The counter's receipt printer prints at once (and opens the drawer
        // for cash) behind the counter; else the question of the print dialog.
        if (CounterPrinter::instance().enabled())
            ReceiptPrinter::printSale(sellId, taxId, ReceiptAction::Print, false, true);
        else
            offerReceipt(sellId, taxId);
    });
    // Printer state changes redraw the bar label and the drawer key. A failed job shows its
    // translated error, with the translated reason in parentheses when one is given: error key E
    // and reason key R show as "E-text (R-text)".
    CounterPrinter &printer = CounterPrinter::instance();
    connect(&printer, &CounterPrinter::stateChanged, this, &PosScreen::renderPrinter);
    connect(&printer, &CounterPrinter::jobFailed, this, [this](qint64, const QString &errorKey, const QString &reasonKey) {
        QString text = translate(errorKey);
        if (!reasonKey.isEmpty()) text += QStringLiteral(" (") + translate(reasonKey) + QLatin1Char(')');
        CustomSnackbarManager::show(this, text, true);
    });
    // Only an enabled printer is asked for its status when the screen opens.
    if (printer.enabled()) printer.refreshStatus();
    // The state awaits this hook before it switches branch. It returns nullopt if the screen was
    // destroyed while the dialog was open, and otherwise the dialog's own answer, which may itself
    // be empty.
    state_->askBranchChange = [this]() -> QCoro::Task<std::optional<bool>> {
        QPointer<PosScreen> self(this);
        const QString title = translate(QStringLiteral("change_location"));
        const QString body = translate(QStringLiteral("all_items_in_cart_will_be_remove"));
        const QString no = translate(QStringLiteral("no")), yes = translate(QStringLiteral("yes"));
        const std::optional<bool> answer = co_await ConfirmDialog::ask(window(), title, body, no, yes);
        if (!self) co_return std::nullopt;
        co_return answer;
    };
    connect(gridState_, &ProductGridState::message, this, [this](const Notice &n) { showNotice(this, n); });
    // An unknown scanned code plays the error sound and names the code in a snackbar, wrapped
    // left-to-right so that digits keep their order in right-to-left languages.
    connect(gridState_, &ProductGridState::unknownCode, this, [this](const QString &code) {
        SoundPlayer::instance().play(QStringLiteral("audios/error.mp3"));
        CustomSnackbarManager::show(this, translate(QStringLiteral("no_product_for_code")).arg(Bidi::ltr(code)), true);
    });
    // Data loading comes first, then retranslate, which also draws the printer label and the
    // total, then a full render.
    state_->initializeData();
    retranslate();
    render();
}

// Both states are closed explicitly, the grid's first, before Qt deletes them as children of the
// screen.
PosScreen::~PosScreen() {
    gridState_->close();
    state_->close();
}

void PosScreen::build() {
    // The page is one column: the app bar, then the body stretched to fill the height, then the
    // bottom bar.
    QVBoxLayout *column = AppTheme::pageColumn(this, AppTheme::roles().counter);

    column->addWidget(buildBar());

    auto *body = new QHBoxLayout;
    body->setContentsMargins(12, 12, 12, 8);
    body->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(10);
    customer_ = new CustomerSelector(state_, this);
    summary_ = new CartSummary(state_, this);
    left->addWidget(customer_);
    left->addWidget(summary_, 1);
    // The left column and the grid both stretch by 1, so they split the width evenly.
    body->addLayout(left, 1);
    grid_ = new ProductGrid(gridState_, this);
    body->addWidget(grid_, 1);
    column->addLayout(body, 1);

    column->addWidget(buildBottomBar());

    // The cash and credit keys share submit and differ only in its flag.
    connect(cash_, &QPushButton::clicked, this, [this] { submit(false); });
    connect(credit_, &QPushButton::clicked, this, [this] { submit(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // Previous payments opens the sale list route with argument 1, if the screen sits under a
    // Navigator.
    connect(previous_, &QPushButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this)) n->pushNamed(QStringLiteral("/sale"), RouteArgument(1));
    });
    connect(expenses_, &QToolButton::clicked, this, &PosScreen::openExpenses);
    connect(fullScreen_, &QToolButton::clicked, this, &PosScreen::toggleFullScreen);
    connect(drawer_, &QToolButton::clicked, this, &PosScreen::openDrawer);
    connect(help_, &QToolButton::clicked, this, &PosScreen::showKeys);
    bindKeys();
}

// The app bar: branch, date, full screen, expenses, printer state, drawer and keys.
AppBar *PosScreen::buildBar() {
    // Branch and date are followed by 10 pixels of space each. The tool buttons are created with
    // empty text; their tooltips come from retranslate.
    const ThemeData &t = theme();
    bar_ = new AppBar(this);
    bar_->setColors(t.primary, t.onPrimary);
    branch_ = new BranchSelector(state_, bar_);
    date_ = new DateTimeSelector(state_, bar_);
    bar_->addWidget(branch_);
    bar_->addSpacing(10);
    bar_->addWidget(date_);
    bar_->addSpacing(10);
    fullScreen_ = bar_->addAction(QStringLiteral("fullscreen"), QString());
    fullScreen_->setObjectName(QStringLiteral("fullScreenButton"));
    expenses_ = bar_->addAction(QStringLiteral("wallet"), QString());
    expenses_->setObjectName(QStringLiteral("expensesButton"));
    // The receipt printer's state and the cash drawer, with a receipt printer set up.
    printerState_ = new QLabel(bar_);
    // The label stays hidden until renderPrinter finds an enabled printer with a known state.
    printerState_->setObjectName(QStringLiteral("printerState"));
    printerState_->setContentsMargins(6, 0, 6, 0);
    AppTheme::setText(printerState_, t.onPrimary, 14, 700);
    bar_->addWidget(printerState_);
    // The drawer key's visibility is also set in renderPrinter, by printer and permission.
    drawer_ = bar_->addAction(QStringLiteral("cash_register"), QString());
    drawer_->setObjectName(QStringLiteral("drawerButton"));
    help_ = bar_->addAction(QStringLiteral("keyboard"), QString());
    help_->setObjectName(QStringLiteral("keyHelpButton"));
    bar_->addSpacing(8);
    return bar_;
}

// The bar under the screen: the total payable and the four keys.
QWidget *PosScreen::buildBottomBar() {
    const ThemeData &t = theme();
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("posBottomBar"));
    AppTheme::setRole(bottom, "bottomBar");
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    // The total takes stretch 1, so it fills the width to the left of the keys.
    totalPayable_ = new QLabel(bottom);
    totalPayable_->setObjectName(QStringLiteral("totalPayable"));
    AppTheme::setText(totalPayable_, AppTheme::roles().ink, 20, 800);
    row->addWidget(totalPayable_, 1);
    cash_ = barButton(bottom, "cashButton", QStringLiteral("banknote"), AppTheme::roles().cash);
    credit_ = barButton(bottom, "creditButton", QStringLiteral("card"), AppTheme::roles().credit);
    cancel_ = barButton(bottom, "cancelButton", QStringLiteral("close"), AppTheme::roles().remove);
    previous_ = barButton(bottom, "previousPaymentsButton", QStringLiteral("sales"), t.primary);
    // This row order is also the order the keys take at the end of the Tab chain.
    for (QPushButton *b : {cash_, credit_, cancel_, previous_}) row->addWidget(b);
    return bottom;
}

// The keyboard: the keys' shortcuts and the Tab order in reading order.
void PosScreen::bindKeys() {
    // Keys with a button are bound to it, so the shortcut clicks the button. F2 and F3 have no
    // button of their own, so they run lambdas instead.
    KeyHelp::bind(cash_, kCashKey, this);
    KeyHelp::bind(credit_, kCreditKey, this);
    KeyHelp::bind(fullScreen_, kFullScreenKey, this);
    KeyHelp::bind(help_, kHelpKey, this);
    KeyHelp::shortcut(kSearchKey, this, [this] { focusStart(); });
    KeyHelp::shortcut(kCustomerKey, this, [this] {
        // F3 does nothing while the customer search is disabled, which is the case until a branch
        // is chosen.
        if (customer_->searchField()->isEnabled()) customer_->searchField()->setFocus(Qt::ShortcutFocusReason);
    });

    // Tab goes in reading order: the app bar, the customer and the cart
    // (its lines in cart order, then the tax and the discount), the product
    // search and the tiles, the buttons below.
    QWidget *chain[] = {branch_->choice(), date_->button(), fullScreen_, expenses_, drawer_, help_,
                        customer_->addButton(), customer_->searchField(), summary_->firstControl()};
    // Each pair links one widget to the next, giving 8 links over 9 widgets. CartSummary orders
    // its own line controls between its first and last control, and the second chain continues
    // from its last control.
    for (size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
    QWidget *after[] = {summary_->lastControl(), grid_->priceGroupChoice(), grid_->searchField(), grid_->productView(),
                        cash_, credit_, cancel_, previous_};
    for (size_t i = 1; i < std::size(after); ++i) setTabOrder(after[i - 1], after[i]);
}

// static_cast gives the conditional a common QWidget type across the line edit and the branch
// choice.
void PosScreen::focusStart() {
    // The product search once a branch is chosen, else the branch choice.
    QWidget *start = grid_->searchField()->isEnabled() ? static_cast<QWidget *>(grid_->searchField()) : branch_->choice();
    start->setFocus(Qt::OtherFocusReason);
}

void PosScreen::showKeys() {
    // If a widget named keyHelpDialog is already in the window, F1 does nothing, so a second list
    // never stacks on the first.
    if (window()->findChild<QWidget *>(QStringLiteral("keyHelpDialog"))) return;  // shown already
    const auto key = [](const QKeySequence &k) { return KeyHelp::keyName(k); };
    const QString enter = key(QKeySequence(Qt::Key_Enter)), tab = key(QKeySequence(Qt::Key_Tab));
    const QString arrows = QStringLiteral("\u2190 \u2192 \u2191 \u2193");
    // Each pair is a key's shown name and its translated meaning; the Tab entry reads "Tab /
    // Shift+Tab" in the platform's key names.
    KeyHelp::show(this, {
                            {key(kHelpKey), translate(QStringLiteral("keyboard_shortcuts"))},
                            {key(kSearchKey), translate(QStringLiteral("search_products"))},
                            {enter, translate(QStringLiteral("key_enter_search"))},
                            {arrows, translate(QStringLiteral("key_arrows_tiles"))},
                            {key(kCustomerKey), translate(QStringLiteral("select_customer"))},
                            {tab + QStringLiteral(" / ") + key(QKeySequence(Qt::SHIFT | Qt::Key_Tab)),
                             translate(QStringLiteral("key_tab"))},
                            {key(QKeySequence(Qt::Key_Space)), translate(QStringLiteral("key_space"))},
                            {key(kCashKey), translate(QStringLiteral("cash"))},
                            {key(kCreditKey), translate(QStringLiteral("sell_credit"))},
                            {key(kFullScreenKey), translate(QStringLiteral("full_screen"))},
                        });
}

// The cash and credit texts are set before KeyHelp::describe, which reads them back through
// text().
void PosScreen::retranslate() {
    bar_->setTitle(translate(QStringLiteral("pos")));
    cash_->setText(translate(QStringLiteral("cash")));
    credit_->setText(translate(QStringLiteral("sell_credit")));
    cancel_->setText(translate(QStringLiteral("cancel")));
    previous_->setText(translate(QStringLiteral("previous_payments")));
    expenses_->setToolTip(translate(QStringLiteral("add_expenses")));
    drawer_->setToolTip(translate(QStringLiteral("open_drawer")));
    KeyHelp::describe(cash_, cash_->text(), kCashKey);
    KeyHelp::describe(credit_, credit_->text(), kCreditKey);
    KeyHelp::describe(fullScreen_, translate(QStringLiteral("full_screen")), kFullScreenKey);
    KeyHelp::describe(help_, translate(QStringLiteral("keyboard_shortcuts")), kHelpKey);
    renderPrinter();
    customer_->retranslate();
    summary_->retranslate();
    grid_->retranslate();
    renderTotal();
}

// A render is driven by every state change, so each step is cheap or guarded.
void PosScreen::render() {
    branch_->render();
    date_->render();
    customer_->render();
    // The grid moves only when the state's branch differs from its own. The focus is deferred to
    // the event loop, and the QPointer and enabled check skip a field that was deleted or is still
    // disabled.
    if (gridState_->locationId() != state_->locationId()) {
        gridState_->setLocation(state_->locationId());
        // A branch chosen: the cashier types or scans products next.
        QTimer::singleShot(0, grid_, [field = QPointer<QLineEdit>(grid_->searchField())] {
            if (field && field->isEnabled()) field->setFocus(Qt::OtherFocusReason);
        });
    }
    // Only cash, credit and cancel lock during a submit; previous payments stays usable.
    const bool busy = state_->isSubmitting();
    for (QPushButton *b : {cash_, credit_, cancel_}) b->setEnabled(!busy);
    renderTotal();
}

// Shows the translated label, ": " and the cart total formatted by Helper::formatAmount.
void PosScreen::renderTotal() {
    totalPayable_->setText(translate(QStringLiteral("total_payable")) + QStringLiteral(": ") +
                           Helper::formatAmount(state_->cart()->total()));
}

QCoro::Task<> PosScreen::submit(bool sellOnCredit) {
    // Nothing happens while a sale is being submitted or while the cancel dialog is open.
    if (state_->isSubmitting() || cancelAsked_) co_return;
    QPointer<PosScreen> self(this);
    const PosSubmitResult result = co_await state_->cashSubmit(sellOnCredit);
    // Asked for a customer, the keyboard stays in the customer search.
    if (self && result.kind != PosSubmitResult::Kind::NeedsCustomer) grid_->searchField()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PosScreen::offerReceipt(qint64 sellId, const Json &taxIdValue) {
    // A reference parameter is not copied into the coroutine frame, so the tax id is copied before
    // the first suspension.
    const Json taxId = taxIdValue;
    QPointer<PosScreen> self(this);
    const QString title = translate(QStringLiteral("print_invoice")), body = translate(QStringLiteral("print_invoice_confirmation"));
    const QString no = translate(QStringLiteral("no")), yes = translate(QStringLiteral("yes"));
    const std::optional<bool> answer = co_await ConfirmDialog::ask(window(), title, body, no, yes);
    // A dismissed dialog (nullopt) counts as no.
    if (!self || !answer.value_or(false)) co_return;
    state_->printInvoice(sellId, taxId);
    grid_->searchField()->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> PosScreen::cancel() {
    if (state_->isSubmitting() || cancelAsked_) co_return;
    // The flag is set before the dialog, so a second cancel or a submit during the question is
    // ignored. It is cleared only if the screen still exists.
    cancelAsked_ = true;
    QPointer<PosScreen> self(this);
    const QString title = translate(QStringLiteral("confirm")), body = translate(QStringLiteral("are_you_sure_cancel"));
    const QString no = translate(QStringLiteral("no")), yes = translate(QStringLiteral("yes"));
    const std::optional<bool> answer = co_await ConfirmDialog::ask(window(), title, body, no, yes);
    if (!self) co_return;
    cancelAsked_ = false;
    // A sale that began while the dialog was open keeps the page.
    if (!answer.value_or(false) || state_->isSubmitting()) co_return;
    if (Navigator *n = Navigator::of(this)) n->pop();
}

void PosScreen::openExpenses() {
    // Without connectivity a toast is shown and the expense page does not open.
    if (!Helper::checkConnectivity()) {
        Toast::show(this, translate(QStringLiteral("check_connectivity")));
        return;
    }
    if (Navigator *n = Navigator::of(this)) n->pushNamed(QStringLiteral("/expense"));
}

void PosScreen::renderPrinter() {
    const CounterPrinter &printer = CounterPrinter::instance();
    const QString key = CounterPrinter::stateKey(printer.state());
    // The label is shown only for an enabled printer whose state maps to a non-empty key.
    printerState_->setVisible(printer.enabled() && !key.isEmpty());
    printerState_->setText(key.isEmpty() ? QString() : translate(key));
    // The drawer opens for those who may sell at the counter.
    drawer_->setVisible(printer.enabled() && Helper::getPermission(QStringLiteral("direct_sell.access")));
}

QCoro::Task<> PosScreen::openDrawer() {
    // The permission is checked again here, and not only through the key's visibility.
    if (!Helper::getPermission(QStringLiteral("direct_sell.access"))) co_return;
    QPointer<PosScreen> self(this);
    const CounterPrinter::JobOutcome opened = co_await CounterPrinter::instance().openDrawer();
    // A successful open is silent; a failure reports its error and reason the same way jobFailed
    // does.
    if (!self || opened.printed) co_return;
    QString text = translate(opened.errorKey);
    if (!opened.reasonKey.isEmpty()) text += QStringLiteral(" (") + translate(opened.reasonKey) + QLatin1Char(')');
    CustomSnackbarManager::show(this, text, true);
}

void PosScreen::toggleFullScreen() { WindowService::toggleFullScreen(window()); }

void PosScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show that the application itself triggers sets the start focus. Spontaneous
    // shows from the window system are skipped, and focused_ stops any repeat.
    if (event->spontaneous() || focused_) return;
    focused_ = true;
    QTimer::singleShot(0, this, [self = QPointer<PosScreen>(this)] {
        if (self) self->focusStart();
    });
}

void PosScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Width 1000 gives the branch 300 and the date 200. At width 500 the minimums of 180 and 150
    // apply.
    branch_->setFixedWidth(qMax(180, int(width() * 0.3)));
    date_->setFixedWidth(qMax(150, int(width() * 0.2)));
}

void PosScreen::changeEvent(QEvent *event) {
    // Texts are redone on a language switch before the base class handles the event.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_pos_screen.cpp"
