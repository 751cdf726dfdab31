// What a cashier types into a search field is text: SQL quotes, LIKE's
// wildcards, backslashes and semicolons find exactly the rows that hold
// them, in every search field of the selling road (the products screen, the
// POS product search, the POS customer search, the customer step) and in the
// code a scanner types. No error shows, and nothing stored changes. (The
// sales list and the brands screen have no search field.)
#include "test_env.h"
#include "test_registry.h"
#include "screen_driver.h"
#include "states/customer_cubit.h"
#include "helpers/debouncer.h"
#include "states/pos_screen_state.h"
#include "states/products_cubit.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/product_model.h"
#include "models/variations.h"
#include "pages/customer/customer_page.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "pages/products/products.h"
#include "ui/choice_box.h"
#include "ui/custom_snackbar.h"
#include "ui/paged_list_view.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTest>

namespace {
// Catalogue rows whose names and codes hold the characters, with look-alikes
// that a wildcard would find as well; all sold and stocked at branch 1.
const QList<QPair<QString, QString>> kProducts{
    {"O'Neil's Oat Bar", "ON-1"},        {"Bob \"Big\" Biscuit", "BB-1"},
    {"100% Apple Juice", "AJ-100"},      {"1005 Apple Cider", "AC-1005"},
    {"Tea_Time Mix", "TT_1"},            {"Tea-Time Mix", "TT-1"},
    {"Back\\Slash Snack", "BS\\1"},      {"Backslash Snack", "BS-2"},
    {"Salt; Pepper Crisps", "SP;1"},     {"Salt Pepper Crisps", "SP-2"},
};
// Customers of the same kind (name, mobile).
const QList<QPair<QString, QString>> kCustomers{
    {"O'Neil Anna", "0701"},         {"Bob \"Big\" Berg", "0702"},   {"100% Fresh AB", "0703"},
    {"1005 Trading", "0704"},        {"Tea_Time Cafe", "07_05"},     {"Tea-Time Cafe", "07-06"},
    {"Back\\Slash Ltd", "0707"},     {"Salt; Pepper Inc", "0708"},   {"Salt Pepper Inc", "0709"},
};

Json extraRecord(const Json &model, int n, const QString &name, const QString &sku) {
    Json r = model;
    const int product = 9000 + n, variation = 90000 + n;
    r["product_id"] = product;
    r["variation_id"] = variation;
    r["product_name"] = ss(name);
    r["sub_sku"] = ss(sku);
    r["sku"] = ss(sku);
    r["enable_stock"] = 1;
    for (Json &l : r["product_locations"]) l["pivot"]["product_id"] = product;
    r["variation_location_details"] = Json::array({Json{{"id", 900000 + n}, {"product_id", product},
                                                        {"product_variation_id", product}, {"variation_id", variation},
                                                        {"location_id", 1}, {"qty_available", "5.0000"}}});
    return r;
}

// Stock at branch 1 by the catalogue's rule (no local sales in these tests).
bool stockedAtBranch1(const Json &r) {
    bool sold = false;
    for (const Json &l : r["product_locations"])
        if (jsonInt(l["pivot"], "location_id") == 1) sold = true;
    if (!sold) return false;
    for (const Json &d : r["variation_location_details"])
        if (jsonInt(d, "location_id") == 1) return jsonNumber(d, "qty_available") > 0;
    return jsonInt(r, "enable_stock") == 0;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

int count(const QString &table) {
    QSqlQuery q(DbProvider().database());
    return q.exec("SELECT count(*) FROM " + table) && q.next() ? q.value(0).toInt() : -1;
}

QStringList shownNames(QAbstractItemView *view) {
    QStringList out;
    for (int i = 0; i < view->model()->rowCount(); ++i) out << view->model()->index(i, 0).data().toString();
    return out;
}

bool errorShown() {
    for (const SnackbarData &d : CustomSnackbarManager::snackbars())
        if (d.isError) return true;
    return false;
}
}  // namespace

class SearchTextTest : public QObject {
    Q_OBJECT

    QMap<QString, int> before_;

