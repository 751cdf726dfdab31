/*
 * Builds and checks sale records from cart product maps, route arguments and stored rows. A cart
 * product becomes a SaleDraftLine through of(), and charged() turns that into a SaleLineRecord,
 * taking tax out of the price when the line has a rate; SaleLineChange folds edits together and
 * applies them to a line. SaleRecord works out the payment lines left once change is taken back,
 * whether a stored sale is damaged, and the total the server would compute, using SaleTotals for
 * prices, rates and rounding.
 */
#include "sale_record.h"
#include "models/sale_totals.h"

namespace {
std::optional<qint64> idOfRecord(const Json &row, const char *key) { return jsonInt(row, key); }

// The decimals come from the caller, so a unit price keeps the stored-price precision rather than
// the currency's.
std::optional<Money> moneyOfRecord(const Json &row, const char *key, int decimals) {
    return Money::fromJson(jsonMember(row, key), decimals);
}

}  // namespace

SaleLineRecord SaleLineRecord::charged(const Json &product, const Decimal &quantity, const Json &taxes) {
    SaleDraftLine d = SaleDraftLine::of(product);
    // The quantity is set here because of() does not read one from the product map.
    d.quantity = quantity;
    return d.charged(taxes);
}

SaleDraftLine SaleDraftLine::of(const Json &product) {
    SaleDraftLine d;
    d.productId = idOfRecord(product, "product_id");
    d.variationId = idOfRecord(product, "variation_id");
    d.taxRateId = idOfRecord(product, "tax_rate_id");
    d.unitPrice = moneyOfRecord(product, "unit_price", SaleTotals::storedPriceDecimals());
    d.displayName = jsonText(product, "display_name");
    d.enableStock = idOfRecord(product, "enable_stock");
    // A missing stock count reads as 0.0.
    d.stockAvailable = jsonNumber(product, "stock_available", 0.0);
    return d;
}

std::optional<double> SaleDraftLine::stockLimit() const {
    // Only an explicit 0 removes the limit; an absent enableStock still limits the quantity to
    // stockAvailable.
    if (enableStock == std::optional<qint64>(0)) return std::nullopt;
    return stockAvailable;
}

Money SaleDraftLine::amount() const {
    // An absent unit price counts as zero at the stored-price decimals.
    return SaleTotals::lineAmount(unitPrice.value_or(Money::zero(SaleTotals::storedPriceDecimals())), quantity);
}

SaleLineRecord SaleDraftLine::charged(const Json &taxes) const {
    SaleLineRecord l;
    l.productId = productId;
    l.variationId = variationId;
    l.quantity = quantity;
    // A rate id of 0 is dropped, so the price is kept as given.
    l.taxRateId = taxRateId == std::optional<qint64>(0) ? std::nullopt : taxRateId;  // 0: no tax
    l.unitPrice = unitPrice;
    if (l.taxRateId) {
        // With a rate, an absent price becomes an explicit zero even when no matching tax is
        // found.
        const Money price = l.unitPrice.value_or(Money::zero(SaleTotals::storedPriceDecimals()));
        l.unitPrice = price;
        for (const Json &t : taxes) {
            // Only an array of taxes is searched, and the first entry whose id equals the rate id
            // is used; with no match the price stays as given. An amount that cannot be read
            // counts as a zero rate.
            if (!taxes.is_array() || jsonInt(t, "id") != l.taxRateId) continue;
            const Decimal rate = Decimal::fromJson(jsonMember(t, "amount")).value_or(Decimal{});
            l.unitPrice = SaleTotals::priceWithoutTax(price, rate);
            break;
        }
    }
    // Charged lines start with a zero fixed discount and an empty note.
    l.discountAmount = Decimal{};
    l.discountType = QStringLiteral("fixed");
    l.note = QString();
    return l;
}

