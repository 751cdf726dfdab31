// The whole-sale save of the POS screen, the checkout and the quotation save,
// the cart reset, and what makes a stored sale whole.
#include "apis/sell_api.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QCoroTask>
#include <QTest>
#include <algorithm>

using namespace saletest;

namespace {
// Builds one payment entry in the JSON form that makePayment takes inside an array: a method, an
// amount, an empty note and no account.
Json payment(const QString &method, double amount) {
    return Json{{"method", ss(method)}, {"amount", amount}, {"note", ""}, {"account_id", nullptr}};
}

// A payment line of the save; with an id, that stored line rewritten.
SalePaymentRecord paying(const QString &method, double amount, qint64 id = 0) {
    // An id of 0 leaves it a new line. In updateStoredSale the stored cash id is passed, so that
    // line becomes cash 120 in place, while cheque (id 0) is added.
    SalePaymentRecord p = paid(method, amount);
    p.id = id;
    return p;
}

// A cart product map with its POS quantity.
Json charged(int productId, int variationId, double quantity, const Json &taxId = nullptr, double price = 100.0) {
    // The quantity is set after the product map is built, so it is the one the save charges. For
    // example, charged(10, 100, 3) shows up as the line "100:3:1".
    Json p = product(productId, variationId, taxId, price);
    p["quantity"] = quantity;
    return p;
}

// With no arguments this is a final sale of 22 with nothing pending and no quotation. creditSale
// passes pending 22 (nothing paid), and checkoutAndQuotation passes a draft with quotation 1.
SaleRecord newSale(const QString &status = "final", double invoice = 22.0, double pending = 0.0, int quotation = 0) {
    return SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(invoice), "1_20263410", quotation, 1,
                            Money::fromDouble(pending), status, 0, "2026-03-04 10:05:00.000");
}

// "variation:quantity:completed" per line of the sale, in line order.
QString linesOfSaleSave(qint64 sellId) {
    // Walks every stored sell line in table order and keeps those of this sale, so lines taken
    // over from the cart come before the ones the save wrote. An open cart line shows completed 0,
    // as in "120:1:0".
    QStringList out;
    for (const Json &l : all("sell_lines"))
        if (jsonInt(l, "sell_id") == sellId)
            out << QStringLiteral("%1:%2:%3").arg(jsonText(l, "variation_id"), QString::number(jsonNumber(l, "quantity")),
                                                  jsonText(l, "is_completed"));
    return out.join(' ');
}

// "method amount" per payment line of the sale, non-return lines first.
QString paymentsOf(qint64 sellId) {
    QStringList out;
    // Each line is read as stored; a line with is_return 1 gets the suffix, as in replacePayments'
    // "cash 5 return".
    const Json lines = *PaymentDatabase().get(sellId, true);
    for (const Json &p : lines)
        out << jsonText(p, "method") + " " + QString::number(jsonNumber(p, "amount")) +
                   (jsonNumber(p, "is_return") == 1 ? " return" : "");
    return out.join(';');
}

// The table contents as text, to show that a refused save changed nothing.
QString snapshot() {
    // The three dumps are joined into one string, so equal snapshots mean no row was added,
    // changed or removed in any of the tables.
    return qs(all("sell").dump()) + qs(all("sell_lines").dump()) + qs(all("sell_payments").dump());
}
}  // namespace

class SaleSaveTest : public QObject {
    Q_OBJECT
private slots:
    // Each test starts from a fresh environment, so line and payment ids begin again for every
    // test and data row.
    void init() {
        QVERIFY(TestEnv::start());
        // Taxes are stored before every test, so tax id 2 in posSale has a stored tax that the
        // line price is taken out of.
        storeTaxes();
    }

