// The sale tables and the local side of the sale model: sale maps, cart
// lines, the stock of the stored cart, receipt lines, payment lines, deleting
// a sale and the login wipe.
#include "models/installation.h"
#include "platform/preferences.h"
#include "sale_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QRegularExpression>
#include <QTest>

using namespace saletest;

// Each slot checks the local sale tables and the sale model directly. It writes rows through
// helpers such as storeSale, addLine, addVariation and addStock, or through raw SQL with exec, and
// reads them back with all(table) or the database classes. Qt Test runs init before every slot, so
// each slot starts from what TestEnv::start prepares.
class SellTablesTest : public QObject {
    Q_OBJECT
private slots:
    // A failed start fails the slot before its body runs, and every later check relies on what
    // that start sets up.
    void init() {
        QVERIFY(TestEnv::start());
    }

    // A sale's row as the store writes it: every figure as exact text (the
    // invoice and pending amounts at the currency precision), nothing as
    // NULL; an edit rewrites all but the number, the server id and the
    // receipt address.
    void saleRows() {
        // Read against the stored row, the arguments are: contact 4, an empty discount and its
        // type, invoice amount 230, the invoice number, is_quotation 0, location 1, pending 0, the
        // status, tax rate 2 and the transaction date. The empty Decimal is written as the text
        // "0", while the money figures come out padded to two places as "230.00" and "0.00".
        const SaleRecord fresh = SaleRecord::made(4, Decimal{}, QStringLiteral("fixed"), Money::fromDouble(230.0),
                                                  "1_2026341005", 0, 1, Money::fromDouble(0.0), "final", 2,
                                                  "2026-03-04 10:05:00.000");
        // The edit passes "ignored" as its invoice number and no tax rate. The row read back keeps
        // the first number, while the missing tax rate turns tax_rate_id into NULL, so an empty
        // optional clears the column. The percentage discount of 10 is stored as "10", unpadded.
        SaleRecord edited = SaleRecord::made(4, Decimal::of(10), QStringLiteral("percentage"), Money::fromDouble(200.0),
                                             "ignored", 0, 1, Money::fromDouble(50.0), "final", std::nullopt,
                                             "2026-03-05 08:00:00.000");
        edited.saleNote = QStringLiteral("Gift wrap");

        SellDatabase db;
        // insert returns the new local id, or an error text that QVERIFY2 prints when it fails.
        auto id = SaleStore::insert(fresh);
        QVERIFY2(id, qPrintable(id.error));
        auto stored = db.getSellBySellId(*id);
        QVERIFY(stored);
        QCOMPARE(stored->size(), size_t(1));
        // getSellBySellId yields a list of rows even for one id. The generated id is erased so the
        // dump compares only the written columns, in the order the table keeps them.
        Json row = (*stored)[0];
        row.erase("id");
        // NULLs of the record are stored as NULL, not as the column defaults.
        QCOMPARE(qs(row.dump()),
                 QString(R"({"transaction_date":"2026-03-04 10:05:00.000","invoice_no":"1_2026341005",)"
                         R"("contact_id":4,"location_id":1,"status":"final","tax_rate_id":2,"discount_amount":"0",)"
                         R"("discount_type":"fixed","sale_note":null,"staff_note":null,"shipping_details":null,)"
                         R"("is_quotation":0,"shipping_charges":null,"invoice_amount":"230.00","change_return":null,)"
                         R"("pending_amount":"0.00","is_synced":0,"transaction_id":null,"invoice_url":null})"));

        // update answers with the number of rows it changed: 1 for the stored sale here, 0 for the
        // unknown id 999 below.
        auto changed = SaleStore::update(*id, edited);
        QVERIFY(changed);
        QCOMPARE(*changed, 1);
        Json after = (*db.getSellBySellId(*id))[0];
        after.erase("id");
        // an edit keeps the number
        QCOMPARE(qs(after.dump()),
                 QString(R"({"transaction_date":"2026-03-05 08:00:00.000","invoice_no":"1_2026341005",)"
                         R"("contact_id":4,"location_id":1,"status":"final","tax_rate_id":null,"discount_amount":"10",)"
                         R"("discount_type":"percentage","sale_note":"Gift wrap","staff_note":null,"shipping_details":null,)"
                         R"("is_quotation":0,"shipping_charges":null,"invoice_amount":"200.00","change_return":null,)"
                         R"("pending_amount":"50.00","is_synced":0,"transaction_id":null,"invoice_url":null})"));
        // read back as the record it was
        const SaleRecord back = **SaleStore::row(*id);
        // SaleStore::row turns the stored text back into typed values: the note as an optional
        // string, the invoice amount still "200.00" and the discount still "10", as they were
        // written.
        QCOMPARE(back.saleNote, std::optional<QString>(QStringLiteral("Gift wrap")));
        QCOMPARE(back.invoiceAmount->toString(), QString("200.00"));
        QCOMPARE(back.discountAmount->toString(), QString("10"));
        // Columns stored as NULL come back as empty optionals, not as zero.
        QVERIFY(!back.taxRateId && !back.shippingCharges);
        // Editing a missing sale is not an error: it changes no row, and the lookup of that id
        // gives an empty list.
        QCOMPARE(*SaleStore::update(999, edited), 0);
        QCOMPARE(db.getSellBySellId(999)->size(), size_t(0));
    }

