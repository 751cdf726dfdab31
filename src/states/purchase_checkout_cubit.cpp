/*
 * Builds and sends a purchase from the checkout screen. CardNumberInputFormatter filters and
 * groups the typed card number; the holder keeps the payment entries the screen types (way,
 * amount, cheque, bank and card fields), lists the payment ways of a branch and names missing
 * entries. makePurchase turns the route's parameters and these entries into a PurchaseRecord, used
 * by the table total, the request body and checkOut. checkOut submits it through BackOfficeWrite
 * with a send step and a find step that looks in the back end's purchase list for one already
 * recorded, matching reference, date, total, supplier and location. Every state change goes
 * through emitState, which does nothing after close.
 */
#include "states/purchase_checkout_cubit.h"
#include "helpers/helper.h"
#include "apis/purchases.h"
#include "helpers/backoffice_write.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "models/system.h"
#include <QDebug>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcPurchase, "tillvoro.purchase")

// ---- card number grouping

QString CardNumberInputFormatter::filter(const QString &typed) {
    // Keeps ASCII digits and '+' only and stops at 16 of them: "4111-1111 1111 1111 99" gives
    // "4111111111111111".
    QString out;
    for (const QChar c : typed)
        if ((c.isDigit() && c.unicode() < 128) || c == QLatin1Char('+')) {
            if (out.size() == 16) break;
            out += c;
        }
    return out;
}

CardNumberInputFormatter::Value CardNumberInputFormatter::formatEditUpdate(const Value &, const Value &newValue) {
    // A caret at 0 (nothing typed before it) leaves the value untouched.
    if (newValue.caret == 0) return newValue;
    QString grouped;
    for (qsizetype i = 0; i < newValue.text.size(); ++i) {
        grouped += newValue.text[i];
        // Two blanks after each full group of four, none at the end: "41111111" becomes "4111
        // 1111", and the caret goes to the end.
        if ((i + 1) % 4 == 0 && i + 1 != newValue.text.size()) grouped += QStringLiteral("  ");
    }
    return Value{grouped, int(grouped.size())};
}

// ---- holder

PurchaseCheckoutCubit::PurchaseCheckoutCubit(PurchasesParameters parameters, QObject *parent)
    : StateHolder(parent, Opens::Ready), parameters_(std::move(parameters)) {}

PurchaseCheckoutCubit::~PurchaseCheckoutCubit() { close(); }

void PurchaseCheckoutCubit::emitState(PurchaseCheckoutState state) {
    // After close the state is neither stored nor published.
    if (isClosed()) return;
    state_ = std::move(state);
    publish();
}

std::optional<LoadStatus::View> PurchaseCheckoutCubit::loadView() const {
    // Only while CheckOutLoadingState is held does the frame show the "saving" working text.
    const bool sending = std::holds_alternative<CheckOutLoadingState>(state_);
    return LoadStatus::View::loaded().workingOn(sending ? translate(QStringLiteral("saving")) : QString());
}

QStringList PurchaseCheckoutCubit::makeTableColumns() {
    return {translate(QStringLiteral("product")), translate(QStringLiteral("quantity")), translate(QStringLiteral("price")),
            translate(QStringLiteral("total"))};
}

QString PurchaseCheckoutCubit::wayKey(PaymentWay way) {
    switch (way) {
    case PaymentWay::none: return QStringLiteral("none");
    case PaymentWay::cash: return QStringLiteral("cash");
    case PaymentWay::advance: return QStringLiteral("advance");
    case PaymentWay::cheque: return QStringLiteral("cheque");
    // The translation key has no underscore; the stored method name used at 515 has one.
    case PaymentWay::bankTransfer: return QStringLiteral("banktransfer");
    case PaymentWay::card: return QStringLiteral("card");
    }
    // Reached only for a value outside the listed enumerators.
    return QStringLiteral("none");
}

QList<PurchaseCheckoutCubit::Item> PurchaseCheckoutCubit::paymentItems() {
    QList<Item> out;
    // The fixed order of the drop-down: none, cash, advance, cheque, bank transfer, card.
    for (PaymentWay w : {PaymentWay::none, PaymentWay::cash, PaymentWay::advance, PaymentWay::cheque,
                         PaymentWay::bankTransfer, PaymentWay::card})
        out.append({w, translate(wayKey(w))});
    return out;
}