    // A POS cash sale: the open stored-cart line of a variation and the POS
    // line of the same variation are both written, so the lines hold all
    // that was charged.
    void posSale() {
        Sell sell;
        // With no sale given, the line is open in the stored cart. The save below takes it over,
        // which is why linesTakenOver is 1.
        QVERIFY(*sell.addToCart(product(10, 100), std::nullopt) > 0);
        SaleSave save;
        save.sale = newSale();
        // The two POS lines are what linesWritten counts: 2. The open cart line of variation 100
        // is kept beside the POS line of 100 rather than merged with it.
        save.sale->lines = saletest::chargedLines(Json::array({charged(10, 100, 3), charged(11, 110, 1, 2, 115.0)}));
        save.sale->payments = {paid("cash", 22.0)};
        auto saved = sell.saveSale(save);
        QVERIFY2(saved, qPrintable(saved.error));
        QCOMPARE(saved->linesTakenOver, 1);
        QCOMPARE(saved->linesWritten, 2);
        QCOMPARE(saved->paymentsWritten, 1);
        // The taken-over cart line (quantity 1) comes first, then the POS lines, all completed.
        QCOMPARE(linesOfSaleSave(saved->sellId), QString("100:1:1 100:3:1 110:1:1"));
        QCOMPARE(paymentsOf(saved->sellId), QString("cash 22"));
        QCOMPARE(*sell.cartItemCount(std::nullopt), QString("0"));
        // priced as addToCart prices: the line tax taken out
        const Json lines = *SellDatabase().getSellLines(saved->sellId);
        // Index 2 is the 110 line, charged at 115 with tax id 2. It is stored at 100, with the tax
        // id kept on the line.
        QCOMPARE(lines[2]["unit_price"], Json("100"));
        QCOMPARE(lines[2]["tax_rate_id"], Json(2));
        const Json row = (*SellDatabase().getSellBySellId(saved->sellId))[0];
        QCOMPARE(row["invoice_no"], Json("1_20263410"));
        QCOMPARE(row["is_synced"], Json(0));
        // An empty damage text means the stored sale counts as whole and may be uploaded.
        QCOMPARE(*sell.damage(row), QString());
    }

    // A sale on credit keeps its lines as lines of the sale (never open cart
    // lines that the next sale would take over).
    void creditSale() {
        Sell sell;
        SaleSave save;
        // Pending equals the invoice (22), so nothing is paid, and the single card line is 0.
        save.sale = newSale("pending", 22.0, 22.0);
        save.sale->lines = saletest::chargedLines(Json::array({charged(10, 100, 2)}));
        save.sale->payments = {paid("card", 0.0)};
        auto saved = sell.saveSale(save);
        QVERIFY2(saved, qPrintable(saved.error));
        // The credit sale's line is stored completed (1), so a later sale finds no open cart line
        // to take over.
        QCOMPARE(linesOfSaleSave(saved->sellId), QString("100:2:1"));
        QCOMPARE(*sell.cartItemCount(std::nullopt), QString("0"));
    }

    // The checkout of a new sale and the quotation save take the stored cart
    // over; lines of a sale being edited stay with it.
    void checkoutAndQuotation() {
        Sell sell;
        // storeSale and addLine are shared helpers. Here the line of 120 is attached to the edited
        // sale, while 100 and 110 go into the open cart.
        const qint64 edited = storeSale();
        QVERIFY(*sell.addToCart(product(12, 120), edited) > 0);
        QVERIFY(*sell.addToCart(product(10, 100), std::nullopt) > 0);
        QVERIFY(*sell.addToCart(product(11, 110), std::nullopt) > 0);
        SaleSave checkout;
        // No lines are given, so the checkout's lines come only from the open cart. The invoice of
        // 230 minus 30 pending matches the payments, 150 + 50.
        checkout.sale = newSale("final", 230.0, 30.0);
        checkout.sale->payments = {paid("cash", 150.0), paid("card", 50.0)};
        auto sale = sell.saveSale(checkout);
        QVERIFY2(sale, qPrintable(sale.error));
        QCOMPARE(linesOfSaleSave(sale->sellId), QString("100:1:1 110:1:1"));
        QCOMPARE(paymentsOf(sale->sellId), QString("cash 150;card 50"));
        // The edited sale's cart line is neither taken over nor completed by the new sale.
        QCOMPARE(linesOfSaleSave(edited), QString("120:1:0"));

        QVERIFY(*sell.addToCart(product(13, 130), std::nullopt) > 0);
        SaleSave quotation;
        quotation.sale = newSale("draft", 100.0, 100.0, 1);
        auto quote = sell.saveSale(quotation);
        QVERIFY2(quote, qPrintable(quote.error));
        QCOMPARE(linesOfSaleSave(quote->sellId), QString("130:1:1"));
        QCOMPARE(paymentsOf(quote->sellId), QString());
        // A quotation without payment lines is not damage, just as in the "quotation" row of
        // damagedSalesNotSent.
        QCOMPARE(*sell.damage((*SellDatabase().getSellBySellId(quote->sellId))[0]), QString());
    }