    // Rows an earlier client wrote (figures as numbers, ids as text, NULL
    // figures) read as the same typed sale, and its bodies spell the same
    // figures.
    void olderRowsRead() {
        // The raw row mixes types in one table: contact_id as the text '4', discounts and amounts
        // as real numbers, pending_amount as text, change_return as 0.004, and tax_rate_id and
        // shipping_charges as NULL.
        QVERIFY(exec("INSERT INTO sell (id, transaction_date, invoice_no, contact_id, location_id, status, tax_rate_id, "
                     "discount_amount, discount_type, is_quotation, shipping_charges, invoice_amount, change_return, "
                     "pending_amount, is_synced) VALUES (7, '2025-01-03 09:00:00', 'old', '4', 1, 'final', NULL, 2.5, "
                     "'fixed', 0, NULL, 36.3, 0.004, '0.10', 0)"));
        // The line stores variation_id as text, quantity as 3.0, unit_price as 12.1 and
        // tax_rate_id as 0.
        QVERIFY(exec("INSERT INTO sell_lines (sell_id, product_id, variation_id, quantity, unit_price, tax_rate_id, "
                     "discount_amount, discount_type, note, is_completed) VALUES (7, 10, '100', 3.0, 12.1, 0, NULL, "
                     "'fixed', NULL, 1)"));
        // account_id is the text '2' and the note is NULL.
        QVERIFY(exec("INSERT INTO sell_payments (sell_id, method, amount, note, account_id, is_return) "
                     "VALUES (7, 'cash', 36.3, NULL, '2', 0)"));
        // load gives an error when it fails and an empty result when no sale has the id; both are
        // ruled out here before the record is used.
        const auto found = SaleStore::load(7);
        QVERIFY2(found && *found, qPrintable(found.error));
        const SaleRecord &sale = **found;
        QCOMPARE(sale.contactId, std::optional<qint64>(4));
        QVERIFY(!sale.taxRateId && !sale.shippingCharges);
        // Each figure is read at its own precision. The discount keeps "2.5", the invoice and
        // pending amounts get two places ("36.30", "0.10"), and change_return gets four, so 0.004
        // reads as "0.0040".
        QCOMPARE(sale.discountAmount->toString(), QString("2.5"));
        QCOMPARE(sale.invoiceAmount->toString(), QString("36.30"));
        QCOMPARE(sale.pendingAmount->toString(), QString("0.10"));
        QCOMPARE(sale.changeReturn->toString(), QString("0.0040"));
        QCOMPARE(sale.lines.size(), 1);
        // Ids stored as text read as numbers, so '100' becomes 100 here and '2' becomes 2 below.
        QCOMPARE(sale.lines[0].variationId, std::optional<qint64>(100));
        // A line's quantity reads as "3" with no decimals, and its unit price with six places, so
        // 12.1 becomes "12.100000".
        QCOMPARE(sale.lines[0].quantity->toString(), QString("3"));
        QCOMPARE(sale.lines[0].unitPrice->toString(), QString("12.100000"));
        QCOMPARE(sale.payments.size(), 1);
        QCOMPARE(sale.payments[0].accountId, std::optional<qint64>(2));
        QVERIFY(!sale.payments[0].note);
        // createBody turns the typed sale back into JSON numbers (unit price 12.1, quantity 3.0,
        // payment 36.3, discount 2.5), so the padding of the read text does not reach the body.
        const Json item = Sell::createBody(sale)["sells"][0];
        QCOMPARE(qs(item["products"][0]["unit_price"].dump()), QString("12.1"));
        QCOMPARE(qs(item["products"][0]["quantity"].dump()), QString("3.0"));
        QCOMPARE(qs(item["payments"][0]["amount"].dump()), QString("36.3"));
        QCOMPARE(qs(item["discount_amount"].dump()), QString("2.5"));
    }