QList<PurchaseCheckoutCubit::Item> PurchaseCheckoutCubit::paymentItems(int locationId) {
    // The branch's methods as the business names them ({"name": "cash",
    // "label": "Hotovost"}); none stored: the ways in the user's language.
    const Json stored = System().get(QStringLiteral("payment_method"), locationId);
    QHash<QString, QString> labels;
    if (stored.is_array())
        for (const Json &m : stored)
            if (m.is_object()) labels.insert(jsonText(m, "name").toLower(), jsonText(m, "label"));
    QList<Item> out;
    for (const Item &item : paymentItems()) {
        // None and advance are always offered, and with no stored methods every way is offered
        // under its translated name.
        if (item.way == PaymentWay::none || item.way == PaymentWay::advance || labels.isEmpty()) {
            out.append(item);
            continue;
        }
        const QString name = item.way == PaymentWay::bankTransfer ? QStringLiteral("bank_transfer") : wayKey(item.way);
        if (!labels.contains(name)) continue;  // the business does not take it
        const QString label = labels.value(name).trimmed();
        // A blank business label falls back to the translated way name.
        out.append({item.way, label.isEmpty() ? item.text : label});
    }
    return out;
}

void PurchaseCheckoutCubit::selectPaymentWay(PaymentWay way) {
    way_ = way;
    emitState(PurchaseCheckoutChangePayment{});
}

void PurchaseCheckoutCubit::onDateTimeChanged(const QDateTime &local) {
    // Stored as System's date-time text, which makePurchase parses back for the payment date.
    paymentDate = System::dateTimeText(local);
    emit paymentDateChanged(paymentDate);
}

QStringList PurchaseCheckoutCubit::missingEntries() const {
    QStringList missing;
    auto need = [&missing](const QString &text, const char *key) {
        if (text.trimmed().isEmpty()) missing << QLatin1String(key);
    };
    // Without a payment way no payment entry is required.
    if (way_ == PaymentWay::none) return missing;
    need(paymentAmount, "payment_amount");
    // A typed amount that is no money value is reported under the same key; since the blank check
    // and this one exclude each other, the key appears at most once.
    if (!paymentAmount.trimmed().isEmpty() && !Money::parse(paymentAmount)) missing << QStringLiteral("payment_amount");
    if (way_ == PaymentWay::cheque) need(chequeNumber, "cheque_number");
    if (way_ == PaymentWay::bankTransfer) need(bankAccountNumber, "bank_number");
    if (way_ == PaymentWay::card) {
        need(cardNumber, "card_number");
        need(cardMonth, "month");
        need(cardYear, "year");
        need(cardSecurityCode, "cvv");
        need(cardHolderName, "card_holder");
        // The card type is a choice rather than text, so it is tested for being set.
        if (!cardType_) missing << QStringLiteral("card_type");
    }
    return missing;
}

QString PurchaseCheckoutCubit::formatDateTime(const QDateTime &local) { return PurchaseRecord::dateText(local); }

// ---- the purchase