    // The checkout of a stored sale: the row updated, its own open lines
    // completed, lines changed or removed, payment lines rewritten by id,
    // added and removed; unsynced again.
    void updateStoredSale() {
        Sell sell;
        const qint64 sale = storeSale();
        const qint64 other = storeSale();
        // The kept line goes from quantity 2 to 5 through changedLines; the dropped line goes
        // through removedLineIds.
        const qint64 kept = addLine(sale, 10, 100, 2);
        const qint64 dropped = addLine(sale, 11, 110, 1);
        // This open line of the edited sale is taken over and completed by the save, which is the
        // single linesTakenOver counted below.
        QVERIFY(*sell.addToCart(product(12, 120), sale) > 0);  // added while editing
        // The other sale's open line must stay open (130:1:0) after the save.
        QVERIFY(addLine(other, 13, 130, 1, 0) > 0);
        QCOMPARE(*sell.makePayment(Json::array({payment("cash", 100.0), payment("card", 30.0)}), sale), 2);
        const Json stored = *PaymentDatabase().getPaymentLineByReturnValue(sale, 0);
        const qint64 cash = stored[0]["id"].get<qint64>(), card = stored[1]["id"].get<qint64>();
        // Marking the sale synced with transaction id 1001 lets the test show that the save sets
        // is_synced back to 0 but keeps the transaction id.
        QCOMPARE(*SellDatabase().updateSells(sale, Json{{"is_synced", 1}, {"transaction_id", 1001}}), 1);

        SaleSave save;
        save.sellId = sale;
        // The invoice number is empty here, yet the stored one, "1_2026341005", is what the final
        // check expects on the row.
        save.sale = SaleRecord::made(4, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(250.0), "", 0, 1,
                                     Money::fromDouble(0.0), "final", 0, "2026-03-04 10:05:00.000");
        save.changedLines = {{kept, {.quantity = Decimal::of(5)}}};
        save.removedLineIds = {dropped};
        // Card is removed by id, cash is rewritten by id, and cheque is new. The result, 120 +
        // 130, equals the invoice of 250.
        save.sale->payments = {paying("cash", 120.0, cash), paying("cheque", 130.0)};
        save.removedPaymentIds = {card};
        auto saved = sell.saveSale(save);
        QVERIFY2(saved, qPrintable(saved.error));
        QCOMPARE(saved->sellId, sale);
        QCOMPARE(saved->linesTakenOver, 1);
        QCOMPARE(saved->paymentsWritten, 2);
        QCOMPARE(linesOfSaleSave(sale), QString("100:5:1 120:1:1"));
        QCOMPARE(linesOfSaleSave(other), QString("130:1:0"));
        QCOMPARE(paymentsOf(sale), QString("cash 120;cheque 130"));
        const Json row = (*SellDatabase().getSellBySellId(sale))[0];
        QCOMPARE(row["is_synced"], Json(0));
        QCOMPARE(row["contact_id"], Json(4));
        QCOMPARE(row["transaction_id"], Json(1001));
        QCOMPARE(row["invoice_no"], Json("1_2026341005"));
    }

