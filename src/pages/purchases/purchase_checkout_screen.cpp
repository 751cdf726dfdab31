/*
 * Checkout form for a purchase: a table of the chosen products, the grand total, a payment-way
 * drop-down, the fields that way needs and a checkout button. The cubit exists only when the route
 * argument has PurchasesParameters with a non-empty product list; otherwise the frame shows its
 * prompt and nothing else is built. Each text field writes straight into a matching cubit member
 * through a member pointer, and the cubit's stateChanged drives onState, which shows the chosen
 * way's fields and reports failure or success. checkOutPressed asks the cubit which entries are
 * missing, marks them, awaits the send and, on success, pops back to the purchases list or the
 * main layout.
 */
#include "pages/purchases/purchase_checkout_screen.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "pages/purchases/purchase_controls.h"
#include "ui/app_bar.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/message_bar.h"
#include "ui/input_filters.h"
#include "ui/navigator.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The pattern allows from zero up to count digits; month and year use 2 and the cvv uses 3. The
// filter is parented to the field, so it is deleted with it.
void digitsAtMost(QLineEdit *field, int count) {
    field->setValidator(new TruncatingFilter(QStringLiteral("\\d{0,%1}").arg(count), field));
}
}  // namespace

// ---- card number

QValidator::State CardNumberValidator::validate(QString &input, int &pos) const {
    // The caret counted among the characters the filter keeps.
    const QString before = CardNumberInputFormatter::filter(input.left(pos));
    // The caret is placed by counting the kept characters left of the old caret, capped at the
    // filtered length. formatEditUpdate receives an empty old value with the new text, and its
    // result replaces both the input and the caret. The state is always Acceptable because the
    // text has already been reshaped.
    const QString filtered = CardNumberInputFormatter::filter(input);
    const CardNumberInputFormatter::Value out = CardNumberInputFormatter::formatEditUpdate(
        {}, {filtered, int(qMin(before.size(), filtered.size()))});
    input = out.text;
    pos = out.caret;
    return Acceptable;
}

// ---- card fields

CreditCardDataWidget::CreditCardDataWidget(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cardFields"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    number_ = new CustomTextField(QStringLiteral("card_number"), QStringLiteral("XXXX XXXX XXXX XXXX"),
                                  CustomTextField::Keyboard::number, this);
    // Every edit of the card number passes through CardNumberValidator above, so the field holds
    // only the formatter's output.
    number_->field()->setValidator(new CardNumberValidator(number_->field()));
    column->addWidget(number_);
    month_ = new CustomTextField(QStringLiteral("month"), QStringLiteral("02"), CustomTextField::Keyboard::number, this);
    year_ = new CustomTextField(QStringLiteral("year"), QStringLiteral("28"), CustomTextField::Keyboard::number, this);
    cvv_ = new CustomTextField(QStringLiteral("cvv"), QStringLiteral("XXX"), CustomTextField::Keyboard::number, this);
    digitsAtMost(month_->field(), 2);
    digitsAtMost(year_->field(), 2);
    digitsAtMost(cvv_->field(), 3);
    // Hides the typed security code.
    cvv_->field()->setEchoMode(QLineEdit::Password);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Month, year and cvv share one row with equal stretch; top alignment keeps their tops level
    // even when the fields differ in height.
    for (CustomTextField *f : {month_, year_, cvv_}) row->addWidget(f, 1, Qt::AlignTop);
    column->addLayout(row);
    holder_ = new CustomTextField(QStringLiteral("card_holder"), QString(), CustomTextField::Keyboard::text, this);
    column->addWidget(holder_);
    type_ = new CustomDropDownButton(QStringLiteral("card_type"), this);
    // The keys "credit" and "debit" are what the screen forwards to the cubit's onCardTypeChange.
    type_->setEntries({{QStringLiteral("credit"), QStringLiteral("Credit Card")},
                       {QStringLiteral("debit"), QStringLiteral("Debit Card")}});
    column->addWidget(type_);
}

void CreditCardDataWidget::retranslate() {
    for (CustomTextField *f : {number_, month_, year_, cvv_, holder_}) f->retranslate();
    type_->retranslate();
}

// ---- the screen