namespace {
// The first variation of the first product variation, when there is one.
const product_list::Variations *firstVariationPurchaseCheckout(const product_list::Data &p) {
    if (!p.productVariations || p.productVariations->isEmpty()) return nullptr;
    const auto &variations = p.productVariations->first().variations;
    if (!variations || variations->isEmpty()) return nullptr;
    return &variations->first();
}

// A date-time as the back end lists it, to the minute.
std::optional<QDateTime> listedDate(const QString &text) {
    for (const char *pattern : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "MM/dd/yyyy HH:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(text.trimmed().left(19), QString::fromLatin1(pattern));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}
}  // namespace

QCoro::Task<> PurchaseCheckoutCubit::checkOut() {
    QPointer<PurchaseCheckoutCubit> self(this);
    // busy_ blocks a second send while one is running; sent_ blocks any send after a success.
    if (busy_ || sent_ || isClosed()) co_return;
    busy_ = true;
    emitState(CheckOutLoadingState{});
    // A purchase that cannot be built sends nothing and reports "purchase_failed".
    const std::optional<PurchaseRecord> purchase = makePurchase();
    if (!purchase) {
        busy_ = false;
        emitState(CheckOutFailedState{QStringLiteral("purchase_failed")});
        co_return;
    }
    const BackOfficeWrite::Spec write = purchaseWrite(*purchase);
    const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
    if (!self || isClosed()) co_return;
    busy_ = false;
    unconfirmed_ = result.pending();
    if (result.done()) {
        // After a success the card number and security code are wiped and the screen is told to
        // clear its fields.
        sent_ = true;
        cardNumber.clear();
        cardSecurityCode.clear();
        emit entriesCleared();
        // The success says whether the purchase was found already recorded rather than newly sent,
        // and whether it was sent late.
        emitState(CheckOutSuccessState{result.end == BackOfficeWrite::End::Found, result.sentLate});
        co_return;
    }
    switch (result.end) {
    case BackOfficeWrite::End::Refused:
    // A refusal or failure carries the back end's message; other ends use the result's own message
    // key.
    case BackOfficeWrite::End::Failed: emitState(CheckOutFailedState{QStringLiteral("purchase_failed"), result.message}); break;
    default: emitState(CheckOutFailedState{result.messageKey()}); break;
    }
}

BackOfficeWrite::Spec PurchaseCheckoutCubit::purchaseWrite(const PurchaseRecord &purchase) const {
    BackOfficeWrite::Spec spec;
    spec.kind = QStringLiteral("purchase");
    spec.identity = purchase.identity();
    // The date of the first send, which a lookup after a restart compares.
    spec.form = Json{{"transaction_date", ss(PurchaseRecord::dateText(purchase.transactionDate))}};
    spec.send = [purchase](QString ref) -> QCoro::Task<BackOfficeWrite::Sent> {
        Json sent = purchase.body();
        sent["ref_no"] = ss(ref);  // the purchase's reference number is the client's
        PurchasesService service;
        const HttpResult r = co_await service.addPurchases(std::move(sent));
        auto succeeded = [](int status, const Json &reply) {
            const Json success = jsonMember(jsonMember(reply, "output"), "success");
            // Success needs HTTP 200 and output.success as the integer 1; a string "1" or a
            // missing member does not count.
            return status == 200 && success.is_number_integer() && success.get<qint64>() == 1;
        };
        BackOfficeWrite::Sent out = BackOfficeWrite::read(r, succeeded);
        // A readable 200 without success is the back end's refusal (told in the form's words).
        if (out.kind == BackOfficeWrite::Sent::Kind::Unclear && r.reply && r.reply->status == 200 && out.reply.is_object())
            out.kind = BackOfficeWrite::Sent::Kind::Refused;
        co_return out;
    };
    spec.find = [purchase](BackOfficeWriteRow pending,
                                   QList<BackOfficeWriteRow> claimed) -> QCoro::Task<BackOfficeWrite::Lookup> {
        PurchasesService service;
        const ApiResponse response = co_await service.getPurchasesReply();
        // A reply other than 200, or a list that PurchaseData cannot read, makes the lookup fail
        // rather than report "not found".
        if (!response.response || response.response->status != 200) co_return BackOfficeWrite::Lookup::failed();
        const Json list = response.data();
        if (!PurchaseData::fromJson(list)) co_return BackOfficeWrite::Lookup::failed();
        // To the minute, as the body sends it: this send's date, or the
        // first send's (a form typed again after a restart opened later).
        const QDateTime date(purchase.transactionDate.date(),
                             QTime(purchase.transactionDate.time().hour(), purchase.transactionDate.time().minute()));
        // Invalid when the pending row's form has no date in that pattern, and then only this
        // send's date can match.
        const QDateTime firstDate =
            QDateTime::fromString(jsonText(pending.form, "transaction_date"), QStringLiteral("MM/dd/yyyy HH:mm"));
        // at the currency precision, as the list is read
        const std::optional<Money> total = purchase.finalTotal().rounded();
        QString locationName;
        // The branch's name is looked up by id in the stored locations; none found leaves it
        // empty.
        for (const Json &l : System().get(QStringLiteral("location")))
            if (jsonInt(l, "id") == std::optional<qint64>(purchase.locationId)) locationName = jsonText(l, "name");
        // A row names its supplier by the person ("name") and the business
        // ("supplier_business_name"); the "suppliers" map names ours by one
        // of them (the business's where it has one), so either may match.
        const QString supplierName = jsonText(jsonMember(list, "suppliers"), purchase.supplierId.toStdString().c_str());
        auto sameDate = [](const Json &row, const Json &form) {
            const std::optional<QDateTime> listed = listedDate(jsonText(row, "transaction_date"));
            return listed && *listed == QDateTime::fromString(jsonText(form, "transaction_date"), QStringLiteral("MM/dd/yyyy HH:mm"));
        };
        auto claimHolds = [&sameDate](const BackOfficeWriteRow &claim, const Json &row) {
            // A claim without a stored form holds for any row; one with a form holds only for a
            // row of the same date.
            return !claim.form.is_object() || sameDate(row, claim.form);
        };
        // The predicate accepts a row only when its date, rounded total, supplier and branch all
        // agree with this purchase.
        co_return BackOfficeWrite::match(jsonMember(list, "purchases"), pending, claimed, "ref_no", [&](const Json &row) {
            const std::optional<QDateTime> listed = listedDate(jsonText(row, "transaction_date"));
            // Rows with a contact_id compare it with the supplier id; rows without compare names,
            // and an empty supplier name never matches.
            const bool sameSupplier =
                jsonMember(row, "contact_id").is_null()
                    ? !supplierName.isEmpty() && (jsonText(row, "name") == supplierName ||
                                                  jsonText(row, "supplier_business_name") == supplierName)
                    : jsonText(row, "contact_id") == purchase.supplierId;
            return listed && (*listed == date || (firstDate.isValid() && *listed == firstDate)) && total &&
                   Money::fromJson(jsonMember(row, "final_total")) == total && sameSupplier &&
                   (locationName.isEmpty() || jsonText(row, "location_name") == locationName);
        }, claimHolds);
    };
    return spec;
}

// ---- table and body

namespace {
// A purchase price with its own decimals (up to 6), never rounded to the
// currency: 12.3456 stays 12.3456 at any currency precision.
std::optional<Money> ownPrice(const QString &text) {
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d) return std::nullopt;
    // At least the currency precision, at most 6 decimals: at precision 2, "12.3456" keeps 4, "5"
    // gets 2 and "1.12345678" is cut to 6.
    return Money::fromDecimal(*d, qMax(Money::precision(), qMin(d->scale, 6)));
}

bool isWholeNumberText(const QString &text) {
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    return whole.match(text).hasMatch();
}
}  // namespace

// Text that is no money value is returned as it came.
QString PurchaseCheckoutCubit::plainNumber(const QString &text) {
    const std::optional<Money> amount = Money::parse(text);
    if (!amount) return text;
    return plain(*amount, isWholeNumberText(text));
}

QString PurchaseCheckoutCubit::plain(const Money &amount, bool whole) {
    QString s = amount.toString();
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    // Whole input drops the fraction: "12" shown as 12.00 comes back "12".
    if (whole) return point < 0 ? s : s.left(point);
    if (point < 0) return s + QStringLiteral(".0");
    while (s.endsWith(QLatin1Char('0')) && s.size() > point + 2) s.chop(1);
    return s;
}

QList<QStringList> PurchaseCheckoutCubit::makeTableCells() const {
    QList<QStringList> rows;
    // Without products the table has no rows.
    if (!parameters_.products) return rows;
    for (const auto &[product, quantity] : *parameters_.products) {
        const product_list::Variations *v = firstVariationPurchaseCheckout(product);
        const QString priceText = v ? v->defaultPurchasePrice.value_or(QString()) : QString();
        // No variation or a price text that does not parse shows the raw text and leaves the line
        // total blank.
        const std::optional<Money> price = ownPrice(priceText);
        // Shown as every amount is (the business's form and precision); the
        // price keeps its own decimals in what is sent.
        rows.append({product.name.value_or(QString()), QString::number(quantity),
                     price ? Helper::formatAmount(*price) : priceText,
                     price ? Helper::formatAmount(price->times(Decimal::of(quantity))) : QString()});
    }
    return rows;
}

std::optional<Money> PurchaseCheckoutCubit::grandTotal() const {
    // No products, or a purchase that cannot be built, gives no total; otherwise it is rounded to
    // the currency precision.
    if (!parameters_.products || parameters_.products->isEmpty()) return std::nullopt;
    const std::optional<PurchaseRecord> purchase = makePurchase();
    if (!purchase) return std::nullopt;
    return purchase->finalTotal().rounded();
}

std::optional<PurchaseRecord> PurchaseCheckoutCubit::makePurchase() const {
    const PurchasesParameters &p = parameters_;
    const std::optional<QDateTime> date = System::parseDateTimeText(p.purchaseDate);
    if (!date || !p.products || p.products->isEmpty()) {
        qCWarning(lcPurchase).noquote() << "The purchase has no date or no products to send";
        return std::nullopt;
    }
    // The line discount is a percent, the payment an amount of the currency:
    // both are sent as the numbers typed, and a text that is none sends nothing.
    const QString discountText = p.discountAmount.value_or(QString()).trimmed();
    // A blank discount is zero; a text that does not parse fails the purchase.
    const std::optional<Decimal> discount = discountText.isEmpty() ? std::optional<Decimal>(Decimal{}) : Decimal::parse(discountText);
    const std::optional<Money> typedPayment =
        way_ == PaymentWay::none || paymentAmount.trimmed().isEmpty() ? std::optional<Money>(Money::zero())
                                                                      : Money::parse(paymentAmount);
    // A negative discount or payment rejects the whole purchase.
    if (!discount || discount->mantissa < 0 || !typedPayment || typedPayment->isNegative()) {
        qCWarning(lcPurchase).noquote() << "The purchase's discount or payment amount is not a number";
        return std::nullopt;
    }
    PurchaseRecord purchase;
    for (const auto &[product, quantity] : *p.products) {
        // The id text is only for the warning below.
        const QString id = product.id ? QString::number(*product.id) : QStringLiteral("without id");
        const product_list::Variations *v = firstVariationPurchaseCheckout(product);
        const std::optional<Money> price = v ? ownPrice(v->defaultPurchasePrice.value_or(QString())) : std::nullopt;
        const std::optional<Money> priceIncTax = v ? ownPrice(v->dppIncTax.value_or(QString())) : std::nullopt;
        const std::optional<Decimal> profit = v ? Decimal::parse(v->profitPercent.value_or(QString())) : std::nullopt;
        const std::optional<Money> sellPrice = v ? ownPrice(v->defaultSellPrice.value_or(QString())) : std::nullopt;
        // One line missing any piece fails the whole purchase, so nothing is ever sent in part.
        if (!v || !v->id || !price || !priceIncTax || !profit || !sellPrice || !product.id || !product.unit ||
            !product.unit->id) {
            qCWarning(lcPurchase).noquote() << "Product" << id
                                            << "cannot be sent: its variation, price texts or unit are missing";
            return std::nullopt;
        }
        purchase.lines << PurchaseLineRecord{*product.id, *v->id, quantity, *product.unit->id, *price, *priceIncTax,
                                             *profit, *sellPrice};
    }
    purchase.supplierId = p.supplierId;
    purchase.locationId = p.locationId;
    purchase.status = p.purchaseState;
    purchase.transactionDate = *date;
    purchase.discountType = p.discountType.value_or(QString());
    purchase.discountPercent = *discount;
    purchase.shipping = Money::fromInput(p.shippingCharge.value_or(QString()));
    purchase.businessId = PurchasesService::businessId();
    // With no current user the id sent is 0.
    purchase.userId = currentUserId().value_or(0);
    // The payment: amount, date, card type and method first, then what the way adds.
    PurchasePaymentRecord &paid = purchase.payment;
    paid.amount = way_ == PaymentWay::none ? Money::zero() : *typedPayment;
    // A payment date that does not parse becomes the current time.
    paid.paidOn = System::parseDateTimeText(paymentDate).value_or(QDateTime::currentDateTime());
    // The card type is read only for a card payment; other ways, and a card with no type chosen,
    // send "credit".
    paid.cardType = way_ == PaymentWay::card ? cardType_.value_or(QStringLiteral("credit")) : QStringLiteral("credit");
    // Cash is the default method, kept for the none and cash ways.
    paid.method = QStringLiteral("cash");
    switch (way_) {
    case PaymentWay::none:
    case PaymentWay::cash: break;
    case PaymentWay::advance: paid.method = QStringLiteral("advance"); break;
    case PaymentWay::cheque:
        paid.method = QStringLiteral("cheque");
        paid.details = {{QStringLiteral("cheque_number"), chequeNumber}};
        break;
    case PaymentWay::bankTransfer:
        paid.method = QStringLiteral("bank_transfer");
        paid.details = {{QStringLiteral("bank_account_number"), bankAccountNumber}};
        break;
    case PaymentWay::card:
        paid.method = QStringLiteral("card");
        paid.details = {{QStringLiteral("card_number"), cardNumber},
                        {QStringLiteral("card_holder_name"), cardHolderName},
                        {QStringLiteral("card_month"), cardMonth},
                        {QStringLiteral("card_year"), cardYear},
                        {QStringLiteral("card_security"), cardSecurityCode}};
        break;
    }
    return purchase;
}

std::optional<Json> PurchaseCheckoutCubit::makeCheckoutParameters() const {
    const std::optional<PurchaseRecord> purchase = makePurchase();
    // A body exists only when makePurchase succeeds, with the same checks as checkOut.
    if (!purchase) return std::nullopt;
    return purchase->body();
}
#include "moc_purchase_checkout_cubit.cpp"