    // With replacePayments the sale's payment lines become exactly the
    // given ones; the server's change-return line stays.
    void replacePayments() {
        Sell sell;
        const qint64 sale = storeSale();
        addLine(sale, 10, 100, 1);
        QCOMPARE(*sell.makePayment(Json::array({payment("cash", 100.0), payment("card", 30.0)}), sale), 2);
        // The line with is_return 1 and a payment_id stands for the server's change-return line,
        // which replacePayments must leave alone.
        QVERIFY(PaymentDatabase().store(Json{{"sell_id", sale}, {"method", "cash"}, {"amount", 5.0}, {"is_return", 1},
                                             {"payment_id", 77}}));
        const qint64 cash = (*PaymentDatabase().getPaymentLineByReturnValue(sale, 0))[0]["id"].get<qint64>();
        SaleSave save;
        save.sellId = sale;
        // The lines are emptied so the save carries only the payment list. The card line is not in
        // that list, so replacePayments drops it without removedPaymentIds.
        save.sale = loaded(sale);
        save.sale->lines.clear();
        save.sale->payments = {paying("cash", 90.0, cash), paying("upi", 40.0)};
        save.replacePayments = true;
        auto saved = sell.saveSale(save);
        QVERIFY2(saved, qPrintable(saved.error));
        QCOMPARE(paymentsOf(sale), QString("cash 90;upi 40;cash 5 return"));
    }

    // A save that cannot be done whole writes nothing at all.
    void refusedSaves_data() {
        // kind picks how the save is spoiled; error is the start of the message the refusal must
        // give.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("new sale without lines") << "no lines" << "the sale has no lines";
        QTest::newRow("line without quantity") << "no quantity" << "a line has no quantity above 0";
        QTest::newRow("line without variation") << "no variation" << "the product has no variation_id";
        QTest::newRow("another sale's payment line") << "foreign payment" << "the sale has no payment line";
        QTest::newRow("another sale's line") << "foreign line" << "the sale has no line";
        QTest::newRow("unknown sale") << "unknown sale" << "there is no sale 999";
        QTest::newRow("edit that leaves no line") << "all lines removed" << "the sale has no lines";
    }
    // Two stored sales, each with one line and one cash payment, give the foreign line and foreign
    // payment that the bad saves point at.
    void refusedSaves() {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        Sell sell;
        const qint64 stored = storeSale();
        const qint64 storedLine = addLine(stored, 10, 100, 1);
        sell.makePayment(Json::array({payment("cash", 10.0)}), stored);
        const qint64 other = storeSale();
        const qint64 otherLine = addLine(other, 11, 110, 1);
        sell.makePayment(Json::array({payment("cash", 20.0)}), other);
        const qint64 otherPayment = (*PaymentDatabase().getPaymentLineByReturnValue(other, 0))[0]["id"].get<qint64>();
        // In the "no lines" row the cart stays empty. Otherwise a new sale without lines would
        // take over this cart line and have one.
        if (kind != "no lines") QVERIFY(*sell.addToCart(product(12, 120), std::nullopt) > 0);
        // The snapshot is taken after all setup, so any write by the refused save shows up as a
        // difference.
        const QString before = snapshot();

        SaleSave save;
        save.sale = newSale();
        save.sale->payments = {paid("cash", 22.0)};
        // product() gives no quantity of its own, unlike charged(), so this line has no quantity
        // above 0.
        if (kind == "no quantity") save.sale->lines = saletest::chargedLines(Json::array({product(13, 130)}));
        if (kind == "no variation") save.sale->lines = saletest::chargedLines(Json::array({Json{{"product_id", 13}, {"quantity", 1}}}));
        if (kind == "foreign payment" || kind == "foreign line" || kind == "unknown sale" ||
            kind == "all lines removed") {
            // These rows edit a stored sale by id, or the missing sale 999. Dropping the record
            // leaves only the changes given by id.
            save.sellId = kind == "unknown sale" ? 999 : stored;
            save.sale.reset();
        }
        if (kind == "foreign payment") {
            // The stored sale is loaded whole, but its one payment points at the other sale's
            // payment line id.
            save.sale = loaded(stored);
            save.sale->lines.clear();
            save.sale->payments = {paying("cash", 1.0, otherPayment)};
        }
        if (kind == "foreign line") save.changedLines = {{otherLine, {.quantity = Decimal::of(9)}}};
        if (kind == "all lines removed") save.removedLineIds = {storedLine};

        auto saved = sell.saveSale(save);
        QVERIFY(!saved);
        // Only the start of the message is compared, so extra detail such as an id after it does
        // not fail the row.
        QVERIFY2(saved.error.startsWith(error), qPrintable(saved.error));
        QCOMPARE(snapshot(), before);
    }

