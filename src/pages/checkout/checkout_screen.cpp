/*
 * Builds the checkout form as widgets over a CheckoutCubit: each field forwards its edits to the
 * cubit, and the cubit's stateChanged signal drives render(). render() compares the new state with
 * shown_, the last one drawn, and picks one of three paths: a full build, rebuilding only the
 * payment cards, or resyncing the combos, tiles and options. The form is built only once the state
 * has stopped loading, and built again after a language change. Each payment card's handlers
 * capture the line index, so a change in the line count or in the method or account lists rebuilds
 * every card. Finishing goes through finish(), which asks for confirmation while a balance stays
 * due, and the cubit's finished signal leads to leave().
 */
#include "pages/checkout/checkout_screen.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "ui/message_bar.h"
#include "ui/choice_box.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/confirm_dialog.h"
#include "ui/custom_snackbar.h"
#include "ui/input_filters.h"
#include "ui/screen_frame.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// These are the colours the labels and tiles use: regular text, muted tile titles, and red for an
// amount still to return or still due.
const QColor &kCheckoutText = AppTheme::roles().ink;
const QColor &kCheckoutMuted = AppTheme::roles().inkMuted;
const QColor &kCheckoutRed = AppTheme::roles().amountDue;

// A change or a balance shows red from the smallest unit of the currency on.
bool aboveZero(const Money &amount) { return amount.rounded().isPositive(); }

// A caption is the translated key followed by " : ". The card labels and the titles of the totals
// tiles both use it.
QString labelText(const QString &key) { return translate(key) + QStringLiteral(" : "); }

// A frame with the theme's card role, named after the section it holds.
QFrame *checkoutCard(QWidget *parent, const char *name) {
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    AppTheme::setRole(f, "card");
    return f;
}

// A label in the body text style at the given size, weight and colour. The defaults give size 14,
// weight 600, in the regular text colour.
QLabel *label(QWidget *parent, const QString &text, double size = 14, int weight = 600, QColor color = kCheckoutText) {
    auto *l = new QLabel(text, parent);
    AppTheme::getTextStyle(theme().textTheme.bodyMedium, color, size, weight, 0.1).applyTo(l);
    return l;
}

// A single-line field at least 40 pixels high, with an optional greyed placeholder.
QLineEdit *field(QWidget *parent, const char *name, const QString &placeholder = {}) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(placeholder);
    e->setMinimumHeight(40);
    return e;
}

// A ChoiceBox, handed back as a QComboBox, that widens with its grid column but keeps a fixed
// height.
QComboBox *checkoutChoice(QWidget *parent, const char *name) {
    auto *box = new ChoiceBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumHeight(40);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

// What an amount field starts with: the amount at the currency precision, no grouping.
QString amountText(const Money &v) { return v.rounded().toString(); }

// Tries milliseconds, then seconds, then minutes precision. A text with minutes but no seconds
// fails the first two patterns and matches the third. Text that fits none of them, empty text
// included, gives the current time, so the date field always starts with a value.
QDateTime parseDate(const QString &text) {
    for (const char *pattern : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm"}) {
        const QDateTime d = QDateTime::fromString(text, QString::fromLatin1(pattern));
        if (d.isValid()) return d;
    }
    return QDateTime::currentDateTime();
}

// The combo entry of a value (-1 when none has it).
int indexOf(QComboBox *box, const QVariant &value) {
    // Compares by QVariant equality. Two invalid variants are equal, so a line without an account
    // (accountOf gives an invalid variant) selects the entry whose id was null.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i) == value) return i;
    return -1;
}

// Turns an account id from JSON into a qlonglong variant. An integer passes as is, any other
// number is cut toward zero (7.9 gives 7), and a numeric string is parsed. Anything else, null
// included, gives an invalid variant.
QVariant variantOf(const Json &v) {
    if (v.is_number_integer()) return QVariant(qlonglong(v.get<qint64>()));
    if (v.is_number()) return QVariant(qlonglong(v.get<double>()));
    if (v.is_string()) {
        bool ok = false;
        const qlonglong n = qs(v.get<std::string>()).toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    return QVariant();
}

// The account entry of a payment line ("None": no account).
QVariant accountOf(const SalePaymentRecord &line) {
    // Uses the same qlonglong form that variantOf gives the combo entries, so indexOf compares
    // like with like.
    return line.accountId ? QVariant(qlonglong(*line.accountId)) : QVariant();
}
}  // namespace

// The tile is fixed at 72 pixels high so both rows of the totals grid stay even, whatever text
// they hold.
BlockItem::BlockItem(QWidget *parent) : QFrame(parent), color_(kCheckoutText) {
    setObjectName(QStringLiteral("blockItem"));
    AppTheme::setRole(this, "inset");
    setFixedHeight(72);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 10, 14, 10);
    col->setSpacing(4);
    title_ = label(this, {}, 10, 800, kCheckoutMuted);
    value_ = label(this, {}, 17, 600);
    value_->setMinimumWidth(10);
    // The Ignored horizontal policy makes the label take the width the grid gives it rather than
    // its full text's width, which would stretch the tile. elide() then cuts the text to fit.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(title_);
    col->addWidget(value_);
}

