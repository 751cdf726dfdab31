/*
 * Turns a stored sale into a printable receipt. generateTicket resets the formatter, reads the
 * order tax (setTax) and the sale lines (productLines), then the sale, its payments, customer and
 * branch, and builds a ReceiptTicket of header texts, product lines and summary rows; invoiceHtml
 * renders any ticket as HTML with its own style sheet. The members subTotal, lineDiscount,
 * lineTax, taxRate and taxName carry state between these steps, so setTax and productLines must
 * run before orderTotals or getTotalAmount read them. Failures come back as DbResult failures with
 * a text, never as exceptions.
 */
#include "helpers/invoice.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/payment_database.h"
#include "models/sell_database.h"
#include "models/system.h"
#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// A stored value as a number: numbers, and texts that spell one.
std::optional<double> numberOf(const Json &value) {
    // A number that is NaN or infinite is refused, so callers only ever get finite values.
    if (value.is_number()) {
        const double v = value.get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        // Blanks around the text are dropped first, so " 12.5 " gives 12.5; a text that does not
        // convert, or converts to a non-finite value, falls through to nullopt.
        const double v = qs(value.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) return v;
    }
    return std::nullopt;
}

// A stored value as text; null, absent and "" read as absent.
std::optional<QString> textOfInvoice(const Json &value) {
    // Non-text values become their JSON text, so the number 12 reads as "12".
    if (value.is_null()) return std::nullopt;
    const QString text = value.is_string() ? qs(value.get<std::string>()) : qs(value.dump());
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// Null on either side never matches. When both sides read as numbers they compare numerically, so
// 5, "5" and "5.0" are the same id; otherwise the two Json values must be equal exactly.
bool sameId(const Json &a, const Json &b) {
    if (a.is_null() || b.is_null()) return false;
    const auto x = numberOf(a), y = numberOf(b);
    if (x && y) return *x == *y;
    return a == b;
}

// The rate in percent of the stored tax entry of that id (the last match
// wins); 0 when none matches; nullopt when a matching amount is no number.
std::optional<Decimal> taxRateOf(const Json &taxes, const Json &taxId) {
    Decimal rate;
    // A tax list that is not an array gives the starting rate rather than a failure.
    if (!taxes.is_array()) return rate;
    for (const Json &tax : taxes) {
        if (!sameId(jsonMember(tax, "id"), taxId)) continue;
        const auto amount = Decimal::fromJson(jsonMember(tax, "amount"));
        // One matching entry whose amount is not a number fails the whole lookup, even if a later
        // match would be readable.
        if (!amount) return std::nullopt;
        rate = *amount;
    }
    return rate;
}

// Every stored or translated text goes through this before it is put into markup.
QString esc(const QString &text) { return text.toHtmlEscaped(); }

// An amount at the business precision, grouped.
QString money(const Money &value) { return Helper::formatCurrency(value); }

// A unit price with the decimals it carries (up to the unit-price
// decimals), never fewer than the currency's: 8.6957, 10.00, 3.335.
QString unitMoney(const Money &value) {
    // An overflowed amount is printed as it formats, without rounding or trimming.
    if (value.overflowed()) return value.format();
    // Rounded to the unit-price decimals, then trailing zeros are cut only while more decimals
    // than the currency's remain. With 4 unit decimals and precision 2: "10.0000" becomes "10.00"
    // and "3.3350" becomes "3.335".
    const Money unit = value.roundedTo(SaleTotals::unitPriceDecimals());
    QString text = unit.format();
    const int point = int(text.indexOf(QLatin1Char('.')));
    if (point < 0) return text;
    const int keep = Money::precision();
    while (text.size() - point - 1 > keep && text.endsWith(QLatin1Char('0'))) text.chop(1);
    // With a currency precision of 0, "10.000" trims to "10." and the bare point is dropped as
    // well.
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// A two-column row: left and right are ready HTML.
QString rowInvoice(const QString &left, const QString &right, const QString &leftClass = QStringLiteral("width-50 text-left")) {
    // The sub-total row passes its own left class; every other row keeps the default.
    return QStringLiteral("<div class=\"flex-box\"><p class=\"%1\">%2</p><p class=\"width-50 text-right\">%3</p></div>")
        .arg(leftClass, left, right);
}

// Every failure text of the receipt starts with the same prefix, followed by what went wrong.
QString failure(const QString &what) { return QStringLiteral("The receipt cannot be made: %1").arg(what); }

// Rules of the receipt's own classes. Under the print media rule the fonts,
// headings and rules of the printed ticket; outside it the layout of the rows.
// Qt lays "left" and "right" out mirrored in a right-to-left receipt, so the
// label stays at the start of its row and the amount at the end.
QString styleSheet() {
    return QStringLiteral(
               "<style type=\"text/css\">\n"
               "@media print {\n"
               "* { font-size: 12px; font-family: 'Times New Roman'; word-break: break-all; }\n"
               ".headings { font-size: 16px; font-weight: 700; text-transform: uppercase; }\n"
               ".sub-headings { font-size: 15px; font-weight: 700; }\n"
               ".border-top { border-top: 1px solid #242424; }\n"
               ".border-bottom { border-bottom: 1px solid #242424; }\n"
               ".border-bottom-dotted { border-bottom: 1px dotted darkgray; }\n"
               "td.serial_number, th.serial_number { width: 5%; max-width: 5%; }\n"
               "td.description, th.description { width: 35%; max-width: 35%; }\n"
               "td.quantity, th.quantity { width: 15%; max-width: 15%; word-break: break-all; }\n"
               "td.unit_price, th.unit_price { width: 25%; max-width: 25%; word-break: break-all; }\n"
               "td.price, th.price { width: 20%; max-width: 20%; word-break: break-all; }\n"
               ".centered { text-align: center; align-content: center; }\n"
               ".ticket { width: 100%; max-width: 100%; }\n"
               "img { max-width: inherit; width: auto; }\n"
               ".hidden-print, .hidden-print * { display: none !important; }\n"
               "}\n"
               ".table-info { width: 100%; }\n"
               ".table-info tr:first-child td, .table-info tr:first-child th { padding-top: 8px; }\n"
               ".table-info th { text-align: left; }\n"
               ".table-info td { text-align: right; }\n"
               ".logo { float: left; width: 35%; padding: 10px; }\n"
               ".text-with-image { float: left; width: 65%; }\n"
               ".text-box { width: 100%; height: auto; }\n"
               ".m-0 { margin: 0; }\n"
               ".textbox-info { clear: both; }\n"
               ".textbox-info p { margin-bottom: 0px; }\n"
               ".flex-box { display: flex; width: 100%; }\n"
               ".flex-box p { width: 50%; margin-bottom: 0px; white-space: nowrap; }\n"
               ".text-left { text-align: left; }\n"
               ".text-right { text-align: right; }\n"
               ".table-f-12 th, .table-f-12 td { font-size: 12px; word-break: break-word; }\n"
               ".bw { word-break: break-word; }\n"
               ".bb-lg { border-bottom: 1px solid lightgray; }\n"
               "</style>\n");
}

}  // namespace

// Shortest digits that read back as the same double. Texts with an exponent, "inf" or "nan" are
// returned unchanged; any other text without a point gains ".0", so 5 gives "5.0" and 2.5 stays
// "2.5".
QString InvoiceFormatter::numberText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1String("inf")) || text.contains(QLatin1String("nan")))
        return text;
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