    // The user id, the padded local date and time with seconds and the
    // installation's identifier; no two dates give the same number (1 Nov
    // 10:05 and 11 Jan 10:05 did in the older "yMdHm" form), nor two tills
    // of one user. A stored sale adds its local id.
    void invoiceNumber() {
        // The form is the user id, an underscore, eight date digits, a T, six time digits with
        // zero-padded hours, minutes and seconds, another underscore and the identifier. Five past
        // nine therefore becomes 090500, and 23:59:07 becomes 235907.
        QCOMPARE(Sell::invoiceNumber(1, QDateTime(QDate(2026, 3, 4), QTime(9, 5)), "0a1b2c3d"),
                 QString("1_20260304T090500_0a1b2c3d"));
        QCOMPARE(Sell::invoiceNumber(12, QDateTime(QDate(2026, 11, 24), QTime(23, 59, 7)), "ffffffff"),
                 QString("12_20261124T235907_ffffffff"));
        // Without a third argument the installation's own identifier is appended, as the check
        // against Installation::id below shows. Zero padding keeps month and day apart, so these
        // two dates give different numbers.
        QVERIFY(Sell::invoiceNumber(1, QDateTime(QDate(2026, 11, 1), QTime(10, 5))) !=
                Sell::invoiceNumber(1, QDateTime(QDate(2026, 1, 11), QTime(10, 5))));
        // Made once, kept with the preferences: the same at every call, and
        // another installation (another preferences file) has its own.
        const QString mine = Preferences::installationId();
        // The identifier is exactly eight lowercase hexadecimal digits; the text is printed when
        // it does not match.
        QVERIFY2(QRegularExpression("^[0-9a-f]{8}$").match(mine).hasMatch(), qPrintable(mine));
        QCOMPARE(Preferences::installationId(), mine);
        // It is kept under the preferences key "installationId", which is how a second call
        // returns the same value.
        QCOMPARE(Preferences::getString("installationId"), std::optional<QString>(mine));
        // The number carries the identity checked with the user's file.
        const QString till = Installation::id();
        QVERIFY2(QRegularExpression("^[0-9a-f]{8}$").match(till).hasMatch(), qPrintable(till));
        QCOMPARE(Sell::invoiceNumber(3, QDateTime(QDate(2026, 1, 1), QTime(0, 0))), "3_20260101T000000_" + till);
        // The preferences file is swapped for a new one and put back. The new file gets its own
        // identifier, and restoring the old file brings the old identifier back, so the identifier
        // follows the file.
        const QString kept = Preferences::file();
        Preferences::setFile(TestEnv::dir() + "/other-till.ini");
        const QString other = Preferences::installationId();
        Preferences::setFile(kept);
        QVERIFY(other != mine);
        QCOMPARE(Preferences::installationId(), mine);

        // Only the full current form counts as unique: timestamp, installation identifier, then
        // the local sale id. Refused are the older packed form, a timestamp alone, a timestamp
        // followed only by a sale id, and a timestamp with only the identifier.
        QVERIFY(!Sell::isUniqueInvoiceNo("1_2026341005"));
        QVERIFY(!Sell::isUniqueInvoiceNo("1_20260304T090500"));
        QVERIFY(!Sell::isUniqueInvoiceNo("1_20260304T090500_12"));  // two tills' 12th sales of one second
        QVERIFY(!Sell::isUniqueInvoiceNo("1_20260304T090500_0a1b2c3d"));
        QVERIFY(Sell::isUniqueInvoiceNo("1_20260304T090500_0a1b2c3d_12"));
    }

    // getSells leaves out the quotation and lists the later stored sale first. getSells(true)
    // includes the quotation between the other two. getNotSyncedSells lists every unsynced sale,
    // quotations included, earliest first.
    void salesListing() {
        const qint64 a = storeSale();
        SaleSpec q;
        q.isQuotation = 1;
        q.status = "draft";
        const qint64 b = storeSale(q);
        const qint64 c = storeSale();
        auto sales = SellDatabase().getSells();
        QVERIFY(sales);
        QCOMPARE(sales->size(), size_t(2));
        QCOMPARE((*sales)[0]["id"], Json(c));
        QCOMPARE((*sales)[1]["id"], Json(a));
        auto every = SellDatabase().getSells(true);
        QCOMPARE(every->size(), size_t(3));
        QCOMPARE((*every)[1]["id"], Json(b));
        auto unsynced = SellDatabase().getNotSyncedSells();
        QCOMPARE(unsynced->size(), size_t(3));
        QCOMPARE((*unsynced)[0]["id"], Json(a));
    }

    // Each row gives the product's tax_rate_id and unit_price as JSON, and the tax id and exact
    // price text expected in the stored line. A known rate is taken out of the price: with rate
    // 15, 115 divided by 1.15 gives 100, and tax id 3 turns 105 into 100. Tax id 0 is stored as
    // NULL, and an id with no stored rate keeps both id and price unchanged.
    void addToCartPrice_data() {
        QTest::addColumn<QString>("tax");        // JSON of the product's tax_rate_id
        QTest::addColumn<QString>("unitPrice");  // JSON of its unit_price
        QTest::addColumn<QString>("storedTax");
        QTest::addColumn<QString>("storedPrice");  // the exact text in the file
        QTest::newRow("tax id 0: no tax") << "0" << "115" << "null" << "115";
        QTest::newRow("no tax id") << "null" << "115.5" << "null" << "115.5";
        QTest::newRow("rate 15 taken off") << "2" << "115" << "2" << "100";
        QTest::newRow("rate as text") << "3" << "105" << "3" << "100";
        QTest::newRow("price as text") << "2" << "\"115\"" << "2" << "100";
        QTest::newRow("tax id not in the list") << "9" << "115" << "9" << "115";
    }
    void addToCartPrice() {
        QFETCH(QString, tax);
        QFETCH(QString, unitPrice);
        QFETCH(QString, storedTax);
        QFETCH(QString, storedPrice);
        // storeTaxes writes the tax rates the rows refer to before the product goes into the cart.
        storeTaxes();
        // The product is built from the row's JSON, so a price given as the text "115" goes
        // through the same calculation as the number. std::nullopt puts the line in the new cart
        // rather than in an edited sale.
        auto id = Sell().addToCart(product(10, 100, Json::parse(ss(tax)), Json::parse(ss(unitPrice))), std::nullopt);
        QVERIFY2(id, qPrintable(id.error));
        QVERIFY(*id > 0);
        const Json line = all("sell_lines")[0];
        QCOMPARE(qs(line["tax_rate_id"].dump()), storedTax);
        // unit_price is kept as exact text, so it is compared with a JSON string, not a number.
        QCOMPARE(line["unit_price"], Json(ss(storedPrice)));
        // A new line starts at quantity "1", discount "0" of type "fixed", an empty note and
        // is_completed 0 (open). It has no sale id until a sale takes it.
        QCOMPARE(line["quantity"], Json("1"));
        QCOMPARE(line["discount_amount"], Json("0"));
        QCOMPARE(line["discount_type"], Json("fixed"));
        QCOMPARE(line["note"], Json(""));
        QCOMPARE(line["is_completed"], Json(0));
        QVERIFY(line["sell_id"].is_null());
    }