// Keeps the whole text in full_, which is also the tool tip so an elided value can still be read.
// The colour is kept for valueColor() and goes into the label's palette.
void BlockItem::set(const QString &title, const QString &value, const QString &suffix, const QColor &color) {
    title_->setText(title);
    color_ = color;
    // With no suffix, the value stands alone without a trailing blank.
    full_ = suffix.isEmpty() ? value : value + QStringLiteral(" ") + suffix;
    value_->setToolTip(full_);
    elide();
    QPalette p = value_->palette();
    p.setColor(QPalette::WindowText, color);
    value_->setPalette(p);
}

void BlockItem::elide() {
    // Subtracts 28 pixels for the 14-pixel margins on each side and never cuts to under 40 pixels.
    // A 200-pixel tile gives the text 172 pixels; a tile not yet laid out still gets 40.
    value_->setText(value_->fontMetrics().elidedText(full_, Qt::ElideRight, qMax(40, width() - 28)));
}

void BlockItem::resizeEvent(QResizeEvent *event) {
    // Runs after the base handler so the text is cut again to the new width.
    QFrame::resizeEvent(event);
    elide();
}

// Builds the shell first so render() has widgets to fill. The cubit's signals are connected before
// init() so any state it publishes while starting reaches render(). The closing render() draws
// whatever state init() left.
CheckoutScreen::CheckoutScreen(const RouteArgument &argument, QWidget *parent)
    : QWidget(parent), cubit_(new CheckoutCubit(this)) {
    setObjectName(QStringLiteral("checkoutScreen"));
    build();
    connect(cubit_, &CheckoutCubit::stateChanged, this, &CheckoutScreen::render);
    connect(cubit_, &CheckoutCubit::message, this, [this](const Notice &n) { showNotice(this, n); });
    connect(cubit_, &CheckoutCubit::finished, this, &CheckoutScreen::leave);
    // A missing route argument is passed on as an empty JSON object.
    const Json arguments = argument.json() ? *argument.json() : Json::object();
    cubit_->init(arguments);
    render();
}

// The cubit is closed while the screen still exists. As a child of this widget it is deleted
// afterwards, with the other children.
CheckoutScreen::~CheckoutScreen() { cubit_->close(); }

// True while the frame shows its working page in place of the form.
bool CheckoutScreen::loadingShown() const { return frame_->shownPage() == QLatin1String("working"); }