std::optional<InvoiceFormatter::DateTexts> InvoiceFormatter::dateTexts(const QString &stored) {
    // Accepts yyyy-MM-dd, optionally followed by a space or "T" and HH:mm, optional seconds and a
    // fraction after "." or ","; only the first six fraction digits are captured, and blanks
    // around the text are allowed.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,6})\\d*)?)?)?\\s*$"));
    const auto m = re.match(stored);
    if (!m.hasMatch()) return std::nullopt;
    // QDate rejects impossible dates such as month 13 or day 31 of a 30-day month; the check
    // follows below.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // The pattern accepts any two digits, so hours above 23 and minutes or seconds above 59 are
    // refused here.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // To the second: the parts of a second the stored time may carry are
    // nothing a customer reads.
    const QString full = QStringLiteral("%1 %2:%3:%4")
                             .arg(date.toString(QStringLiteral("yyyy-MM-dd")))
                             .arg(hour, 2, 10, QLatin1Char('0'))
                             .arg(minute, 2, 10, QLatin1Char('0'))
                             .arg(second, 2, 10, QLatin1Char('0'));
    // The full text is "yyyy-MM-dd HH:mm:ss" for the receipt's date line; the day text
    // "dd/MM/yyyy" goes into each payment row.
    return DateTexts{full, date.toString(QStringLiteral("dd/MM/yyyy"))};
}

