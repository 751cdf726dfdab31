// The products screen's state holder against the test back end, without a
// window: the branches and choices at start, the catalogue refresh rule, the
// location and price-group questions with their cart resets, filters,
// orders and search read page by page to the end, overlapping reads of an
// earlier filter dropped, adding by tap and by scan, the cart button, the
// route arguments of a sale being edited, and a holder closed mid-read.
#include "locale/my_localizations.h"
#include "test_env.h"
#include "test_registry.h"
#include "catalogue_pages.h"
#include "platform_doubles.h"
#include "sale_test_data.h"
#include "apis/system.h"
#include "helpers/helper.h"
#include "states/products_cubit.h"
#include "models/product_model.h"
#include "models/variations.h"
#include "platform/connectivity.h"
#include <QSignalSpy>
#include <QTest>
#include <deque>

namespace {
using namespace cataloguetest;

const QString kVariation = QStringLiteral("/connector/api/variation");

// Scripted answers to the holder's questions; records the questions asked.
struct Answers {
    std::deque<std::optional<bool>> next;  // nullopt: the dialog was closed without an answer
    QStringList asked;
    ProductsCubit::Asker asker() {
        return [this](const ProductsCubit::Question &q) -> QCoro::Task<std::optional<bool>> {
            asked << q.titleKey;
            std::optional<bool> a = next.empty() ? std::optional<bool>(false) : next.front();
            if (!next.empty()) next.pop_front();
            co_return a;
        };
    }
};

Json saleArguments(int location, qint64 sale) {
    Helper::ArgumentValues values;
    values.sellId = sale;
    return Helper::argument(location, values);
}

int openLines() { return saletest::scalar("SELECT count(*) FROM sell_lines WHERE is_completed = 0").toInt(); }

void setStampAge(const QDateTime &now, std::optional<int> seconds) {
    System().deleteKey("product_last_sync");
    if (seconds) System().insert("product_last_sync", System::dateTimeText(now.addSecs(-*seconds)));
}
}  // namespace

class ProductsCubitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ProductsCubit> cubit_;
    Answers answers_;
    QStringList toasts_;
    QStringList failures_;
    QList<QPair<Json, bool>> carts_;
    QDateTime now_ = QDateTime::currentDateTime();

    ProductsCubit &make(std::optional<Json> arguments = std::nullopt) {
        cubit_ = std::make_unique<ProductsCubit>(arguments);
        cubit_->ask = answers_.asker();
        cubit_->clock = [this] { return now_; };
        connect(cubit_.get(), &ProductsCubit::message, this, [this](const Notice &n) { (n.isError() ? failures_ : toasts_) << n.text; });
        connect(cubit_.get(), &ProductsCubit::openCart, this, [this](const Json &a, bool r) { carts_ << qMakePair(a, r); });
        cubit_->initState();
        return *cubit_;
    }
    // Made and shown, its first page read.
    ProductsCubit &start(std::optional<Json> arguments = std::nullopt) {
        ProductsCubit &c = make(arguments);
        c.didChangeDependencies();
        return c;
    }
    bool idle() { return QTest::qWaitFor([this] { return !cubit_->products()->isLoading(); }, 15000); }
    QList<qint64> loadAll() {
        for (int guard = 0; guard < 200 && !cubit_->products()->atEnd(); ++guard) {
            cubit_->products()->loadMore();
            if (!idle()) break;
        }
        return variationIds(cubit_->rows());
    }
    void choose(int location) {
        cubit_->changeLocation(location);
        QVERIFY(idle());
        QCOMPARE(cubit_->state().selectedLocationId, location);
    }
    QString lastToast() const { return toasts_.isEmpty() ? QString() : toasts_.last(); }