void SaleLineChange::merge(const SaleLineChange &later) {
    // Only members the later change sets override, so merging a change of quantity alone keeps an
    // earlier price.
    if (later.quantity) quantity = later.quantity;
    if (later.unitPrice) unitPrice = later.unitPrice;
    if (later.discountAmount) discountAmount = later.discountAmount;
    if (later.discountType) discountType = later.discountType;
    if (later.taxRateId) taxRateId = later.taxRateId;
}

void SaleLineChange::applyTo(SaleLineRecord &line) const {
    if (quantity) line.quantity = quantity;
    if (unitPrice) line.unitPrice = unitPrice;
    if (discountAmount) line.discountAmount = discountAmount;
    if (discountType) line.discountType = discountType;
    if (taxRateId) line.taxRateId = *taxRateId;
}

SalePaymentRecord SalePaymentRecord::of(const QString &method, const Money &amount, const QString &note,
                                        std::optional<qint64> accountId) {
    SalePaymentRecord p;
    p.method = method;
    p.amount = amount;
    p.note = note;
    p.accountId = accountId;
    return p;
}

SaleRouteArguments SaleRouteArguments::of(const Json &arguments) {
    SaleRouteArguments a;
    a.sellId = jsonInt(arguments, "sellId");
    a.locationId = jsonIntOf(jsonMember(arguments, "locationId"));
    a.customerId = jsonIntOf(jsonMember(arguments, "customerId"));
    a.taxId = jsonIntOf(jsonMember(arguments, "taxId"));
    a.discountAmount = Decimal::fromJson(jsonMember(arguments, "discountAmount"));
    a.discountType = jsonTextOf(jsonMember(arguments, "discountType"));
    a.invoiceAmount = Money::read(arguments, "invoiceAmount");
    return a;
}

SaleRecord SaleRecord::made(std::optional<qint64> contactId, const Decimal &discountAmount,
                            std::optional<QString> discountType, const Money &invoiceAmount, const QString &invoiceNo,
                            int isQuotation, qint64 locationId, const Money &pendingAmount, const QString &status,
                            std::optional<qint64> taxRateId, const QString &transactionDate) {
    SaleRecord s;
    s.transactionDate = transactionDate;
    s.invoiceNo = invoiceNo;
    s.contactId = contactId;
    s.locationId = locationId;
    s.status = status;
    s.taxRateId = taxRateId;
    s.discountAmount = discountAmount;
    s.discountType = std::move(discountType);
    // Invoice and pending amounts are rounded on entry, and the record starts unsynced.
    s.invoiceAmount = invoiceAmount.rounded();
    s.pendingAmount = pendingAmount.rounded();
    s.isQuotation = isQuotation;
    s.isSynced = 0;
    return s;
}

QList<SalePaymentRecord> SaleRecord::paidLines() const {
    QList<SalePaymentRecord> out;
    for (const SalePaymentRecord &p : payments)
        if (p.isReturn == std::optional<qint64>(0)) out << p;
    return out;
}

Money SaleRecord::changeGiven() const {
    Money change = Money::zero(SaleTotals::unitPriceDecimals());
    bool returnLine = false;
    for (const SalePaymentRecord &p : payments)
        if (p.isChangeReturn()) {
            returnLine = true;
            change += p.amount.value_or(Money());
        }
    // When any change-return line exists, their amounts are summed, even to zero, and changeReturn
    // is used only when none exist.
    return returnLine ? change : changeReturn.value_or(Money());
}

