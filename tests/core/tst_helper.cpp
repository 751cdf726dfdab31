// The shared helper as one table: each case stores some settings, calls one
// operation with its arguments and compares the JSON text of the result
// ("null" where the operation gives no result for bad input).
#include "test_env.h"
#include "test_registry.h"
#include "config.h"
#include "helpers/helper.h"
#include "models/database.h"
#include "models/system.h"
#include "platform/connectivity.h"
#include <QTest>

namespace {
// An empty optional becomes JSON null, which is what the table's "null" expected value matches
// when an operation gives no result for bad input.
Json optionalText(const std::optional<QString> &t) { return t ? Json(ss(*t)) : Json(nullptr); }

// Runs one operation; args is a JSON list.
Json run(const QString &op, const Json &args) {
    // An index past the end of the list yields JSON null instead of reading outside the array, so
    // a case may leave trailing arguments out.
    auto arg = [&](size_t i) { return i < args.size() ? args[i] : Json(nullptr); };
    if (op == "checkConnectivity") {
        // The case's boolean is forced into Connectivity before the helper is asked, so the
        // "online" row expects true and the "offline" row expects false.
        Connectivity::setForced(arg(0).get<bool>());
        return Helper::checkConnectivity();
    }
    // The one argument is the permission asked for; what decides the answer is the loggedInUser
    // and user_permissions settings the case stored beforehand.
    if (op == "getPermission") return Helper::getPermission(qs(arg(0).get<std::string>()));
    if (op == "business") {
        // The two arguments fill the precision settings; a stored business value wins over them.
        // For example, "business partial" stores currency_precision 0 but no quantity_precision,
        // so [2,4] gives 0 and 4.
        Helper::currencyPrecisionSetting = arg(0).get<int>();
        Helper::quantityPrecisionSetting = arg(1).get<int>();
        return Helper::getFormattedBusinessDetails();
    }
    // The first argument is the value and the second becomes the precision of the matching
    // setting, so one row can format at any precision.
    if (op == "formatCurrency" || op == "formatQuantity") {
        const bool currency = op == "formatCurrency";
        (currency ? Helper::currencyPrecisionSetting : Helper::quantityPrecisionSetting) = arg(1).get<int>();
        // The JSON overload's result is the reference. It is empty for input it cannot read, such
        // as "abc", null or "1,5".
        const auto viaJson = currency ? Helper::formatCurrency(arg(0)) : Helper::formatQuantity(arg(0));
        // The number and text overloads agree with the JSON one.
        if (arg(0).is_number()) {
            // The number overload returns plain text with no empty case, so it is only checked
            // when the argument is a JSON number.
            const QString viaNumber = currency ? Helper::formatCurrency(arg(0).get<double>())
                                               : Helper::formatQuantity(arg(0).get<double>());
            // A mismatch returns an explanatory text instead of the result; it can equal no
            // expected value, so the row fails and shows which overload disagreed.
            if (!viaJson || viaNumber != *viaJson) return "number overload differs: " + ss(viaNumber);
        }
        if (arg(0).is_string()) {
            const QString text = qs(arg(0).get<std::string>());
            // The text overload is compared as an optional, so for unreadable text it must be
            // empty exactly when the JSON overload is.
            const auto viaText = currency ? Helper::formatCurrency(text) : Helper::formatQuantity(text);
            if (viaText != viaJson) return "text overload differs";
        }
        return optionalText(viaJson);
    }
    if (op == "validateInput") return Helper::validateInput(qs(arg(0).get<std::string>()));
    // The arguments are discount amount, discount type, tax id and price. For
    // [10,"percentage",3,200]: 10% of 200 is 20, leaving 180; tax 3 adds 5% of 180, which is 9,
    // giving "189.00".
    if (op == "calculateTotal") return optionalText(Helper::calculateTotal(arg(0), arg(1), arg(2), arg(3)));
    if (op == "calculateTaxAndDiscount")
        return Helper::calculateTaxAndDiscount(arg(0), arg(1), arg(2), arg(3)).value_or(Json(nullptr));
    if (op == "getLocationNameById") return optionalText(Helper::getLocationNameById(arg(0)));
    if (op == "argument") {
        // A missing or non-object second argument counts as an empty object, so every named value
        // below becomes null.
        const Json named = arg(1).is_object() ? arg(1) : Json::object();
        auto get = [&](const char *k) { return named.value(k, Json(nullptr)); };
        // The first argument becomes locationId. Designated initializers must follow the
        // declaration order of the struct's members, so this order has to match it.
        return Helper::argument(arg(0), {.customerId = get("customerId"),
                                         .discountAmount = get("discountAmount"),
                                         .discountType = get("discountType"),
                                         .invoiceAmount = get("invoiceAmount"),
                                         .isQuotation = get("isQuotation"),
                                         .sellId = get("sellId"),
                                         .taxId = get("taxId")});
    }
    // An unknown name returns a text that matches no expected value, so a misspelt op fails its
    // row instead of passing.
    return "unknown operation";
}
}  // namespace

