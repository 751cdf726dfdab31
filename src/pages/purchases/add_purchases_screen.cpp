/*
 * Collects the header of a new purchase (supplier, date, location, invoice status, shipping,
 * discount) in a scrolling form held by a ScreenFrame that follows the AddPurchaseCubit's status.
 * The constructor fills the static choices, renders the initial state and then asks the cubit for
 * its data; when that succeeds, onState() fills the supplier and location lists. Choices and typed
 * amounts go straight into the cubit. next() asks the cubit for the purchase parameters, marks the
 * missing choices and, when nothing is missing, pushes "/products_selection" with them.
 */
#include "pages/purchases/add_purchases_screen.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "pages/purchases/purchase_controls.h"
#include "ui/app_bar.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/input_filters.h"
#include "ui/navigator.h"
#include "ui/screen_frame.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Turns cubit items into (value, text) pairs for a drop-down, keeping their order.
QList<QPair<QString, QString>> entries(const QList<AddPurchaseCubit::Item> &items) {
    QList<QPair<QString, QString>> out;
    for (const auto &i : items) out.append({i.value, i.text});
    return out;
}

QHBoxLayout *halves(QWidget *a, QWidget *b) {
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Both halves take equal stretch and align to the top, so fields of different heights keep
    // their tops level.
    row->addWidget(a, 1, Qt::AlignTop);
    row->addWidget(b, 1, Qt::AlignTop);
    return row;
}
}  // namespace

