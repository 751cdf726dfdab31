/*
 * Keeps the cart page's state: initState reads permissions, taxes, business defaults and the price
 * group from the System store, and didChangeDependencies takes the route arguments, on its first
 * run adding the placeholder tax and, for a stored sale, holding a SaleEdit and reading the sale's
 * order values. cartList reads the lines from SaleStore and lays the edit's pending changes over
 * them; every line edit goes through writeLine and ends in cartList. The figures come from
 * SaleTotals with the rates looked up in taxList by id.
 */
#include "states/cart_cubit.h"
#include "helpers/helper.h"
#include "states/products_cubit.h"
#include "locale/my_localizations.h"
#include "models/product_model.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include "models/sale_store.h"
#include "models/sell_database.h"
#include "models/system.h"
#include "models/variations.h"
#include <QDebug>
#include <QLocale>

namespace {
// A settings value that should be a number: a number, or a text spelling one.
std::optional<double> numberOfCart(const Json &value) {
    // A number is taken as is; a text is trimmed and parsed (" 5 " gives 5); null and every other
    // type give nullopt.
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    const double d = qs(value.get<std::string>()).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<int> integerOf(const Json &value) {
    // A fractional JSON number is truncated (2.7 gives 2), but a text must spell a whole number
    // ("2.5" gives nullopt).
    if (value.is_number_integer()) return int(value.get<qint64>());
    if (value.is_number()) return int(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    bool ok = false;
    const int i = qs(value.get<std::string>()).trimmed().toInt(&ok);
    return ok ? std::optional<int>(i) : std::nullopt;
}

// A line's quantity as the cart compares it with the stock.
double quantityOf(const SaleLineRecord &line) { return line.quantity.value_or(Decimal{}).toDouble(); }

Json firstRecord(const Json &stored) {
    // A stored value may be one record or a list of them; an empty list gives null, which fails
    // the is_object checks of the callers.
    if (stored.is_array()) return stored.empty() ? Json(nullptr) : stored[0];
    return stored;
}
}  // namespace

CartCubit::CartCubit(QObject *parent) : StateHolder(parent, Opens::Ready) {}

const SaleCartLine &CartCubit::line(int index) const { return state_.cartLines.at(index); }

// ---- start

void CartCubit::initState() {
    // getDefaultValues skips the business defaults only when editedSale is already set; editCart
    // later overwrites the tax and the discount of an edited sale anyway.
    getPermission();
    setTaxMap();
    getDefaultValues();
    getSellingPriceGroupId();
    publish();
}

void CartCubit::getPermission() {
    state_.canEditPrice = Helper::getPermission(QStringLiteral("edit_product_price_from_pos_screen"));
    state_.canEditDiscount = Helper::getPermission(QStringLiteral("edit_product_discount_from_pos_screen"));
}

void CartCubit::setTaxMap() {
    // A non-array value leaves taxList as it is; an entry's missing id or amount becomes 0.
    const Json taxes = System().get(QStringLiteral("tax"));
    if (!taxes.is_array()) return;
    for (const Json &t : taxes) {
        TaxEntry e;
        e.id = int(jsonInt(t, "id").value_or(0));
        e.name = jsonText(t, "name");
        e.amount = Decimal::fromJson(jsonMember(t, "amount")).value_or(Decimal{});
        state_.taxList.append(e);
    }
}

void CartCubit::getDefaultValues() {
    System system;
    const Json business = firstRecord(system.get(QStringLiteral("business")));
    state_.currencySymbol = jsonText(Helper::getFormattedBusinessDetails(), "symbol") + QLatin1Char(' ');
    // A user without a limit has null (or no) "max_sales_discount_percent":
    // no limit, and the business defaults below still apply.
    const Json user = firstRecord(system.get(QStringLiteral("loggedInUser")));
    // An unreadable value gives nullopt, which means no cap.
    state_.maxDiscount = Decimal::fromJson(jsonMember(user, "max_sales_discount_percent"));
    if (!business.is_object()) return;
    if (!state_.editedSale) {
        if (auto tax = integerOf(jsonMember(business, "default_sales_tax"))) state_.taxId = *tax;
    }
    if (!state_.editedSale) {
        // The default discount is always a percentage; 10 becomes the text "10.0" and is parsed
        // back from that text, so amount and field agree.
        if (auto discount = numberOfCart(jsonMember(business, "default_sales_discount"))) {
            state_.discountType = QStringLiteral("percentage");
            state_.discountText = decimalText(*discount);
            state_.discountAmount = Decimal::parse(state_.discountText).value_or(Decimal{});
            emit discountTextSet();
            // Both sides are compared as money at 6 decimals; this check compares the percent
            // itself with the cap, not the figure discountAboveCap derives from the lines.
            if (state_.maxDiscount && Money::fromDecimal(state_.discountAmount, 6) > Money::fromDecimal(*state_.maxDiscount, 6)) {
                tell(Notice::info(translate("discount_error_message") + QLatin1Char(' ') + decimalText(state_.maxDiscount->toDouble())));
                state_.canProceed = false;
            }
        }
    }
}

void CartCubit::getSellingPriceGroupId() {
    // The arguments are not read yet at start; didChangeDependencies runs this again.
    const Json locations = System().get(QStringLiteral("location"));
    if (!locations.is_array()) return;
    for (const Json &l : locations) {
        // Locations whose id is missing or differs are skipped; with no match the group keeps its
        // current value.
        if (jsonInt(l, "id") != std::optional<qint64>(argumentLocationId())) continue;
        if (auto group = integerOf(jsonMember(l, "selling_price_group_id"))) state_.sellingPriceGroupId = *group;
    }
}

void CartCubit::didChangeDependencies(const Json &arguments) {
    if (isClosed()) return;
    // A non-object argument becomes an empty object, so the argument readers then give location 0
    // and no sell id.
    state_.arguments = arguments.is_object() ? arguments : Json::object();
    if (firstRun_) {
        // The placeholder tax (id 0, rate 0) is added once, ahead of the stored taxes, so id 0
        // always resolves to no tax.
        state_.taxList.prepend(TaxEntry{0, translate("tax_rate"), 0});
        getSellingPriceGroupId();
        // The stored order values of an edited sale are read once: reading
        // them on every return would undo what the cashier set here.
        if (auto sellId = argumentSellId()) {
            edit_ = SaleEdit::hold(*sellId);
            editCart(*sellId);
        }
    }
    firstRun_ = false;
    // Runs on every call, so lines changed on a later page are read again on return.
    cartList();
}

void CartCubit::editCart(qint64 sellId) {
    const auto row = SaleStore::row(sellId);
    // A failed read is logged, a sale that is not found is silently ignored; either way the cart
    // shows the lines without the sale's order values.
    if (!row || !*row) {
        if (!row) qWarning().noquote() << "The edited sale could not be read:" << row.error;
        return;
    }
    state_.editedSale = **row;
    const SaleRecord &sale = **row;
    state_.taxId = int(sale.taxRateId.value_or(0));
    state_.contactId = sale.contactId;
    const QString type = sale.discountType.value_or(QString());
    // A sale with no discount type is shown as "fixed".
    state_.discountType = type.isEmpty() ? QStringLiteral("fixed") : type;
    state_.discountAmount = sale.discountAmount.value_or(Decimal{});
    state_.discountText = decimalText(state_.discountAmount.toDouble());
    emit discountTextSet();
    publish();
}

void CartCubit::cartList() {
    const auto lines = SaleStore::cartLines(argumentLocationId(), argumentSellId());
    if (isClosed()) return;
    // A failed read is logged and leaves the cart empty rather than keeping stale lines.
    if (!lines) qWarning().noquote() << "The cart lines could not be read:" << lines.error;
    state_.cartLines = lines ? *lines : QList<SaleCartLine>();
    if (edit_) state_.cartLines = edit_->applied(state_.cartLines);
    // A selection past the new end (for example after the last line is deleted) is dropped.
    if (state_.selectedIndex && *state_.selectedIndex >= state_.cartLines.size()) state_.selectedIndex.reset();
    // canProceed is restored only while no edit panel is open, so a block set from an open panel
    // stays until that panel closes.
    if (!state_.selectedIndex) state_.canProceed = true;
    emit linesChanged();
    publish();
}

// ---- lines

void CartCubit::writeLine(int index, const SaleLineChange &change) {
    // Out-of-range indexes are ignored; after either path the lines are read again so the views
    // show the stored result.
    if (index < 0 || index >= state_.cartLines.size()) return;
    const qint64 id = line(index).id;
    if (edit_) {
        // A stored sale changes only when the checkout saves it.
        edit_->changeLine(id, change);
        cartList();
        return;
    }
    const DbResult<int> written = SaleStore::changeLine(id, change);
    if (!written) {
        qWarning().noquote() << "A cart line could not be written:" << written.error;
        tell(Notice::info(translate("something_went_wrong")));
    }
    cartList();
}

void CartCubit::stockToast(const SaleCartLine &l) {
    // A stock of 3 is shown as "3.0" followed by the translated text.
    tell(Notice::info(decimalText(l.stockAvailable) + translate("stock_available")));
}

void CartCubit::toggleSelection(int index) {
    // Tapping the open line closes it; tapping another opens that one instead.
    state_.selectedIndex = state_.selectedIndex == index ? std::nullopt : std::optional<int>(index);
    publish();
}

void CartCubit::increment(int index) {
    if (index < 0 || index >= state_.cartLines.size()) return;
    const SaleCartLine &l = line(index);
    const double quantity = quantityOf(l);
    // One more unit is allowed only while stock is above the current quantity: stock 5 with
    // quantity 4 goes to 5, with quantity 5 it only shows the stock.
    if (l.stockAvailable > quantity) writeLine(index, {.quantity = Decimal::fromDouble(quantity + 1)});
    else stockToast(l);
}

void CartCubit::decrement(int index) {
    if (index < 0 || index >= state_.cartLines.size()) return;
    const double quantity = quantityOf(line(index));
    // Stops at 1: decrement never takes a line below one unit.
    if (quantity > 1) writeLine(index, {.quantity = Decimal::fromDouble(quantity - 1)});
}

void CartCubit::setQuantityText(int index, const QString &text) {
    if (index < 0 || index >= state_.cartLines.size()) return;
    // An empty field blocks proceeding until a valid quantity is typed.
    if (text.isEmpty()) {
        state_.canProceed = false;
        tell(Notice::info(translate("please_enter_a_valid_quantity")));
        publish();
        return;
    }
    bool ok = false;
    const double quantity = text.toDouble(&ok);
    // Unparseable text, zero, negatives and NaN are ignored and leave canProceed as it was.
    if (!ok || !(quantity > 0)) return;
    state_.canProceed = true;
    const SaleCartLine &l = line(index);
    // Unlike increment, a typed quantity equal to the stock is accepted; above it nothing is
    // written and the stock is shown.
    if (l.stockAvailable >= quantity) writeLine(index, {.quantity = Decimal::fromDouble(quantity)});
    else {
        stockToast(l);
        publish();
    }
}

// A typed price or discount exactly as typed, up to the decimals a stored
// price keeps ("8.69565"); 0 when it spells no number.
static Money typedFigure(const QString &text) { return Money::fromInput(text, SaleTotals::storedPriceDecimals()); }

void CartCubit::setUnitPriceText(int index, const QString &text) { writeLine(index, {.unitPrice = typedFigure(text)}); }

void CartCubit::setLineDiscountText(int index, const QString &text) {
    writeLine(index, {.discountAmount = typedFigure(text).toDecimal()});
}

void CartCubit::setLineDiscountType(int index, const QString &type) { writeLine(index, {.discountType = type}); }

void CartCubit::setLineTax(int index, int taxId) {
    SaleLineChange change;
    // The outer optional marks the tax as changed; its empty inner value clears the line's tax
    // when 0 is chosen.
    change.taxRateId.emplace(taxId == 0 ? std::nullopt : std::optional<qint64>(taxId));  // 0: no tax
    writeLine(index, change);
}

void CartCubit::deleteLine(int index) {
    if (index < 0 || index >= state_.cartLines.size()) return;
    const SaleCartLine &l = line(index);
    const auto variation = l.variationId;
    const auto product = l.productId;
    // Every line of the same product and variation is removed, not only the tapped one; a stored
    // sale only drops them from the pending edit.
    if (variation && product && edit_) {
        for (const SaleCartLine &other : state_.cartLines)
            if (other.variationId == variation && other.productId == product) edit_->removeLine(other.id);
    } else if (variation && product) {
        // A line lacking a variation or product id is not removed, though the selection is still
        // cleared and the lines read again.
        const DbResult<int> removed = SellDatabase().remove(*variation, *product, argumentSellId());
        if (!removed) qWarning().noquote() << "A cart line could not be removed:" << removed.error;
    }
    state_.selectedIndex.reset();
    cartList();
}

// ---- order values

void CartCubit::checkMaxDiscount() {
    // Sets canProceed both ways, so a discount within the cap also clears an earlier block.
    if (discountAboveCap()) {
        tell(Notice::info(translate("discount_error_message") + QLatin1Char(' ') + decimalText(state_.maxDiscount->toDouble())));
        state_.canProceed = false;
    } else {
        state_.canProceed = true;
    }
}

void CartCubit::setOrderDiscountType(const QString &type) {
    state_.discountType = type;
    // Only notices here: the type change alone does not block proceeding, though
    // showCustomerButton still checks the cap.
    if (discountAboveCap())
        tell(Notice::info(translate("discount_error_message") + QLatin1Char(' ') + decimalText(state_.maxDiscount->toDouble())));
    else if (grandTotal().isNegative()) tell(Notice::info(translate("total_below_zero")));
    publish();
}

void CartCubit::setOrderDiscountText(const QString &text) {
    // Unparseable text counts as 0 but the field keeps the text as typed.
    state_.discountAmount = Decimal::parse(text).value_or(Decimal{});
    state_.discountText = text;
    checkMaxDiscount();
    // A negative total is reported only when the cap check did not block already.
    if (state_.canProceed && grandTotal().isNegative()) tell(Notice::info(translate("total_below_zero")));
    publish();
}

void CartCubit::setOrderTax(int taxId) {
    state_.taxId = taxId;
    publish();
}

// ---- scan

void CartCubit::getScannedProduct(const QString &code) {
    if (isClosed() || code.isEmpty()) return;
    VariationFilter filter;
    filter.barcode = code;
    // Out-of-stock rows are fetched too, so such a code reports "Out of Stock" rather than "No
    // product found".
    filter.inStock = false;
    const Variations::Page page = Variations().get(int(argumentLocationId()), 0, QString(), filter);
    if (!page.outcome.ok) {
        // Reported, never thrown past the scan.
        qWarning().noquote() << "The scanned product could not be read:" << page.outcome.error;
        tell(Notice::info(QStringLiteral("Failed to load products")));
        return;
    }
    if (page.rows.empty()) {
        tell(Notice::info(QStringLiteral("No product found")));
        return;
    }
    // Only the first matching row is used.
    const Json &row = page.rows[0];
    // An unreadable price-group text prices the row as having no group price.
    const Json product = ProductModel().product(row, ProductsCubit::groupPrice(row, state_.sellingPriceGroupId));
    if (!(SaleDraftLine::of(product).stockAvailable > 0)) {
        tell(Notice::info(QStringLiteral("Out of Stock")));
        return;
    }
    // The notice is sent before the product is stored; a failed store adds a second notice.
    tell(Notice::info(translate("added_to_cart")));
    const DbResult<qint64> stored = Sell().addToCart(product, argumentSellId());
    if (!stored) {
        qWarning().noquote() << "The scanned product could not be stored:" << stored.error;
        tell(Notice::info(translate("something_went_wrong")));
    }
    cartList();
}

// ---- figures

Money CartCubit::calculateInlineUnitPrice(const QList<TaxEntry> &taxes, const Money &unitPrice,
                                          std::optional<qint64> taxId, const QString &discountType,
                                          const Decimal &discountAmount) {
    Decimal rate;
    for (const TaxEntry &t : taxes)
        if (taxId && t.id == *taxId) rate = t.amount;
    return SaleTotals::unitPrice(unitPrice, rate, discountType, discountAmount);
}

Money CartCubit::calculateInlineUnitPrice(const SaleLineRecord &l) const {
    // A line with no stored price is priced at 0 with the decimals a stored price keeps.
    return calculateInlineUnitPrice(state_.taxList, l.unitPrice.value_or(Money::zero(SaleTotals::storedPriceDecimals())),
                                    l.taxRateId, l.discountType.value_or(QString()),
                                    l.discountAmount.value_or(Decimal{}));
}

Money CartCubit::lineAmount(const SaleLineRecord &l) const {
    Decimal rate;
    for (const TaxEntry &t : state_.taxList)
        if (l.taxRateId && t.id == *l.taxRateId) rate = t.amount;
    return SaleTotals::lineAmount(l.unitPrice.value_or(Money::zero(SaleTotals::storedPriceDecimals())), rate,
                                  l.discountType.value_or(QString()), l.discountAmount.value_or(Decimal{}),
                                  l.quantity.value_or(Decimal{}));
}

Money CartCubit::calculateSubTotal() const {
    // Each line is rounded on its own in lineAmount before it is summed.
    Money sum;
    for (const SaleCartLine &l : state_.cartLines) sum += lineAmount(l);
    return sum;
}

Money CartCubit::calculateSubtotal(int taxId, const QString &discountType, const Decimal &discountAmount) const {
    Decimal rate;
    for (const TaxEntry &t : state_.taxList)
        if (t.id == taxId) rate = t.amount;
    return SaleTotals::order(calculateSubTotal(), discountType, discountAmount, rate).total;
}

bool CartCubit::discountAboveCap() const {
    // With no cap the discount is never above it.
    return state_.maxDiscount &&
           SaleTotals::exceedsCap(calculateSubTotal(), state_.discountType, state_.discountAmount, *state_.maxDiscount);
}

// ---- leaving

bool CartCubit::showCustomerButton() const {
    // The open-panel block and an empty cart hide the button before any figure is worked out.
    if (state_.cartLines.isEmpty() || !state_.canProceed) return false;
    // A total below 0 (a discount above the lines) or beyond any figure is never handed on.
    return !discountAboveCap() && !grandTotal().isNegative() && !grandTotal().overflowed();
}

Json CartCubit::customerArguments() const {
    Helper::ArgumentValues values;
    values.taxId = state_.taxId;
    values.discountType = ss(state_.discountType);
    values.discountAmount = state_.discountAmount.toJson();
    values.invoiceAmount = grandTotal().toJson();
    values.sellId = jsonMember(state_.arguments, "sellId");
    values.isQuotation = jsonMember(state_.arguments, "is_quotation");
    // The customer is passed on only for a stored sale; sellId and is_quotation are passed through
    // unchanged.
    if (argumentSellId()) values.customerId = jsonOrNull(state_.contactId);
    return Helper::argument(jsonMember(state_.arguments, "locationId"), values);
}

std::optional<Json> CartCubit::backArguments() const {
    // A new sale has no sell id, so the page is simply popped.
    if (!argumentSellId()) return std::nullopt;
    Helper::ArgumentValues values;
    values.sellId = jsonMember(state_.arguments, "sellId");
    return Helper::argument(jsonMember(state_.arguments, "locationId"), values);
}

std::optional<qint64> CartCubit::argumentSellId() const {
    const Json id = jsonMember(state_.arguments, "sellId");
    // A text id such as "12" is read as 12; a missing or unreadable id gives nullopt, meaning a
    // new sale.
    if (auto i = integerOf(id)) return *i;
    return std::nullopt;
}

qint64 CartCubit::argumentLocationId() const {
    // A missing location reads as 0.
    return integerOf(jsonMember(state_.arguments, "locationId")).value_or(0);
}

QString CartCubit::decimalText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // ".0" is added only to plain whole numbers: 12 gives "12.0", 12.5 stays "12.5", and exponent
    // forms or "nan" and "inf" stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}
#include "moc_cart_cubit.cpp"
