// The receipt built from a local sale: its totals, rows, texts and dates.
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "helpers/invoice.h"
#include "receipt_test_data.h"
#include "test_env.h"
#include "test_registry.h"
#include <QRegularExpression>
#include <QTest>

using namespace receipttest;

namespace {
// Returns the receipt's HTML, or the text "FAILED: " followed by the formatter's error. A failed
// build therefore shows its reason inside the compared text instead of stopping the test. A null
// taxId means the sale gets no order tax.
QString receipt(qint64 sellId, const Json &taxId = nullptr) {
    const auto html = InvoiceFormatter().generateInvoice(sellId, taxId);
    return html ? *html : "FAILED: " + html.error;
}

// Writes value, serialised with dump, as the single row under key through System::replace. The
// tests use it to swap the business, location and tax settings that the receipt reads.
void storeSetting(const QString &key, const Json &value) {
    System().replace(key, {System::Row{std::nullopt, qs(value.dump())}});
}

// The names of every tag in the document.
QStringList tagNames(const QString &html) {
    // Captures the name after '<', optional blanks and an optional '/', so opening and closing
    // tags both count. Escaped text such as "&lt;b&gt;" has no '<' and is not matched. "<$>" is
    // not matched either, because '$' is not a letter or digit. The names are lowercased,
    // deduplicated and sorted so the comparison ignores order.
    static const QRegularExpression tag("<\\s*/?\\s*([A-Za-z0-9]+)");
    QStringList names;
    for (auto it = tag.globalMatch(html); it.hasNext();) names << it.next().captured(1).toLower();
    names.removeDuplicates();
    names.sort();
    return names;
}
}  // namespace

// A Qt Test class: each private slot runs as a test, init and cleanup run around every one, and
// each slot ending in _data supplies the rows of the test of the same name.
class InvoiceTest : public QObject {
    Q_OBJECT

private slots:
    // The precision settings are static and shared by every test, and some rows of totals change
    // the currency precision. They are set back to 2 before each test.
    void init() {
        QVERIFY(prepare(7, "Erika Mustermann"));
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
    }
    // Runs even when a QVERIFY ends a test early, so a precision of 3 or 0 or a chosen language
    // never reaches the next test.
    void cleanup() {
        AppLocalizations::setCurrent(nullptr);
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
    }