    // Every product of branch 1 in stock whose stored name or code holds the
    // term (ASCII case ignored, as the catalogue search does), by the name
    // the screens show.
    static QStringList productsHolding(const QString &term) {
        QStringList out;
        for (const Json &r : TestEnv::backend().data("variations")["data"]) {
            if (!stockedAtBranch1(r)) continue;
            const QString name = Variations::displayName(r);
            if (name.contains(term, Qt::CaseInsensitive) || jsonText(r, "sub_sku").contains(term, Qt::CaseInsensitive))
                out << ProductModel::shownName(name);  // as the screens show it
        }
        return sorted(out);
    }
    static QStringList customersHolding(const QString &term, Qt::CaseSensitivity cs) {
        QStringList out;
        for (const auto &[name, mobile] : kCustomers)
            if (name.contains(term, cs) || mobile.contains(term, cs)) out << name;
        return sorted(out);
    }

    void snapshot() {
        before_.clear();
        for (const char *t : {"sell", "sell_lines", "sell_payments", "contact", "variations", "system"}) before_[t] = count(t);
    }
    void nothingElseChanged() {
        for (auto it = before_.cbegin(); it != before_.cend(); ++it) QCOMPARE(count(it.key()), it.value());
        QVERIFY(!errorShown());
    }

    static void terms() {
        QTest::addColumn<QString>("term");
        QTest::newRow("apostrophe") << "O'Neil";
        QTest::newRow("double quotes") << "\"Big\"";
        QTest::newRow("percent after text") << "100%";
        QTest::newRow("percent alone") << "%";
        QTest::newRow("underscore after text") << "Tea_";
        QTest::newRow("underscore alone") << "_";
        QTest::newRow("backslash in text") << "k\\S";
        QTest::newRow("backslash alone") << "\\";
        QTest::newRow("semicolon") << "; Pepper";
        QTest::newRow("statement after a quote") << "'; DROP TABLE sell; --";
        QTest::newRow("always true") << "\" OR \"1\"=\"1";
        QTest::newRow("wildcards and quote") << "%'_";
    }

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() {
        TestEnv::reset();
        Json &records = TestEnv::backend().data("variations")["data"];
        const Json model = records[0];
        for (int i = 0; i < kProducts.size(); ++i) records.push_back(extraRecord(model, i + 1, kProducts[i].first, kProducts[i].second));
        QVERIFY(TestEnv::signInWithCatalogue());
        for (int i = 0; i < kCustomers.size(); ++i)
            QVERIFY(::Contact().insertContact(Json{{"id", 800 + i}, {"name", ss(kCustomers[i].first)},
                                                   {"mobile", ss(kCustomers[i].second)}}).ok);
        snapshot();
    }

    void productsScreen_data() { terms(); }
    void productsScreen() {
        QFETCH(QString, term);
        ScreenDriver driver;
        QVERIFY(driver.open("/products"));
        auto *screen = driver.page<Products>();
        QVERIFY(screen);
        auto idle = [&] { return QTest::qWaitFor([&] { return !screen->cubit()->products()->isLoading(); }, 10000); };
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        QVERIFY(idle());
        ScreenDriver::type(screen->searchField(), term);
        ScreenDriver::press(screen->searchField(), Qt::Key_Return);
        QVERIFY(idle());
        const QStringList expected = productsHolding(term);
        QVERIFY(expected.size() <= 10);
        QCOMPARE(sorted(shownNames(screen->productView())), expected);
        if (expected.isEmpty()) QTRY_COMPARE(screen->notice()->text(), translate("no_products_found"));
        QCOMPARE(screen->searchField()->text(), term);
        nothingElseChanged();
    }

    void posProductSearch_data() { terms(); }
    void posProductSearch() {
        QFETCH(QString, term);
        ScreenDriver driver;
        driver.navigator()->pushPage(new PosScreen);
        auto *pos = driver.page<PosScreen>();
        QVERIFY(pos);
        QVERIFY(ScreenDriver::choose(pos->branchSelector()->choice(), "Main Street Store"));
        QTRY_VERIFY(!pos->gridState()->rows().empty() && !pos->gridState()->isLoading());
        QLineEdit *search = pos->productGrid()->searchField();
        ScreenDriver::type(search, term);
        // The search runs a second after the last key.
        QTRY_VERIFY_WITH_TIMEOUT(!pos->productGrid()->debouncer()->isPending() && !pos->gridState()->isLoading(), 5000);
        QCOMPARE(sorted(shownNames(pos->productGrid()->productView())), productsHolding(term));
        QCOMPARE(pos->state()->cart()->count(), 0);
        nothingElseChanged();
    }

