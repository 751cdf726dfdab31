// The translation files: every language has every key, real texts, and the
// lookups never fail a screen.
#include "test_env.h"
#include "test_registry.h"
#include "config.h"
#include "locale/my_localizations.h"
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// Keys the screens look up without a fallback.
const QStringList kScreenKeys = {
        "Categories", "Did_you_meet_with_the_contact", "Whom_you_will_be_visiting", "add",
        "add_expenses", "add_follow_up", "add_item_to_cart", "add_meet", "add_payment",
        "add_purchase", "add_quotation", "add_to_contact", "add_visit", "added_to_cart",
        "address_line_1", "address_line_2", "all", "all_items_in_cart_will_be_remove", "all_sales",
        "amount", "are_you_sure", "are_you_sure_cancel", "are_you_sure_delete", "assigned_to",
        "balance", "bank_number", "brands", "business_name", "call_log_not_found", "cancel",
        "cannot_change_location", "card_holder", "card_number", "card_type", "cart", "cart_empty",
        "cash", "categories", "change_location", "change_return", "change_selling_price_group",
        "check_connectivity", "check_in", "check_in_note", "check_out", "check_out_note",
        "checkout", "cheque_number", "choose_file", "city", "confirm", "contact_payment",
        "contacts", "country", "create_contact", "create_invoice", "customer", "customer_name",
        "cvv", "date", "delete_item_message", "delivered_to", "description", "designation",
        "discount", "discount_amount", "discount_error_message", "discount_type",
        "discussions_with_the_contact", "due", "due_amount", "edit_follow_up", "end", "end_datetime",
        "enter_valid_payment_amount", "error_invalid_location", "expenses", "failed_to_load_sales",
        "field_force_visits", "filter", "first_name", "follow_up_category", "follow_up_status",
        "follow_up_type", "follow_ups", "get_current_location", "group_prices", "home", "in_stock",
        "invalid_credentials", "invoice_amount", "invoice_no", "invoice_status", "invoice_success",
        "language", "last", "last_name", "leads", "loading", "location", "location_name",
        "location_nname", "login", "logout", "logout_without_sync", "manage_your_business",
        "meet_with", "middle_name", "mobile_layout", "mobile_no", "month", "name", "next", "no",
        "no_account", "no_data", "no_items_added_to_cart", "no_price_group_selected",
        "no_product_found", "no_products_found", "no_sells_permission", "not_empty", "note",
        "notifications", "number_of_sales", "ok", "order_by", "others", "out_of_stock",
        "pLease_provide_person_or_company_name", "paid", "paid_amount", "partial", "password",
        "pay_&_checkout", "payment_account", "payment_amount", "payment_date", "payment_details",
        "payment_method", "payment_note", "payment_status", "payment_successful", "payments",
        "pending_message", "pending_sync", "person_or_company", "phone",
        "please_add_current_location", "please_enter_a_valid_quantity",
        "please_enter_contact_number", "please_enter_first_name", "please_enter_password",
        "please_enter_username", "please_enter_visit_address", "please_enter_visit_status",
        "please_enter_your_name", "please_enter_your_number", "please_provide_designation",
        "please_provide_meet_with", "please_provide_meet_with_mobile_no", "please_provide_reason",
        "please_select", "please_select_a_customer_for_checkout_option", "please_set_a_location",
        "please_set_contact", "please_upload_image_of_visited_place", "pos", "prefix",
        "previous_payments", "price", "print_invoice", "print_invoice_confirmation", "product",
        "products", "purchase_date", "purchase_failed", "purchase_success", "purchases",
        "purpose_of_visiting", "quantity", "quotation", "quotation_added", "reason", "recent_sales",
        "ref_no", "register", "reports", "required", "reset", "sales", "sales_amount", "save", "save_n_print",
        "search", "search_customer", "search_products", "select_brand", "select_category",
        "select_customer", "select_range", "select_sub_category", "select_supplier", "sell_credit",
        "sell_deleted", "sell_note", "shipment", "shipping_address", "shipping_charges",
        "shipping_details", "something_went_wrong", "sort", "staff_note", "start", "start_datetime",
        "state", "status", "status_updated", "stock_available", "sub_categories", "sub_total",
        "submit", "suppliers", "sync", "sync_all_sales_before_logout", "sync_completed",
        "sync_failed", "sync_in_progress", "sync_success",
        "take_photo_of_the_contact_or_visited_place", "tap_for_order_by", "tax", "tax_rate",
        "title", "today", "tomorrow", "total", "total_payable", "total_payble", "total_paying",
        "unauthorised", "unit_price", "upcoming", "update", "username", "version", "visit_address",
        "visit_on", "visit_status", "visited_address", "visited_on", "web_layout", "welcome",
        "welcome_message", "year", "yes", "zip_code",
};
// Keys of the application frame (barcode entry, PDF sharing, tabs).
const QStringList kFrameKeys = {
        "units", "back", "scan_barcode", "scan_barcode_hint", "barcode",
        "from_image", "no_barcode_found", "save_pdf", "print_invoice", "choose_file",
        "profit_and_loss", "products_stock", "add_purchase", "contacts", "welcome", "login",
        "register", "home", "Categories", "sales", "no_data", "cancel", "ok",
        // texts of the sign-in and the set-up after login
        "server_reply_unreadable", "local_database_error", "server_not_configured", "no_business_location",
        "signing_in",
};