    void addToCartOncePerCart() {
        Sell sell;
        // addToCart returns a positive line id when it adds a line, and 0 when that cart already
        // has a line for the variation. The existing line's quantity stays "1" instead of growing.
        QVERIFY(*sell.addToCart(product(10, 100), std::nullopt) > 0);
        QCOMPARE(*sell.addToCart(product(10, 100), std::nullopt), qint64(0));  // already in the cart
        // cartItemCount answers with the count as text.
        QCOMPARE(*sell.cartItemCount(std::nullopt), QString("1"));
        QCOMPARE(all("sell_lines")[0]["quantity"], Json("1"));
        // The cart of an edited sale looks only at that sale's lines.
        QVERIFY(*sell.addToCart(product(10, 100), 7) > 0);
        QCOMPARE(*sell.addToCart(product(10, 100), 7), qint64(0));
        QCOMPARE(*sell.cartItemCount(7), QString("1"));
        // ... and an open line of the edited sale does not block the new cart.
        QVERIFY(*sell.addToCart(product(11, 110), 7) > 0);
        QVERIFY(*sell.addToCart(product(11, 110), std::nullopt) > 0);
        QCOMPARE(*sell.cartItemCount(std::nullopt), QString("2"));
        QCOMPARE(*sell.cartItemCount(7), QString("2"));
        // A sale id with no lines counts "0" rather than failing.
        QCOMPARE(*sell.cartItemCount(99), QString("0"));
        // Without a variation_id the call gives an error instead of an id.
        QVERIFY(!sell.addToCart(Json{{"product_id", 1}}, std::nullopt));  // no variation: refused
    }

    // A new sale takes the open lines of the new cart only; open lines of a
    // sale being edited stay with that sale.
    void newSaleTakesItsOwnCart() {
        Sell sell;
        SellDatabase db;
        // The new cart starts empty in this slot.
        QCOMPARE(*db.countSellLines(std::nullopt), QString("0"));
        const qint64 edited = storeSale();
        QVERIFY(*sell.addToCart(product(10, 100), std::nullopt) > 0);
        QVERIFY(*sell.addToCart(product(11, 110), std::nullopt) > 0);
        QVERIFY(*sell.addToCart(product(12, 120), edited) > 0);
        // checkSellLine looks a variation up in one cart only. Variation 120 went into the edited
        // sale, so the new cart finds nothing and the edited sale finds one line.
        QCOMPARE(db.checkSellLine(120, std::nullopt)->size(), size_t(0));
        QCOMPARE(db.checkSellLine(120, edited)->size(), size_t(1));
        const qint64 fresh = storeSale();
        // updateSellLine writes the given columns into the open lines of the new cart only. The
        // two new-cart lines move to the fresh sale and become completed, the edited sale's line
        // is untouched, and the new cart is left empty. The result is the number of lines moved,
        // here 2.
        auto moved = db.updateSellLine(Json{{"sell_id", fresh}, {"is_completed", 1}});
        QVERIFY(moved);
        QCOMPARE(*moved, 2);
        QCOMPARE(*db.countSellLines(fresh), QString("2"));
        QCOMPARE(*db.countSellLines(edited), QString("1"));
        QCOMPARE(*db.countSellLines(std::nullopt), QString("0"));
        QCOMPARE(db.getSellLines(edited)->size(), size_t(1));
        // The new cart's delete removes its own line only.
        QVERIFY(*sell.addToCart(product(12, 120), std::nullopt) > 0);
        // remove takes the line's two ids and an optional sale. Without the sale it deletes only
        // the new cart's line and leaves the edited sale's one. Each call answers with the rows
        // removed, so a repeat gives 0.
        QCOMPARE(*db.remove(120, 12), 1);
        QCOMPARE(*db.countSellLines(edited), QString("1"));
        QCOMPARE(*db.remove(120, 12, edited), 1);
        QCOMPARE(*db.remove(120, 12, edited), 0);
        // resetCart empties the new cart.
        QVERIFY(*sell.addToCart(product(13, 130), std::nullopt) > 0);
        // resetCart deletes the open lines of the new cart, here one, and leaves the lines already
        // moved to the fresh sale.
        QCOMPARE(*sell.resetCart(), 1);
        QCOMPARE(*sell.cartItemCount(std::nullopt), QString("0"));
        QCOMPARE(*db.countSellLines(fresh), QString("2"));
    }