    // Sub total, shipping, discounts, taxes, total, payments, paid and due.
    // Taxes of the back end: 1 VAT 19%, 2 VAT 7%, 3 Service 5%, 4 Deposit 12.5%.
    void totals_data() {
        // lines holds entries joined by "; ". An entry "3x10 1 fixed @2" is three units at 10 with
        // a fixed line discount of 1 and line tax 2. The text " missing" marks a line whose
        // product is not in the catalogue.
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<double>("discount");
        QTest::addColumn<int>("taxId");
        QTest::addColumn<QString>("shipping");  // "" for NULL (a POS sale)
        QTest::addColumn<QString>("payments");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("rows");

        // 2 x 100 = 200. Ten percent off is 20, leaving 180. Service 5 % of 180 is 9, so the total
        // is 189.
        QTest::newRow("percentage discount and order tax")
            << "2x100" << "percentage" << 10.0 << 3 << "" << "" << 2
            << "Subtotal:|€ 200.00\nDiscount (10.0 %) :|(-) € 20.00\nTax (Service 5%):|(+) € 9.00\n"
               "Total:|€ 189.00\nTotal Paid|€ 0.00\nTotal Due|€ 189.00";
        // 50 + 2 x 12.5 = 75, less 5 is 70. Paid in full with 70, so no Total Due row appears.
        QTest::newRow("fixed discount, paid in full")
            << "1x50; 2x12.5" << "fixed" << 5.0 << 0 << "" << "cash 70" << 2
            << "Subtotal:|€ 75.00\nDiscount (€ 5.0) :|(-) € 5.00\nTotal:|€ 70.00\n"
               "cash (+) (04/03/2026)|€ 70.00\nTotal Paid|€ 70.00";
        // Each line is 3 x (10 - 1) = 27, and both lines make 54. The discount row shows 2 x 3 x 1
        // = 6 as included.
        QTest::newRow("line discount counts every unit")
            << "3x10 1 fixed; 3x10 1 fixed" << "fixed" << 0.0 << 0 << "" << "" << 2
            << "Subtotal:|€ 54.00\nDiscount :|(incl.) € 6.00\nTotal:|€ 54.00\nTotal Paid|€ 0.00\nTotal Due|€ 54.00";
        // The unit prices are stored before tax. 4 x 10 at 7 % is 42.80. 2 x (20 less 10 %) at 19
        // % is 2 x 21.42 = 42.84. The subtotal is 85.64, with tax 2.80 + 6.84 = 9.64 and discount
        // 2 x 2 = 4.
        QTest::newRow("line tax counts every unit")
            << "4x10 @2; 2x20 10 percentage @1" << "fixed" << 0.0 << 0 << "" << "" << 2
            << "Subtotal:|€ 85.64\nDiscount :|(incl.) € 4.00\nTax :|(incl.) € 9.64\nTotal:|€ 85.64\n"
               "Total Paid|€ 0.00\nTotal Due|€ 85.64";
        // the line amount is rounded once, as the cart rounds it (3 x 3.335 = 10.005)
        QTest::newRow("line amount rounded once")
            << "3x3.335" << "fixed" << 0.0 << 0 << "" << "" << 2
            << "Subtotal:|€ 10.01\nTotal:|€ 10.01\nTotal Paid|€ 0.00\nTotal Due|€ 10.01";
        // 3 x 12.1 in binary doubles is not exactly 36.3. The row checks that the total still
        // equals the payment, so no due amount is left.
        QTest::newRow("12.10 x 3 paid exactly")
            << "3x12.1" << "fixed" << 0.0 << 0 << "" << "cash 36.3" << 2
            << "Subtotal:|€ 36.30\nTotal:|€ 36.30\ncash (+) (04/03/2026)|€ 36.30\nTotal Paid|€ 36.30";
        // The double nearest 2.675 lies just under it, so plain rounding would give 2.67. The
        // receipt shows 2.68, which matches the payment.
        QTest::newRow("2.675 shown as it is paid")
            << "1x2.675" << "fixed" << 0.0 << 0 << "" << "cash 2.68" << 2
            << "Subtotal:|€ 2.68\nTotal:|€ 2.68\ncash (+) (04/03/2026)|€ 2.68\nTotal Paid|€ 2.68";
        // 10.00 with 19 % in it, stored without its tax as the cart stores it
        QTest::newRow("tax-inclusive price")
            << "3x8.4034 @1" << "fixed" << 0.0 << 0 << "" << "cash 30" << 2
            << "Subtotal:|€ 30.00\nTax :|(incl.) € 4.79\nTotal:|€ 30.00\ncash (+) (04/03/2026)|€ 30.00\nTotal Paid|€ 30.00";
        // At precision 3 every figure shows three decimals, and an exact payment leaves no due
        // row.
        QTest::newRow("precision 3, 590.933 paid exactly")
            << "1x590.933" << "fixed" << 0.0 << 0 << "" << "card 590.933" << 3
            << "Subtotal:|€ 590.933\nTotal:|€ 590.933\ncard (+) (04/03/2026)|€ 590.933\nTotal Paid|€ 590.933";
        // 10.005 at 7 % is 10.70535. Three units make 32.11605, shown as 32.116, of which 2.101 is
        // tax. Adding 2.5 shipping gives 34.616. Paid 40 less 5.384 returned is the same 34.616.
        QTest::newRow("precision 3, line tax, shipping and change")
            << "3x10.005 @2" << "fixed" << 0.0 << 0 << "2.5" << "cash 40; cash 5.384 return" << 3
            << "Subtotal:|€ 32.116\nShipping charges:|€ 2.500\nTax :|(incl.) € 2.101\nTotal:|€ 34.616\n"
               "cash (+) (04/03/2026)|€ 40.000\ncash (-) (04/03/2026)|€ 5.384\nTotal Paid|€ 34.616";
        // 39.998 less 10 % (3.9998, shown 4.000) is 35.998. Deposit 12.5 % of it is 4.49975, shown
        // 4.500. The total is 40.498.
        QTest::newRow("precision 3, percentage discount and order tax")
            << "2x19.999" << "percentage" << 10.0 << 4 << "" << "" << 3
            << "Subtotal:|€ 39.998\nDiscount (10.0 %) :|(-) € 4.000\nTax (Deposit 12.5%):|(+) € 4.500\n"
               "Total:|€ 40.498\nTotal Paid|€ 0.000\nTotal Due|€ 40.498";
        // Each unit is 10 - 0.3335 = 9.6665, and two units are 19.333. The line discount is 0.667.
        // A payment of 18.666 leaves 0.333 due.
        QTest::newRow("precision 3, fixed discount and line discount")
            << "2x10 0.3335 fixed" << "fixed" << 0.3335 << 0 << "" << "card 18.666" << 3
            // the order discount of 0.3335 as shown, 0.334; 19.333 less it is
            // the total, 18.999
            << "Subtotal:|€ 19.333\nDiscount (€ 0.3335) :|(-) € 0.334\nDiscount :|(incl.) € 0.667\nTotal:|€ 18.999\n"
               "card (+) (04/03/2026)|€ 18.666\nTotal Paid|€ 18.666\nTotal Due|€ 0.333";
        // 12.5 % of 33.33 is 4.16625, rounded to 4.17, which brings the total to 37.50.
        QTest::newRow("order tax fixed to two decimals")
            << "1x33.33" << "fixed" << 0.0 << 4 << "" << "" << 2
            << "Subtotal:|€ 33.33\nTax (Deposit 12.5%):|(+) € 4.17\nTotal:|€ 37.50\nTotal Paid|€ 0.00\n"
               "Total Due|€ 37.50";
        // 1250 at 19 % is 1487.50, and three units are 4462.50, of which 712.50 is tax. With
        // 1500.50 shipping the total is 5963.00. Paying 6000 lists no change row and no due row.
        QTest::newRow("thousands grouped, shipping, overpaid without change row")
            << "3x1250 @1" << "fixed" << 0.0 << 0 << "1500.5" << "card 6000" << 2
            << "Subtotal:|€ 4,462.50\nShipping charges:|€ 1,500.50\nTax :|(incl.) € 712.50\nTotal:|€ 5,963.00\n"
               "card (+) (04/03/2026)|€ 6,000.00\nTotal Paid|€ 6,000.00";
        // The returned 20 is its own "(-)" row and is taken off the 100 paid, leaving 80.
        QTest::newRow("change return listed and subtracted")
            << "1x80" << "fixed" << 0.0 << 0 << "0" << "cash 100; cash 20 return" << 2
            << "Subtotal:|€ 80.00\nTotal:|€ 80.00\ncash (+) (04/03/2026)|€ 100.00\n"
               "cash (-) (04/03/2026)|€ 20.00\nTotal Paid|€ 80.00";
        // The zero payment has no row of its own, yet Total Paid still shows 0.00 and the whole 20
        // stays due.
        QTest::newRow("payment of 0 counted, not listed")
            << "2x10" << "fixed" << 0.0 << 0 << "" << "card 0" << 2
            << "Subtotal:|€ 20.00\nTotal:|€ 20.00\nTotal Paid|€ 0.00\nTotal Due|€ 20.00";
        // No tax has id 99, so no tax row appears and the total stays at the subtotal.
        QTest::newRow("unknown order tax id")
            << "1x10" << "fixed" << 0.0 << 99 << "" << "cash 10" << 2
            << "Subtotal:|€ 10.00\nTotal:|€ 10.00\ncash (+) (04/03/2026)|€ 10.00\nTotal Paid|€ 10.00";
        // The missing product's 2 x 99 is left out, so the subtotal is only the first line's 10.
        QTest::newRow("line missing from the catalogue")
            << "1x10; 2x99 missing" << "fixed" << 0.0 << 0 << "" << "" << 2
            << "Subtotal:|€ 10.00\nTotal:|€ 10.00\nTotal Paid|€ 0.00\nTotal Due|€ 10.00";
        // An empty discount type with an amount of 5 produces no discount row and takes nothing
        // off.
        QTest::newRow("unknown discount type carries no discount")
            << "1x10" << "" << 5.0 << 0 << "" << "" << 2
            << "Subtotal:|€ 10.00\nTotal:|€ 10.00\nTotal Paid|€ 0.00\nTotal Due|€ 10.00";
        // every figure at the precision: the due is what the shown figures leave
        QTest::newRow("business precision 0")
            << "1x1234.5" << "percentage" << 0.0 << 0 << "" << "cash 1000.4" << 0
            << "Subtotal:|€ 1,235\nTotal:|€ 1,235\ncash (+) (04/03/2026)|€ 1,000\nTotal Paid|€ 1,000\n"
               "Total Due|€ 235";
    }
    // Builds a Sale from the row, stores it, and compares the receipt's label|amount rows from
    // rowsOf against the expected text.
    void totals() {
        QFETCH(QString, lines);
        QFETCH(QString, discountType);
        QFETCH(double, discount);
        QFETCH(int, taxId);
        QFETCH(QString, shipping);
        QFETCH(QString, payments);
        QFETCH(int, precision);
        QFETCH(QString, rows);
        // Set before the sale is stored and the receipt built. init and cleanup restore 2.
        Helper::currencyPrecisionSetting = precision;
        Sale s;
        // " missing" is removed before linesOf reads the text. The last line then gets a variation
        // id that the catalogue does not hold.
        s.lines = linesOf(QString(lines).remove(" missing"));
        if (lines.contains("missing")) s.lines.last().variationId = 987654;  // not in the catalogue
        s.discountType = discountType;
        s.discount = discount;
        // A tax id of 0 in the row means no order tax, passed as JSON null. An empty shipping text
        // also becomes null, as a POS sale stores it.
        s.taxId = taxId ? Json(taxId) : Json(nullptr);
        s.shipping = shipping.isEmpty() ? Json(nullptr) : Json(shipping.toDouble());
        s.payments = paymentsOf(payments);
        const qint64 id = storeSale(s);
        QVERIFY(id > 0);
        // The same order tax id is handed to the formatter as the one stored with the sale.
        const QString html = receipt(id, s.taxId);
        QCOMPARE(rowsOf(html), rows);
    }