private slots:
    void init() {
        QVERIFY(TestEnv::start(TestEnv::UserAndCatalogue, "cashier", "cashier1234"));
        answers_ = Answers{};
        toasts_.clear();
        failures_.clear();
        carts_.clear();
        now_ = QDateTime::currentDateTime();
    }
    void cleanup() {
        cubit_.reset();
        BarcodeScanner::setInstance(nullptr);
    }

    // The branches offered, the automatic choice of a lone branch, and the lock
    // of a choice with nothing to choose.
    void branchesAtStart_data() {
        QTest::addColumn<QList<int>>("active");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<bool>("lockedOnTap");
        QTest::newRow("three branches") << QList<int>{1, 2, 3} << 0 << false;
        QTest::newRow("one branch") << QList<int>{2} << 2 << true;
        QTest::newRow("none") << QList<int>{} << 0 << true;
    }
    void branchesAtStart() {
        QFETCH(QList<int>, active);
        QFETCH(int, chosen);
        QFETCH(bool, lockedOnTap);
        auto &b = TestEnv::backend();
        for (Json &l : b.data("business_locations")) l["is_active"] = active.contains(l["id"].get<int>()) ? 1 : 0;
        QCoro::waitFor(Location().get());
        ProductsCubit &c = start();
        QVERIFY(idle());
        const ProductsState &s = c.state();
        QCOMPARE(int(s.locationList.size()), 1 + int(active.size()));
        QCOMPARE(jsonText(s.locationList[0], "name"), QString("Set Location"));
        QCOMPARE(s.selectedLocationId, chosen);
        QVERIFY(s.canAddToCart);
        QVERIFY(s.canViewProducts);
        QCOMPARE(s.currencySymbol, QString("€ "));
        // The choices start with their "select" entries, then the settings' names.
        QCOMPARE(s.categoryItems.first().label, QString("select_category"));
        QCOMPARE(s.categoryItems.size(), 1 + int(System().getCategories().size()));
        QCOMPARE(s.brandItems.first().label, QString("select_brand"));
        QCOMPARE(s.subCategoryItems.size(), 1);
        c.locationTapped();
        QCOMPARE(c.state().canChangeLocation, !lockedOnTap);
        if (lockedOnTap) {
            c.changeLocation(active.isEmpty() ? 0 : 1);
            QCOMPARE(lastToast(), translate("cannot_change_location"));
            QCOMPARE(c.state().selectedLocationId, chosen);
        }
    }

    // Before every page: a download when no stamp is recorded or more than 10
    // whole minutes have passed, and only when online.
    void refreshRule_data() {
        QTest::addColumn<int>("ageSeconds");  // -1: no stamp; below: in the future
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("downloads");
        QTest::newRow("10 min 59 s") << 659 << true << false;
        QTest::newRow("11 min") << 660 << true << true;
        QTest::newRow("no stamp") << -1 << true << true;
        QTest::newRow("stamp in the future") << -3600 << true << false;
        QTest::newRow("an hour, offline") << 3600 << false << false;
        QTest::newRow("no stamp, offline") << -1 << false << false;
    }
    void refreshRule() {
        QFETCH(int, ageSeconds);
        QFETCH(bool, online);
        QFETCH(bool, downloads);
        auto &b = TestEnv::backend();
        setStampAge(now_, ageSeconds == -1 ? std::nullopt : std::optional<int>(ageSeconds));
        const std::optional<QString> before = System().getProductLastSync();
        Connectivity::setForced(online);
        b.clearLog();
        start();
        QVERIFY(idle());
        choose(1);
        QCOMPARE(b.count("GET", kVariation) > 0, downloads);
        QCOMPARE(System().getProductLastSync() != before, downloads);
        if (ageSeconds == -1 && !online) {
            // Nothing to read without a download: the failure is shown, no rows.
            QVERIFY(failures_.contains("Failed to load products"));
            QCOMPARE(cubit_->rows().size(), size_t(0));
        } else {
            QCOMPARE(variationIds(cubit_->rows()), expectedIds(1, {}, inStockOnly()).mid(0, 10));
        }
    }

    // Location changes: the first choice empties the cart without asking;
    // later ones ask, and only "yes" goes ahead.
    void changeLocation_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("yes") << "yes";
        QTest::newRow("no") << "no";
        QTest::newRow("closed") << "closed";
    }
    void changeLocation() {
        QFETCH(QString, answer);
        saletest::addLine(0, 1, 1001, 1, 0);  // an open line of some earlier cart...
        QVERIFY(saletest::exec("UPDATE sell_lines SET sell_id = NULL"));
        QCOMPARE(openLines(), 1);
        ProductsCubit &c = start();
        QVERIFY(idle());
        choose(1);
        QVERIFY(answers_.asked.isEmpty());
        QCOMPARE(openLines(), 0);  // ...is gone without a question
        c.setCategory(1);
        c.setSubCategory(6);
        c.setBrand(1);
        c.setInStock(false);
        c.setSearchText("Coffee");
        c.submitSearch();
        QVERIFY(idle());
        c.onTapProduct(0);
        QCOMPARE(openLines(), 1);
        const int generation = c.products()->generation();
        const QList<qint64> shown = variationIds(c.rows());

        // The branch already chosen: nothing asked, nothing read.
        c.changeLocation(1);
        QVERIFY(answers_.asked.isEmpty());
        QCOMPARE(c.products()->generation(), generation);

        answers_.next = {answer == "yes" ? std::optional<bool>(true)
                                         : answer == "no" ? std::optional<bool>(false) : std::nullopt};
        c.changeLocation(2);
        QVERIFY(idle());
        QCOMPARE(answers_.asked, QStringList{"change_location"});
        const ProductsState &s = c.state();
        if (answer == "yes") {
            QCOMPARE(s.selectedLocationId, 2);
            QCOMPARE(openLines(), 0);
            QCOMPARE(s.cartCount, 0);
            QCOMPARE(s.categoryId, 0);
            QCOMPARE(s.brandId, 0);
            QCOMPARE(s.subCategoryId, 6);  // kept
            QVERIFY(s.inStock);
            QVERIFY(s.searchText.isEmpty());
            QVERIFY(s.locationChangeConfirmed);
            QVERIFY(c.products()->generation() != generation);
        } else {
            QCOMPARE(s.selectedLocationId, 1);
            QCOMPARE(openLines(), 1);
            QCOMPARE(s.categoryId, 1);
            QCOMPARE(c.products()->generation(), generation);
            QCOMPARE(variationIds(c.rows()), shown);
            QVERIFY(!s.locationChangeConfirmed);
        }
    }

    // "no" to the price-group question keeps the pricing, the cart and the
    // rows; "yes" switches the pricing, empties the cart and reads again.
    void changePriceGroup_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps the pricing") << false;
        QTest::newRow("yes switches it") << true;
    }
    void changePriceGroup() {
        QFETCH(bool, yes);
        ProductsCubit &c = start();
        QVERIFY(idle());
        choose(2);  // Harbour Kiosk prices by selling-price group 1
        QCOMPARE(c.state().sellingPriceGroupId, 1);
        // Arabica Coffee Beans: 18.50 with tax, 17.00 in group 1.
        QCOMPARE(jsonNumber(c.rows()[0], "unit_price"), 17.0);
        QCOMPARE(c.state().priceGroupItems.size(), 2);
        c.onTapProduct(0);
        c.setCategory(1);
        c.setSubCategory(6);
        QVERIFY(idle());
        const int generation = c.products()->generation();
        answers_.next = {yes};
        c.changePriceGroup(false);
        QVERIFY(idle());
        QCOMPARE(answers_.asked, QStringList{"change_selling_price_group"});
        QCOMPARE(c.state().usePriceGroup, !yes);
        QCOMPARE(openLines(), yes ? 0 : 1);
        QCOMPARE(c.products()->generation() != generation, yes);
        QCOMPARE(c.state().categoryId, yes ? 0 : 1);
        QCOMPARE(c.state().subCategoryId, 6);
        QCOMPARE(jsonNumber(c.rows()[0], "unit_price"), yes ? 18.5 : 17.0);
        // Pages read later are priced the same way as those shown.
        c.products()->loadMore();
        QVERIFY(idle());
        QCOMPARE(c.state().sellingPriceGroupId, yes ? 0 : 1);
    }

    // Filters, orders and the submitted search, read page by page to the end:
    // exactly the rows of the catalogue query, in its order.
    void filtersToTheEnd_data() {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("subCategory");
        QTest::addColumn<int>("brand");
        QTest::addColumn<bool>("inStock");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("byName");   // -1 none
        QTest::addColumn<int>("byPrice");  // -1 none
        QTest::newRow("in stock") << "" << 0 << 0 << 0 << true << "" << -1 << -1;
        QTest::newRow("everything") << "stock" << 0 << 0 << 0 << false << "" << -1 << -1;
        QTest::newRow("category") << "category=1" << 1 << 0 << 0 << true << "" << -1 << -1;
        QTest::newRow("sub-category") << "category=1 sub=7" << 1 << 7 << 0 << true << "" << -1 << -1;
        QTest::newRow("brand") << "brand=2" << 0 << 0 << 2 << true << "" << -1 << -1;
        QTest::newRow("search") << "search=organic" << 0 << 0 << 0 << true << "organic" << -1 << -1;
        QTest::newRow("name descending, price ascending") << "name name price" << 0 << 0 << 0 << true << "" << 1 << 0;
        QTest::newRow("third press of the name order") << "name name name" << 0 << 0 << 0 << true << "" << -1 << -1;
    }
    void filtersToTheEnd() {
        QFETCH(QString, actions);
        QFETCH(int, category);
        QFETCH(int, subCategory);
        QFETCH(int, brand);
        QFETCH(bool, inStock);
        QFETCH(QString, search);
        QFETCH(int, byName);
        QFETCH(int, byPrice);
        ProductsCubit &c = start();
        QVERIFY(idle());
        choose(1);
        for (const QString &a : actions.split(' ', Qt::SkipEmptyParts)) {
            const QString value = a.section('=', 1);
            if (a == "stock") c.setInStock(false);
            else if (a.startsWith("category=")) c.setCategory(value.toInt());
            else if (a.startsWith("sub=")) c.setSubCategory(value.toInt());
            else if (a.startsWith("brand=")) c.setBrand(value.toInt());
            else if (a.startsWith("search=")) {
                c.setSearchText(value);
                c.submitSearch();
            } else if (a == "name") c.stepNameOrder();
            else if (a == "price") c.stepPriceOrder();
            QVERIFY(idle());
        }
        const ProductsState &s = c.state();
        QCOMPARE(s.byAlphabets, byName < 0 ? std::nullopt : std::optional<int>(byName));
        QCOMPARE(s.byPrice, byPrice < 0 ? std::nullopt : std::optional<int>(byPrice));
        if (category) {
            QCOMPARE(s.subCategoryItems.first().label, QString("select_sub_category"));
            QCOMPARE(s.subCategoryItems.size(), 4);  // Coffee, Tea, Juice
        }
        VariationFilter f;
        f.categoryId = category;
        f.subCategoryId = subCategory;
        f.brandId = brand;
        f.inStock = inStock;
        f.byAlphabets = s.byAlphabets;
        f.byPrice = s.byPrice;
        const QList<qint64> expected = expectedIds(1, search, f);
        QVERIFY(expected.size() > 0);
        QCOMPARE(loadAll(), expected);
        QVERIFY(c.products()->atEnd());
        // At the end nothing more is read.
        const int reads = c.products()->readsStarted();
        c.scrolled(100, 100);
        c.products()->loadMore();
        QCOMPARE(c.products()->readsStarted(), reads);
    }

    // Text typed but not submitted does not change the list being paged.
    void typedSearchWaitsForEnter() {
        ProductsCubit &c = start();
        QVERIFY(idle());
        choose(1);
        c.setSearchText("organic");
        QCOMPARE(loadAll(), expectedIds(1, {}, inStockOnly()));
        c.submitSearch();
        QCOMPARE(loadAll(), expectedIds(1, "organic", inStockOnly()));
    }

    // Overlapping reads: a reload during a catalogue download gets the rows
    // of the new filter only, once, and the download runs once.
    void overlappingReadsKeepOnlyTheNewFilter() {
        auto &b = TestEnv::backend();
        ProductsCubit &c = start();
        QVERIFY(idle());
        choose(1);
        setStampAge(now_, 3600);
        backend::Override slow;
        slow.delayMs = 250;
        b.setOverride("GET", kVariation, slow);
        b.clearLog();
        c.products()->reload();  // the page read waits for a download...
        QTRY_VERIFY(b.count("GET", kVariation) >= 1);
        QVERIFY(c.products()->isLoading());
        c.setCategory(2);        // ...and the filter changes meanwhile, twice
        c.setBrand(3);
        QVERIFY(idle());
        // Every read started has completed: the download is over and its
        // answers handled.
        QVERIFY(TestEnv::settle());
        QVERIFY(!catalogueStale(now_));
        const QList<qint64> shown = variationIds(c.rows());
        VariationFilter f;
        f.categoryId = 2;
        f.brandId = 3;
        f.inStock = true;
        QCOMPARE(shown, expectedIds(1, {}, f).mid(0, 10));
        QCOMPARE(b.requests("GET", kVariation).first().queryValue("page"), QString());  // one download from page 1
        int firstPages = 0;
        for (const auto &r : b.requests("GET", kVariation)) firstPages += r.queryValue("page").isEmpty() ? 1 : 0;
        QCOMPARE(firstPages, 1);
    }

    // Taps: in stock adds an open cart line (once per variation) and marks the
    // row; out of stock and a user without selling rights add nothing.
    void tap() {
        ProductsCubit &c = start();
        QVERIFY(idle());
        choose(1);
        const qint64 variation = jsonInt(c.rows()[0], "variation_id").value_or(0);
        c.onTapProduct(0);
        QCOMPARE(lastToast(), translate("added_to_cart"));
        QCOMPARE(c.state().addedProducts, QSet<int>{0});
        QCOMPARE(c.state().cartCount, 1);
        QCOMPARE(SellDatabase().checkSellLine(variation, std::nullopt)->size(), size_t(1));
        c.onTapProduct(0);  // the same variation again: still one line
        QCOMPARE(lastToast(), translate("added_to_cart"));
        QCOMPARE(SellDatabase().checkSellLine(variation, std::nullopt)->size(), size_t(1));
        QCOMPARE(c.state().cartCount, 1);
        // Out of stock (listed once the in-stock box is cleared).
        c.setInStock(false);
        loadAll();
        int empty = -1;
        for (int i = 0; i < int(c.rows().size()) && empty < 0; ++i)
            if (jsonNumber(c.rows()[size_t(i)], "stock_available", 0) <= 0) empty = i;
        QVERIFY(empty >= 0);
        c.onTapProduct(empty);
        QCOMPARE(lastToast(), translate("out_of_stock"));
        QCOMPARE(openLines(), 1);
        // A user without "direct_sell.access".
        System().replace("user_permissions", {System::Row{std::nullopt, R"(["product.view"])"}});
        ProductsCubit &other = start();
        QVERIFY(idle());
        QVERIFY(!other.state().canAddToCart);
        other.changeLocation(1);
        QVERIFY(idle());
        other.onTapProduct(1);
        QCOMPARE(lastToast(), translate("no_sells_permission"));
        other.getScannedProduct("CIT-O");
        QCOMPARE(lastToast(), translate("no_sells_permission"));
        QCOMPARE(openLines(), 0);  // the first choice of a branch emptied the cart; nothing was added
    }

    // Scans: the first row whose sub_sku is the code (ASCII case ignored,
    // wildcards literal), also out of stock ones, together with the search text.
    void scan_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<qint64>("variation");  // the line written, 0 none
        QTest::newRow("a code") << "CIT-O" << "" << "added_to_cart" << qint64(1006);
        QTest::newRow("lower case") << "cit-o" << "" << "added_to_cart" << qint64(1006);
        QTest::newRow("a percent sign is literal") << "AB%1" << "" << "added_to_cart" << qint64(1001);
        QTest::newRow("out of stock") << "CIT-L" << "" << "out_of_stock" << qint64(0);
        QTest::newRow("unknown") << "NOPE-1" << "" << "no_product_found" << qint64(0);
        QTest::newRow("with search text matching") << "CIT-O" << "Orange" << "added_to_cart" << qint64(1006);
        QTest::newRow("with search text not matching") << "CIT-O" << "Lemon" << "no_product_found" << qint64(0);
    }
    void scan() {
        QFETCH(QString, code);
        QFETCH(QString, search);
        QFETCH(QString, toast);
        QFETCH(qint64, variation);
        ProductsCubit &c = start();
        QVERIFY(idle());
        choose(1);
        c.setSearchText(search);  // typed, not submitted: the scan still uses it
        auto scanner = std::make_shared<ScriptedBarcodeScanner>();
        scanner->answers = {code + "  ", std::nullopt};
        BarcodeScanner::setInstance(scanner);
        QCoro::waitFor(c.scanBarcode());
        QCOMPARE(lastToast(), translate(toast));
        QCOMPARE(openLines(), variation ? 1 : 0);
        if (variation) QCOMPARE(SellDatabase().checkSellLine(variation, std::nullopt)->size(), size_t(1));
        QVERIFY(c.state().addedProducts.isEmpty());  // a scanned product carries no mark
        // A cancelled scan does nothing.
        const int shown = int(toasts_.size());
        QCoro::waitFor(c.scanBarcode());
        QCOMPARE(int(toasts_.size()), shown);
        QCOMPARE(scanner->scans, 2);
    }

    // The cart button: a new cart opens over the screen with the branch; a
    // sale being edited replaces the screen whatever the count.
    void cartButton() {
        ProductsCubit &c = start();
        QVERIFY(idle());
        c.pressCart();
        QCOMPARE(lastToast(), translate("no_items_added_to_cart"));
        saletest::addLine(0, 1, 1001, 1, 0);
        QVERIFY(saletest::exec("UPDATE sell_lines SET sell_id = NULL"));
        toasts_.clear();
        c.pressCart();  // no branch chosen yet: nothing happens
        QVERIFY(toasts_.isEmpty());
        QVERIFY(carts_.isEmpty());
        choose(1);
        c.onTapProduct(0);
        c.pressCart();
        QCOMPARE(carts_.size(), 1);
        QCOMPARE(carts_[0].first, Helper::argument(1));
        QVERIFY(!carts_[0].second);
    }

    // A sale being edited: the branch of the arguments, fixed, 200 ms after
    // the screen shows; the badge counts that sale's lines and added lines
    // belong to it; the cart button replaces the screen by "/cart".
    void editingASale() {
        saletest::SaleSpec spec;
        spec.locationId = 2;
        const qint64 sale = saletest::storeSale(spec);
        QVERIFY(sale > 0);
        saletest::addLine(sale, 4, 1004, 2, 1);
        saletest::addLine(0, 1, 1001, 1, 0);  // an open line of the new cart
        QVERIFY(saletest::exec("UPDATE sell_lines SET sell_id = NULL WHERE variation_id = 1001"));
        const Json arguments = saleArguments(2, sale);
        ProductsCubit &c = start(arguments);
        QCOMPARE(c.state().selectedLocationId, 0);
        // The branch must not come before its delay: only time shows that,
        // so half the delay passes here (the one timed pause of this test).
        QTest::qWait(ProductsCubit::argumentsDelayMs / 2);
        QCOMPARE(c.state().selectedLocationId, 0);
        QTRY_COMPARE(c.state().selectedLocationId, 2);
        QVERIFY(!c.state().canChangeLocation);
        QVERIFY(idle());
        QCOMPARE(c.state().cartCount, 1);
        c.changeLocation(1);
        QCOMPARE(lastToast(), translate("cannot_change_location"));
        c.onTapProduct(0);  // Arabica Coffee Beans at branch 2
        QCOMPARE(SellDatabase().checkSellLine(1001, sale)->size(), size_t(1));
        QCOMPARE(c.state().cartCount, 2);
        QCOMPARE(c.state().selectedLocationId, 2);
        c.pressCart();
        QCOMPARE(carts_.size(), 1);
        QCOMPARE(carts_[0].first, saleArguments(2, sale));
        QVERIFY(carts_[0].second);
    }

    // A holder closed (or gone) while its page waits for a download: the page
    // touches nothing when it completes.
    void closedWhileReading() {
        auto &b = TestEnv::backend();
        backend::Override slow;
        slow.delayMs = 150;
        b.setOverride("GET", kVariation, slow);
        for (const bool destroy : {false, true}) {
            setStampAge(now_, 3600);
            ProductsCubit &c = start();
            QSignalSpy appended(c.products(), &PagedLoader::appended);
            QVERIFY(c.products()->isLoading());
            if (destroy) cubit_.reset();  // the screen goes
            else c.close();
            QTRY_VERIFY_WITH_TIMEOUT(!catalogueStale(now_), 10000);  // the download finished meanwhile
            QVERIFY(TestEnv::settle());  // and its answers were handled
            if (!destroy) {
                QCOMPARE(appended.count(), 0);
                QCOMPARE(c.rows().size(), size_t(0));
            }
        }
    }

private:
    // Whether the stamp is still the old one written by the test.
    static bool catalogueStale(const QDateTime &now) {
        const auto stamp = System().getProductLastSync();
        return !stamp || System::parseDateTimeText(*stamp).value_or(QDateTime()).secsTo(now) > 60;
    }
};

TILLVORO_TEST(ProductsCubitTest, "products_cubit")
#include "tst_products_cubit.moc"