    // Each row sets how the variation tracks stock, the stock at location 1, an optional earlier
    // sale of 2 units and its state, and the stock_available expected for a cart line at location
    // 1. With 5 in stock, a sale of 2 that the downloaded figure does not include yet leaves 3.0;
    // a sale the figure already includes leaves 5.0.
    void cartStock_data() {
        QTest::addColumn<int>("enableStock");
        QTest::addColumn<double>("stock");        // -1: no stock row at the location
        QTest::addColumn<int>("saleLocation");    // 0: no other sale
        QTest::addColumn<QString>("saleDate");
        QTest::addColumn<int>("saleQuotation");
        QTest::addColumn<int>("saleLineOpen");    // the sold line is still an open line
        QTest::addColumn<int>("saleSynced");      // 0 not on the server, 1 before the download, 2 since
        QTest::addColumn<QString>("expected");    // JSON of stock_available
        // Sale dates one day after and one day before the product_last_sync time written by the
        // slot.
        const QString after = "2026-03-02 09:00:00.000", before = "2026-02-28 09:00:00.000";
        // Without a stock row, an untracked variation shows 9999, a tracked one 0, and any other
        // enable_stock value null. Once a stock row exists, its figure is used even when the
        // variation is untracked.
        QTest::newRow("untracked, no stock row") << 0 << -1.0 << 0 << after << 0 << 0 << 1 << "9999";
        QTest::newRow("tracked, no stock row") << 1 << -1.0 << 0 << after << 0 << 0 << 1 << "0";
        QTest::newRow("other enable_stock, no stock row") << 2 << -1.0 << 0 << after << 0 << 0 << 1 << "null";
        QTest::newRow("nothing sold; the cart line itself not subtracted") << 1 << 5.0 << 0 << after << 0 << 0 << 1 << "5.0";
        QTest::newRow("sale after the download") << 1 << 5.0 << 1 << after << 0 << 0 << 1 << "3.0";
        QTest::newRow("sale before the download") << 1 << 5.0 << 1 << before << 0 << 0 << 1 << "5.0";
        // A line that is still open is subtracted whatever its sale's date, unlike a completed
        // line of a sale before the download, which leaves 5.0.
        QTest::newRow("open line of an older sale") << 1 << 5.0 << 1 << before << 0 << 1 << 1 << "3.0";
        // Only sales at the cart's location count, and the 50 units at location 2 are not added
        // either.
        QTest::newRow("sale at another location") << 1 << 5.0 << 2 << after << 0 << 0 << 1 << "5.0";
        QTest::newRow("quotation counts like a sale") << 1 << 5.0 << 1 << after << 1 << 0 << 1 << "3.0";
        QTest::newRow("untracked with a stock row") << 0 << 5.0 << 1 << after << 0 << 0 << 1 << "3.0";
        // An unsynced sale is not in the server's figure, whatever its date.
        QTest::newRow("unsynced sale before the download") << 1 << 5.0 << 1 << before << 0 << 0 << 0 << "3.0";
        // An unsynced sale at another location still leaves location 1's figure alone.
        QTest::newRow("unsynced sale at another location") << 1 << 5.0 << 2 << before << 0 << 0 << 0 << "5.0";
        // Synced since the download: not in its figure either.
        QTest::newRow("synced since the download, dated before it") << 1 << 5.0 << 1 << before << 0 << 0 << 2 << "3.0";
        // Text comparison: the shorter text of the same second sorts first.
        QTest::newRow("same second, shorter text") << 1 << 5.0 << 1 << "2026-03-01 12:00:00" << 0 << 0 << 1 << "5.0";
    }
    void cartStock() {
        QFETCH(int, enableStock);
        QFETCH(double, stock);
        QFETCH(int, saleLocation);
        QFETCH(QString, saleDate);
        QFETCH(int, saleQuotation);
        QFETCH(int, saleLineOpen);
        QFETCH(int, saleSynced);
        QFETCH(QString, expected);
        // product_last_sync holds the time of the last product download, and sale dates are
        // compared with it as text.
        QVERIFY(exec("INSERT INTO system (key, value) VALUES ('product_last_sync', '2026-03-01 12:00:00.000')"));
        // The last argument sets the variation's enable_stock from the row.
        QVERIFY(addVariation(10, 100, "Tea", enableStock));
        if (stock >= 0) {
            // Location 2 gets 50 units, so a wrong location filter would show in the figure.
            QVERIFY(addStock(10, 100, 1, stock));
            QVERIFY(addStock(10, 100, 2, 50));
        }
        if (saleLocation) {
            SaleSpec s;
            s.locationId = saleLocation;
            s.date = saleDate;
            s.isQuotation = saleQuotation;
            const qint64 sale = storeSale(s);
            // The sale's line of 2 units is completed unless the row keeps it open.
            QVERIFY(addLine(sale, 10, 100, 2, saleLineOpen ? 0 : 1) > 0);
            // is_synced becomes 1 for both synced states; they differ only in whether
            // sell_synced_after_download still lists the sale.
            QVERIFY(exec(QString("UPDATE sell SET is_synced = %1 WHERE id = %2").arg(saleSynced ? 1 : 0).arg(sale)));
            // A download after the upload has the sale in its figures.
            if (saleSynced == 1) QVERIFY(exec("DELETE FROM sell_synced_after_download"));
        }
        // The cart line itself asks for 2 units and is open, and its own quantity is not taken
        // from the figure.
        QVERIFY(addItemLine(std::nullopt, product(10, 100), 2, 0) > 0);  // the cart line
        // getInCompleteLines(1) reads the new cart's open lines with their catalogue data and the
        // stock figure for location 1. Its error text is printed on failure.
        auto lines = SellDatabase().getInCompleteLines(1);
        QVERIFY2(lines, qPrintable(lines.error));
        QCOMPARE(lines->size(), size_t(1));
        QCOMPARE(qs((*lines)[0]["stock_available"].dump()), expected);
    }