    // The cart reset empties the cart being reset only.
    // What a stored sale's payment lines kept: the change given back comes
    // off the cash lines (the latest first), then off the others; a line it
    // empties, and a line of 0, is left out. The change is the server's
    // return line, or the sale's change_return before the server made one.
    void keptLines_data() {
        // In the "cash 100, return 26.94" row, 26.94 comes off the cash line, leaving 73.06, and
        // the return line, id 2, is left out.
        QTest::addColumn<QString>("lines");   // "method amount" or "return amount", by id
        QTest::addColumn<double>("changeReturn");
        QTest::addColumn<QString>("kept");    // "method amount" of the kept lines
        QTest::addColumn<QString>("folded");  // the ids left out
        QTest::newRow("a note of 100, the server's return line") << "cash 100, return 26.94" << 26.94 << "cash 73.06" << "2";
        QTest::newRow("a note of 100 before the upload") << "cash 100" << 26.94 << "cash 73.06" << "";
        QTest::newRow("no change") << "cash 50, card 23.06" << 0.0 << "cash 50.00, card 23.06" << "";
        QTest::newRow("change off the latest cash") << "cash 20, card 40, cash 20, return 6.94" << 6.94
                                                    << "cash 20.00, card 40.00, cash 13.06" << "4";
        // The latest cash line, 5, is used up, and the remaining 5 comes off cash 20, leaving 15.
        // The ids left out are 2 (emptied) and 3 (the return line).
        QTest::newRow("a cash line used up") << "cash 20, cash 5, return 10" << 10.0 << "cash 15.00" << "2, 3";
        // The cash line of 5 is emptied, and the remaining 6.94 comes off the card, leaving 73.06.
        QTest::newRow("beyond the cash, off the card") << "cash 5, card 80, return 11.94" << 11.94 << "card 73.06" << "1, 3";
        QTest::newRow("a credit sale's card of 0") << "card 0" << 0.0 << "" << "1";
    }
    void keptLines() {
        QFETCH(QString, lines);
        QFETCH(double, changeReturn);
        QFETCH(QString, kept);
        QFETCH(QString, folded);
        SaleRecord sale = newSale();
        // The change is kept at the unit-price precision, as a stored sale's change_return would
        // be.
        sale.changeReturn = Money::fromDouble(changeReturn, SaleTotals::unitPriceDecimals());
        qint64 id = 0;
        // Ids are given from 1 in the order of the row's text. A return line is stored as cash
        // with isReturn 1.
        for (const QString &line : lines.split(", ")) {
            const bool isReturn = line.startsWith("return");
            SalePaymentRecord p = paying(isReturn ? "cash" : line.section(' ', 0, 0), line.section(' ', 1).toDouble(), ++id);
            p.isReturn = isReturn ? 1 : 0;
            sale.payments << p;
        }
        QList<qint64> out;
        QStringList shown, outIds;
        for (const SalePaymentRecord &p : sale.keptLines(&out))
            shown << p.method.value_or(QString()) + " " + p.amount->roundedTo(2).toString();
        for (qint64 o : out) outIds << QString::number(o);
        // The left-out ids are sorted before they are compared, so the test does not depend on the
        // order keptLines reports them in.
        std::sort(outIds.begin(), outIds.end());
        QCOMPARE(shown.join(", "), kept);
        QCOMPARE(outIds.join(", "), folded);
    }

