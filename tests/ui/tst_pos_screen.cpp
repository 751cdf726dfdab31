// The POS screen driven like a cashier against the test back end: a branch,
// tiles clicked, a quantity and a discount changed, the total read, "cash"
// pressed twice quickly giving one sale; offline, on credit, with a stored
// cart sharing a variation; the search field's Enter and a scanned code; the
// add-customer dialog; the price-group question dismissed; a screenshot.
#include "test_env.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "helpers/debouncer.h"
#include "helpers/other_helpers.h"
#include "models/sale_totals.h"
#include "locale/my_localizations.h"
#include "models/system.h"
#include "states/pos_state.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/product_model.h"
#include "models/sell.h"
#include "models/variations.h"
#include "pages/pos/cart_summary.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "platform/connectivity.h"
#include "ui/custom_snackbar.h"
#include "ui/paged_list_view.h"
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>

namespace {
const QString kSell = QStringLiteral("/connector/api/sell");

QList<QVariantMap> rows(const QString &sql) {
    QList<QVariantMap> out;
    QSqlQuery q(DbProvider().database());
    if (!q.exec(sql)) return out;
    while (q.next()) {
        QVariantMap m;
        for (int i = 0; i < q.record().count(); ++i) m[q.record().fieldName(i)] = q.value(i);
        out << m;
    }
    return out;
}

// "variation x quantity (completed)" of the sale's lines, by variation.
QString linesOf(qint64 sellId) {
    QStringList out;
    for (const QVariantMap &l : rows(QStringLiteral("SELECT variation_id, SUM(quantity) AS q, MIN(is_completed) AS c FROM "
                                                    "sell_lines WHERE sell_id = %1 GROUP BY variation_id ORDER BY variation_id")
                                         .arg(sellId)))
        out << QStringLiteral("%1x%2%3").arg(l["variation_id"].toString(), l["q"].toString(), l["c"].toInt() ? "" : " open");
    return out.join(' ');
}

bool noticeShown(const QString &text) {
    for (const SnackbarData &d : CustomSnackbarManager::snackbars())
        if (d.message == text) return true;
    return false;
}
}  // namespace

class PosScreenTest : public QObject {
    Q_OBJECT
    std::shared_ptr<RecordingSoundPlayer> sound_;
    std::shared_ptr<RecordingPrintService> printer_;

    PosScreen *open(ScreenDriver &driver) {
        driver.navigator()->pushPage(new PosScreen);
        QCoreApplication::processEvents();
        return driver.page<PosScreen>();
    }

    // Picks a branch and waits for its first tiles.
    bool pickBranch(PosScreen *pos, const QString &name) {
        if (!ScreenDriver::choose(pos->branchSelector()->choice(), name)) return false;
        return QTest::qWaitFor([&] { return pos->gridState()->rows().size() >= 3 && !pos->gridState()->isLoading(); }, 5000);
    }

    bool tap(PosScreen *pos, int tile) { return ScreenDriver::clickRow(pos->productGrid()->productView(), tile); }

    QWidget *lineButton(PosScreen *pos, int line, const char *name) {
        QCoreApplication::processEvents();
        const auto cards = pos->cartSummary()->lineCards();
        return line < cards.size() ? cards[line]->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    }

    // The receipt question after a sale, answered "no".
    bool declineReceipt() {
        QDialog *d = ScreenDriver::waitForDialog();
        return d && ScreenDriver::answer(QStringLiteral("confirmNo"));
    }

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() {
        TestEnv::reset();
        QVERIFY(TestEnv::signInWithCatalogue());
        sound_ = std::make_shared<RecordingSoundPlayer>();
        SoundPlayer::setInstance(sound_);
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    void cleanup() {
        SoundPlayer::setInstance(nullptr);
        Connectivity::setForced(true);
    }

    void cashSaleRecordedOnce() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pos);
        // Nothing is listed and the customer cannot be chosen before a branch.
        QVERIFY(!pos->customerSelector()->searchField()->isEnabled());
        QVERIFY(!pos->productGrid()->searchField()->isEnabled());
        QVERIFY(pos->gridState()->rows().empty());
        QVERIFY(pickBranch(pos, "Main Street Store"));
        QTRY_VERIFY(pos->productGrid()->searchField()->hasFocus());