    void cartLines() {
        QVERIFY(exec("INSERT INTO system (key, value) VALUES ('product_last_sync', '2026-03-01 12:00:00.000')"));
        QVERIFY(addVariation(10, 100, "Tea", 1));
        // Cake is untracked and has a sell price including tax of 23.0.
        QVERIFY(addVariation(11, 110, "Cake", 0, 23.0));
        QVERIFY(addStock(10, 100, 1, 8));
        QVERIFY(addStock(11, 110, 2, 4));  // stock at another location only
        Sell sell;
        QVERIFY(*sell.addToCart(product(10, 100), std::nullopt) > 0);
        QVERIFY(*sell.addToCart(product(11, 110), std::nullopt) > 0);
        // Product 12 has no catalogue variation, so its line is left out of the listing, which
        // holds 2 rows, not 3.
        QVERIFY(*sell.addToCart(product(12, 120), std::nullopt) > 0);  // left the catalogue
        auto lines = SellDatabase().getInCompleteLines(1);
        QVERIFY(lines);
        QCOMPARE(lines->size(), size_t(2));
        const Json first = (*lines)[0];
        QStringList keys;
        for (auto it = first.begin(); it != first.end(); ++it) keys << qs(it.key());
        // The line's own columns come first, in table order, followed by name, sell_price_inc_tax
        // and stock_available from the catalogue.
        QCOMPARE(keys.join(','), QString("id,sell_id,product_id,variation_id,quantity,unit_price,tax_rate_id,"
                                         "discount_amount,discount_type,note,is_completed,name,sell_price_inc_tax,"
                                         "stock_available"));
        QCOMPARE(first["name"], Json("Tea"));
        // The stock figure is a number, 8.0, not text like the line's figures.
        QCOMPARE(first["stock_available"], Json(8.0));
        QCOMPARE((*lines)[1]["name"], Json("Cake"));
        QCOMPARE((*lines)[1]["sell_price_inc_tax"], Json(23.0));
        // Cake has stock only at location 2 and is untracked, so location 1 shows 9999.
        QCOMPARE((*lines)[1]["stock_available"], Json(9999));

        // The same rows as typed lines, through the sale store.
        const auto typed = SaleStore::cartLines(1, std::nullopt);
        // cartLines(1, std::nullopt) reads the same rows as typed lines, in the same order, for
        // location 1 and the new cart.
        QVERIFY2(typed, qPrintable(typed.error));
        QCOMPARE(typed->size(), 2);
        QCOMPARE((*typed)[0].id, jsonInt(first, "id").value_or(-1));
        QCOMPARE((*typed)[0].name, QString("Tea"));
        QCOMPARE((*typed)[0].stockAvailable, 8.0);
        QCOMPARE((*typed)[0].quantity->toString(), QString("1"));
        // The unit price 100 comes back with six places as "100.000000", the quantity without
        // decimals.
        QCOMPARE((*typed)[0].unitPrice->toString(), QString("100.000000"));
        QCOMPARE((*typed)[0].discountType, std::optional<QString>("fixed"));
        // open is true for a line whose is_completed is 0.
        QVERIFY((*typed)[0].open);
        QCOMPARE((*typed)[1].name, QString("Cake"));
        QCOMPARE((*typed)[1].stockAvailable, 9999.0);

        // An edited sale's cart: its lines whatever their state.
        const qint64 sale = storeSale();
        QVERIFY(addLine(sale, 10, 100, 3, 1) > 0);
        QVERIFY(addLine(sale, 11, 110, 1, 0) > 0);
        // With a sale id, the listing takes every line of that sale, completed ones too, in the
        // order they were added.
        auto saleLines = SellDatabase().getInCompleteLines(1, sale);
        QCOMPARE(saleLines->size(), size_t(2));
        QCOMPARE((*saleLines)[0]["is_completed"], Json(1));
        QCOMPARE((*saleLines)[1]["is_completed"], Json(0));

        const auto typedSale = SaleStore::cartLines(1, sale);
        QCOMPARE(typedSale->size(), 2);
        // In the typed form the completed line is not open and the other one is.
        QVERIFY(!(*typedSale)[0].open && (*typedSale)[1].open);
        QCOMPARE((*typedSale)[0].quantity->toString(), QString("3"));
    }