QList<SalePaymentRecord> SaleRecord::keptLines(QList<qint64> *folded) const {
    QList<SalePaymentRecord> lines = paidLines();
    Money change = changeGiven();
    // Change-return lines are never kept; their ids are reported as folded.
    if (folded)
        for (const SalePaymentRecord &p : payments)
            if (p.isChangeReturn() && p.id) *folded << p.id;
    const auto isCash = [](const SalePaymentRecord &p) {
        return p.method.value_or(QString()).compare(QLatin1String("cash"), Qt::CaseInsensitive) == 0;
    };
    // The drawer gives change from its cash: those lines first.
    for (const bool cashPass : {true, false})
        for (qsizetype i = lines.size() - 1; i >= 0 && change.isPositive(); --i) {
            if (isCash(lines[i]) != cashPass) continue;
            const Money amount = lines[i].amount.value_or(Money());
            if (!amount.isPositive()) continue;
            const Money taken = Money::min(amount, change);
            lines[i].amount = amount - taken;
            change -= taken;
        }
    QList<SalePaymentRecord> out;
    for (const SalePaymentRecord &p : lines) {
        // Lines brought down to zero are dropped and their ids folded, so in that example only the
        // card line at 25 remains.
        if (p.amount.value_or(Money()).isPositive()) out << p;
        else if (folded && p.id) *folded << p.id;
    }
    return out;
}

QString SaleRecord::damage() const {
    if (lines.isEmpty()) return QStringLiteral("the sale has no lines");
    // paid: more than half a cent recorded as taken
    const Money paid = invoiceAmount.value_or(Money::zero(0)) - pendingAmount.value_or(Money::zero(0));
    // A quotation may carry no payments; any other sale paid beyond this amount must have a paid
    // line.
    if (!quotation() && paid > Money::fromUnits(5, 3) && paidLines().isEmpty())
        return QStringLiteral("the sale was paid but has no payment lines");
    return {};
}

Money SaleRecord::serverTotal(const Json &taxes) const {
    const Money sum = SaleTotals::linesSum(lines, taxes);
    // Without an order rate id the order tax rate is zero.
    const Decimal orderRate = taxRateId ? SaleTotals::rateOf(taxes, Json(*taxRateId)) : Decimal{};
    const SaleTotals::Order o =
        SaleTotals::order(sum, discountType.value_or(QString()), discountAmount.value_or(Decimal{}), orderRate);
    // Shipping is rounded on its own and added after the order discount and tax.
    return o.total + shippingCharges.value_or(Money::zero()).rounded();
}

int SaleRecord::roundingParts(const Json &taxes) const {
    // Only nonzero parts count, so a zero discount, a zero-rate order tax or zero shipping adds no
    // rounding part.
    const bool discount = discountAmount && !discountAmount->isZero();
    const bool orderTax = taxRateId && !SaleTotals::rateOf(taxes, Json(*taxRateId)).isZero();
    const bool shipping = shippingCharges && !shippingCharges->isZero();
    return SaleTotals::roundingParts(int(lines.size()), discount, orderTax, shipping);
}

bool SaleRecord::roundingFree(const Json &taxes) const {
    const int d = SaleTotals::storedPriceDecimals();
    // A value is whole when rounding it to the currency changes nothing.
    auto whole = [](const Money &m) { return m.rounded() == m; };
    auto percentage = [](const std::optional<QString> &type, const std::optional<Decimal> &amount) {
        // Any type other than "fixed", an absent one included, makes a nonzero amount a percentage
        // discount.
        return type != std::optional<QString>(QStringLiteral("fixed")) && amount && !amount->isZero();
    };
    for (const SaleLineRecord &l : lines) {
        if (l.taxRateId && !SaleTotals::rateOf(taxes, Json(*l.taxRateId)).isZero()) return false;
        if (percentage(l.discountType, l.discountAmount)) return false;
        // The line's fixed discount is taken off the unit price at stored-price decimals, and the
        // line passes only if that net price times the quantity is already whole.
        const Money net = l.unitPrice.value_or(Money::zero(d)) - Money::fromDecimal(l.discountAmount.value_or(Decimal{}), d);
        if (!whole(net.times(l.quantity.value_or(Decimal{}), d))) return false;
    }
    if (taxRateId && !SaleTotals::rateOf(taxes, Json(*taxRateId)).isZero()) return false;
    if (percentage(discountType, discountAmount)) return false;
    // True only when no line or order part needs a tax or percentage calculation and every amount
    // is already whole.
    return whole(Money::fromDecimal(discountAmount.value_or(Decimal{}), d)) && whole(shippingCharges.value_or(Money::zero(d)));
}