// Lays out the fixed shell: the app bar, then a scroll area whose page holds form_, capped at 1180
// pixels wide. The form's contents come later from buildForm(), once the state has loaded.
void CheckoutScreen::build() {
    QVBoxLayout *column = AppTheme::pageColumn(this, AppTheme::roles().formPage);
    bar_ = new AppBar(this);
    bar_->setTitle(translate(QStringLiteral("checkout")));
    column->addWidget(bar_);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("checkoutScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    AppTheme::setRole(scroll, "transparent");
    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("checkoutPage"));
    AppTheme::setRole(page, "transparent");
    auto *pageRow = new QHBoxLayout(page);
    pageRow->setContentsMargins(16, 16, 16, 24);
    form_ = new QWidget(page);
    form_->setMaximumWidth(1180);
    form_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pageRow->addWidget(form_);
    // payments on the leading side; totals, notes and the finish button beside
    // them on a wide window, under them on a narrow one
    columns_ = new QBoxLayout(QBoxLayout::LeftToRight, form_);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(18);
    column_ = new QVBoxLayout;
    column_->setSpacing(14);
    side_ = new QVBoxLayout;
    side_->setSpacing(14);
    // The payments and side columns start at a 3:2 stretch. resizeEvent changes these stretches
    // together with the direction.
    columns_->addLayout(column_, 3);
    columns_->addLayout(side_, 2);
    scroll->setWidget(page);
    // The form from the start (what it shows is local); the frame's working
    // page stands in its place while it is prepared and while a sale is saved and sent.
    frame_ = new ScreenFrame(cubit_->status(), scroll, this);
    // A stretch of 1 lets the frame take all the height under the app bar.
    column->addWidget(frame_, 1);
}

// The whole form, with every field's initial value taken from the state.
void CheckoutScreen::buildForm() {
    // Empties both columns. deleteLater defers each deletion to the event loop, so a widget whose
    // own signal led here is not destroyed under its handler.
    const CheckoutState &s = cubit_->state();
    for (QVBoxLayout *l : {column_, side_})
        while (QLayoutItem *item = l->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
    // cards_ and tiles_ point into the widgets just removed, so they are emptied before the
    // builders fill them again.
    cards_.clear();
    tiles_.clear();
    // The order is the column order. finish_ is created last, although the Return handlers of the
    // amount and shipping fields already refer to it; they read it only when Return is pressed.
    buildDate(s);
    buildPayments();
    buildShipping(s);
    buildTotals();
    buildInvoiceType(s);
    buildFinish();
    // Keeps the payment column's content at the top when the side column is taller.
    column_->addStretch();
    // render() reads this flag to tell a first build from an update.
    formBuilt_ = true;
}

// The transaction's date and time, centred in a card of its own.
void CheckoutScreen::buildDate(const CheckoutState &s) {
    auto *dateCard = checkoutCard(form_, "dateSection");
    auto *dateRow = new QHBoxLayout(dateCard);
    dateRow->setContentsMargins(16, 10, 16, 10);
    dateRow->addStretch();
    dateRow->addWidget(label(dateCard, translate(QStringLiteral("date")) + QStringLiteral(":"), 15, 700));
    date_ = new QDateTimeEdit(dateCard);
    date_->setObjectName(QStringLiteral("transactionDate"));
    date_->setAccessibleName(translate(QStringLiteral("date")));
    // The date in the language's own words and order.
    const QLocale dateLocale = AppLocalizations::of().dateLocale();
    // The display format depends on this: month first for English, day first otherwise.
    const bool english = dateLocale.language() == QLocale::English;
    date_->setLocale(dateLocale);
    // A right-to-left date edit lays its sections out from the last one
    // (minutes first); left to right, the text keeps the format's order and
    // the script puts it right to left ("16 December 2026 - 14:25" read from
    // the right, the time in its own order), at the right of the box.
    if (date_->isRightToLeft()) {
        date_->setLayoutDirection(Qt::LeftToRight);
        date_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    date_->setCalendarPopup(true);
    // A light edge like the other fields of the form.
    AppTheme::setRole(date_, "field");
    const QDate today = QDate::currentDate();
    // Offers dates from midnight oldestDayBack (366) days ago up to the last second of today, so
    // no future day can be picked.
    date_->setDateTimeRange(QDateTime(today.addDays(-oldestDayBack), QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)));
    // The first format shows the day without a leading zero. Once the value changes, the handler
    // below switches to a two-digit day.
    date_->setDisplayFormat(english ? QStringLiteral("MMM d, yyyy - HH:mm") : QStringLiteral("d MMM yyyy - HH:mm"));
    date_->setDateTime(parseDate(s.transactionDate));
    date_->setMinimumHeight(40);
    date_->setMinimumWidth(220);
    // Connected after the stored date is set, so loading it does not write it back to the cubit.
    // Values go to the cubit at minute precision. The startsWith test keeps a stored "… 14:25:07"
    // from being replaced by "… 14:25" when nothing but the display changed.
    connect(date_, &QDateTimeEdit::dateTimeChanged, this, [this, english](const QDateTime &d) {
        date_->setDisplayFormat(english ? QStringLiteral("MMM dd, yyyy - HH:mm") : QStringLiteral("dd MMM yyyy - HH:mm"));
        const QString value = d.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!cubit_->state().transactionDate.startsWith(value)) cubit_->updateTransactionDate(value);
    });
    dateRow->addWidget(date_);
    dateRow->addStretch();
    column_->addWidget(dateCard);
}