    void receiptLines() {
        // The variation gets the name Tea, stock tracking, a price with tax of 11.5, a default
        // price of 10.0 and the sub SKU TEA-1.
        QVERIFY(addVariation(10, 100, "Tea", 1, 11.5, 10.0, "TEA-1"));
        const qint64 sale = storeSale();
        QVERIFY(addLine(sale, 10, 100, 2) > 0);
        QVERIFY(addLine(sale, 12, 120, 1) > 0);  // not in the local catalogue
        // get(sale) joins each line with its catalogue variation, so the line of product 12,
        // missing from the catalogue, is dropped and one row remains.
        auto lines = SellDatabase().get(sale);
        QVERIFY(lines);
        QCOMPARE(lines->size(), size_t(1));
        const Json l = (*lines)[0];
        QCOMPARE(l["name"], Json("Tea"));
        QCOMPARE(l["sub_sku"], Json("TEA-1"));
        QCOMPARE(l["default_sell_price"], Json(10.0));
        QCOMPARE(l["sell_price_inc_tax"], Json(11.5));
        // The quantity stays the exact text "2", while the catalogue prices are numbers.
        QCOMPARE(l["quantity"], Json("2"));
        // With no sale id nothing is listed.
        QCOMPARE(SellDatabase().get(std::nullopt)->size(), size_t(0));
    }

    void paymentLines() {
        Sell sell;
        PaymentDatabase payments;
        const qint64 sale = storeSale();
        // An empty list writes no line and returns 0.
        QCOMPARE(*sell.makePayment(Json::array(), sale), 0);
        QCOMPARE(all("sell_payments").size(), size_t(0));
        // A return line with server payment id 90 is stored first, so it gets row id 1.
        QVERIFY(payments.store(Json{{"sell_id", sale}, {"method", "cash"}, {"amount", 20.0}, {"note", ""},
                                    {"payment_id", 90}, {"is_return", 1}}));
        // makePayment writes one row per entry and returns how many it wrote. The "id" 55 of the
        // first entry becomes neither its row id nor its payment id, as the row read back below
        // shows.
        auto written = sell.makePayment(
            Json::array({Json{{"method", "cash"}, {"amount", 200.0}, {"note", ""}, {"account_id", nullptr}, {"id", 55}},
                         Json{{"method", "card"}, {"amount", 50.5}, {"note", "visa"}, {"account_id", 3}}}),
            sale);
        QVERIFY2(written, qPrintable(written.error));
        QCOMPARE(*written, 2);
        // get(sale) gives amount, method, note and account_id, with amounts as text without
        // trailing zeros. The two new lines come before the return line stored earlier.
        QCOMPARE(qs(payments.get(sale)->dump()),
                 QString(R"([{"amount":"200","method":"cash","note":"","account_id":null},)"
                         R"({"amount":"50.5","method":"card","note":"visa","account_id":3},)"
                         R"({"amount":"20","method":"cash","note":"","account_id":null}])"));
        // With true, get adds id, payment_id and is_return; the first new line has row id 2 and no
        // payment id.
        QCOMPARE(qs((*payments.get(sale, true))[0].dump()),
                 QString(R"({"id":2,"payment_id":null,"amount":"200","method":"cash","note":"","is_return":0,"account_id":null})"));
        // getPaymentLineByReturnValue(sale, 1) lists only the return lines, with every column.
        QCOMPARE(qs(payments.getPaymentLineByReturnValue(sale, 1)->dump()),
                 QString(R"([{"id":1,"sell_id":1,"payment_id":90,"method":"cash","amount":"20","note":"","account_id":null,"is_return":1}])"));
        // With 0, the two ordinary lines are listed.
        QCOMPARE(payments.getPaymentLineByReturnValue(sale, 0)->size(), size_t(2));

        // updateEditedPaymentLine takes a row id (3 is the card line) and changes only the given
        // columns.
        QCOMPARE(*payments.updateEditedPaymentLine(3, Json{{"amount", "60"}, {"note", "visa 2"}}), 1);
        QCOMPARE((*payments.get(sale))[1]["amount"], Json("60"));  // the exact text as it came
        // Deleting by ids removes rows 2 and 3; an empty id list succeeds and deletes nothing.
        QVERIFY(payments.deletePaymentLineByIds({2, 3}));
        QVERIFY(payments.deletePaymentLineByIds({}));
        QCOMPARE(payments.get(sale)->size(), size_t(1));
        // remove(sale) deletes the sale's remaining payment lines and answers with their count, so
        // a second call gives 0.
        QCOMPARE(*payments.remove(sale), 1);
        QCOMPARE(*payments.remove(sale), 0);
    }