    // The sums of the formatter after a receipt.
    void formatterFields() {
        // 10 less the line discount of 1 is 9, and at 7 % that is 9.63. Three units are 28.89,
        // plus 2 x 5 gives 38.89. The line tax is 3 x 0.63 = 1.89.
        Sale s;
        s.lines = linesOf("3x10 1 fixed @2; 2x5");
        const qint64 id = storeSale(s);
        InvoiceFormatter f;
        QVERIFY(f.generateInvoice(id, 3).ok());
        QCOMPARE(f.taxName, QString("Service 5%"));
        QVERIFY(f.taxRate == Decimal::of(5));
        QCOMPARE(f.subTotal.toString(), QString("38.89"));  // 3 x 9.63 + 2 x 5, each line at the currency's 2
        QCOMPARE(f.lineDiscount.toString(), QString("3.00"));
        QCOMPARE(f.lineTax.toString(), QString("1.89"));
        // Built again by the same object: the same receipt, not doubled sums.
        const QString first = *f.generateInvoice(id, 3);
        QCOMPARE(*f.generateInvoice(id, 3), first);
        QCOMPARE(f.lineDiscount.toString(), QString("3.00"));
        // With no order tax, taxName becomes "taxRates" instead of keeping "Service 5%" from the
        // previous call.
        QVERIFY(f.generateInvoice(id, nullptr).ok());
        QCOMPARE(f.taxName, QString("taxRates"));  // no order tax left over
        // The kind "voucher" gives back an empty JSON object, checked as both an object and empty.
        const Json none = f.getTotalAmount("voucher", "€", Decimal::of(5));
        QVERIFY(none.is_object() && none.empty());
    }