        const Json tiles = pos->gridState()->rows();
        for (int i : {0, 1, 2}) QVERIFY(tap(pos, i));
        QCOMPARE(pos->state()->cart()->count(), 3);
        QVERIFY(ScreenDriver::click(lineButton(pos, 1, "linePlus")));  // 2 of the second product
        QCOMPARE(pos->state()->cart()->quantityAt(1), 2.0);
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->discountTypeChoice(), "Fixed"));
        QLineEdit *discount = pos->cartSummary()->discountField();
        ScreenDriver::clearField(discount);
        ScreenDriver::type(discount, "-2.555");  // no sign, two decimals
        QCOMPARE(discount->text(), QString("2.55"));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->taxChoice(), "VAT 7%"));

        // The line amounts and the order figures at the currency precision.
        const auto lineAmount = [&](int i, int quantity) {
            return SaleTotals::lineAmount(Money::read(tiles[size_t(i)], "unit_price", Money::zero(4)), Decimal::of(quantity));
        };
        const Money sum = lineAmount(0, 1) + lineAmount(1, 2) + lineAmount(2, 1);
        const Money total = SaleTotals::order(sum, "fixed", *Decimal::parse("2.55"), Decimal::of(7)).total;
        const QString shown = Helper::formatCurrency(total);
        QVERIFY2(pos->totalPayable()->text().contains(shown), qPrintable(pos->totalPayable()->text()));
        QVERIFY(pos->cartSummary()->totalText()->text().contains(shown));
        const QString secondAmount = pos->cartSummary()->lineCards()[1]->findChild<QLabel *>("lineAmount")->text();
        QVERIFY(secondAmount.contains(Helper::formatCurrency(lineAmount(1, 2))));

        // The upload takes a while; the cashier presses again and hits F9.
        backend::Override slow;
        slow.delayMs = 500;
        TestEnv::backend().setOverride("POST", kSell, slow);
        QTest::mouseClick(pos->cashButton(), Qt::LeftButton);
        QTest::mouseClick(pos->cashButton(), Qt::LeftButton);
        QTest::keyClick(pos->productGrid()->searchField(), Qt::Key_F9);
        QTest::mouseClick(pos->creditButton(), Qt::LeftButton);
        QVERIFY(declineReceipt());
        QTRY_VERIFY(!pos->state()->isSubmitting());
        QTest::qWait(100);

        const auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        const qint64 id = sells[0]["id"].toLongLong();
        QCOMPARE(sells[0]["status"].toString(), QString("final"));
        QCOMPARE(sells[0]["invoice_amount"].toDouble(), total.toDouble());
        QCOMPARE(sells[0]["pending_amount"].toDouble(), 0.0);
        QCOMPARE(sells[0]["discount_amount"].toDouble(), 2.55);
        QCOMPARE(sells[0]["tax_rate_id"].toInt(), 2);
        QCOMPARE(sells[0]["location_id"].toInt(), 1);
        QCOMPARE(sells[0]["contact_id"].toInt(), 1);
        QCOMPARE(sells[0]["is_synced"].toInt(), 1);
        QVERIFY(!sells[0]["transaction_id"].isNull());
        QCOMPARE(TestEnv::backend().requests("POST", kSell).size(), 1);
        QCOMPARE(TestEnv::backend().saleCount(), 1);
        const auto payments = rows("SELECT * FROM sell_payments");
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments[0]["method"].toString(), QString("cash"));
        QCOMPARE(payments[0]["amount"].toDouble(), total.toDouble());
        QCOMPARE(linesOf(id), QStringLiteral("%1x1 %2x2 %3x1")
                                  .arg(jsonText(tiles[0], "variation_id"), jsonText(tiles[1], "variation_id"),
                                       jsonText(tiles[2], "variation_id")));
        QCOMPARE(sound_->played, QStringList{"audios/success.mp3"});
        QVERIFY(noticeShown("Invoice created successfully") || noticeShown(translate("invoice_success")));

        // Ready for the next customer: empty cart and discount, walk-in, branch and tax kept.
        QCOMPARE(pos->state()->cart()->count(), 0);
        QCOMPARE(discount->text(), QString());
        QCOMPARE(jsonInt(pos->state()->selectedCustomer(), "id"), std::optional<qint64>(1));
        QCOMPARE(pos->state()->locationId(), std::optional<int>(1));
        QCOMPARE(pos->state()->cart()->taxId(), 2);
        QVERIFY(pos->totalPayable()->text().contains(Helper::formatCurrency(0.0)));
    }

    void offlineSaleKeptUnsynced() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        QVERIFY(tap(pos, 0));
        Connectivity::setForced(false);
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        const auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        QCOMPARE(sells[0]["is_synced"].toInt(), 0);
        QVERIFY(sells[0]["transaction_id"].isNull());
        QCOMPARE(TestEnv::backend().requests("POST", kSell).size(), 0);
        QCOMPARE(sound_->played, QStringList{"audios/success.mp3"});
    }

    // A sale on credit: "pending" with the whole total due, a payment of 0,
    // and its lines completed, so the next sale does not take them over.
    void creditSaleLinesCompleted() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        QVERIFY(tap(pos, 0));
        QVERIFY(tap(pos, 1));
        const double total = pos->state()->cart()->total().toDouble();
        QVERIFY(ScreenDriver::click(pos->creditButton()));
        QVERIFY(declineReceipt());
        QTRY_VERIFY(!pos->state()->isSubmitting());
        auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        const qint64 credit = sells[0]["id"].toLongLong();
        QCOMPARE(sells[0]["status"].toString(), QString("pending"));
        QCOMPARE(sells[0]["pending_amount"].toDouble(), total);
        const auto payments = rows("SELECT * FROM sell_payments");
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments[0]["method"].toString(), QString("card"));
        QCOMPARE(payments[0]["amount"].toDouble(), 0.0);
        QCOMPARE(rows(QStringLiteral("SELECT * FROM sell_lines WHERE sell_id = %1 AND is_completed = 1").arg(credit)).size(), 2);

        QVERIFY(tap(pos, 2));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QTRY_VERIFY(!pos->state()->isSubmitting());
        QCOMPARE(rows(QStringLiteral("SELECT * FROM sell_lines WHERE sell_id = %1").arg(credit)).size(), 2);
        QCOMPARE(rows("SELECT * FROM sell").size(), 2);
    }

    // The stored cart (filled on the products screen) and the POS cart hold
    // the same variation: the sale's lines hold both quantities.
    void storedCartSharesVariation() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        const Json tile = pos->gridState()->rows()[0];
        QVERIFY(*Sell().addToCart(tile, std::nullopt) > 0);
        QVERIFY(tap(pos, 0));
        QVERIFY(tap(pos, 0));
        QCOMPARE(pos->state()->cart()->quantityAt(0), 2.0);
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QTRY_VERIFY(!pos->state()->isSubmitting());
        const auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        QCOMPARE(linesOf(sells[0]["id"].toLongLong()), jsonText(tile, "variation_id") + "x3");
        QCOMPARE(rows("SELECT * FROM sell_lines WHERE sell_id IS NULL").size(), 0);
    }

    // Enter in the search field: a scanned code adds its product at once;
    // a name searches without waiting for the debounce.
    void searchAndScan() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        QLineEdit *search = pos->productGrid()->searchField();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(search, "ABX1");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(pos->state()->cart()->count(), 1);
        QCOMPARE(jsonInt(pos->state()->cart()->lines()[0], "variation_id"), std::optional<qint64>(1002));
        QCOMPARE(search->text(), QString());
        QTest::keyClicks(search, "ABX1");  // scanned again: one more of it
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(pos->state()->cart()->quantityAt(0), 2.0);

        QTest::keyClicks(search, "tea");
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(!pos->productGrid()->debouncer()->isPending());
        QTRY_VERIFY(!pos->gridState()->isLoading());
        QVERIFY(!pos->gridState()->rows().empty());
        for (const Json &r : pos->gridState()->rows()) QVERIFY(jsonText(r, "display_name").contains("Tea", Qt::CaseInsensitive));
    }

    // Overlapping reads: a page read for the old branch never reaches the grid.
    void branchSwitchDropsStalePages() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        // An old stamp: the next read downloads first, slowly.
        System().insertProductLastSyncDateTimeNow();
        QSqlQuery(DbProvider().database()).exec("UPDATE system SET value = '2020-01-01 00:00:00.000' WHERE key = 'product_last_sync'");
        backend::Override slow;
        slow.delayMs = 300;
        TestEnv::backend().setOverride("GET", "/connector/api/variation", slow);
        pos->gridState()->setSearchText("a");
        pos->gridState()->search();
        QVERIFY(ScreenDriver::choose(pos->branchSelector()->choice(), "Harbour Kiosk"));
        QTRY_VERIFY_WITH_TIMEOUT(!pos->gridState()->isLoading() && !pos->gridState()->rows().empty(), 10000);
        QTest::qWait(400);
        VariationFilter inStock;
        inStock.inStock = true;
        const Variations::Page expected = Variations().get(2, 1, {}, inStock);
        QCOMPARE(pos->gridState()->rows().size(), expected.rows.size());
        for (size_t i = 0; i < expected.rows.size(); ++i)
            QCOMPARE(jsonInt(pos->gridState()->rows()[i], "variation_id"), jsonInt(expected.rows[i], "variation_id"));
    }

    // Branch 2 prices by its group. Dismissing the question changes nothing;
    // "yes" empties the cart and prices by default prices.
    void priceGroupQuestion() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Harbour Kiosk"));
        QComboBox *choice = pos->productGrid()->priceGroupChoice();
        QTRY_VERIFY(choice->isVisible());
        QVERIFY(tap(pos, 0));
        const Json before = pos->gridState()->rows();
        QVERIFY(ScreenDriver::choose(choice, translate("no_price_group_selected")));
        QDialog *question = ScreenDriver::waitForDialog();
        QVERIFY(question);
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(!question->isVisible());
        QVERIFY(pos->gridState()->usePriceGroup());
        QCOMPARE(pos->state()->cart()->count(), 1);
        QCOMPARE(pos->gridState()->rows(), before);
        QTRY_COMPARE(choice->currentData().toBool(), true);

        QVERIFY(ScreenDriver::choose(choice, translate("no_price_group_selected")));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_VERIFY(!pos->gridState()->usePriceGroup());
        QCOMPARE(pos->state()->cart()->count(), 0);
        QTRY_VERIFY(!pos->gridState()->rows().empty() && !pos->gridState()->isLoading());
        VariationFilter inStock;
        inStock.inStock = true;
        const Variations::Page page = Variations().get(2, 1, {}, inStock);
        QCOMPARE(pos->gridState()->rows().size(), page.rows.size());
        for (size_t i = 0; i < page.rows.size(); ++i)
            QCOMPARE(jsonNumber(pos->gridState()->rows()[i], "unit_price"), jsonNumber(page.rows[i], "default_sell_price"));
    }

    // A discount above the sum refuses the sale.
    void totalBelowZeroRefused() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        QVERIFY(tap(pos, 0));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->discountTypeChoice(), translate("percentage")));
        QLineEdit *discount = pos->cartSummary()->discountField();
        ScreenDriver::clearField(discount);
        ScreenDriver::type(discount, "150");
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QTest::qWait(50);
        QVERIFY(noticeShown(translate("total_below_zero")));
        QCOMPARE(rows("SELECT * FROM sell").size(), 0);
        QCOMPARE(pos->state()->cart()->count(), 1);
        QVERIFY(sound_->played.isEmpty());
    }

    // The add-customer dialog creates the customer on the server and the
    // sale carries the server's id; offline it stays open and says so.
    void addCustomer() {
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::click(pos->customerSelector()->addButton()));
        auto *dialog = qobject_cast<AddCustomerDialog *>(ScreenDriver::waitForDialog());
        QVERIFY(dialog);
        QVERIFY(ScreenDriver::click(dialog->addButton()));
        QVERIFY(dialog->nameError()->isVisible());
        QVERIFY(dialog->phoneError()->isVisible());
        ScreenDriver::type(dialog->nameField(), "Greta");
        ScreenDriver::type(dialog->phoneField(), "0701234567");
        Connectivity::setForced(false);
        QVERIFY(ScreenDriver::click(dialog->addButton()));
        QTRY_VERIFY(dialog->formError()->isVisible());
        QCOMPARE(dialog->formError()->text(), translate("check_connectivity"));
        QVERIFY(dialog->isVisible());
        Connectivity::setForced(true);
        QVERIFY(ScreenDriver::click(dialog->addButton()));
        QTRY_VERIFY(!dialog->isVisible());
        const auto created = TestEnv::backend().requests("POST", "/connector/api/contactapi");
        QCOMPARE(created.size(), 1);
        const auto id = jsonInt(pos->state()->selectedCustomer(), "id");
        QVERIFY(id && *id > 1000);
        QCOMPARE(rows(QStringLiteral("SELECT * FROM contact WHERE id = %1").arg(*id)).size(), 1);
        QVERIFY(pos->customerSelector()->searchField()->text().startsWith("Greta"));

        QVERIFY(tap(pos, 0));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QTRY_VERIFY(!pos->state()->isSubmitting());
        const auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        QCOMPARE(sells[0]["contact_id"].toLongLong(), *id);
        QCOMPARE(sells[0]["is_synced"].toInt(), 1);
    }

    // Searching customers by a part of the mobile, case ignored; Enter picks.
    void customerSearch() {
        QVERIFY(::Contact().insertContact(Json{{"id", 501}, {"name", "anna lind"}, {"mobile", "0709876543"}}).ok);
        QVERIFY(::Contact().insertContact(Json{{"id", 502}, {"name", "Bo Ek"}, {"mobile", "0701112222"}}).ok);
        ScreenDriver driver;
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        QLineEdit *field = pos->customerSelector()->searchField();
        ScreenDriver::type(field, "ANNA");
        QTRY_VERIFY(pos->customerSelector()->suggestions()->isVisible());
        QCOMPARE(pos->customerSelector()->suggestions()->count(), 1);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(jsonInt(pos->state()->selectedCustomer(), "id"), std::optional<qint64>(501));
        QCOMPARE(field->text(), QString("anna lind (0709876543)"));
        ScreenDriver::clearField(field);
        ScreenDriver::type(field, "1112");  // a part of the mobile
        QTRY_COMPARE(pos->customerSelector()->suggestions()->count(), 1);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(jsonInt(pos->state()->selectedCustomer(), "id"), std::optional<qint64>(502));
    }

    // A filled cart under xvfb-run, for a person to look at.
    void screenshot() {
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("TILLVORO_SCREENSHOT_DIR not set");
        ScreenDriver driver(QSize(1366, 800));
        PosScreen *pos = open(driver);
        QVERIFY(pickBranch(pos, "Main Street Store"));
        for (int i : {0, 1, 2, 3, 1}) QVERIFY(tap(pos, i));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->taxChoice(), "VAT 7%"));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->discountTypeChoice(), translate("fixed")));
        ScreenDriver::clearField(pos->cartSummary()->discountField());
        ScreenDriver::type(pos->cartSummary()->discountField(), "5");
        pos->productGrid()->searchField()->setFocus();
        QTest::qWait(3500);  // notices gone, pictures in
        QVERIFY(driver.window()->grab().save(dir + "/pos_screen.png"));
    }
};

TILLVORO_TEST(PosScreenTest, "pos_screen")
#include "tst_pos_screen.moc"