AddPurchasesScreen::AddPurchasesScreen(QWidget *parent) : QWidget(parent), cubit_(new AddPurchaseCubit(this)) {
    setObjectName(QStringLiteral("addPurchasesScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this, AppTheme::roles().formPage);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    column->addWidget(bar_);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    form_ = scroll;
    auto *inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("addPurchaseForm"));
    AppTheme::setRole(inner, "formPage");
    auto *form = new QVBoxLayout(inner);
    form->setContentsMargins(20, 16, 20, 20);
    form->setSpacing(16);
    supplier_ = new CustomDropDownButton(QStringLiteral("select_supplier"), inner);
    // The date starts as the current time in "yyyy-MM-dd HH:mm:ss"; tapping the field opens the
    // date popup.
    date_ = new CustomTextField(QStringLiteral("purchase_date"),
                                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                CustomTextField::Keyboard::text, inner);
    date_->setTapAction([this] { openDatePopup(); });
    form->addLayout(halves(supplier_, date_));
    location_ = new CustomDropDownButton(QStringLiteral("location_nname"), inner);
    status_ = new CustomDropDownButton(QStringLiteral("invoice_status"), inner);
    form->addLayout(halves(location_, status_));
    shipping_ = new CustomTextField(QStringLiteral("shipping_charges"), QStringLiteral("0.0"),
                                    CustomTextField::Keyboard::number, inner);
    // Amounts are limited by the helper's currency precision setting.
    setAmountFilter(shipping_->field(), Helper::currencyPrecisionSetting);
    form->addWidget(shipping_);
    discountType_ = new CustomDropDownButton(QStringLiteral("discount_type"), inner);
    discount_ = new CustomTextField(QStringLiteral("discount_amount"), QStringLiteral("0.0"),
                                    CustomTextField::Keyboard::number, inner);
    setAmountFilter(discount_->field(), Helper::currencyPrecisionSetting);
    form->addLayout(halves(discountType_, discount_));
    form->addSpacing(50);
    next_ = purchaseButton(QStringLiteral("next"), inner);
    form->addWidget(next_);
    form->addStretch(1);
    scroll->setWidget(inner);
    frame_ = new ScreenFrame(cubit_->status(), scroll, this);
    column->addWidget(frame_, 1);

    // Supplier and location values are ids as strings; text that is not a number becomes 0.
    connect(supplier_, &CustomDropDownButton::chosen, this, [this](const QString &v) { cubit_->selectSupplier(v.toLongLong()); });
    connect(location_, &CustomDropDownButton::chosen, this, [this](const QString &v) { cubit_->selectLocation(v.toLongLong()); });
    connect(status_, &CustomDropDownButton::chosen, cubit_, &AddPurchaseCubit::selectInvoiceStatus);
    connect(discountType_, &CustomDropDownButton::chosen, cubit_, &AddPurchaseCubit::selectDiscountType);
    // The amount texts are written into the cubit on every change, unparsed; the cubit reads them
    // when the parameters are built.
    connect(shipping_->field(), &QLineEdit::textChanged, this, [this](const QString &t) { cubit_->shippingCharges = t; });
    connect(discount_->field(), &QLineEdit::textChanged, this, [this](const QString &t) { cubit_->discountAmount = t; });
    // The date field follows the cubit, so a date picked in the popup reaches the field through
    // this signal.
    connect(cubit_, &AddPurchaseCubit::purchaseDateChanged, date_->field(), &QLineEdit::setText);
    // Enter in either amount field acts like the Next button.
    for (QLineEdit *f : {shipping_->field(), discount_->field()})
        connect(f, &QLineEdit::returnPressed, this, &AddPurchasesScreen::next);
    connect(next_, &QPushButton::clicked, this, &AddPurchasesScreen::next);
    connect(cubit_, &AddPurchaseCubit::stateChanged, this, &AddPurchasesScreen::onState);
    // Order matters: retranslate() fills the status and discount choices, onState() renders the
    // starting state, and only then getData() starts loading.
    retranslate();
    onState();
    cubit_->getData();
}

// Closes the cubit before Qt deletes it as this widget's child.
AddPurchasesScreen::~AddPurchasesScreen() { cubit_->close(); }

FailedView *AddPurchasesScreen::failedView() const { return frame_->failedView(); }

QString AddPurchasesScreen::shownPage() const {
    const QString shown = frame_->shownPage();
    // The frame's "content" page is reported as "form"; other page names pass through.
    return shown == QLatin1String("content") ? QStringLiteral("form") : shown;
}

void AddPurchasesScreen::onState() {
    const AddPurchaseState &state = cubit_->state();
    // The frame shows the spinner, the failed view (with "retry") or the form.
    if (std::holds_alternative<GetDataSuccessful>(state)) {
        supplier_->setEntries(entries(cubit_->supplierNameItems()));
        location_->setEntries(entries(cubit_->locationNameItems()));
        supplier_->box()->setFocus();
    }
}

void AddPurchasesScreen::openDatePopup() {
    auto *popup = new DateWheelPopup(this, [this](const QDateTime &d) { cubit_->onDateTimeChanged(d); });
    popup->open();
}

void AddPurchasesScreen::next() {
    QStringList missing;
    // makeParameters lists the missing choices in missing and returns nothing if any are missing.
    const std::optional<PurchasesParameters> header = cubit_->makeParameters(&missing);
    // Each press sets or clears every error flag, so a choice fixed since the last press loses its
    // mark.
    supplier_->setError(missing.contains(QStringLiteral("supplier")));
    location_->setError(missing.contains(QStringLiteral("location")));
    status_->setError(missing.contains(QStringLiteral("status")));
    if (!header) return;
    // Without a Navigator above this widget nothing is pushed.
    if (Navigator *n = Navigator::of(this)) n->pushNamed(QStringLiteral("/products_selection"), RouteArgument::of(*header));
}

void AddPurchasesScreen::retranslate() {
    bar_->setTitle(translate(QStringLiteral("add_purchase")));
    for (CustomDropDownButton *d : {supplier_, location_, status_, discountType_}) d->retranslate();
    for (CustomTextField *f : {date_, shipping_, discount_}) f->retranslate();
    // The status and discount-type entries are rebuilt here because their texts are translated.
    status_->setEntries(entries(AddPurchaseCubit::invoiceStatusItems()));
    discountType_->setEntries(entries(AddPurchaseCubit::discountTypeItems()));
    next_->setText(translate(QStringLiteral("next")));
}

void AddPurchasesScreen::changeEvent(QEvent *event) {
    // The texts are redone before the base class handles the event.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_add_purchases_screen.cpp"