// The payment lines and the button that adds one.
void CheckoutScreen::buildPayments() {
    // The cards sit in their own box so rebuildPayments() can replace them without touching the
    // add button that follows.
    auto *payments = new QWidget(form_);
    paymentBox_ = new QVBoxLayout(payments);
    paymentBox_->setContentsMargins(0, 0, 0, 0);
    paymentBox_->setSpacing(12);
    column_->addWidget(payments);
    rebuildPayments();

    addPayment_ = new QPushButton(AppIcons::icon(QStringLiteral("plus"), theme().primary),
                                  translate(QStringLiteral("add_payment")), form_);
    addPayment_->setObjectName(QStringLiteral("addPayment"));
    addPayment_->setCursor(Qt::PointingHandCursor);
    addPayment_->setMinimumHeight(40);
    AppTheme::setRole(addPayment_, "dashed");
    connect(addPayment_, &QPushButton::clicked, this, [this] {
        const Json &methods = cubit_->state().paymentMethods;
        // With no payment methods nothing is added; render() also disables the button in that
        // case.
        if (methods.empty()) return;
        // The new line starts at what is still due, so one more line pays the rest.
        const Money rest = cubit_->state().pendingAmount;
        // The new line takes the first method's name and its account id.
        cubit_->addPayment(jsonText(methods[0], "name"), jsonIntOf(jsonMember(methods[0], "account_id")),
                           aboveZero(rest) ? rest : Money());
        // Focuses the last card's amount, which is the new line's card once the cards have been
        // rebuilt for it.
        if (!cards_.isEmpty()) {
            cards_.last().amount->setFocus();
            cards_.last().amount->selectAll();
        }
    });
    column_->addWidget(addPayment_, 0, Qt::AlignLeft);
}