    // The document in its order, with its classes and literal texts.
    void documentStructure() {
        // The null state leaves an empty slot in the address, which is why the expected text has
        // two blanks before "Germany".
        QVERIFY(storeCustomer(8, "Jonas Weber", Json{{"address_line_2", "Hinterhaus"}, {"state", nullptr}}));
        Sale s;
        s.contactId = 8;
        // Two units at 18.50 with no line tax give the 37.00 that the product row, subtotal and
        // total show.
        s.lines = {Line{2, 18.5, 0.0, "fixed", nullptr, 0, "Arabica Coffee Beans"}};
        s.payments = paymentsOf("cash 37");
        const qint64 id = storeSale(s);
        // The expected product cell ends with "SKU" followed by the variation id that storeSale
        // gave the line.
        const QString sku = QString("SKU%1").arg(saletest::scalar("SELECT variation_id FROM sell_lines WHERE sell_id = ?", {id}).toInt());
        const QString html = receipt(id);
        const QStringList parts = {
            "<section class=\"invoice print_section\" id=\"receipt_section\">",
            "<meta charset=\"UTF-8\">",
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
            "<meta http-equiv=\"X-UA-Compatible\" content=\"ie=edge\">",
            "<title>Receipt-1_2026341005</title>",
            "<div class=\"ticket\">",
            "<div class=\"text-box\"><p class=\" centered \"><span class=\"headings\">Tillvoro Corner Store</span><br>"
            "Next to the station, Berlin, Berlin, 10115, Germany, +49 30 1234567,<br><b>VAT :  </b> DE123456789</p></div>",
            "<div class=\"border-top textbox-info\"><p class=\"f-left\"><strong>Invoice no.</strong>&nbsp&nbsp1_2026341005</p></div>",
            "<div class=\"textbox-info\"><p class=\"f-left\"><strong>Date</strong>&nbsp&nbsp2026-03-04 10:05:00</p></div>",
            "<div class=\"textbox-info\"><p style=\"vertical-align: top;\"><strong>Customer</strong></p><p>Jonas Weber</p>"
            "<div class=\"bw\">Torstrasse 1, Hinterhaus, Berlin,  Germany<br>+49 151 2345678</div><p></p></div>",
            "<div class=\"bb-lg mb-10\"></div>",
            "<table style=\"padding-top: 5px !important\" class=\"border-bottom width-100 table-f-12 mb-10\" width=\"100%\" "
            "cellpadding=\"4\" cellspacing=\"0\"><tbody>",
            "<tr class=\"bb-lg\"><th width=\"34%\" align=\"left\"><p>Products</p></th>"
            "<th width=\"18%\" align=\"right\"><p>Quantity</p></th>"
            "<th width=\"24%\" align=\"right\"><p>Unit price</p></th><th width=\"24%\" align=\"right\"><p>Subtotal</p></th></tr>",
            "<tr class=\"bb-lg\"><td width=\"34%\" align=\"left\"><p>Arabica Coffee Beans, " + sku + "</p></td>"
            "<td width=\"18%\" align=\"right\"><p>2.00</p></td>"
            "<td width=\"24%\" align=\"right\"><p>18.50</p></td><td width=\"24%\" align=\"right\"><p>37.00</p></td></tr>"
            "</tbody></table>",
            "<div class=\"flex-box\"><p class=\"left text-left\"><strong>Subtotal:</strong></p>"
            "<p class=\"width-50 text-right\"><strong>€ 37.00</strong></p></div>",
            "<div class=\"flex-box\"><p class=\"width-50 text-left\"><strong>Total:</strong></p>"
            "<p class=\"width-50 text-right\"><strong>€ 37.00</strong></p></div>",
            "<div class=\"flex-box\"><p class=\"width-50 text-left\">cash (+) (04/03/2026) </p>"
            "<p class=\"width-50 text-right\">€ 37.00</p></div>",
            "<div class=\"flex-box\"><p class=\"width-50 text-left\">Total Paid</p><p class=\"width-50 text-right\">€ 37.00</p></div>",
            "<div class=\"border-bottom width-100\">&nbsp;</div>",
            "</div>",
            "<style type=\"text/css\">",
            "@media print {",
            "</style>",
            "</section>",
        };
        // Each search starts where the previous part ended, so the parts must appear in this order
        // and not merely somewhere. A miss prints the whole document.
        qsizetype at = 0;
        for (const QString &part : parts) {
            const qsizetype found = html.indexOf(part, at);
            QVERIFY2(found >= 0, qPrintable("missing or out of order: " + part + "\n in \n" + html));
            at = found + part.size();
        }
        // No right-to-left attribute appears in the default language, and there is no Total Due
        // row because 37 was paid in full.
        QVERIFY(!html.contains("dir=\"rtl\""));
        QVERIFY(!html.contains("Total Due"));
    }