PurchaseCheckoutScreen::PurchaseCheckoutScreen(const RouteArgument &argument, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("purchaseCheckoutScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this, AppTheme::roles().formPage);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    column->addWidget(bar_);
    const PurchasesParameters *purchase = argument.as<PurchasesParameters>();
    // A null or empty product list counts as no purchase, which leads to the prompt below.
    if (purchase && purchase->products && !purchase->products->isEmpty())
        cubit_ = new PurchaseCheckoutCubit(*purchase, this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = scroll;
    frame_ = new ScreenFrame(cubit_ ? cubit_->status() : nullptr, scroll, this);
    column->addWidget(frame_, 1);
    bar_->setTitle(translate(QStringLiteral("checkout")));
    // The early return leaves table_ and the payment widgets unbuilt; retranslate checks cubit_
    // and resizeEvent checks table_ because of this.
    if (!cubit_) {
        frame_->setPrompt(translate(QStringLiteral("purchase_start_again")));
        return;
    }

    auto *inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("purchaseCheckoutForm"));
    AppTheme::setRole(inner, "formPage");
    auto *form = new QVBoxLayout(inner);
    form->setContentsMargins(20, 16, 20, 20);
    form->setSpacing(16);
    table_ = new FixedHeaderDataTableWidget(inner);
    form->addWidget(table_);
    // What the purchase comes to (the lines less their discount, with the
    // shipping), under the table.
    grandTotal_ = new QLabel(inner);
    grandTotal_->setObjectName(QStringLiteral("grandTotal"));
    grandTotal_->setTextFormat(Qt::PlainText);
    AppTheme::setText(grandTotal_, AppTheme::roles().inkDeep, 18, 700);
    form->addWidget(grandTotal_);
    way_ = new CustomDropDownButton(QStringLiteral("payments"), inner);
    form->addWidget(way_);
    form->addWidget(buildAmountRow(inner));
    cheque_ = new CustomTextField(QStringLiteral("cheque_number"), translate(QStringLiteral("cheque_number")),
                                  CustomTextField::Keyboard::text, inner);
    bank_ = new CustomTextField(QStringLiteral("bank_number"), translate(QStringLiteral("bank_number")),
                                CustomTextField::Keyboard::text, inner);
    card_ = new CreditCardDataWidget(inner);
    form->addWidget(cheque_);
    form->addWidget(bank_);
    form->addWidget(card_);
    form->addSpacing(12);
    checkout_ = purchaseButton(QStringLiteral("checkout"), inner);
    form->addWidget(checkout_);
    form->addStretch(1);
    scroll->setWidget(inner);

    bindFields();
    // A date picked in the popup travels from the popup to the cubit and back into this field
    // through paymentDateChanged.
    connect(cubit_, &PurchaseCheckoutCubit::paymentDateChanged, date_->field(), &QLineEdit::setText);
    connect(way_, &CustomDropDownButton::chosen, this, [this](const QString &v) {
        // The drop-down keys are the PaymentWay values written as integers in retranslate, so
        // toInt recovers the enum.
        cubit_->selectPaymentWay(PaymentWay(v.toInt()));
    });
    connect(card_->type(), &CustomDropDownButton::chosen, cubit_, &PurchaseCheckoutCubit::onCardTypeChange);
    connect(checkout_, &QPushButton::clicked, this, [this] { checkOutPressed(); });
    connect(cubit_, &PurchaseCheckoutCubit::stateChanged, this, &PurchaseCheckoutScreen::onState);
    // Only the card number and cvv are cleared. Their textChanged handlers from bindFields then
    // write the empty strings back into the cubit.
    connect(cubit_, &PurchaseCheckoutCubit::entriesCleared, this, [this] {
        card_->number()->field()->clear();
        card_->cvv()->field()->clear();
    });
    // retranslate fills the table, the total and the way entries; showWay then hides the fields of
    // every way not chosen.
    retranslate();
    showWay();
}

// The amount paid and its date side by side.
QWidget *PurchaseCheckoutScreen::buildAmountRow(QWidget *inner) {
    amountRow_ = new QWidget(inner);
    auto *amountRow = new QHBoxLayout(amountRow_);
    amountRow->setContentsMargins(0, 0, 0, 0);
    amountRow->setSpacing(10);
    amount_ = new CustomTextField(QStringLiteral("payment_amount"), QStringLiteral("0.0"), CustomTextField::Keyboard::number,
                                  amountRow_);
    // The amount field's filter follows the currency precision setting.
    setAmountFilter(amount_->field(), Helper::currencyPrecisionSetting);
    date_ = new CustomTextField(QStringLiteral("payment_date"),
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                CustomTextField::Keyboard::text, amountRow_);
    // Each tap makes a new popup parented to the screen; the chosen date goes to the cubit, not
    // directly to the field.
    date_->setTapAction([this] {
        auto *popup = new DateWheelPopup(this, [this](const QDateTime &d) { cubit_->onDateTimeChanged(d); });
        popup->open();
    });
    amountRow->addWidget(amount_, 1, Qt::AlignTop);
    amountRow->addWidget(date_, 1, Qt::AlignTop);
    return amountRow_;
}

// Each field writes what is typed into the holder; Enter checks out.
void PurchaseCheckoutScreen::bindFields() {
    // bind takes a pointer to a QString member of the cubit, so one lambda serves all eight
    // fields. Typing clears a field's error mark as soon as it is non-empty, but emptying a field
    // never sets the mark again; only checkOutPressed sets it.
    auto bind = [this](CustomTextField *f, QString PurchaseCheckoutCubit::*entry) {
        connect(f->field(), &QLineEdit::textChanged, this, [this, f, entry](const QString &t) {
            cubit_->*entry = t;
            if (!t.isEmpty()) f->setError(false);
        });
        connect(f->field(), &QLineEdit::returnPressed, this, [this] { checkOutPressed(); });
    };
    bind(amount_, &PurchaseCheckoutCubit::paymentAmount);
    bind(cheque_, &PurchaseCheckoutCubit::chequeNumber);
    bind(bank_, &PurchaseCheckoutCubit::bankAccountNumber);
    bind(card_->number(), &PurchaseCheckoutCubit::cardNumber);
    bind(card_->month(), &PurchaseCheckoutCubit::cardMonth);
    bind(card_->year(), &PurchaseCheckoutCubit::cardYear);
    bind(card_->cvv(), &PurchaseCheckoutCubit::cardSecurityCode);
    bind(card_->holder(), &PurchaseCheckoutCubit::cardHolderName);
}

// The loading indicator is the frame's working view.
QWidget *PurchaseCheckoutScreen::loadingIndicator() const { return frame_->workingView(); }

PurchaseCheckoutScreen::~PurchaseCheckoutScreen() {
    if (cubit_) cubit_->close();
}

QString PurchaseCheckoutScreen::shownPage() const {
    const QString shown = frame_->shownPage();
    if (shown == QLatin1String("prompt")) return QStringLiteral("no purchase");
    return shown == QLatin1String("content") ? QStringLiteral("form") : shown;
}

void PurchaseCheckoutScreen::showWay() {
    const PaymentWay way = cubit_->paymentWay();
    // The amount row is hidden only when no way is chosen; the cheque, bank and card groups each
    // show just for their own way.
    amountRow_->setVisible(way != PaymentWay::none);
    cheque_->setVisible(way == PaymentWay::cheque);
    bank_->setVisible(way == PaymentWay::bankTransfer);
    card_->setVisible(way == PaymentWay::card);
}

void PurchaseCheckoutScreen::onState() {
    const PurchaseCheckoutState &state = cubit_->state();
    // A purchase the server has is not sent again from this screen.
    checkout_->setEnabled(!cubit_->isSent());
    if (std::holds_alternative<PurchaseCheckoutChangePayment>(state)) showWay();
    if (const auto *failed = std::get_if<CheckOutFailedState>(&state))
        showNotice(this, Notice::error(failed->serverMessage.isEmpty() ? translate(failed->messageKey) : failed->serverMessage).onBar());
    // After a send without a confirmation the button checks with the server first.
    checkout_->setText(translate(cubit_->isUnconfirmed() ? QStringLiteral("check_with_server") : QStringLiteral("checkout")));
    if (const auto *done = std::get_if<CheckOutSuccessState>(&state)) {
        // foundSaved picks the "already saved" text over plain success; sentLate adds a separate
        // warning in the corner.
        Toast::show(this, translate(done->foundSaved ? QStringLiteral("purchase_already_saved")
                                                     : QStringLiteral("purchase_success")),
                    Notice::Kind::Success);
        if (done->sentLate) showNotice(this, Notice::warning(translate(QStringLiteral("write_sent_late"))).inCorner());
    }
}

QCoro::Task<> PurchaseCheckoutScreen::checkOutPressed() {
    // The screen can be destroyed during the co_await, so self is checked before anything is
    // touched afterwards.
    QPointer<PurchaseCheckoutScreen> self(this);
    // Ignores presses when there is no cubit, once the purchase is sent, and while a send is in
    // progress, so a double press sends only once.
    if (!cubit_ || cubit_->isSent() || cubit_->is<CheckOutLoadingState>()) co_return;
    // Every field's mark is set from this list, so marks from an earlier attempt are cleared. Any
    // missing entry stops the send.
    const QStringList missing = cubit_->missingEntries();
    amount_->setError(missing.contains(QStringLiteral("payment_amount")));
    cheque_->setError(missing.contains(QStringLiteral("cheque_number")));
    bank_->setError(missing.contains(QStringLiteral("bank_number")));
    card_->number()->setError(missing.contains(QStringLiteral("card_number")));
    card_->month()->setError(missing.contains(QStringLiteral("month")));
    card_->year()->setError(missing.contains(QStringLiteral("year")));
    card_->cvv()->setError(missing.contains(QStringLiteral("cvv")));
    card_->holder()->setError(missing.contains(QStringLiteral("card_holder")));
    card_->type()->setError(missing.contains(QStringLiteral("card_type")));
    if (!missing.isEmpty()) co_return;
    co_await cubit_->checkOut();
    // navigated_ makes sure a second success, if one arrives, never navigates twice.
    if (!self || !cubit_->is<CheckOutSuccessState>() || navigated_) co_return;
    navigated_ = true;
    // Back to the purchases list the road started from, which reads the
    // purchase just made; without one, back to the main layout beneath (a
    // second main layout over the stack would only lead back to this form).
    if (Navigator *n = Navigator::of(this)) {
        // The purchases list is preferred over the main layout when both are on the stack.
        const QStringList below = n->routeNames();
        if (below.contains(QStringLiteral("/purchases"))) n->popUntil(QStringLiteral("/purchases"));
        else if (below.contains(QStringLiteral("/layout"))) n->popUntil(QStringLiteral("/layout"));
        else n->startOver(QStringLiteral("/layout"), QStringLiteral("/layout"));
    }
}

void PurchaseCheckoutScreen::retranslate() {
    bar_->setTitle(translate(QStringLiteral("checkout")));
    if (!cubit_) {
        frame_->setPrompt(translate(QStringLiteral("purchase_start_again")));
        return;
    }
    // The table is rebuilt on each retranslate; the last argument is true only when the language
    // code is "en".
    table_->setContent(PurchaseCheckoutCubit::makeTableColumns(), cubit_->makeTableCells(),
                       AppLocalizations::of().languageCode() == QStringLiteral("en"));
    const std::optional<Money> total = cubit_->grandTotal();
    // The amount reads left to right in a right-to-left line.
    grandTotal_->setText(translate(QStringLiteral("total_payable")) + QStringLiteral(": ") +
                         (total ? QChar(0x2066) + Helper::formatAmount(*total) + QChar(0x2069) : QStringLiteral("-")));
    // AlignAbsolute makes left and right mean the real sides, so a right-to-left layout is aligned
    // right explicitly.
    grandTotal_->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                              Qt::AlignVCenter);
    QList<QPair<QString, QString>> ways;
    // The offered ways depend on the purchase's location; each key is the way's integer value,
    // which the chosen handler parses back.
    for (const auto &item : PurchaseCheckoutCubit::paymentItems(cubit_->parameters().locationId))
        ways.append({QString::number(int(item.way)), item.text});
    way_->setEntries(ways);
    way_->retranslate();
    for (CustomTextField *f : {amount_, date_, cheque_, bank_}) f->retranslate();
    card_->retranslate();
    checkout_->setText(translate(QStringLiteral("checkout")));
}

void PurchaseCheckoutScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The table takes 35% of the window height, never below 180 px: an 800 px window gives 280 and
    // a 400 px window gives 180. table_ is null when there is no purchase.
    if (table_) table_->setFixedHeight(qMax(180, int(window()->height() * 0.35)));
}

void PurchaseCheckoutScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_purchase_checkout_screen.cpp"