void CheckoutScreen::buildShipping(const CheckoutState &s) {
    auto *shipping = checkoutCard(form_, "shippingSection");
    auto *shipGrid = new QGridLayout(shipping);
    shipGrid->setContentsMargins(16, 14, 16, 14);
    shipGrid->setHorizontalSpacing(14);
    shipGrid->setVerticalSpacing(6);
    shipGrid->addWidget(label(shipping, translate(QStringLiteral("shipping_charges")), 13, 700, kCheckoutMuted), 0, 0);
    shipGrid->addWidget(label(shipping, translate(QStringLiteral("shipping_details")), 13, 700, kCheckoutMuted), 0, 1);
    shippingCharges_ = field(shipping, "shippingCharges");
    shippingCharges_->setAccessibleName(translate(QStringLiteral("shipping_charges")));
    setAmountFilter(shippingCharges_);
    // A sale without shipping charges shows zero at the currency precision rather than an empty
    // field.
    shippingCharges_->setText(s.shippingCharges ? amountText(*s.shippingCharges) : amountText(Money()));
    // Every keystroke reaches the cubit as raw text; the amount filter limits what can be typed.
    connect(shippingCharges_, &QLineEdit::textChanged, cubit_, &CheckoutCubit::updateShippingCharges);
    // Return in the charges field works like the finish button, confirmation included.
    connect(shippingCharges_, &QLineEdit::returnPressed, this, [this] { finish_->click(); });
    shippingDetails_ = field(shipping, "shippingDetails");
    shippingDetails_->setAccessibleName(translate(QStringLiteral("shipping_details")));
    shippingDetails_->setText(s.shippingDetails.value_or(QString()));
    connect(shippingDetails_, &QLineEdit::textChanged, cubit_, &CheckoutCubit::updateShippingDetails);
    shipGrid->addWidget(shippingCharges_, 1, 0);
    shipGrid->addWidget(shippingDetails_, 1, 1);
    shipGrid->setColumnStretch(0, 1);
    shipGrid->setColumnStretch(1, 2);
    column_->addWidget(shipping);
}

// The four tiles of the totals, two by two.
void CheckoutScreen::buildTotals() {
    auto *totals = new QWidget(form_);
    auto *grid = new QGridLayout(totals);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    // Tile i goes to row i/2, column i%2: tiles 0 and 1 on the first row, 2 and 3 on the second.
    // render() addresses them by these indexes.
    for (int i = 0; i < 4; ++i) {
        auto *tile = new BlockItem(totals);
        tile->setObjectName(QStringLiteral("blockItem"));
        tiles_ << tile;
        grid->addWidget(tile, i / 2, i % 2);
    }
    side_->addWidget(totals);
}

// The notes, the receipt layout and whether to print.
void CheckoutScreen::buildInvoiceType(const CheckoutState &s) {
    auto *type = checkoutCard(form_, "invoiceTypeSection");
    auto *typeCol = new QVBoxLayout(type);
    typeCol->setContentsMargins(16, 14, 16, 14);
    typeCol->setSpacing(10);
    auto *notes = new QVBoxLayout;
    notes->setSpacing(10);
    sellNote_ = field(type, "sellNote", translate(QStringLiteral("sell_note")));
    staffNote_ = field(type, "staffNote", translate(QStringLiteral("staff_note")));
    // The notes that will be saved: a stored sale's, or what was typed before a failed save.
    sellNote_->setText(s.sellNote.value_or(QString()));
    staffNote_->setText(s.staffNote.value_or(QString()));
    connect(sellNote_, &QLineEdit::textChanged, cubit_, &CheckoutCubit::updateSellNote);
    connect(staffNote_, &QLineEdit::textChanged, cubit_, &CheckoutCubit::updateStaffNote);
    notes->addWidget(sellNote_);
    notes->addWidget(staffNote_);
    typeCol->addLayout(notes);
    auto *options = new QHBoxLayout;
    options->setSpacing(14);
    // The button group makes the two layout options exclusive.
    auto *group = new QButtonGroup(type);
    mobile_ = new QRadioButton(translate(QStringLiteral("mobile_layout")), type);
    mobile_->setObjectName(QStringLiteral("mobileLayout"));
    web_ = new QRadioButton(translate(QStringLiteral("web_layout")), type);
    web_->setObjectName(QStringLiteral("webLayout"));
    for (QRadioButton *r : {mobile_, web_}) {
        r->setCursor(Qt::PointingHandCursor);
        r->setMinimumHeight(42);
        r->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        AppTheme::setRole(r, "choice");
        group->addButton(r);
        options->addWidget(r);
    }
    // Uses clicked rather than toggled, so only a user's choice reaches the cubit. render() sets
    // the buttons itself, with their signals blocked.
    connect(mobile_, &QRadioButton::clicked, this, [this] {
        if (cubit_->state().invoiceType != QLatin1String("Mobile")) cubit_->updateInvoiceType(QStringLiteral("Mobile"));
    });
    connect(web_, &QRadioButton::clicked, this, [this] {
        if (cubit_->state().invoiceType != QLatin1String("Web")) cubit_->updateInvoiceType(QStringLiteral("Web"));
        render();  // offline: the choice stays "Mobile"
    });
    typeCol->addLayout(options);
    print_ = new QCheckBox(translate(QStringLiteral("print_invoice")), type);
    print_->setObjectName(QStringLiteral("printInvoice"));
    print_->setCursor(Qt::PointingHandCursor);
    // toggled also fires when the box is set in code, which is why render() blocks its signals
    // around setChecked.
    connect(print_, &QCheckBox::toggled, cubit_, &CheckoutCubit::setPrintInvoice);
    typeCol->addWidget(print_);
    side_->addWidget(type);
}