// Reads the stored taxes and keeps the name and rate of the last entry matching the id. It returns
// false only when a matching amount is not a number; with no match, or no array, taxName and
// taxRate keep the values they had.
bool InvoiceFormatter::setTax(const Json &taxId) {
    const Json taxes = System().get(QStringLiteral("tax"));
    if (!taxes.is_array()) return true;
    for (const Json &tax : taxes) {
        if (!sameId(jsonMember(tax, "id"), taxId)) continue;
        const auto rate = Decimal::fromJson(jsonMember(tax, "amount"));
        if (!rate) return false;
        // An absent name leaves taxName empty; generateTicket decides from taxName whether an
        // order-tax row appears.
        taxName = textOfInvoice(jsonMember(tax, "name")).value_or(QString());
        taxRate = *rate;
    }
    return true;
}

// Builds one display line per stored sale line. subTotal is set back to zero here, but
// lineDiscount and lineTax are only added to; generateTicket's reset is what clears them.
DbResult<QList<ReceiptTicket::Line>> InvoiceFormatter::productLines(qint64 sellId) {
    using Lines = QList<ReceiptTicket::Line>;
    const auto lines = SellDatabase().get(sellId);
    // A database failure is passed on with its own message, only retyped.
    if (!lines) return lines.as<Lines>();
    const Json taxes = System().get(QStringLiteral("tax"));
    const int p = Money::precision();
    // The unit price is read at the stored price decimals rather than the currency precision, so
    // fractional unit prices survive until display.
    const int unitDecimals = SaleTotals::storedPriceDecimals();
    subTotal = Money::zero(p);
    Lines out;
    for (const Json &line : *lines) {
        const auto price = Money::fromJson(jsonMember(line, "unit_price"), unitDecimals);
        const auto discount = Decimal::fromJson(jsonMember(line, "discount_amount"));
        const auto quantity = Decimal::fromJson(jsonMember(line, "quantity"));
        const auto rate = taxRateOf(taxes, jsonMember(line, "tax_rate_id"));
        // One unreadable figure on any line fails the whole receipt, naming that line's id.
        if (!price || !discount || !quantity || !rate)
            return DbResult<Lines>::failure(
                failure(QStringLiteral("line %1 has a price, discount, quantity or tax that is not a number")
                            .arg(jsonText(line, "id"))));
        // The cart's figures: the unit as shown, the line amount exact and
        // rounded once to the currency.
        const QString discountType = jsonText(line, "discount_type");
        // The per-unit figures serve only the shown unit price and the included discount and tax;
        // the line amount is computed exactly and rounded once, and subTotal sums these amounts.
        const SaleTotals::Unit unit = SaleTotals::unit(*price, *rate, discountType, *discount);
        const Money amount = SaleTotals::lineAmount(*price, *rate, discountType, *discount, *quantity);
        subTotal += amount;
        // A line's discount and tax count once per unit sold.
        lineDiscount += unit.discount.times(*quantity, p);
        lineTax += unit.tax.times(*quantity, p);
        // A line reads "name, sub_sku"; the quantity uses the quantity precision and the unit
        // price keeps its extra decimals through unitMoney.
        out.append({jsonText(line, "name") + QStringLiteral(", ") + jsonText(line, "sub_sku"),
                    Helper::formatQuantity(*quantity), unitMoney(unit.total), money(amount)});
    }
    return DbResult<Lines>::success(out);
}

