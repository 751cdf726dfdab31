// The cart page's and the customer step's state holders without a window.
#include "notice_spy.h"
#include "test_env.h"
#include "test_registry.h"
#include "states/cart_cubit.h"
#include "states/customer_cubit.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/system.h"
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

class CartStateTest : public QObject {
    Q_OBJECT

    static void setUser(const Json &maxDiscount, bool present) {
        // The limit member is added only when present, which separates the "no member" row from
        // the null one.
        Json user = Json{{"id", 1}, {"is_admin", true}};
        if (present) user["max_sales_discount_percent"] = maxDiscount;
        // Removes the stored user, so the row inserted next is the only loggedInUser row.
        QSqlQuery(DbProvider().database()).exec("DELETE FROM system WHERE key = 'loggedInUser'");
        System().insertUserDetails(user);
    }
    static void setBusinessDiscount(const Json &discount) {
        // The business value is a JSON array; its first element's default discount is replaced,
        // and the array is stored again as text.
        Json business = System().get("business");
        business[0]["default_sales_discount"] = discount;
        QSqlQuery(DbProvider().database()).exec("DELETE FROM system WHERE key = 'business'");
        System().insert("business", dumpJson(business));
    }

private slots:
    void init() {
        // A signed-in user and a catalogue are needed for scanning.
        QVERIFY(TestEnv::start(TestEnv::UserAndCatalogue));
    }

    void linePrice_data() {
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<int>("taxId");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("expected");
        // 100 less 10 % is 90, and 5 % tax on that is 94.5; the fixed 10 gives 90 as well, so it
        // also ends at 94.5.
        QTest::newRow("percentage 10, tax 5") << 100.0 << 3 << "percentage" << 10.0 << 94.5;
        QTest::newRow("fixed 10, tax 5") << 100.0 << 3 << "fixed" << 10.0 << 94.5;
        QTest::newRow("no discount, no tax") << 100.0 << 0 << "percentage" << 0.0 << 100.0;
        // Tax id 99 is not in the list, so no tax applies.
        QTest::newRow("unknown tax id is 0%") << 100.0 << 99 << "fixed" << 0.0 << 100.0;
        // A type other than "fixed" is taken as a percentage: 100 less 10 % is 90.
        QTest::newRow("any other type is a percentage") << 100.0 << 0 << "odd" << 10.0 << 90.0;
    }
    void linePrice() {
        QFETCH(double, unitPrice);
        QFETCH(int, taxId);
        QFETCH(QString, type);
        QFETCH(double, discount);
        QFETCH(double, expected);
        // Tax id 0 at 0 % and tax id 3 at 5 %.
        const QList<TaxEntry> taxes{{0, "tax_rate", 0}, {3, "Service 5%", 5}};
        // The result is compared exactly as a double, so the expected values are chosen to be
        // exact.
        QCOMPARE(CartCubit::calculateInlineUnitPrice(taxes, Money::fromDouble(unitPrice, 4), taxId, type,
                                                   *Decimal::fromDouble(discount))
                     .toDouble(),
                 expected);
    }

    // A user without a limit (null) still gets the business defaults and
    // may give any discount; a limit of 10 refuses 10.01 and keeps 10.
    void discountLimit_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("limit");  // JSON
        QTest::addColumn<double>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("null limit") << true << "null" << 500.0 << true;
        QTest::newRow("no member") << false << "null" << 500.0 << true;
        // The limit may come as a text or a number; 10 equals the limit and is accepted.
        QTest::newRow("limit 10, 10") << true << "\"10\"" << 10.0 << true;
        QTest::newRow("limit 10, 10.01") << true << "\"10\"" << 10.01 << false;
        QTest::newRow("numeric limit 10, 15 fixed") << true << "10" << 15.0 << false;
    }
    void discountLimit() {
        QFETCH(bool, present);
        QFETCH(QString, limit);
        QFETCH(double, typed);
        QFETCH(bool, accepted);
        setUser(*parseJson(limit), present);
        // A business default of "2.5" given as a text.
        setBusinessDiscount("2.5");
        CartCubit cubit;
        // initState reads the stored user and the business, where the default discount comes from.
        cubit.initState();
        // The business default applies whatever the limit.
        QCOMPARE(cubit.state().discountType, QString("percentage"));
        QCOMPARE(cubit.state().discountAmount.toDouble(), 2.5);
        // Typed as text, like the field; a value over the limit clears canProceed.
        cubit.setOrderDiscountText(QString::number(typed));
        QCOMPARE(cubit.state().canProceed, accepted);
    }

    // A failing scan is reported, never thrown: a broken catalogue query and
    // an unreadable price-group text.
    void failingScan() {
        CartCubit cubit;
        cubit.initState();
        // Location 2 is set before any scan.
        cubit.didChangeDependencies(Json{{"locationId", 2}});
        NoticeSpy toasts(&cubit);
        QSqlQuery q(DbProvider().database());
        // Gives one variation a price-group text that cannot be read as JSON.
        QVERIFY(q.exec("UPDATE variations SET selling_price_group = '[{broken' WHERE variation_id = "
                       "(SELECT variation_id FROM variations LIMIT 1)"));
        // The corrupted row's code, so the scan below finds that very row.
        QVERIFY(q.exec("SELECT sub_sku, sell_price_inc_tax FROM variations WHERE selling_price_group = '[{broken'") && q.next());
        const QString code = q.value(0).toString();
        cubit.getScannedProduct(code);
        QVERIFY(!toasts.isEmpty());
        // If the line is added anyway, its price must still be positive.
        if (cubit.state().cartLines.size() == 1) QVERIFY(cubit.state().cartLines[0].unitPrice->isPositive());
        toasts.clear();
        // Renaming the table makes the catalogue query fail; the table is renamed back afterwards.
        QVERIFY(q.exec("ALTER TABLE variations RENAME TO variations_gone"));
        cubit.getScannedProduct(code);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.at(0).text, QString("Failed to load products"));
        QVERIFY(q.exec("ALTER TABLE variations_gone RENAME TO variations"));
    }

    // The edited sale's customer wins over "Walk-In Customer" whether the
    // contacts are read before or after it is applied.
    void editedCustomerWins_data() {
        QTest::addColumn<bool>("contactsFirst");
        QTest::newRow("contacts first") << true;
        QTest::newRow("contacts late") << false;
    }
    void editedCustomerWins() {
        QFETCH(bool, contactsFirst);
        // Only the first five customers of the fixture are stored.
        Json records = Json::array();
        for (const Json &c : TestEnv::backend().data("customers")["customers"])
            if (records.size() < 5) records.push_back(c);
        QVERIFY(Contact().insertContact(records).ok);
        CustomerCubit cubit;
        // An edited sale (sell 4) whose customer is contact 3.
        cubit.didChangeDependencies(Json{{"locationId", 1}, {"sellId", 4}, {"customerId", 3}});
        // The contacts are read either before or after the sale's customer is applied, as the data
        // row chooses.
        if (contactsFirst) cubit.selectCustomer();
        cubit.applyArgumentCustomer();
        if (!contactsFirst) cubit.selectCustomer();
        // Customer 3 stays selected in both orders.
        QCOMPARE(jsonInt(cubit.state().selectedCustomer, "id"), std::optional<qint64>(3));
        QVERIFY(!cubit.canAddQuotation());
    }
};

TILLVORO_TEST(CartStateTest, "cart_state")
#include "tst_cart_state.moc"