// Loads one language and returns its keys sorted; on failure it returns a single entry holding the
// load error in angle brackets, so a broken file shows in the key comparison messages with its
// reason instead of as an empty list.
QStringList keysOfTranslations(const QString &code) {
    AppLocalizations t(code);
    QString error;
    if (!t.load(&error)) return {QStringLiteral("<") + error + QStringLiteral(">")};
    QStringList k = t.keys();
    k.sort();
    return k;
}

// Writes text as i18n/<code>.json under dir, making the folder first, so tests can build their own
// asset roots.
void writeFile(const QString &dir, const QString &code, const QByteArray &text) {
    QDir().mkpath(dir + "/i18n");
    QFile f(dir + "/i18n/" + code + ".json");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}
}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
private slots:
    // The asset root is cleared before and after each test and the current table dropped after, so
    // a root or table set by one test does not carry into the next.
    void init() {
        TestEnv::reset();
        AppLocalizations::setAssetRoot({});
    }
    void cleanup() {
        AppLocalizations::setAssetRoot({});
        AppLocalizations::setCurrent(nullptr);
    }

    // Every file holds exactly the keys that every other file holds.
    void sameKeysEverywhere_data() {
        QTest::addColumn<QString>("code");
        // One data row per language code in the configuration, tagged with the code, English
        // included.
        for (const QString &code : Config().languageCodes) QTest::newRow(qPrintable(code)) << code;
    }
    void sameKeysEverywhere() {
        QFETCH(QString, code);
        // English is the reference: keys it has that the other lacks are missing, keys beyond it
        // are extra, and each failure message names all of them; for the English row both lists
        // stay empty.
        const QStringList english = keysOfTranslations("en");
        const QStringList other = keysOfTranslations(code);
        QStringList missing, extra;
        for (const QString &k : english)
            if (!other.contains(k)) missing << k;
        for (const QString &k : other)
            if (!english.contains(k)) extra << k;
        QVERIFY2(missing.isEmpty(), qPrintable(code + " lacks: " + missing.join(", ")));
        QVERIFY2(extra.isEmpty(), qPrintable(code + " has keys English lacks: " + extra.join(", ")));
    }

    // The keys the program looks up are there, with a text, and the texts are
    // the language's own rather than English copies.
    void requiredKeysTranslated_data() { sameKeysEverywhere_data(); }
    // First the keys the screens and the frame look up must exist with a non-blank text, then the
    // keys whose text equals English are counted.
    void requiredKeysTranslated() {
        QFETCH(QString, code);
        AppLocalizations table(code);
        QVERIFY(table.load());
        AppLocalizations english("en");
        QVERIFY(english.load());
        int same = 0;
        for (const QString &k : kScreenKeys + kFrameKeys) {
            const auto text = table.find(k);
            QVERIFY2(text, qPrintable(code + " lacks " + k));
            QVERIFY2(!text->trimmed().isEmpty(), qPrintable(code + " has an empty text for " + k));
        }
        for (const QString &k : table.keys())
            if (code != "en" && table.translate(k) == english.translate(k)) ++same;
        // At most 5 percent of a table may equal English, checked in whole numbers: with 400 keys,
        // 20 equal texts pass since 2000 <= 2000, and 21 fail.
        QVERIFY2(same * 100 <= table.size() * 5, qPrintable(QString("%1: %2 texts equal English").arg(code).arg(same)));
        // Pins the length of the screen key list, so adding or dropping a key there means changing
        // this count too.
        QCOMPARE(kScreenKeys.size(), 257);
    }

    // Values of other JSON kinds show as their plain text; a key one file
    // lacks fails the checked lookup there only; the plain lookup shows the key.
    void lookups() {
        // Builds its own asset root: the English file holds one key the German file lacks, and
        // values that are a number, a fraction, a boolean and null.
        const QString dir = TestEnv::dir() + "/assets-lookups";
        writeFile(dir, "en", R"({"twelve": 12, "half": 0.5, "yes": true, "none": null, "only_en": "English only"})");
        writeFile(dir, "de", R"({"twelve": 12, "half": 0.5, "yes": true, "none": null})");
        AppLocalizations::setAssetRoot(dir);
        auto en = AppLocalizationsDelegate::load("en");
        auto de = AppLocalizationsDelegate::load("de");
        QVERIFY(en && de);
        // Values that are not strings come back as their JSON text: 12, 0.5, true and null.
        QCOMPARE(en->translate("twelve"), QString("12"));
        QCOMPARE(en->translate("half"), QString("0.5"));
        QCOMPARE(en->translate("yes"), QString("true"));
        QCOMPARE(en->translate("none"), QString("null"));
        QCOMPARE(en->find("only_en"), std::optional<QString>("English only"));
        // find marks a missing key by returning nothing, and only for the file that lacks it; with
        // a fallback the plain lookup returns the fallback.
        QCOMPARE(de->find("only_en"), std::nullopt);
        QCOMPARE(de->translate("only_en", "fallback"), QString("fallback"));
        // Without a fallback the lookup returns the key itself and warns; the warning is expected
        // once here and the repeat call must not warn again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing translation key only_en for language de"));
        QCOMPARE(de->translate("only_en"), QString("only_en"));
        QCOMPARE(de->translate("only_en"), QString("only_en"));  // logged once only
        // the short forms read the current table
        AppLocalizations::setCurrent(de);
        // After setCurrent(de) the free functions read the German table: safeTranslate falls back
        // for the missing key and translate finds twelve.
        QCOMPARE(safeTranslate("only_en", "Fallback"), QString("Fallback"));
        QCOMPARE(translate("twelve"), QString("12"));
    }

    // Files that cannot serve: the table is not made and the error says why;
    // loading again replaces the table.
    void badFiles_data() {
        // Three ways a file cannot serve: absent, cut-off JSON, and a JSON array in place of an
        // object of keys.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("present");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not JSON") << QByteArray("{\"a\": ") << true;
        QTest::newRow("array") << QByteArray("[\"a\"]") << true;
    }
    void badFiles() {
        QFETCH(QByteArray, text);
        QFETCH(bool, present);
        // Each row gets its own folder named by its data tag, so a file written for one row is
        // never seen by another; the missing row gets the i18n folder but no fr.json.
        const QString dir = TestEnv::dir() + "/assets-bad-" + QTest::currentDataTag();
        QDir().mkpath(dir + "/i18n");
        if (present) writeFile(dir, "fr", text);
        AppLocalizations::setAssetRoot(dir);
        QString error;
        // load returns no table and fills error, which must not be empty.
        QVERIFY(!AppLocalizationsDelegate::load("fr", &error));
        QVERIFY(!error.isEmpty());
    }

    void reloadReplacesTable() {
        const QString dir = TestEnv::dir() + "/assets-reload";
        writeFile(dir, "it", R"({"a": "uno"})");
        AppLocalizations::setAssetRoot(dir);
        AppLocalizations t("it");
        QVERIFY(t.load());
        QCOMPARE(t.translate("a"), QString("uno"));
        // Loading the same object a second time still leaves one key, not two.
        QVERIFY(t.load());
        QCOMPARE(t.size(), 1);
    }

    // Codes are matched as written: a region suffix is dropped, so en_US resolves to en, while zh,
    // an empty code and EN in capitals are unsupported and resolve to en.
    void supportedLocales_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("en_US") << "en_US" << true << "en";
        QTest::newRow("ar") << "ar" << true << "ar";
        QTest::newRow("be is Bengali here") << "be" << true << "be";
        QTest::newRow("ch is Chinese here") << "ch" << true << "ch";
        QTest::newRow("zh") << "zh" << false << "en";
        QTest::newRow("empty") << "" << false << "en";
        QTest::newRow("EN upper") << "EN" << false << "en";
    }
    void supportedLocales() {
        QFETCH(QString, locale);
        QFETCH(bool, supported);
        QFETCH(QString, resolved);
        QCOMPARE(AppLocalizationsDelegate::isSupported(locale), supported);
        QCOMPARE(AppLocalizationsDelegate::resolve(locale), resolved);
        // None of these checks makes the delegate ask for a reload.
        QVERIFY(!AppLocalizationsDelegate::shouldReload());
    }
};

TILLVORO_TEST(TranslationsTest, "translations")
#include "tst_translations.moc"