    void deleteOneSale() {
        const qint64 keep = storeSale();
        const qint64 gone = storeSale();
        // Both sales get one line and one payment, so the counts below show whose rows went.
        for (qint64 s : {keep, gone}) {
            QVERIFY(addLine(s, 10, 100, 1) > 0);
            QVERIFY(*Sell().makePayment(Json::array({Json{{"method", "cash"}, {"amount", 1.0}}}), s) == 1);
        }
        SellDatabase db;
        // deleteSell removes the sale together with its lines and payments, and nothing of the
        // other sale.
        QVERIFY(db.deleteSell(gone));
        QVERIFY(db.deleteSell(4242));  // no such sale: nothing changes
        QCOMPARE(all("sell").size(), size_t(1));
        QCOMPARE(all("sell_lines").size(), size_t(1));
        QCOMPARE(all("sell_payments").size(), size_t(1));
        QCOMPARE(all("sell_lines")[0]["sell_id"], Json(keep));
        QCOMPARE(all("sell_payments")[0]["sell_id"], Json(keep));
    }

    // The login wipe removes what the server already has and keeps every
    // sale that never reached it, with its lines and payments.
    void loginWipeKeepsUnsyncedSales() {
        SellDatabase db;
        Sell sell;
        const qint64 synced = storeSale();
        QVERIFY(addLine(synced, 10, 100, 1) > 0);
        QVERIFY(*sell.makePayment(Json::array({Json{{"method", "cash"}, {"amount", 10.0}}}), synced) == 1);
        // updateSells writes the given columns into one sale and returns the rows changed. Marking
        // the sale synced with a server transaction id makes it one the wipe drops.
        QCOMPARE(*db.updateSells(synced, Json{{"is_synced", 1}, {"transaction_id", 1001}}), 1);
        const qint64 unsynced = storeSale();
        QVERIFY(addLine(unsynced, 10, 100, 2) > 0);
        QVERIFY(addLine(unsynced, 11, 110, 1, 0) > 0);  // an open line of it
        QVERIFY(*sell.makePayment(Json::array({Json{{"method", "card"}, {"amount", 20.0}}}), unsynced) == 1);
        // This open line of the new cart belongs to no sale, and the wipe removes it: only the
        // unsynced sale's two lines remain.
        QVERIFY(*sell.addToCart(product(12, 120), std::nullopt) > 0);  // the open new cart
        // A payment whose sell_id names no sale is removed too.
        QVERIFY(PaymentDatabase().store(Json{{"sell_id", 777}, {"method", "cash"}, {"amount", 1.0}}));  // of no sale

        // deleteSellTables returns an error text on failure.
        auto wiped = db.deleteSellTables();
        QVERIFY2(wiped, qPrintable(wiped.error));
        const Json sales = all("sell");
        // Only the unsynced sale is left, with its completed line, its open line and its card
        // payment.
        QCOMPARE(sales.size(), size_t(1));
        QCOMPARE(sales[0]["id"], Json(unsynced));
        const Json lines = all("sell_lines");
        QCOMPARE(lines.size(), size_t(2));
        for (const Json &l : lines) QCOMPARE(l["sell_id"], Json(unsynced));
        const Json pays = all("sell_payments");
        QCOMPARE(pays.size(), size_t(1));
        QCOMPARE(pays[0]["sell_id"], Json(unsynced));
        QCOMPARE(pays[0]["method"], Json("card"));
        // The unsynced sale is still listed for upload after the wipe.
        QCOMPARE(db.getNotSyncedSells()->size(), size_t(1));
    }

    // Column maps name columns; anything else is refused before SQL is built.
    void columnMapsChecked() {
        SellDatabase db;
        // The second key is not a column name, so the whole map is refused with "no such column"
        // and no row is written.
        auto bad = db.storeSell(Json{{"invoice_no", "x"}, {"status) VALUES (1); DROP TABLE sell; --", 1}});
        QVERIFY(!bad);
        QVERIFY(bad.error.contains("no such column"));
        // An array as a value is refused too.
        auto list = db.store(Json{{"note", Json::array({1})}});
        QVERIFY(!list);
        // An update with no columns is refused.
        QVERIFY(!db.updateSells(1, Json::object()));
        QCOMPARE(all("sell").size(), size_t(0));
        // Quotes and SQL text in a value are stored as that exact text, and the table keeps its
        // row.
        QVERIFY(db.storeSell(Json{{"invoice_no", "x'); DELETE FROM sell; --"}}));  // a value is only a value
        QCOMPARE(all("sell")[0]["invoice_no"], Json("x'); DELETE FROM sell; --"));
    }
};

TILLVORO_TEST(SellTablesTest, "sell_tables")
#include "tst_sell_tables.moc"