void CheckoutScreen::buildFinish() {
    finish_ = new QPushButton(translate(QStringLiteral("create_invoice")), form_);
    finish_->setObjectName(QStringLiteral("createInvoice"));
    finish_->setCursor(Qt::PointingHandCursor);
    finish_->setMinimumHeight(50);
    AppTheme::setRole(finish_, "finish");
    // Goes through finish(), which guards against repeats and asks about an open balance.
    connect(finish_, &QPushButton::clicked, this, [this] { finish(); });
    side_->addWidget(finish_);
    side_->addStretch();
}

// Recreates every card from the state. The handlers capture the line's index, so cards are never
// patched in place when lines come or go.
void CheckoutScreen::rebuildPayments() {
    const CheckoutState &s = cubit_->state();
    while (QLayoutItem *item = paymentBox_->takeAt(0)) {
        if (QWidget *w = item->widget()) w->deleteLater();
        delete item;
    }
    cards_.clear();
    for (int index = 0; index < s.payments.size(); ++index) {
        const SalePaymentRecord &line = s.payments[index];
        PaymentCard c;
        c.card = checkoutCard(form_, "paymentCard");
        auto *grid = new QGridLayout(c.card);
        grid->setContentsMargins(16, 14, 16, 14);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(10);

        grid->addWidget(label(c.card, labelText(QStringLiteral("amount"))), 0, 0);
        auto *amountRow = new QHBoxLayout;
        c.amount = field(c.card, "paymentAmount");
        c.amount->setAlignment(Qt::AlignCenter);
        setAmountFilter(c.amount);
        // A line without an amount shows zero.
        c.amount->setText(amountText(line.amount.value_or(Money())));
        connect(c.amount, &QLineEdit::textChanged, this,
                [this, index](const QString &text) { cubit_->updatePaymentAmount(index, text); });
        connect(c.amount, &QLineEdit::returnPressed, this, [this] { finish_->click(); });
        // The symbol on the side the business writes it.
        const Helper::CurrencyForm form = Helper::currencyForm();
        amountRow->addWidget(c.amount, 1);
        // Inserting at 1 puts the symbol after the field; inserting at 0 puts it before.
        amountRow->insertWidget(form.symbolAfter ? 1 : 0, label(c.card, s.symbol, 15, 700, kCheckoutMuted));
        grid->addLayout(amountRow, 0, 1);
        // The first card gets no delete button.
        if (index > 0) {
            c.remove = new QToolButton(c.card);
            c.remove->setObjectName(QStringLiteral("removePayment"));
            c.remove->setIcon(AppIcons::icon(QStringLiteral("delete"), kCheckoutRed));
            c.remove->setIconSize(QSize(22, 22));
            c.remove->setAutoRaise(true);
            c.remove->setCursor(Qt::PointingHandCursor);
            // The line's stored id, if it has one, goes to removePayment together with the index;
            // a line without one passes none.
            const std::optional<qint64> storedId = line.id ? std::optional<qint64>(line.id) : std::nullopt;
            connect(c.remove, &QToolButton::clicked, this,
                    [this, index, storedId] { cubit_->removePayment(index, storedId); });
            grid->addWidget(c.remove, 0, 4);
        }

        grid->addWidget(label(c.card, labelText(QStringLiteral("payment_method"))), 0, 2);
        c.method = checkoutChoice(c.card, "paymentMethod");
        // Each entry shows the method's "value" text and carries its "name" as data, which is what
        // a payment line stores.
        for (const Json &m : s.paymentMethods) c.method->addItem(jsonText(m, "value"), jsonText(m, "name"));
        // findData gives -1 for an unknown method, which leaves the combo with nothing selected.
        c.method->setCurrentIndex(c.method->findData(line.method.value_or(QString())));
        // activated fires only when the user picks an entry, not when render() sets the index.
        connect(c.method, &QComboBox::activated, this, [this, index, box = c.method](int i) {
            cubit_->updatePaymentMethod(index, box->itemData(i).toString());
        });
        grid->addWidget(c.method, 0, 3);

        grid->addWidget(label(c.card, labelText(QStringLiteral("payment_account"))), 1, 0);
        c.account = checkoutChoice(c.card, "paymentAccount");
        for (const Json &a : s.paymentAccounts) c.account->addItem(jsonText(a, "name"), variantOf(jsonMember(a, "id")));
        c.account->setCurrentIndex(indexOf(c.account, accountOf(line)));
        connect(c.account, &QComboBox::activated, this, [this, index, box = c.account](int i) {
            const QVariant id = box->itemData(i);
            // Picking an entry without an id sends nothing to the cubit.
            if (id.isValid()) cubit_->updatePaymentAccount(index, id.toLongLong());
        });
        grid->addWidget(c.account, 1, 1);

        c.note = field(c.card, "paymentNote", translate(QStringLiteral("payment_note")));
        c.note->setText(line.note.value_or(QString()));
        connect(c.note, &QLineEdit::textChanged, this,
                [this, index](const QString &text) { cubit_->updatePaymentNote(index, text); });
        // The note spans columns 2 to 4 of the second row.
        grid->addWidget(c.note, 1, 2, 1, 3);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        grid->setColumnMinimumWidth(4, 30);  // the delete button's place, kept on the first card
        paymentBox_->addWidget(c.card);
        cards_ << c;
    }
}