// Qt runs cases once per row built by cases_data; init and cleanup run around every row.
class HelperTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Each row starts from a reset environment with user 1 as the current user.
        TestEnv::reset();
        setCurrentUserId(1);
        // The precision settings are static, and rows change them, so each row starts from 2.
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
    }
    void cleanup() {
        // Restoring 2 after the last row keeps a row's precision from reaching later test classes
        // run in the same process.
        Helper::currencyPrecisionSetting = 2;
        Helper::quantityPrecisionSetting = 2;
    }

    void cases_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("settings");  // {key: value} stored before the call
        // A JSON list handed to run as the operation's arguments.
        QTest::addColumn<QString>("args");
        // The JSON text of the result. Both sides are parsed and dumped before comparing, so
        // spacing differences do not matter.
        QTest::addColumn<QString>("expected");

        const QString admin = R"({"loggedInUser":{"id":1,"is_admin":true}})";
        QTest::newRow("online") << "checkConnectivity" << "{}" << "[true]" << "true";
        QTest::newRow("offline") << "checkConnectivity" << "{}" << "[false]" << "false";

        // Permissions.
        QTest::newRow("admin without list") << "getPermission" << admin << R"(["sell.delete"])" << "true";
        // An is_admin of 1 rather than true does not grant everything: without a list the answer
        // is false, and with the permission listed it is true.
        QTest::newRow("is_admin 1 without list") << "getPermission" << R"({"loggedInUser":{"is_admin":1}})"
                                                 << R"(["sell.view"])" << "false";
        QTest::newRow("is_admin 1 with list") << "getPermission"
                                              << R"({"loggedInUser":{"is_admin":1},"user_permissions":["sell.view"]})"
                                              << R"(["sell.view"])" << "true";
        QTest::newRow("no record no list") << "getPermission" << "{}" << R"(["sell.view"])" << "false";
        // "all" grants every permission only as the first entry of the list.
        QTest::newRow("all first") << "getPermission" << R"({"user_permissions":["all","sell.view"]})"
                                   << R"(["product.view"])" << "true";
        // In a later position "all" is only an ordinary entry, matched when "all" itself is asked
        // for.
        QTest::newRow("all not first") << "getPermission" << R"({"user_permissions":["sell.view","all"]})"
                                       << R"(["product.view"])" << "false";
        QTest::newRow("all not first, asked all") << "getPermission" << R"({"user_permissions":["sell.view","all"]})"
                                                  << R"(["all"])" << "true";
        QTest::newRow("listed") << "getPermission" << R"({"user_permissions":["sell.view","sell.update"]})"
                                << R"(["sell.update"])" << "true";
        QTest::newRow("empty list") << "getPermission" << R"({"user_permissions":[]})" << R"(["sell.view"])" << "false";
        // A permission list stored as an object counts as no list.
        QTest::newRow("list not a list") << "getPermission" << R"({"user_permissions":{"sell.view":1}})"
                                         << R"(["sell.view"])" << "false";

        // Business display record.
        QTest::newRow("business full") << "business"
            << R"({"business":[{"name":"Corner","logo":"cdn.example/l.png","currency":{"symbol":"€"},
                  "currency_precision":3,"quantity_precision":1,"tax_label_1":"VAT","tax_number_1":"DE1"}]})"
            << "[2,2]"
            << R"({"symbol":"€","name":"Corner","logo":"cdn.example/l.png","currencyPrecision":3,"quantityPrecision":1,"taxLabel":"VAT : ","taxNumber":"DE1"})";
        // Here no logo gives the default image, a null tax label gives "", and a currency with a
        // code but no symbol gives an empty symbol.
        QTest::newRow("business partial") << "business"
            << R"({"business":[{"name":"Corner","currency":{"code":"EUR"},"tax_label_1":null,"currency_precision":0}]})"
            << "[2,4]"
            << R"({"symbol":"","name":"Corner","logo":"DEFAULT_LOGO","currencyPrecision":0,"quantityPrecision":4,"taxLabel":"","taxNumber":""})";
        // The precisions 3 and 0 come from the arguments [3,0], since nothing stored overrides
        // them.
        const QString defaults = R"({"symbol":"","name":"","logo":"DEFAULT_LOGO","currencyPrecision":3,"quantityPrecision":0,"taxLabel":"","taxNumber":""})";
        QTest::newRow("business none stored") << "business" << "{}" << "[3,0]" << defaults;
        QTest::newRow("business empty list") << "business" << R"({"business":[]})" << "[3,0]" << defaults;
        // A null first record is treated like no business at all.
        QTest::newRow("business null record") << "business" << R"({"business":[null]})" << "[3,0]" << defaults;

        // Amounts and quantities.
        QTest::newRow("currency grouped") << "formatCurrency" << "{}" << "[1234.5,2]" << R"("1,234.50")";
        // At precision 0, 1234.5 rounds up to 1,235.
        QTest::newRow("currency precision 0") << "formatCurrency" << "{}" << "[1234.5,0]" << R"("1,235")";
        QTest::newRow("currency millions text") << "formatCurrency" << "{}" << R"(["1234567.891",2])" << R"("1,234,567.89")";
        QTest::newRow("currency negative") << "formatCurrency" << "{}" << "[-1234.5,2]" << R"("-1,234.50")";
        // Halves round away from zero: -2.5 becomes -3, not -2.
        QTest::newRow("currency half away from zero") << "formatCurrency" << "{}" << "[-2.5,0]" << R"("-3")";
        // As a double, 2.675 lies just below 2.675; "2.68" means rounding follows the decimal text
        // rather than the binary value.
        QTest::newRow("currency half of decimal text") << "formatCurrency" << "{}" << "[2.675,2]" << R"("2.68")";
        QTest::newRow("currency 1.005") << "formatCurrency" << "{}" << "[1.005,2]" << R"("1.01")";
        // The carry from rounding runs into new digits and new group separators.
        QTest::newRow("currency carry") << "formatCurrency" << "{}" << "[999999.995,2]" << R"("1,000,000.00")";
        // A negative that rounds to zero is shown without a minus sign.
        QTest::newRow("currency tiny negative") << "formatCurrency" << "{}" << "[-0.004,2]" << R"("0.00")";
        // Surrounding blanks and exponent notation are accepted in text.
        QTest::newRow("currency blanks and exponent") << "formatCurrency" << "{}" << R"([" 1e3 ",1])" << R"("1,000.0")";
        QTest::newRow("currency not a number") << "formatCurrency" << "{}" << R"(["abc",2])" << "null";
        // A comma is never read as a decimal separator, so "1,5" is unreadable.
        QTest::newRow("currency comma decimal") << "formatCurrency" << "{}" << R"(["1,5",2])" << "null";
        QTest::newRow("currency null") << "formatCurrency" << "{}" << "[null,2]" << "null";
        // A lone dash is passed through unchanged instead of being rejected.
        QTest::newRow("quantity dash") << "formatQuantity" << "{}" << R"(["-",2])" << R"("-")";
        QTest::newRow("quantity 3") << "formatQuantity" << "{}" << "[3,2]" << R"("3.00")";
        QTest::newRow("quantity grouped") << "formatQuantity" << "{}" << "[12345.6789,3]" << R"("12,345.679")";
        QTest::newRow("quantity not a number") << "formatQuantity" << "{}" << R"(["two",2])" << "null";

        // Typed input.
        QTest::newRow("input empty") << "validateInput" << "{}" << R"([""])" << "0.0";
        QTest::newRow("input abc") << "validateInput" << "{}" << R"(["abc"])" << "0.0";
        QTest::newRow("input comma") << "validateInput" << "{}" << R"(["1,5"])" << "0.0";
        QTest::newRow("input blanks") << "validateInput" << "{}" << R"(["  2.5 "])" << "2.5";
        QTest::newRow("input exponent") << "validateInput" << "{}" << R"(["-3e2"])" << "-300.0";
        QTest::newRow("input half typed") << "validateInput" << "{}" << R"(["5."])" << "5.0";
        QTest::newRow("input nan") << "validateInput" << "{}" << R"(["nan"])" << "0.0";
        // 1e400 exceeds the range of a double, and like "nan" it gives 0.0.
        QTest::newRow("input overflow") << "validateInput" << "{}" << R"(["1e400"])" << "0.0";

        // Line totals.
        const QString taxes = R"({"tax":[{"id":1,"amount":10},{"id":3,"amount":5},{"id":7,"amount":"x"}]})";
        QTest::newRow("total percentage with tax") << "calculateTotal" << taxes << R"([10,"percentage",3,200])" << R"("189.00")";
        // An unknown tax id adds no tax: 200 less 20 gives 180.
        QTest::newRow("total unknown tax") << "calculateTotal" << taxes << R"([10,"percentage",99,200])" << R"("180.00")";
        QTest::newRow("total null tax id") << "calculateTotal" << taxes << R"([5,"fixed",null,100])" << R"("95.00")";
        // A null discount type is treated as a percentage, so the row matches the first one.
        QTest::newRow("total null type is percent") << "calculateTotal" << taxes << "[10,null,3,200]" << R"("189.00")";
        // Texts are parsed as numbers: 100 less 5 gives 95, tax 3 adds 5%, which is 4.75, giving
        // 99.75.
        QTest::newRow("total texts") << "calculateTotal" << taxes << R"(["5","fixed","3","100"])" << R"("99.75")";
        QTest::newRow("total rounds two decimals") << "calculateTotal" << "{}" << R"([0,"fixed",null,1.005])" << R"("1.01")";
        // With a repeated tax id the last entry, 10%, applies: 180 plus 18 gives 198.
        QTest::newRow("total last tax wins") << "calculateTotal" << R"({"tax":[{"id":3,"amount":5},{"id":3,"amount":10}]})"
                                             << R"([10,"percentage",3,200])" << R"("198.00")";
        QTest::newRow("total no tax stored") << "calculateTotal" << "{}" << R"([0,"fixed",3,12.5])" << R"("12.50")";
        QTest::newRow("total bad price") << "calculateTotal" << taxes << R"([0,"fixed",3,"abc"])" << "null";
        QTest::newRow("total null discount") << "calculateTotal" << taxes << R"([null,"fixed",3,100])" << "null";
        // Tax 7's amount "x" cannot be read, so the whole total is null.
        QTest::newRow("total bad tax amount") << "calculateTotal" << taxes << R"([0,"fixed",7,100])" << "null";
        // Tax 1 is 10% of the discounted 95, which is 9.5.
        QTest::newRow("tax and discount fixed") << "calculateTaxAndDiscount" << taxes << R"([5.0,"fixed",1,100])"
                                                << R"({"discountAmount":5.0,"taxAmount":9.5})";
        // The discount is 10% of 200, which is 20, and the tax is 5% of 180, which is 9.
        QTest::newRow("tax and discount percent") << "calculateTaxAndDiscount" << taxes << R"([10,"percentage",3,200])"
                                                  << R"({"discountAmount":20.0,"taxAmount":9.0})";
        QTest::newRow("tax and discount no tax") << "calculateTaxAndDiscount" << taxes << R"([0,"fixed",null,80])"
                                                 << R"({"discountAmount":0.0,"taxAmount":0.0})";
        QTest::newRow("tax and discount bad price") << "calculateTaxAndDiscount" << taxes << R"([0,"fixed",1,"x"])" << "null";

        // Branch names.
        const QString branches = R"({"location":[{"id":1,"name":"Main"},{"id":2,"name":"Harbour"},{"id":2,"name":"Harbour B"}]})";
        QTest::newRow("branch by number") << "getLocationNameById" << branches << "[1]" << R"("Main")";
        // The id "2" given as text still matches, and of the two branches with id 2 the later name
        // is returned.
        QTest::newRow("branch by text, last wins") << "getLocationNameById" << branches << R"(["2"])" << R"("Harbour B")";
        QTest::newRow("branch unknown") << "getLocationNameById" << branches << "[9]" << "null";
        QTest::newRow("branch id not an integer") << "getLocationNameById" << branches << R"(["abc"])" << "null";
        QTest::newRow("branch none stored") << "getLocationNameById" << "{}" << "[1]" << "null";
        QTest::newRow("branch list is null") << "getLocationNameById" << R"({"location":null})" << "[1]" << "null";

        // Route arguments.
        QTest::newRow("argument sellId only") << "argument" << "{}" << R"([4,{"sellId":12}])"
            << R"({"sellId":12,"locationId":4,"taxId":null,"discountType":null,"discountAmount":null,"invoiceAmount":null,"customerId":null,"is_quotation":null})";
        // A null location id passes through, and isQuotation appears under the key is_quotation.
        QTest::newRow("argument every value") << "argument" << "{}"
            << R"([null,{"customerId":5,"discountAmount":2.5,"discountType":"fixed","invoiceAmount":99.5,"isQuotation":1,"sellId":3,"taxId":2}])"
            << R"({"sellId":3,"locationId":null,"taxId":2,"discountType":"fixed","discountAmount":2.5,"invoiceAmount":99.5,"customerId":5,"is_quotation":1})";
    }
    void cases() {
        QFETCH(QString, op);
        QFETCH(QString, settings);
        QFETCH(QString, args);
        QFETCH(QString, expected);
        System system;
        const Json stored = Json::parse(settings.toStdString());
        // Each key of the case's settings is stored with its value's JSON text, so stored strings
        // keep their quotes.
        for (auto it = stored.begin(); it != stored.end(); ++it) system.insert(qs(it.key()), qs(it->dump()));
        const Json result = run(op, Json::parse(args.toStdString()));
        // The marker DEFAULT_LOGO in an expected row is replaced by the configured default
        // business image before parsing.
        const QString want = QString(expected).replace("DEFAULT_LOGO", Config().businessDefaultImage);
        QCOMPARE(qs(result.dump()), qs(Json::parse(want.toStdString()).dump()));
    }

    // The one form of an amount: the business's symbol on its side, one
    // blank, the figures grouped at the business precision; server texts
    // rounded the same way; counts whole. Two currencies at three precisions.
    void amountForm_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("currency");  // {"symbol", "placement"}
        QTest::addColumn<QString>("value");     // as the server writes it
        QTest::addColumn<QString>("expected");
        const QString euro = R"({"symbol":"€","placement":"before"})";
        const QString koruna = R"({"symbol":"Kč","placement":"after"})";
        // 255.703 at precision 0 rounds to 256.
        QTest::newRow("0 euro") << 0 << euro << "255.703" << "€ 256";
        QTest::newRow("2 euro") << 2 << euro << "1321.1043" << "€ 1,321.10";
        QTest::newRow("3 euro") << 3 << euro << "31229699.1615" << "€ 31,229,699.162";
        QTest::newRow("0 koruna") << 0 << koruna << "82585.5300" << "82,586 Kč";
        QTest::newRow("2 koruna") << 2 << koruna << "60.9199" << "60.92 Kč";
        QTest::newRow("3 koruna") << 3 << koruna << "255.703" << "255.703 Kč";
        // The half in the last place rounds away from zero: -1000.0005 becomes -1,000.001.
        QTest::newRow("3 koruna negative") << 3 << koruna << "-1000.0005" << "-1,000.001 Kč";
        // An empty symbol leaves the figures alone, with no blank before them.
        QTest::newRow("no symbol") << 2 << R"({"symbol":"","placement":"before"})" << "47.94" << "47.94";
        // Without a placement the symbol goes before the figures.
        QTest::newRow("placement absent") << 2 << R"({"symbol":"Kč"})" << "100.25" << "Kč 100.25";
    }
    void amountForm() {
        QFETCH(int, precision);
        QFETCH(QString, currency);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const Json c = Json::parse(currency.toStdString());
        Json business = {{"name", "Shop"}, {"currency_precision", precision}, {"currency", {{"symbol", c.value("symbol", "")}}}};
        // The placement key is stored only when the row gives one, so the "placement absent" row
        // tests the fallback.
        if (c.contains("placement")) business["currency_symbol_placement"] = c["placement"];
        System().replace("business", {System::Row{std::nullopt, qs(Json::array({business}).dump())}});
        Helper::currencyPrecisionSetting = precision;
        // Both the JSON and the Money overloads must give the same text for the server's value.
        QCOMPARE(Helper::formatAmount(Json(value.toStdString())), std::optional<QString>(expected));
        QCOMPARE(Helper::formatAmount(*Money::parse(value, 6)), expected);
        // a stored business changed since: the new form at once
        business["currency"]["symbol"] = "$";
        business["currency_symbol_placement"] = "before";
        System().replace("business", {System::Row{std::nullopt, qs(Json::array({business}).dump())}});
        // The business was replaced after the earlier calls, so "$ " shows that no earlier symbol
        // or placement is kept between calls.
        QVERIFY(Helper::formatAmount(Money::zero()).startsWith("$ "));
        // Unreadable text gives no result rather than a formatted zero.
        QCOMPARE(Helper::formatAmount(Json("abc")), std::nullopt);
        // Counts are shown whole and grouped, without the precision's decimals.
        QCOMPARE(Helper::formatCount(3), QString("3"));
        QCOMPARE(Helper::formatCount(1204), QString("1,204"));
    }
};

TILLVORO_TEST(HelperTest, "helper")
#include "tst_helper.moc"