QString InvoiceFormatter::productRowsHtml(const ReceiptTicket &ticket) {
    // The name at the start, the figures at the end of their cells, each
    // cell padded (the table's cellpadding) so neighbouring figures never
    // run together.
    const char *const widths[] = {"34%", "18%", "24%", "24%"};
    const char *const aligns[] = {"left", "right", "right", "right"};
    // Each cell wraps its already escaped text in a paragraph with the width and alignment of
    // column i; the tag is "th" for headers and "td" for lines.
    auto cell = [&](const char *tag, int i, const QString &text) {
        return QStringLiteral("<%1 width=\"%2\" align=\"%3\"><p>%4</p></%1>")
            .arg(QLatin1String(tag), QLatin1String(widths[i]), QLatin1String(aligns[i]), text);
    };
    QString html = QStringLiteral("<tr class=\"bb-lg\">");
    for (int i = 0; i < 4; ++i) html += cell("th", i, esc(ticket.headers[i]));
    html += QStringLiteral("</tr>");
    for (const ReceiptTicket::Line &line : ticket.lines) {
        const QString cells[] = {esc(line.name), esc(line.quantity), esc(line.unit), esc(line.amount)};
        html += QStringLiteral("<tr class=\"bb-lg\">");
        for (int i = 0; i < 4; ++i) html += cell("td", i, cells[i]);
        html += QStringLiteral("</tr>");
    }
    return html;
}

// Only the product table body, with translated headers; no order rows. It reads subTotal and the
// line sums without the reset that generateTicket does.
DbResult<QString> InvoiceFormatter::generateProductDetails(qint64 sellId, const AppLocalizations &context) {
    const auto lines = productLines(sellId);
    if (!lines) return lines.as<QString>();
    ReceiptTicket ticket;
    const char *const headers[] = {"products", "quantity", "unit_price", "sub_total"};
    for (int i = 0; i < 4; ++i) ticket.headers[i] = context.translate(QLatin1String(headers[i]));
    ticket.lines = *lines;
    return DbResult<QString>::success(productRowsHtml(ticket));
}

std::optional<SaleTotals::Order> InvoiceFormatter::orderTotals(const QString &discountType,
                                                               const Decimal &discountAmount) const {
    // Only "fixed" and "percentage" are accepted; generateTicket uses the nullopt for any other
    // type to fall back to no order discount. The result depends on subTotal and taxRate already
    // being set.
    if (discountType != QLatin1String("fixed") && discountType != QLatin1String("percentage")) return std::nullopt;
    return SaleTotals::order(subTotal, discountType, discountAmount, taxRate);
}

Json InvoiceFormatter::getTotalAmount(const QString &discountType, const QString &symbol,
                                      const Decimal &discountAmount) const {
    // An unknown discount type yields an empty object, so callers must check for the keys.
    const auto order = orderTotals(discountType, discountAmount);
    if (!order) return Json::object();
    // The label shows the discount as it was entered (5 -> "5.0").
    const QString entered = discountAmount.toStringWithPoint();
    // A fixed discount of 5 is labelled with the symbol, a blank and "5.0"; a percentage of 5
    // reads "5.0 %".
    const QString label = discountType == QLatin1String("fixed") ? symbol + QLatin1Char(' ') + entered
                                                                  : entered + QStringLiteral(" %");
    // taxAmount is grouped display text, totalAmount is plain Money text and discountAmount stays
    // a Json number, so the three keys are not interchangeable.
    return Json{{"taxAmount", ss(money(order->tax))},
                {"totalAmount", ss(order->total.toString())},
                {"discountAmount", order->discount.toJson()},
                {"discountType", ss(label)}};
}