// Draws the cubit's state along one of three paths, chosen by comparing it with shown_.
void CheckoutScreen::render() {
    const CheckoutState &s = cubit_->state();
    // True before the first build, after a language change cleared formBuilt_, or when the last
    // state drawn was still loading.
    const bool wasLoading = shown_.isLoading || !formBuilt_;
    // Nothing is drawn while loading. Recording the loading state makes the next finished state
    // trigger a full build.
    if (s.isLoading) {
        shown_ = s;
        return;
    }
    if (wasLoading) {
        buildForm();
        // Focusing waits for the event loop so the new widgets are shown first. A sale with
        // payment lines opens with the first amount selected, ready to be typed over.
        QTimer::singleShot(0, this, [this] {
            if (!cards_.isEmpty()) {
                cards_.first().amount->setFocus();
                cards_.first().amount->selectAll();
            } else if (finish_) {
                finish_->setFocus();
            }
        });
    } else if (s.payments.size() != shown_.payments.size() || s.paymentMethods != shown_.paymentMethods ||
               s.paymentAccounts != shown_.paymentAccounts) {
        rebuildPayments();
    } else {
        // With the same cards, only the combos are resynced, and their signals are blocked while
        // they are set. Text fields are left as they are, so typing in them is not disturbed.
        for (int i = 0; i < cards_.size() && i < s.payments.size(); ++i) {
            const SalePaymentRecord &line = s.payments[i];
            const QSignalBlocker b1(cards_[i].method), b2(cards_[i].account);
            cards_[i].method->setCurrentIndex(cards_[i].method->findData(line.method.value_or(QString())));
            cards_[i].account->setCurrentIndex(indexOf(cards_[i].account, accountOf(line)));
        }
    }
    addPayment_->setEnabled(!s.paymentMethods.empty());

    const QColor text = kCheckoutText;
    tiles_[0]->set(labelText(QStringLiteral("total_payble")), Helper::formatAmount(s.invoiceAmount), {}, text);
    tiles_[1]->set(labelText(QStringLiteral("total_paying")), Helper::formatAmount(s.totalPaying), {}, text);
    // Change and balance turn red once they round above zero. In a two-decimal currency, a balance
    // of 0.004 rounds to 0.00 and stays in the text colour; 0.005 or more turns red.
    tiles_[2]->set(labelText(QStringLiteral("change_return")), Helper::formatAmount(s.changeReturn), {},
                   aboveZero(s.changeReturn) ? kCheckoutRed : text);
    tiles_[3]->set(labelText(QStringLiteral("balance")), Helper::formatAmount(s.pendingAmount), {},
                   aboveZero(s.pendingAmount) ? kCheckoutRed : text);

    {
        const QSignalBlocker b1(mobile_), b2(web_), b3(print_);
        (s.invoiceType == QLatin1String("Web") ? web_ : mobile_)->setChecked(true);
        print_->setChecked(s.printInvoice);
    }
    // Recorded last, so the next render compares against what is now on screen.
    shown_ = s;
}