    void resetCart() {
        Sell sell;
        const qint64 edited = storeSale();
        const qint64 other = storeSale();
        QVERIFY(*sell.addToCart(product(10, 100), std::nullopt) > 0);
        QVERIFY(*sell.addToCart(product(11, 110), edited) > 0);
        QVERIFY(addLine(edited, 12, 120, 2) > 0);  // a completed line of the edited sale
        QVERIFY(*sell.addToCart(product(13, 130), other) > 0);
        // With no sale given, only the open cart is emptied: the line of 100 is removed, giving
        // the count 1, while the cart lines of the edited and other sales stay.
        QCOMPARE(*sell.resetCart(), 1);
        QCOMPARE(*sell.cartItemCount(std::nullopt), QString("0"));
        QCOMPARE(linesOfSaleSave(edited), QString("110:1:0 120:2:1"));
        QCOMPARE(linesOfSaleSave(other), QString("130:1:0"));
        QVERIFY(*sell.addToCart(product(10, 100), std::nullopt) > 0);
        // Resetting the edited sale removes only its open line of 110. Its completed line of 120,
        // the other sale's line and the new open cart line all stay.
        QCOMPARE(*sell.resetCart(edited), 1);
        QCOMPARE(linesOfSaleSave(edited), QString("120:2:1"));
        QCOMPARE(linesOfSaleSave(other), QString("130:1:0"));
        QCOMPARE(*sell.cartItemCount(std::nullopt), QString("1"));
    }

    // Sales written half by older versions (separate commits) are not sent.
    void damagedSalesNotSent_data() {
        // Each row stores a sale row with this many lines and cash payments of 230, then checks
        // the damage text and whether the upload sends the sale.
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("payments");
        QTest::addColumn<double>("pending");
        QTest::addColumn<int>("quotation");
        QTest::addColumn<QString>("damage");
        QTest::newRow("row alone") << 0 << 0 << 0.0 << 0 << "the sale has no lines";
        QTest::newRow("paid, without payment lines") << 2 << 0 << 0.0 << 0 << "the sale was paid but has no payment lines";
        QTest::newRow("partly paid, without payment lines") << 1 << 0 << 100.0 << 0
                                                             << "the sale was paid but has no payment lines";
        QTest::newRow("payment, no lines") << 0 << 1 << 0.0 << 0 << "the sale has no lines";
        QTest::newRow("whole") << 1 << 1 << 0.0 << 0 << "";
        QTest::newRow("on credit, nothing paid") << 1 << 0 << 230.0 << 0 << "";
        QTest::newRow("quotation") << 1 << 0 << 0.0 << 1 << "";
    }
    void damagedSalesNotSent() {
        QFETCH(int, lines);
        QFETCH(int, payments);
        QFETCH(double, pending);
        QFETCH(int, quotation);
        QFETCH(QString, damage);
        Sell sell;
        // The sale is inserted straight through SaleStore, with no whole-sale checks, so that
        // half-written sales can be made.
        const qint64 id = *SaleStore::insert(SaleRecord::made(1, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(230.0),
                                                              "1_2026341005", quotation, 1, Money::fromDouble(pending),
                                                              "final", 0, "2026-03-04 10:05:00.000"));
        for (int i = 0; i < lines; ++i) addLine(id, 10 + i, 100 + i, 1);
        for (int i = 0; i < payments; ++i) sell.makePayment(Json::array({payment("cash", 230.0)}), id);
        QCOMPARE(*sell.damage((*SellDatabase().getSellBySellId(id))[0]), damage);

        const SellUploadReport report = QCoro::waitFor(sell.createApiSell(std::nullopt, true));
        auto &server = TestEnv::backend();
        // A whole sale is uploaded once. A damaged one is reported with its id and text, is never
        // posted, and stays unsynced.
        if (damage.isEmpty()) {
            QVERIFY(report.ok());
            QCOMPARE(report.uploaded, QList<qint64>{id});
            QCOMPARE(server.saleCount(), 1);
        } else {
            QVERIFY(!report.ok());
            QCOMPARE(report.damaged.size(), 1);
            QCOMPARE(report.damaged[0].sellId, id);
            QCOMPARE(report.damaged[0].error, damage);
            QCOMPARE(server.count("POST", "/connector/api/sell"), 0);
            QCOMPARE((*SellDatabase().getSellBySellId(id))[0]["is_synced"], Json(0));
        }
    }
};

TILLVORO_TEST(SaleSaveTest, "sale_save")
#include "tst_sale_save.moc"