QString ReceiptTicket::Row::shownLabel() const {
    // The separator differs by kind: "Label:" for totals and shipping, "Label (note) :" for the
    // order discount, "Label (note):" for the order tax, "Label :" for included rows, and the bare
    // label for payment, paid and due rows.
    switch (kind) {
    case Kind::SubTotal:
    case Kind::Total:
    case Kind::Shipping: return label + QLatin1Char(':');
    case Kind::OrderDiscount: return label + QStringLiteral(" (") + note + QStringLiteral(") :");
    case Kind::LineDiscount:
    case Kind::LineTax: return label + QStringLiteral(" :");
    case Kind::OrderTax: return label + QStringLiteral(" (") + note + QStringLiteral("):");
    case Kind::Payment:
    case Kind::Paid:
    case Kind::Due: return label;
    }
    return label;
}

DbResult<QString> InvoiceFormatter::generateInvoice(qint64 sellId, const Json &taxId) {
    // Uses the current localization table when there is one, else AppLocalizations::of().
    const auto table = AppLocalizations::current();
    return generateInvoice(sellId, taxId, table ? *table : AppLocalizations::of());
}

DbResult<QString> InvoiceFormatter::generateInvoice(qint64 sellId, const Json &taxId, const AppLocalizations &context) {
    // A ticket failure is passed on unchanged; only a complete ticket is rendered.
    const auto ticket = generateTicket(sellId, taxId, context);
    if (!ticket) return ticket.as<QString>();
    return DbResult<QString>::success(invoiceHtml(*ticket));
}

DbResult<ReceiptTicket> InvoiceFormatter::generateTicket(qint64 sellId, const Json &taxId) {
    const auto table = AppLocalizations::current();
    return generateTicket(sellId, taxId, table ? *table : AppLocalizations::of());
}