    // Every text that comes from data is escaped; only the receipt's own tags remain.
    void insertedTextsAreEscaped() {
        // Every business text holds markup or quotes, including the currency symbol that is
        // printed before each amount.
        storeSetting("business", Json::array({Json{{"name", "M\u00fcller & S\u00f6hne <GmbH>"},
                                                   {"currency", {{"symbol", "<$>"}}},
                                                   {"tax_label_1", "VAT<1>"},
                                                   {"tax_number_1", "DE&1\"2"}}}));
        storeSetting("location", Json::array({Json{{"id", 1}, {"name", "Main"},
                                                   {"landmark", "<img src=x onerror=alert(1)>"}, {"city", "A&B"},
                                                   {"state", nullptr}, {"zip_code", "\"10115\""},
                                                   {"country", "<i>DE</i>"}, {"mobile", "</div>"}}}));
        storeSetting("tax", Json::array({Json{{"id", 9}, {"name", "VAT <19%> & \"more\""}, {"amount", 19}}}));
        QVERIFY(storeCustomer(9, "<b>Ann & \"Bob\"</b>", Json{{"address_line_1", "<script>x()</script>"},
                                                              {"mobile", "'+49' <1>"}}));
        Sale s;
        s.contactId = 9;
        // The invoice number is also used in the document's title, so it is checked there escaped
        // as well.
        s.invoiceNo = "1_<2026>&\"x\"";
        s.taxId = 9;
        s.lines = {Line{1, 10.0, 0.0, "fixed", nullptr, 0, "Baker's \"Best\" <Loaf> & Co"}};
        // The method text carries a script tag. 11.9 is 10 plus VAT 19 %, so the sale is paid in
        // full.
        s.payments = paymentsOf("<script>alert(1)</script> 11.9");
        const qint64 id = storeSale(s);
        // The product's sub SKU is changed after storing, so the product cell's second part also
        // holds '&' and '<'.
        QVERIFY(saletest::exec("UPDATE variations SET sub_sku = ? WHERE variation_id = "
                               "(SELECT variation_id FROM sell_lines WHERE sell_id = ?)", {"A&B<1>", id}));
        const QString html = receipt(id, 9);
        QVERIFY2(!html.startsWith("FAILED"), qPrintable(html));
        // Each text from data must appear in its escaped form, with '&', '<', '>' and '"' turned
        // into entities. The apostrophe is left as it is.
        for (const char *escaped :
             {"&lt;b&gt;Ann &amp; &quot;Bob&quot;&lt;/b&gt;", "&lt;script&gt;x()&lt;/script&gt;,", "'+49' &lt;1&gt;",
              "<title>Receipt-1_&lt;2026&gt;&amp;&quot;x&quot;</title>", "Baker's &quot;Best&quot; &lt;Loaf&gt; &amp; Co, A&amp;B&lt;1&gt;",
              "Müller &amp; Söhne &lt;GmbH&gt;", "&lt;img src=x onerror=alert(1)&gt;, A&amp;B,  &quot;10115&quot;, &lt;i&gt;DE&lt;/i&gt;, &lt;/div&gt;,",
              "<b>VAT&lt;1&gt; :  </b> DE&amp;1&quot;2", "Tax (VAT &lt;19%&gt; &amp; &quot;more&quot;):",
              "&lt;script&gt;alert(1)&lt;/script&gt; (+) (04/03/2026)", "&lt;$&gt; 11.90"})
            QVERIFY2(html.contains(QString::fromUtf8(escaped)), escaped);
        // Only the receipt's own tag names may appear. An unescaped img, script or i from the data
        // would add a name to this list.
        QCOMPARE(tagNames(html), QStringList({"b", "br", "div", "meta", "p", "section", "span", "strong", "style",
                                              "table", "tbody", "td", "th", "title", "tr"}));
        // The plain texts of the rows read back as they were stored.
        QVERIFY(rowsOf(html).contains("Tax (VAT <19%> & \"more\"):|(+) <$> 1.90"));
    }