void CheckoutScreen::finish() {
    // Drops a second click or Return press while the dialog is open, while the cubit is finishing,
    // or while the state loads.
    if (asking_ || cubit_->finishing() || cubit_->state().isLoading) return;
    // A balance that rounds to zero or below, as on an overpaid sale, is saved at once without
    // asking.
    if (!aboveZero(cubit_->state().pendingAmount)) {
        cubit_->finishInvoice();
        return;
    }
    // Part of the amount stays due: only "ok" goes on.
    asking_ = true;
    auto *dialog = new ConfirmDialog(window(), translate(QStringLiteral("balance")), translate(QStringLiteral("pending_message")),
                                     translate(QStringLiteral("cancel")), translate(QStringLiteral("ok")));
    // The dialog deletes itself when closed. finished resets asking_ whether the user confirmed or
    // cancelled.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] { asking_ = false; });
    // open() shows the dialog window-modal and returns at once; the sale goes on only through the
    // yes button.
    connect(dialog->yesButton(), &QPushButton::clicked, this, [this] { cubit_->finishInvoice(); });
    dialog->open();
}

void CheckoutScreen::leave(const QString &route) {
    // The pages of the sale go; the next task starts on the route, over the
    // main layout (its back arrow leads there).
    if (Navigator *nav = Navigator::of(this)) nav->startOver(route, QStringLiteral("/layout"));
}

void CheckoutScreen::resizeEvent(QResizeEvent *event) {
    // At wideFrom (1000) pixels or more, the columns sit side by side at 3:2. Below that they
    // stack without stretch, each at its natural height. Width 999 stacks; width 1000 goes side by
    // side.
    const bool wide = width() >= wideFrom;
    columns_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    columns_->setStretch(0, wide ? 3 : 0);
    columns_->setStretch(1, wide ? 2 : 0);
    QWidget::resizeEvent(event);
}

void CheckoutScreen::changeEvent(QEvent *event) {
    // Widgets hold texts translated when they were built, so the form is built anew from the
    // state. Only the app bar's title is set directly.
    if (event->type() == QEvent::LanguageChange) {
        bar_->setTitle(translate(QStringLiteral("checkout")));
        if (formBuilt_) {
            formBuilt_ = false;  // built again in the new language, from the state
            render();
        }
    }
    QWidget::changeEvent(event);
}
#include "moc_checkout_screen.cpp"