DbResult<ReceiptTicket> InvoiceFormatter::generateTicket(qint64 sellId, const Json &taxId, const AppLocalizations &context) {
    using Result = DbResult<ReceiptTicket>;
    using Row = ReceiptTicket::Row;
    // A receipt never carries the sums or the tax of an earlier one.
    *this = InvoiceFormatter();
    auto tr = [&context](const char *key) { return context.translate(QLatin1String(key)); };

    // setTax runs first so taxRate is in place before orderTotals reads it further down.
    if (!setTax(taxId)) return Result::failure(failure(QStringLiteral("the order tax rate is not a number")));
    ReceiptTicket ticket;
    // productLines fills subTotal and the line sums, which orderTotals and the summary rows need,
    // so it must come before them.
    const auto products = productLines(sellId);
    if (!products) return products.as<ReceiptTicket>();
    ticket.lines = *products;
    const char *const headers[] = {"products", "quantity", "unit_price", "sub_total"};
    for (int i = 0; i < 4; ++i) ticket.headers[i] = tr(headers[i]);

    const auto sells = SellDatabase().getSellBySellId(sellId);
    if (!sells) return sells.as<ReceiptTicket>();
    // The sale query must give a non-empty array; only its first record is used.
    if (!sells->is_array() || sells->empty())
        return Result::failure(failure(QStringLiteral("there is no sale %1").arg(sellId)));
    const Json sale = (*sells)[0];
    const auto payments = PaymentDatabase().get(sellId, true);
    if (!payments) return payments.as<ReceiptTicket>();

    const Json customer = Contact().getCustomerDetailById(jsonMember(sale, "contact_id"));
    const Json business = Helper::getFormattedBusinessDetails();
    const QString symbol = jsonText(business, "symbol");
    // The symbol is always put before the figures, with one blank, whatever the business's
    // placement setting.
    auto amountOf = [&symbol](const Money &value) { return symbol + QLatin1Char(' ') + money(value); };

    // The branch's address parts, each followed by ",".
    Json branch = Json::object();
    const Json branches = System().get(QStringLiteral("location"));
    // The last branch whose id matches the sale's location wins; with none, every address part
    // stays empty.
    if (branches.is_array())
        for (const Json &b : branches)
            if (sameId(jsonMember(b, "id"), jsonMember(sale, "location_id"))) branch = b;
    QStringList place;
    for (const char *key : {"landmark", "city", "state", "zip_code", "country", "mobile"}) {
        const auto part = textOfInvoice(jsonMember(branch, key));
        // A missing part still adds an empty entry, so joining with blanks can leave double
        // spaces.
        place << (part ? *part + QLatin1Char(',') : QString());
    }

    const auto dates = dateTexts(jsonText(sale, "transaction_date"));
    if (!dates)
        return Result::failure(
            failure(QStringLiteral("the sale's date \"%1\" is not a date").arg(jsonText(sale, "transaction_date"))));

    // Payment rows and the total paid; change given back counts negative.
    // A line of 0 is counted but not listed.
    Money paid = Money::zero();
    QList<Row> paymentRows;
    bool returnListed = false;
    for (const Json &payment : *payments) {
        const auto amount = Money::fromJson(jsonMember(payment, "amount"));
        if (!amount) return Result::failure(failure(QStringLiteral("a payment amount is not a number")));
        // A non-zero is_return marks change given back; an absent or non-numeric value counts as a
        // normal payment.
        const bool isReturn = numberOf(jsonMember(payment, "is_return")).value_or(0) != 0;
        returnListed = returnListed || isReturn;
        // Cash of 100 and a return of 20 give a total paid of 80.
        paid += isReturn ? -*amount : *amount;
        // A negative amount is counted as well but, like 0, gets no row.
        if (amount->isPositive())
            paymentRows.append({Row::Kind::Payment,
                                jsonText(payment, "method") + QStringLiteral(" (") +
                                    (isReturn ? QStringLiteral("-") : QStringLiteral("+")) + QStringLiteral(") (") +
                                    dates->day + QStringLiteral(") "),
                                {}, {}, amountOf(*amount)});
    }

    // Change given back before the upload: the server makes its return line
    // from change_return, so until then the sale holds only the figure.
    if (!returnListed) {
        // Only read when no stored payment was a return, so the change is never taken off twice.
        const Money change = Money::read(sale, "change_return");
        if (change.isPositive()) {
            // A payment of 100 with change 15 leaves 85 paid and adds a "cash (-)" row for 15.
            paid -= change;
            paymentRows.append({Row::Kind::Payment, QStringLiteral("cash (-) (") + dates->day + QStringLiteral(") "), {}, {},
                                amountOf(change)});
        }
    }

    // The customer's address: four parts followed by ",", then the country.
    QStringList address;
    for (const char *key : {"address_line_1", "address_line_2", "city", "state"}) {
        const auto part = textOfInvoice(jsonMember(customer, key));
        address << (part ? *part + QLatin1Char(',') : QString());
    }
    address << textOfInvoice(jsonMember(customer, "country")).value_or(QString());

    const Json shippingValue = jsonMember(sale, "shipping_charges");
    // A null shipping charge counts as zero, but a present value that is not a number fails the
    // receipt; the discount below is read the same way.
    const auto shipping = shippingValue.is_null() ? std::optional<Money>(Money::zero()) : Money::fromJson(shippingValue);
    const Json discountValue = jsonMember(sale, "discount_amount");
    const auto discountAmount =
        discountValue.is_null() ? std::optional<Decimal>(Decimal{}) : Decimal::fromJson(discountValue);
    if (!shipping || !discountAmount)
        return Result::failure(failure(QStringLiteral("the shipping charges or the discount are not a number")));

    // A sale without a known discount type carries no order discount.
    QString discountType = jsonText(sale, "discount_type");
    Decimal discountEntered = *discountAmount;
    // An unknown discount type becomes a fixed discount of zero, which orderTotals always accepts,
    // so the dereference below always has a value.
    if (!orderTotals(discountType, discountEntered)) {
        discountType = QStringLiteral("fixed");
        discountEntered = Decimal{};
    }
    const SaleTotals::Order order = *orderTotals(discountType, discountEntered);
    const Json totals = getTotalAmount(discountType, symbol, discountEntered);
    // The order total holds the sale's own discount and tax; shipping is added only after it.
    const Money grandTotal = order.total + *shipping;
    // Overpaying never gives a negative due: paid 120 against a total of 100 leaves a due of 0.
    const Money due = paid < grandTotal ? grandTotal - paid : Money::zero();

    ticket.languageCode = context.languageCode();
    // Only the language code "ar" lays the receipt out right to left.
    ticket.rightToLeft = ticket.languageCode == QLatin1String("ar");
    ticket.invoiceNo = jsonText(sale, "invoice_no");
    ticket.businessName = jsonText(business, "name");
    ticket.place = place.join(QLatin1Char(' '));
    ticket.taxLabel = jsonText(business, "taxLabel");
    ticket.taxNumber = jsonText(business, "taxNumber");
    ticket.invoiceNoLabel = tr("invoice_no");
    ticket.dateLabel = tr("date");
    ticket.customerLabel = tr("customer");
    ticket.date = dates->full;
    ticket.customerName = jsonText(customer, "name");
    ticket.customerAddress = address.join(QLatin1Char(' '));
    ticket.customerMobile = jsonText(customer, "mobile");

    // The rows add up to the total as shown: sub total + shipping - order
    // discount + order tax. The total is rounded once; the order tax row (or,
    // without one, the order discount row) takes what rounding each row on
    // its own would leave over. The lines' own discounts and taxes are in
    // their prices already: shown as included, not counted again.
    const bool orderTaxShown = taxName != QLatin1String("taxRates");
    const bool orderDiscountShown = order.discount.isPositive();
    Money shownDiscount = order.discount.rounded(), shownTax = order.tax.rounded();
    // Example: rounded sub total 10.00, no shipping or discount, tax shown 1.23 and a grand total
    // of 11.24 leave 0.01, so the tax row shows 1.24. When neither order row is shown the
    // difference stays unshown.
    const Money left = grandTotal - (subTotal.rounded() + shipping->rounded() - shownDiscount + shownTax);
    if (orderTaxShown) shownTax += left;
    else if (orderDiscountShown) shownDiscount -= left;
    const QString included = QStringLiteral("(") + tr("incl") + QStringLiteral(") ");
    QList<Row> &rows = ticket.rows;
    rows.append({Row::Kind::SubTotal, tr("sub_total"), {}, {}, amountOf(subTotal)});
    if (shipping->isPositive()) rows.append({Row::Kind::Shipping, tr("shipping_charges"), {}, {}, amountOf(*shipping)});
    if (orderDiscountShown)
        rows.append({Row::Kind::OrderDiscount, tr("discount"), qs(totals["discountType"].get<std::string>()),
                     QStringLiteral("(-) "), amountOf(shownDiscount)});
    if (lineDiscount.isPositive()) rows.append({Row::Kind::LineDiscount, tr("discount"), {}, included, amountOf(lineDiscount)});
    if (orderTaxShown) rows.append({Row::Kind::OrderTax, tr("tax"), taxName, QStringLiteral("(+) "), amountOf(shownTax)});
    if (lineTax.isPositive()) rows.append({Row::Kind::LineTax, tr("tax"), {}, included, amountOf(lineTax)});
    rows.append({Row::Kind::Total, tr("total"), {}, {}, amountOf(grandTotal)});
    // Payment rows follow the total, in their stored order, with any change row last.
    rows << paymentRows;
    rows.append({Row::Kind::Paid, tr("total") + QLatin1Char(' ') + tr("paid"), {}, {}, amountOf(paid)});
    // A due row appears only while something is left to pay.
    if (due.isPositive()) rows.append({Row::Kind::Due, tr("total") + QLatin1Char(' ') + tr("due"), {}, {}, amountOf(due)});
    return Result::success(ticket);
}