    // stored is the sale's date text, full the header's date and day the payments' date as
    // dd/MM/yyyy. An empty full means the text cannot be read.
    void dates_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("day");
        // to the second: no part of a second on a receipt
        QTest::newRow("POS, milliseconds") << "2026-03-04 10:05:00.000" << "2026-03-04 10:05:00" << "04/03/2026";
        QTest::newRow("checkout, seconds") << "2026-11-30 21:07:09" << "2026-11-30 21:07:09" << "30/11/2026";
        QTest::newRow("checkout, minutes") << "2026-11-30 21:07" << "2026-11-30 21:07:00" << "30/11/2026";
        QTest::newRow("microseconds") << "2026-03-04 10:05:00.123456" << "2026-03-04 10:05:00" << "04/03/2026";
        QTest::newRow("no microseconds") << "2026-03-04 10:05:00.120000" << "2026-03-04 10:05:00" << "04/03/2026";
        QTest::newRow("short fraction") << "2026-12-31 23:59:59.5" << "2026-12-31 23:59:59" << "31/12/2026";
        QTest::newRow("T separator") << "2026-01-02T03:04:05.006" << "2026-01-02 03:04:05" << "02/01/2026";
        QTest::newRow("date only") << "2026-01-02" << "2026-01-02 00:00:00" << "02/01/2026";
        // February 30 is refused rather than moved on to a day of March.
        QTest::newRow("no such day") << "2026-02-30 10:00:00" << "" << "";
        QTest::newRow("not a date") << "yesterday" << "" << "";
    }
    // dateTexts is checked on its own and through a whole receipt. An unreadable date must make
    // generation fail with the stored text in its error.
    void dates() {
        QFETCH(QString, stored);
        QFETCH(QString, full);
        QFETCH(QString, day);
        const auto texts = InvoiceFormatter::dateTexts(stored);
        QCOMPARE(texts.has_value(), !full.isEmpty());
        Sale s;
        s.date = stored;
        s.lines = linesOf("1x10");
        s.payments = paymentsOf("cash 10");
        const qint64 id = storeSale(s);
        const auto html = InvoiceFormatter().generateInvoice(id, nullptr);
        if (full.isEmpty()) {
            QVERIFY(!html.ok());
            QVERIFY2(html.error.contains(stored), qPrintable(html.error));
            return;
        }
        QCOMPARE(texts->full, full);
        QCOMPARE(texts->day, day);
        // The full date follows the two non-breaking spaces after "Date", and the day appears in
        // the payment row's label.
        QVERIFY(html->contains("&nbsp&nbsp" + full + "</p>"));
        QVERIFY(html->contains("cash (+) (" + day + ") </p>"));
    }

    // Labels in the current language; Arabic runs right to left.
    void languages_data() {
        // texts lists pieces that must appear in that language. rightToLeft says whether the
        // section carries dir="rtl".
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("de") << "de" << QStringList{"<strong>Rechnungsnr.</strong>", "<strong>Zwischensumme:</strong>",
                                                   "Gesamt Bezahlt", "Gesamt Offen", "<p>Stückpreis</p>"} << false;
        QTest::newRow("ar") << "ar" << QStringList{"<strong>رقم الفاتورة</strong>", "<strong>الإجمالي:</strong>",
                                                   "الإجمالي مدفوع", "<p>المنتجات</p>"} << true;
        // The expected French text is read from the French table itself, so the row follows the
        // table's wording.
        QTest::newRow("fr") << "fr" << QStringList{"<strong>" + AppLocalizationsDelegate::load("fr")->translate("sub_total") + ":</strong>"}
                            << false;
    }
    void languages() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        QFETCH(bool, rightToLeft);
        Sale s;
        s.lines = linesOf("1x10");
        const qint64 id = storeSale(s);
        const auto table = AppLocalizationsDelegate::load(language);
        QVERIFY(table);
        // The third argument gives the language table. Without it the receipt uses English labels.
        const QString html = *InvoiceFormatter().generateInvoice(id, nullptr, *table);
        for (const QString &t : texts) QVERIFY2(html.contains(t), qPrintable(t));
        // No English subtotal label may be left in a translated receipt.
        QVERIFY(!html.contains(">Subtotal"));
        QCOMPARE(html.contains("<section class=\"invoice print_section\" id=\"receipt_section\" dir=\"rtl\">"), rightToLeft);
        // numbers with separators keep their order in right-to-left text
        const QString isolated = QChar(0x2066) + QString("1_2026341005") + QChar(0x2069);
        QCOMPARE(html.contains("&nbsp&nbsp" + isolated + "</p>"), rightToLeft);
        // The style sheet stays the same in every language, including the rule for right-aligned
        // text.
        QVERIFY(html.contains(".text-right { text-align: right; }"));
    }

    void failures_data() {
        // change is empty for an id that matches no sale, "tax" for a stored tax rate that is not
        // a number, and otherwise an SQL statement run after storing.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such sale") << "" << "there is no sale";
        QTest::newRow("price not a number") << "UPDATE sell_lines SET unit_price = 'ten'" << "not a number";
        QTest::newRow("payment not a number") << "UPDATE sell_payments SET amount = 'x'" << "payment amount";
        QTest::newRow("order tax rate not a number") << "tax" << "order tax rate";
    }
    void failures() {
        QFETCH(QString, change);
        QFETCH(QString, reason);
        Sale s;
        s.lines = linesOf("1x10");
        s.payments = paymentsOf("cash 10");
        qint64 id = storeSale(s);
        if (change.isEmpty()) id += 100;
        else if (change == "tax") storeSetting("tax", Json::array({Json{{"id", 3}, {"name", "X"}, {"amount", "five"}}}));
        else QVERIFY(saletest::exec(change));
        // Order tax 3 is asked for, so reading the changed tax rate is reached. The error must
        // name the reason given in the row.
        const auto html = InvoiceFormatter().generateInvoice(id, 3);
        QVERIFY(!html.ok());
        QVERIFY2(html.error.contains(reason), qPrintable(html.error));
    }

    void numberTexts_data() {
        // The expected texts match the discount labels in totals, "(10.0 %)" and "(€ 0.3335)".
        // Whole numbers keep one decimal, and 1.005 and 2.675 read as written.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 5.0 << "5.0";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("large") << 1234567.0 << "1234567.0";
        QTest::newRow("1.005") << 1.005 << "1.005";
        QTest::newRow("2.675") << 2.675 << "2.675";
        QTest::newRow("negative") << -1.005 << "-1.005";
        // 4.16625 is 12.5 % of 33.33 before rounding, the value behind the 4.17 in totals.
        QTest::newRow("tax") << 4.16625 << "4.16625";
    }
    void numberTexts() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(InvoiceFormatter::numberText(value), text);
    }
};

// Passes InvoiceTest to TILLVORO_TEST under the name "invoice". The moc include after it supplies
// the Q_OBJECT code for a class declared in a .cpp file.
TILLVORO_TEST(InvoiceTest, "invoice")
#include "tst_invoice.moc"