    void posCustomerSearch_data() { terms(); }
    void posCustomerSearch() {
        QFETCH(QString, term);
        ScreenDriver driver;
        driver.navigator()->pushPage(new PosScreen);
        auto *pos = driver.page<PosScreen>();
        QVERIFY(ScreenDriver::choose(pos->branchSelector()->choice(), "Main Street Store"));
        QLineEdit *field = pos->customerSelector()->searchField();
        QTRY_VERIFY(field->isEnabled());
        ScreenDriver::type(field, term);
        QStringList shown;
        QListWidget *list = pos->customerSelector()->suggestions();
        for (int i = 0; list->isVisible() && i < list->count(); ++i) shown << list->item(i)->text().section('\n', 0, 0);
        QCOMPARE(sorted(shown), customersHolding(term, Qt::CaseInsensitive));
        nothingElseChanged();
    }

    void customerStepSearch_data() { terms(); }
    void customerStepSearch() {
        QFETCH(QString, term);
        ScreenDriver driver;
        QVERIFY(driver.open("/customer", Json{{"locationId", 1}}));
        auto *page = driver.page<CustomerPage>();
        QVERIFY(page);
        ScreenDriver::type(page->searchField(), term);
        QStringList shown;
        for (int i = 0; i < page->results()->count(); ++i) {
            const auto entry = parseJson(page->results()->item(i)->data(Qt::UserRole).toString());
            QVERIFY(entry);
            shown << jsonText(*entry, "name");
        }
        QCOMPARE(sorted(shown), customersHolding(term, Qt::CaseSensitive));
        nothingElseChanged();
    }

    // A scanner types a code and Enter into the POS search: only the product
    // whose code is exactly that is added; a code with wildcards in it adds
    // nothing (it is then searched for as text).
    void scannedCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("added");  // the display name, "" for none
        QTest::newRow("percent in the code") << "AB%1" << "Arabica Coffee Beans DUMMY  DUMMY";
        QTest::newRow("underscore in the code") << "TT_1" << "Tea_Time Mix DUMMY  DUMMY";
        QTest::newRow("backslash in the code") << "BS\\1" << "Back\\Slash Snack DUMMY  DUMMY";
        QTest::newRow("semicolon in the code") << "SP;1" << "Salt; Pepper Crisps DUMMY  DUMMY";
        QTest::newRow("underscore for a letter") << "AB_1" << "";
        QTest::newRow("percent for the rest") << "TT%" << "";
        QTest::newRow("quote") << "ON-1'" << "";
    }
    void scannedCode() {
        QFETCH(QString, code);
        QFETCH(QString, added);
        ScreenDriver driver;
        driver.navigator()->pushPage(new PosScreen);
        auto *pos = driver.page<PosScreen>();
        QVERIFY(ScreenDriver::choose(pos->branchSelector()->choice(), "Main Street Store"));
        QTRY_VERIFY(!pos->gridState()->rows().empty() && !pos->gridState()->isLoading());
        QLineEdit *search = pos->productGrid()->searchField();
        QTest::keyClicks(search, code);
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_VERIFY(!pos->gridState()->isLoading());
        if (added.isEmpty()) {
            QCOMPARE(pos->state()->cart()->count(), 0);
            // Nothing holds the code as it stands: the cashier is told, and the
            // field is empty for the next scan.
            QCOMPARE(productsHolding(code), QStringList{});
            QCOMPARE(search->text(), QString());
            QVERIFY(pos->gridState()->searchText().isEmpty());
            // The one error notice names the code; nothing else went wrong.
            QStringList errors;
            for (const SnackbarData &d : CustomSnackbarManager::snackbars())
                if (d.isError) errors << d.message;
            QCOMPARE(errors, QStringList{translate("no_product_for_code").arg(code)});
            for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
        } else {
            QCOMPARE(pos->state()->cart()->count(), 1);
            QCOMPARE(pos->state()->cart()->lines()[0].displayName, added);
            QCOMPARE(search->text(), QString());
        }
        nothingElseChanged();
    }
};

TILLVORO_TEST(SearchTextTest, "search_text")
#include "tst_search_text.moc"