QString InvoiceFormatter::invoiceHtml(const ReceiptTicket &ticket) {
    using Kind = ReceiptTicket::Row::Kind;
    const bool rightToLeft = ticket.rightToLeft;
    // In a right-to-left receipt numbers with separators keep their order
    // (1_2026341005 would read 2026341005_1): isolated left to right.
    auto ltr = [rightToLeft](const QString &text) {
        // Wraps the text in the left-to-right isolate U+2066 and its closing U+2069, only for
        // right-to-left receipts.
        return rightToLeft ? QChar(0x2066) + text + QChar(0x2069) : text;
    };
    const QString invoiceNo = esc(ticket.invoiceNo);

    QString html;
    html += QStringLiteral("<section class=\"invoice print_section\" id=\"receipt_section\"%1>\n")
                .arg(rightToLeft ? QStringLiteral(" dir=\"rtl\"") : QString());
    html += QStringLiteral(
        "<meta charset=\"UTF-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n"
        "<meta http-equiv=\"X-UA-Compatible\" content=\"ie=edge\">\n");
    // The title carries "Receipt-" and the invoice number, from which the print job name can be
    // taken.
    html += QStringLiteral("<title>Receipt-%1</title>\n").arg(invoiceNo);
    html += QStringLiteral("<div class=\"ticket\">\n");
    // Header block: business name in bold uppercase, the branch address parts, then the tax label
    // in bold followed by the tax number.
    html += QStringLiteral(
                "<div class=\"text-box\"><p class=\" centered \"><span class=\"headings\">%1</span><br>%2<br>"
                "<b>%3 </b> %4</p></div>\n")
                .arg(esc(ticket.businessName), esc(ticket.place), esc(ticket.taxLabel), esc(ticket.taxNumber));
    html += QStringLiteral("<div class=\"border-top textbox-info\"><p class=\"f-left\"><strong>%1</strong>&nbsp&nbsp%2</p></div>\n")
                .arg(esc(ticket.invoiceNoLabel), ltr(invoiceNo));
    html += QStringLiteral("<div class=\"textbox-info\"><p class=\"f-left\"><strong>%1</strong>&nbsp&nbsp%2</p></div>\n")
                .arg(esc(ticket.dateLabel), ltr(ticket.date));
    html += QStringLiteral(
                "<div class=\"textbox-info\"><p style=\"vertical-align: top;\"><strong>%1</strong></p><p>%2</p>"
                "<div class=\"bw\">%3<br>%4</div><p></p></div>\n")
                .arg(esc(ticket.customerLabel), esc(ticket.customerName), esc(ticket.customerAddress),
                     esc(ticket.customerMobile));
    html += QStringLiteral("<div class=\"bb-lg mb-10\"></div>\n");
    html += QStringLiteral(
                "<table style=\"padding-top: 5px !important\" class=\"border-bottom width-100 table-f-12 mb-10\" "
                "width=\"100%\" cellpadding=\"4\" cellspacing=\"0\">"
                "<tbody>%1</tbody></table>\n")
                .arg(productRowsHtml(ticket));

    for (const ReceiptTicket::Row &row : ticket.rows) {
        // The sign such as "(+) " or "(-) " is put in front of the amount text before escaping.
        const QString amount = esc(row.sign + row.amount);
        switch (row.kind) {
        case Kind::SubTotal:
            // The sub-total label uses its own left class instead of the default half-width one.
            html += rowInvoice(QStringLiteral("<strong>%1:</strong>").arg(esc(row.label)),
                               QStringLiteral("<strong>%1</strong>").arg(amount), QStringLiteral("left text-left"));
            break;
        case Kind::Total:
            html += rowInvoice(QStringLiteral("<strong>%1:</strong>").arg(esc(row.label)),
                               QStringLiteral("<strong>%1</strong>").arg(amount));
            break;
        case Kind::OrderDiscount:
            // The order discount's note is set in small type between the label and the colon.
            html += rowInvoice(esc(row.label) + QStringLiteral(" <small>(") + esc(row.note) + QStringLiteral(")</small> :"),
                               amount);
            break;
        // Every other row kind takes its label and separator from shownLabel.
        default: html += rowInvoice(esc(row.shownLabel()), amount); break;
        }
        html += QLatin1Char('\n');
    }
    html += QStringLiteral("<div class=\"border-bottom width-100\">&nbsp;</div>\n");
    html += QStringLiteral("</div>\n");
    // The style sheet sits inside the section, after the content, so it travels with the receipt's
    // HTML.
    html += styleSheet();
    html += QStringLiteral("</section>\n");
    return html;
}
