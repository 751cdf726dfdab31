// The POS screen driven like a cashier against the test back end: a branch,
// tiles clicked, a quantity and a discount changed, the total read, "cash"
// pressed twice quickly giving one sale; offline, on credit, with a stored
// cart sharing a variation; the search field's Enter and a scanned code; the
// add-customer dialog; the price-group question dismissed; a screenshot.
#include "test_env.h"
#include "test_registry.h"
#include "platform_doubles.h"
#include "apis/http.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "helpers/debouncer.h"
#include "helpers/helper.h"
#include "models/sale_totals.h"
#include "locale/my_localizations.h"
#include "models/system.h"
#include "states/pos_screen_state.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/product_model.h"
#include "models/sell.h"
#include "models/variations.h"
#include "pages/pos/cart_summary.h"
#include "pages/pos/pos_screen.h"
#include "pages/pos/pos_selectors.h"
#include "pages/pos/product_grid.h"
#include "pages/products/product_views.h"
#include "platform/connectivity.h"
#include "ui/app_theme.h"
#include "ui/confirm_dialog.h"
#include "ui/custom_snackbar.h"
#include "ui/shown_text.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include <QCalendarWidget>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QTimeEdit>
#include <cmath>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSignalSpy>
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

// The share of pixels dark enough to be text (luminance below 110).
double darkShare(const QImage &image) {
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 110) ++dark;
    return image.isNull() ? 0 : double(dark) / (image.width() * image.height());
}

// The window with the open list of a drop-down painted over it where it shows.
QImage withPopup(QWidget *window, QComboBox *box) {
    QImage shot = window->grab().toImage();
    if (box && box->view()->isVisible()) {
        QWidget *popup = box->view()->window();
        QPainter p(&shot);
        p.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    return shot;
}

// The notices shown after the one with that key (0: all), oldest first.
quint64 lastNoticeKey() {
    const QList<SnackbarData> queue = CustomSnackbarManager::snackbars();
    return queue.isEmpty() ? 0 : queue.last().key;
}
QStringList noticesAfter(quint64 key) {
    QStringList out;
    for (const SnackbarData &d : CustomSnackbarManager::snackbars())
        if (d.key > key) out << d.message;
    return out;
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

    QWidget *lineButton(PosScreen *pos, int line, const char *name) {
        QCoreApplication::processEvents();
        const auto cards = pos->cartSummary()->lineCards();
        return line < cards.size() ? cards[line]->findChild<QWidget *>(QString::fromLatin1(name)) : nullptr;
    }

    // The save done and every upload of the screen answered.
    static bool settled(PosScreen *pos, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return !pos->state()->isSubmitting() && pos->state()->uploadsPending() == 0; },
                               timeoutMs);
    }

    // The first tile whose product tracks its stock, with a whole stock of at least `least`.
    static int tileWithStock(PosScreen *pos, double least) {
        const Json &rows = pos->gridState()->rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            const double stock = jsonNumber(rows[i], "stock_available", 0);
            if (jsonInt(rows[i], "enable_stock") != std::optional<qint64>(0) && stock >= least && stock <= 50 &&
                stock == std::floor(stock))
                return int(i);
        }
        return -1;
    }

    static int tileOf(PosScreen *pos, qint64 variationId) {
        const Json &rows = pos->gridState()->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (jsonInt(rows[i], "variation_id") == std::optional<qint64>(variationId)) return int(i);
        return -1;
    }

    // The receipt question after a sale, answered "no".
    bool declineReceipt() {
        QDialog *d = ScreenDriver::waitForDialog();
        return d && ScreenDriver::answer(QStringLiteral("confirmNo"));
    }

private slots:
    void init() {
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue));
        sound_ = std::make_shared<RecordingSoundPlayer>();
        SoundPlayer::setInstance(sound_);
        printer_ = std::make_shared<RecordingPrintService>();
        PrintService::setInstance(printer_);
    }
    void cleanup() {
        Money::setPrecision(2);
        SoundPlayer::setInstance(nullptr);
        Connectivity::setForced(true);
        ScreenFixture::finish();
    }

    // What the cart shows adds up at every currency precision: the line
    // amounts (each as charged), less the discount shown, plus the tax
    // shown, are the total shown, in the panel and in the bottom bar.
    void cartFiguresAddUp_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<QString>("discount");
        for (int p : {0, 2, 3}) {
            QTest::addRow("%d, no discount", p) << p << "Fixed" << "";
            QTest::addRow("%d, percentage", p) << p << "Percentage" << "12.5";
            QTest::addRow("%d, fixed", p) << p << "Fixed" << "1.25";
        }
    }
    void cartFiguresAddUp() {
        QFETCH(int, precision);
        QFETCH(QString, discountType);
        QFETCH(QString, discount);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(pos);
        Money::setPrecision(precision);
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QTRY_VERIFY(pos->gridState()->rows().size() >= 4);
        for (int i : {0, 1, 2, 3}) QVERIFY(ScreenDriver::tapTile(pos, i));
        QVERIFY(ScreenDriver::click(lineButton(pos, 1, "linePlus")));
        QVERIFY(ScreenDriver::click(lineButton(pos, 2, "linePlus")));
        QVERIFY(ScreenDriver::click(lineButton(pos, 2, "linePlus")));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->discountTypeChoice(), discountType));
        QLineEdit *field = pos->cartSummary()->discountField();
        ScreenDriver::clearField(field);
        if (!discount.isEmpty()) ScreenDriver::type(field, discount);
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->taxChoice(), "VAT 7%"));
        QCoreApplication::processEvents();

        // The figure a label shows, at the currency precision.
        auto figure = [precision](const QString &text) {
            static const QRegularExpression number(QStringLiteral("[0-9][0-9,]*(\\.[0-9]+)?"));
            const QRegularExpressionMatch m = number.match(text);
            return m.hasMatch() ? Money::parse(m.captured(0).remove(','), precision) : std::optional<Money>();
        };
        const auto cards = pos->cartSummary()->lineCards();
        QCOMPARE(cards.size(), 4);
        Money shown = Money::zero(precision);
        QStringList read;
        for (QWidget *card : cards) {
            auto *amount = card->findChild<QLabel *>("lineAmount");
            QVERIFY(amount);
            const auto a = figure(amount->text());
            QVERIFY2(a, qPrintable(amount->text()));
            shown += *a;
            read << amount->text();
        }
        QLabel *discountShown = pos->cartSummary()->discountAmountText();
        QLabel *taxShown = pos->cartSummary()->taxAmountText();
        QCOMPARE(discountShown->isVisibleTo(pos), !discount.isEmpty());
        QVERIFY(taxShown->isVisibleTo(pos));
        if (discountShown->isVisibleTo(pos)) {
            const auto d = figure(discountShown->text());
            QVERIFY2(d && d->isPositive(), qPrintable(discountShown->text()));
            shown -= *d;
            read << "-" + discountShown->text();
        }
        const auto t = figure(taxShown->text());
        QVERIFY2(t && t->isPositive(), qPrintable(taxShown->text()));
        shown += *t;
        read << "+" + taxShown->text();
        const auto total = figure(pos->cartSummary()->totalText()->text());
        QVERIFY(total);
        read << "= " + pos->cartSummary()->totalText()->text();
        QVERIFY2(shown == *total, qPrintable(read.join(' ')));
        QVERIFY2(pos->totalPayable()->text().contains(pos->cartSummary()->totalText()->text().section(' ', 0, 0)),
                 qPrintable(pos->totalPayable()->text()));
        // each figure with exactly the currency's decimals
        const QString decimals = precision ? QStringLiteral("\\.[0-9]{%1}(?![0-9])").arg(precision) : QStringLiteral("^[^.]*$");
        for (const QString &text : read) QVERIFY2(text.contains(QRegularExpression(decimals)), qPrintable(text));
    }

    void cashSaleRecordedOnce() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(pos);
        // Nothing is listed and the customer cannot be chosen before a branch.
        QVERIFY(!pos->customerSelector()->searchField()->isEnabled());
        QVERIFY(!pos->productGrid()->searchField()->isEnabled());
        QVERIFY(pos->gridState()->rows().empty());
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QTRY_VERIFY(pos->productGrid()->searchField()->hasFocus());

        const Json tiles = pos->gridState()->rows();
        for (int i : {0, 1, 2}) QVERIFY(ScreenDriver::tapTile(pos, i));
        QCOMPARE(pos->state()->cart()->count(), 3);
        QVERIFY(ScreenDriver::click(lineButton(pos, 1, "linePlus")));  // 2 of the second product
        QCOMPARE(pos->state()->cart()->quantityAt(1), 2.0);
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->discountTypeChoice(), "Fixed"));
        QLineEdit *discount = pos->cartSummary()->discountField();
        ScreenDriver::clearField(discount);
        ScreenDriver::type(discount, "-2.555");  // no sign, two decimals
        QCOMPARE(discount->text(), QString("2.55"));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->taxChoice(), "VAT 7%"));

        // The catalogue's first three at their prices with tax: 18.50 + 2 x
        // 16.50 + 3.90 = 55.40; less 2.55 is 52.85; with 7 % (3.6995) 56.5495,
        // shown 56.55.
        const QString shown = QStringLiteral("56.55");
        QVERIFY2(pos->totalPayable()->text().contains(shown), qPrintable(pos->totalPayable()->text()));
        QVERIFY(pos->cartSummary()->totalText()->text().contains(shown));
        const QString secondAmount = pos->cartSummary()->lineCards()[1]->findChild<QLabel *>("lineAmount")->text();
        QVERIFY2(secondAmount.contains("33.00"), qPrintable(secondAmount));

        // The upload takes a while; the cashier presses again and hits F9.
        backend::Override slow;
        slow.delayMs = 500;
        TestEnv::backend().setOverride("POST", kSell, slow);
        QTest::mouseClick(pos->cashButton(), Qt::LeftButton);
        QTest::mouseClick(pos->cashButton(), Qt::LeftButton);
        QTest::keyClick(pos->productGrid()->searchField(), Qt::Key_F9);
        QTest::mouseClick(pos->creditButton(), Qt::LeftButton);
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        QVERIFY(TestEnv::settle());

        const auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        const qint64 id = sells[0]["id"].toLongLong();
        QCOMPARE(sells[0]["status"].toString(), QString("final"));
        QCOMPARE(sells[0]["invoice_amount"].toString(), shown);
        QCOMPARE(sells[0]["pending_amount"].toString(), QString("0.00"));
        QCOMPARE(sells[0]["discount_amount"].toString(), QString("2.55"));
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
        // after the upload the server's own payment line: the 56.55 taken (its total 56.5495), paid there
        QCOMPARE(payments[0]["amount"].toString(), QString("56.5500"));
        QCOMPARE(TestEnv::backend().data("sells")[0]["payment_status"], Json("paid"));
        QCOMPARE(linesOf(id), QStringLiteral("%1x1 %2x2 %3x1")
                                  .arg(jsonText(tiles[0], "variation_id"), jsonText(tiles[1], "variation_id"),
                                       jsonText(tiles[2], "variation_id")));
        QCOMPARE(sound_->played, QStringList{"audios/success.mp3"});
        QVERIFY(noticeShown("Invoice created successfully"));

        // Ready for the next customer: empty cart and discount, walk-in, branch and tax kept.
        QCOMPARE(pos->state()->cart()->count(), 0);
        QCOMPARE(discount->text(), QString());
        QCOMPARE(jsonInt(pos->state()->selectedCustomer(), "id"), std::optional<qint64>(1));
        QCOMPARE(pos->state()->locationId(), std::optional<int>(1));
        QCOMPARE(pos->state()->cart()->taxId(), 2);
        QVERIFY(pos->totalPayable()->text().contains(Helper::formatCurrency(0.0)));
    }

    // A cash sale of three products by the keyboard alone, from the screen's
    // opening to the sale on the server: no mouse click. The branch from its
    // drop-down; a scanned code, a name that one product has, and a name
    // that two have (Enter puts the focus on their first tile, an arrow
    // moves, Enter adds); Shift+Tab back into the cart for one more, the
    // tax and the discount; F9.
    void cashSaleByKeyboardAlone() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(pos);
        const auto focused = [] { return QApplication::focusWidget(); };
        // Opens the drop-down with the focus (Space), walks to the entry, Enter.
        const auto chooseByKeys = [&](QComboBox *box, const QString &text) {
            if (focused() != box || !ScreenDriver::key(Qt::Key_Space)) return false;
            QAbstractItemView *list = box->view();
            if (!QTest::qWaitFor([&] { return list->isVisible(); }) || !QTest::qWaitForWindowExposed(list->window()))
                return false;
            ScreenDriver::key(Qt::Key_Home);
            for (int guard = 0; list->currentIndex().data().toString() != text && guard < box->count(); ++guard)
                ScreenDriver::key(Qt::Key_Down);
            return list->currentIndex().data().toString() == text && ScreenDriver::key(Qt::Key_Return) &&
                   QTest::qWaitFor([&] { return !list->isVisible(); });
        };
        const auto backTo = [&](const char *name) {
            for (int guard = 0; guard < 12 && (!focused() || focused()->objectName() != QLatin1String(name)); ++guard)
                ScreenDriver::key(Qt::Key_Tab, Qt::ShiftModifier);
            return focused() && focused()->objectName() == QLatin1String(name);
        };
        // No branch yet: the keyboard starts in the branch choice; once one
        // is chosen, in the product search.
        QTRY_COMPARE(focused(), pos->branchSelector()->choice());
        QVERIFY(chooseByKeys(pos->branchSelector()->choice(), "Main Street Store"));
        QTRY_COMPARE(focused(), pos->productGrid()->searchField());
        QTRY_VERIFY(pos->gridState()->rows().size() >= 3 && !pos->gridState()->isLoading());

        QVERIFY(ScreenDriver::typeKeys("ABX1"));  // scanned: Barista Blend, 16.50 with its tax
        QVERIFY(ScreenDriver::key(Qt::Key_Return));
        QVERIFY(ScreenDriver::typeKeys("cider"));  // Apple Cider, the one product of that name, 5.50
        QVERIFY(ScreenDriver::key(Qt::Key_Return));
        QCOMPARE(pos->state()->cart()->count(), 2);
        QCOMPARE(focused(), pos->productGrid()->searchField());
        QCOMPARE(pos->productGrid()->searchField()->text(), QString());
        QVERIFY(ScreenDriver::typeKeys("citrus"));  // two of them: the tiles take the focus at the first
        QVERIFY(ScreenDriver::key(Qt::Key_Return));
        QAbstractItemView *tiles = pos->productGrid()->productView();
        QTRY_COMPARE(focused(), tiles);
        QCOMPARE(tiles->model()->rowCount(), 2);
        QCOMPARE(tiles->currentIndex().row(), 0);
        QVERIFY(ScreenDriver::key(Qt::Key_Up));  // from the first row back to the field, and down again
        QCOMPARE(focused(), pos->productGrid()->searchField());
        QVERIFY(ScreenDriver::key(Qt::Key_Down));
        QCOMPARE(focused(), tiles);
        QCOMPARE(tiles->currentIndex().row(), 0);
        QVERIFY(ScreenDriver::key(Qt::Key_Right));
        QCOMPARE(tiles->currentIndex().row(), 1);
        QVERIFY(ScreenDriver::key(Qt::Key_Return));  // Citrus Juice without flavour, 2.20
        QCOMPARE(pos->state()->cart()->count(), 3);
        QCOMPARE(focused(), pos->productGrid()->searchField());  // ready for the next code

        // Back into the cart: one more Apple Cider, by its own plus.
        QVERIFY(backTo("lineDelete"));  // the last line's
        QVERIFY(backTo("linePlus"));
        QVERIFY(backTo("lineDelete"));  // the second line's
        QVERIFY(backTo("linePlus"));
        QVERIFY(ScreenDriver::key(Qt::Key_Space));
        QCOMPARE(pos->state()->cart()->quantityAt(1), 2.0);
        QCOMPARE(focused()->objectName(), QString("linePlus"));  // the same button, the lines made anew
        QVERIFY(pos->cartSummary()->lineCards()[1]->isAncestorOf(focused()));
        // Tab on to the tax, the discount type and the discount.
        for (int guard = 0; guard < 12 && focused() != pos->cartSummary()->taxChoice(); ++guard)
            ScreenDriver::key(Qt::Key_Tab);
        QVERIFY(chooseByKeys(pos->cartSummary()->taxChoice(), "VAT 7%"));
        QVERIFY(ScreenDriver::key(Qt::Key_Tab));
        QCOMPARE(focused(), pos->cartSummary()->discountTypeChoice());
        QVERIFY(chooseByKeys(pos->cartSummary()->discountTypeChoice(), "Fixed"));
        QVERIFY(ScreenDriver::key(Qt::Key_Tab));
        QCOMPARE(focused(), pos->cartSummary()->discountField());
        QVERIFY(ScreenDriver::typeKeys("1.20"));
        // 16.50 + 2 x 5.50 + 2.20 = 29.70; less 1.20 is 28.50; with 7 % (1.995) 30.50.
        QVERIFY2(pos->totalPayable()->text().contains("30.50"), qPrintable(pos->totalPayable()->text()));
        QVERIFY(pos->cashButton()->toolTip().contains("F9"));

        TestEnv::backend().clearLog();
        QVERIFY(ScreenDriver::key(Qt::Key_F9));
        auto *receipt = qobject_cast<ConfirmDialog *>(ScreenDriver::waitForDialog());  // the receipt question: Escape, nothing printed
        QVERIFY(receipt);
        QCOMPARE(ScreenDriver::keyboardTarget(), receipt->yesButton());
        QVERIFY(ScreenDriver::key(Qt::Key_Escape));
        QTRY_VERIFY(!receipt->isVisible());
        QTRY_COMPARE(TestEnv::backend().requests("POST", kSell).size(), 1);
        QVERIFY(settled(pos));
        const Json sent = jsonMember(TestEnv::backend().requests("POST", kSell)[0].json, "sells")[0];
        QStringList lines;
        for (const Json &p : jsonMember(sent, "products"))
            lines << jsonText(p, "variation_id") + "x" + QString::number(jsonNumber(p, "quantity", 0));
        QCOMPARE(lines.join(' '), QString("1002x1 1010x2 1008x1"));
        QCOMPARE(jsonNumber(sent, "tax_rate_id"), 2.0);
        QCOMPARE(jsonText(sent, "discount_type"), QString("fixed"));
        QCOMPARE(jsonNumber(sent, "discount_amount"), 1.2);
        const Json payment = jsonMember(sent, "payments")[0];
        QCOMPARE(jsonText(payment, "method"), QString("cash"));
        QCOMPARE(jsonNumber(payment, "amount"), 30.5);
        QCOMPARE(printer_->jobs.size(), 0);
        QCOMPARE(pos->state()->cart()->count(), 0);
        QTRY_COMPARE(focused(), pos->productGrid()->searchField());

        // F1 lists the keys (F9 among them); Escape closes the list, the keyboard back in the search.
        QVERIFY(ScreenDriver::key(Qt::Key_F1));
        QWidget *help = driver.window()->findChild<QWidget *>("keyHelpDialog");
        QVERIFY(help && help->isVisible());
        QStringList keys;
        for (QLabel *l : help->findChildren<QLabel *>("keyHelpKeys")) keys << l->text();
        QVERIFY2(keys.contains("F9") && keys.contains("F8") && keys.contains("F1"), qPrintable(keys.join(", ")));
        QVERIFY(ScreenDriver::key(Qt::Key_Escape));
        QTRY_VERIFY(!driver.window()->findChild<QWidget *>("keyHelpDialog"));
        QCOMPARE(focused(), pos->productGrid()->searchField());
    }

    // A line deleted from the keyboard: its delete key, the question
    // answered with Enter; the keyboard stays in the cart, on the delete key
    // of the line that took its place, and on the tax once the cart is empty.
    void cartLineDeletedByKeyboard() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        for (int i : {0, 1}) QVERIFY(ScreenDriver::tapTile(pos, i));
        const std::optional<qint64> second = pos->state()->cart()->lines()[1].variationId;
        const auto deleteLine = [&](int line) {
            QWidget *remove = lineButton(pos, line, "lineDelete");
            if (!remove) return false;
            if (ScreenDriver::keyboardTarget() != remove) remove->setFocus(Qt::TabFocusReason);
            if (ScreenDriver::keyboardTarget() != remove || !ScreenDriver::key(Qt::Key_Space)) return false;
            QDialog *question = ScreenDriver::waitForDialog();
            return question && ScreenDriver::key(Qt::Key_Return) && QTest::qWaitFor([&] { return !question->isVisible(); });
        };
        QVERIFY(deleteLine(0));
        QTRY_COMPARE(pos->state()->cart()->count(), 1);
        QCOMPARE(pos->state()->cart()->lines()[0].variationId, second);
        QTRY_COMPARE(ScreenDriver::keyboardTarget(), lineButton(pos, 0, "lineDelete"));
        QVERIFY(deleteLine(0));
        QTRY_COMPARE(pos->state()->cart()->count(), 0);
        QTRY_COMPARE(ScreenDriver::keyboardTarget(), static_cast<QWidget *>(pos->cartSummary()->taxChoice()));
    }

    void offlineSaleKeptUnsynced() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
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
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::tapTile(pos, 1));
        QVERIFY(pos->totalPayable()->text().contains("35.00"));  // 18.50 + 16.50
        QVERIFY(ScreenDriver::click(pos->creditButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        const qint64 credit = sells[0]["id"].toLongLong();
        QCOMPARE(sells[0]["status"].toString(), QString("pending"));
        QCOMPARE(sells[0]["pending_amount"].toString(), QString("35.00"));
        const auto payments = rows("SELECT * FROM sell_payments");
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments[0]["method"].toString(), QString("card"));
        QCOMPARE(payments[0]["amount"].toDouble(), 0.0);
        QCOMPARE(rows(QStringLiteral("SELECT * FROM sell_lines WHERE sell_id = %1 AND is_completed = 1").arg(credit)).size(), 2);

        QVERIFY(ScreenDriver::tapTile(pos, 2));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        QCOMPARE(rows(QStringLiteral("SELECT * FROM sell_lines WHERE sell_id = %1").arg(credit)).size(), 2);
        QCOMPARE(rows("SELECT * FROM sell").size(), 2);
    }

    // The stored cart (filled on the products screen) holds a line of the
    // POS cart's variation and one other: the POS sale takes only what its
    // total charged; its lines, total, payment and upload agree, and the
    // stored cart stays for its own sale.
    void posSaleTakesOnlyItsLines() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        const Json tile = pos->gridState()->rows()[0];
        const Json other = pos->gridState()->rows()[3];
        QVERIFY(*Sell().addToCart(tile, std::nullopt) > 0);
        QVERIFY(*Sell().addToCart(other, std::nullopt) > 0);
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QCOMPARE(pos->state()->cart()->quantityAt(0), 2.0);
        QVERIFY(pos->totalPayable()->text().contains("37.00"));  // 2 x 18.50
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        const auto sells = rows("SELECT * FROM sell");
        QCOMPARE(sells.size(), 1);
        const qint64 id = sells[0]["id"].toLongLong();
        QCOMPARE(linesOf(id), jsonText(tile, "variation_id") + "x2");
        QCOMPARE(sells[0]["invoice_amount"].toString(), QString("37.00"));
        const auto payments = rows("SELECT * FROM sell_payments");
        QCOMPARE(payments.size(), 1);
        QCOMPARE(payments[0]["amount"].toDouble(), 37.0);
        // the server got the same lines
        const auto posted = TestEnv::backend().requests("POST", kSell);
        QCOMPARE(posted.size(), 1);
        const Json products = jsonMember(jsonMember(posted[0].json, "sells")[0], "products");
        QVERIFY(products.is_array());
        QCOMPARE(int(products.size()), 1);
        QCOMPARE(jsonInt(products[0], "variation_id"), jsonInt(tile, "variation_id"));
        QCOMPARE(jsonNumber(products[0], "quantity"), 2.0);
        // the stored cart is as it was
        QCOMPARE(rows("SELECT * FROM sell_lines WHERE sell_id IS NULL AND is_completed = 0").size(), 2);
    }

    // Enter in the search field: a scanned code adds its product at once;
    // a name searches without waiting for the debounce.
    void searchAndScan() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QLineEdit *search = pos->productGrid()->searchField();
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(search, "ABX1");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(pos->state()->cart()->count(), 1);
        QCOMPARE(pos->state()->cart()->lines()[0].variationId, std::optional<qint64>(1002));
        QCOMPARE(search->text(), QString());
        QTest::keyClicks(search, "ABX1");  // scanned again: one more of it
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(pos->state()->cart()->quantityAt(0), 2.0);

        // A code that matches nothing: said so, and the field is empty, so the
        // next scan is read alone (not "NOPE123ABX1").
        const quint64 before = lastNoticeKey();
        QTest::keyClicks(search, "NOPE123");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(noticesAfter(before), QStringList{"No product in stock here matches NOPE123. The field is empty for the next scan."});
        QCOMPARE(search->text(), QString());
        QCOMPARE(sound_->played, QStringList{"audios/error.mp3"});
        QTest::keyClicks(search, "ABX1");
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(pos->state()->cart()->count(), 1);
        QCOMPARE(pos->state()->cart()->quantityAt(0), 3.0);

        QTest::keyClicks(search, "tea");
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(!pos->productGrid()->debouncer()->isPending());
        QTRY_VERIFY(!pos->gridState()->isLoading());
        QVERIFY(!pos->gridState()->rows().empty());
        for (const Json &r : pos->gridState()->rows()) QVERIFY(jsonText(r, "display_name").contains("Tea", Qt::CaseInsensitive));
    }

    // A search keeps the tiles shown while its query runs (here behind a
    // slow catalogue download): no spinner, the grid's frame never leaves
    // its tiles, and the tiles are those of the branch until the matches
    // take their place. Typed (after the pause) and with Enter alike.
    void searchKeepsTiles_data() {
        QTest::addColumn<bool>("enter");
        QTest::newRow("typed") << false;
        QTest::newRow("enter") << true;
    }
    void searchKeepsTiles() {
        QFETCH(bool, enter);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        ScreenFrame *frame = pos->productGrid()->frame();
        QAbstractItemModel *tiles = pos->productGrid()->productView()->model();
        const int shown = tiles->rowCount();
        const std::optional<qint64> first = jsonInt(pos->gridState()->rows()[0], "variation_id");
        QCOMPARE(frame->shownPage(), QString("content"));
        // An old stamp: the search's read downloads the catalogue first, slowly.
        QSqlQuery(DbProvider().database()).exec("UPDATE system SET value = '2020-01-01 00:00:00.000' WHERE key = 'product_last_sync'");
        backend::Override slow;
        slow.delayMs = 400;
        TestEnv::backend().setOverride("GET", "/connector/api/variation", slow);
        TestEnv::backend().clearLog();
        QSignalSpy pages(frame, &ScreenFrame::shownPageChanged);
        QLineEdit *search = pos->productGrid()->searchField();
        QTest::keyClicks(search, "tea");
        if (enter) QTest::keyClick(search, Qt::Key_Return);
        // The query runs: it waits for the download.
        QTRY_VERIFY(!TestEnv::backend().requests("GET", "/connector/api/variation").isEmpty());
        QVERIFY(pos->gridState()->isLoading());
        QCOMPARE(frame->shownPage(), QString("content"));
        QVERIFY(!frame->loadingView()->isVisible());
        QVERIFY(pos->productGrid()->productView()->isVisible());
        QCOMPARE(tiles->rowCount(), shown);
        QCOMPARE(jsonInt(pos->gridState()->rows()[0], "variation_id"), first);
        QVERIFY(ScreenDriver::tapTile(pos, 0));  // a tile shown still sells
        QCOMPARE(pos->state()->cart()->count(), 1);
        // The matches take the tiles' place.
        QTRY_VERIFY_WITH_TIMEOUT(!pos->gridState()->isLoading(), 20000);
        QVERIFY(!pos->gridState()->rows().empty());
        for (const Json &r : pos->gridState()->rows()) QVERIFY(jsonText(r, "display_name").contains("Tea", Qt::CaseInsensitive));
        QCOMPARE(tiles->rowCount(), int(pos->gridState()->rows().size()));
        QCOMPARE(frame->shownPage(), QString("content"));
        QCOMPARE(pages.count(), 0);  // no spinner, nor anything else, in between
    }

    // No branch chosen: the grid asks for one (not the empty view, which
    // says a chosen branch has nothing in stock); the search is off. With a
    // branch the tiles show; a search that matches nothing is the empty view.
    void noBranchPrompt_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("nothingFound");
        QTest::newRow("en") << "en" << "Choose a branch to list its products" << "No products found";
        QTest::newRow("ar") << "ar" << "اختر فرعًا لعرض منتجاته" << "لم يُعثر على منتجات";
    }
    void noBranchPrompt() {
        QFETCH(QString, language);
        QFETCH(QString, prompt);
        QFETCH(QString, nothingFound);
        ScreenFixture::useLanguage(language);
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        ProductGrid *grid = pos->productGrid();
        QVERIFY(TestEnv::settle());
        QVERIFY(!pos->state()->locationId());  // several branches: none chosen by itself
        QCOMPARE(grid->frame()->shownPage(), QString("prompt"));
        QCOMPARE(grid->frame()->promptLabel()->text(), prompt);
        QVERIFY(grid->frame()->promptLabel()->isVisible());
        QVERIFY(!grid->frame()->emptyView()->isVisible());
        QVERIFY(!grid->frame()->loadingView()->isVisible());
        QCOMPARE(pos->gridState()->stateName(), QString("no branch"));
        QVERIFY(!grid->searchField()->isEnabled());

        QVERIFY(ScreenDriver::choose(pos->branchSelector()->choice(), "Main Street Store"));
        QTRY_COMPARE(grid->frame()->shownPage(), QString("content"));
        QCOMPARE(pos->gridState()->stateName(), QString("content"));
        QVERIFY(!grid->frame()->promptLabel()->isVisible());
        QVERIFY(grid->productView()->isVisible());

        QTest::keyClicks(grid->searchField(), "qqzzxx");
        QTRY_COMPARE(grid->frame()->shownPage(), QString("empty"));
        QVERIFY(grid->emptyText()->isVisible());
        QCOMPARE(grid->emptyText()->text(), nothingFound);
        QVERIFY(!grid->frame()->promptLabel()->isVisible());
        QCOMPARE(pos->gridState()->stateName(), QString("empty"));
    }

    // Overlapping reads: a page read for the old branch never reaches the grid.
    void branchSwitchDropsStalePages() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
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
        QVERIFY(TestEnv::settle());  // the late catalogue download has come
        QTRY_VERIFY(!pos->gridState()->isLoading());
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
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Harbour Kiosk"));
        QComboBox *choice = pos->productGrid()->priceGroupChoice();
        QTRY_VERIFY(choice->isVisible());
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        const Json before = pos->gridState()->rows();
        QVERIFY(ScreenDriver::choose(choice, translate("no_price_group_selected")));
        QPointer<QDialog> question = ScreenDriver::waitForDialog();  // deleted once closed
        QVERIFY(question);
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(question.isNull());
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
            QCOMPARE(jsonNumber(pos->gridState()->rows()[i], "unit_price"), jsonNumber(page.rows[i], "sell_price_inc_tax"));
    }

    // Picking the branch already chosen keeps the cart; another branch
    // asks first while the cart holds lines: "no" keeps branch and cart,
    // "yes" empties the cart for the new branch.
    void sameBranchPickKeepsCart() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::tapTile(pos, 1));
        QComboBox *branch = pos->branchSelector()->choice();
        QVERIFY(ScreenDriver::choose(branch, "Main Street Store"));
        QVERIFY(TestEnv::settle());
        QVERIFY(!ScreenDriver::waitForDialog(0));
        QCOMPARE(pos->state()->cart()->count(), 2);
        QCOMPARE(pos->state()->locationId(), std::optional<int>(1));

        QVERIFY(ScreenDriver::choose(branch, "Harbour Kiosk"));
        QDialog *question = ScreenDriver::waitForDialog();
        QVERIFY(question);
        QCOMPARE(question->findChild<QLabel *>("confirmTitle")->text(), translate("change_location"));
        QVERIFY(ScreenDriver::answer("confirmNo"));
        QTRY_COMPARE(branch->currentText(), QString("Main Street Store"));
        QCOMPARE(pos->state()->cart()->count(), 2);
        QCOMPARE(pos->state()->locationId(), std::optional<int>(1));

        QVERIFY(ScreenDriver::choose(branch, "Harbour Kiosk"));
        QVERIFY(ScreenDriver::waitForDialog());
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(pos->state()->locationId(), std::optional<int>(2));
        QCOMPARE(pos->state()->cart()->count(), 0);
        QCOMPARE(branch->currentText(), QString("Harbour Kiosk"));
        QVERIFY(pos->totalPayable()->text().contains(Helper::formatCurrency(0.0)));
    }

    // One stock rule: taps stop at the stock (with the stock message), plus
    // at the stock is refused, minus always lowers, a typed quantity above
    // the stock is refused and a lower one is taken.
    void oneStockRule() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        const int t = tileWithStock(pos, 3);
        QVERIFY(t >= 0);
        const double stock = jsonNumber(pos->gridState()->rows()[size_t(t)], "stock_available", 0);
        for (int i = 0; i < int(stock) + 2; ++i) QVERIFY(ScreenDriver::tapTile(pos, t));
        PosCart *cart = pos->state()->cart();
        QCOMPARE(cart->count(), 1);
        QCOMPARE(cart->quantityAt(0), stock);
        QCOMPARE(ScreenDriver::toast(), PosCart::stockMessage(stock));
        QVERIFY(ScreenDriver::click(lineButton(pos, 0, "linePlus")));
        QCOMPARE(cart->quantityAt(0), stock);
        QVERIFY(ScreenDriver::click(lineButton(pos, 0, "lineMinus")));
        QCOMPARE(cart->quantityAt(0), stock - 1);
        QVERIFY(ScreenDriver::click(lineButton(pos, 0, "lineMinus")));
        QCOMPARE(cart->quantityAt(0), stock - 2);

        auto *typed = qobject_cast<QLineEdit *>(lineButton(pos, 0, "lineQuantity"));
        QVERIFY(typed);
        ScreenDriver::clearField(typed);
        ScreenDriver::type(typed, QString::number(stock + 1));
        QTest::keyClick(typed, Qt::Key_Return);
        QCOMPARE(cart->quantityAt(0), stock - 2);
        QCOMPARE(ScreenDriver::toast(), PosCart::stockMessage(stock));
        typed = qobject_cast<QLineEdit *>(lineButton(pos, 0, "lineQuantity"));
        ScreenDriver::clearField(typed);
        ScreenDriver::type(typed, QString::number(stock));
        QTest::keyClick(typed, Qt::Key_Return);
        QCOMPARE(cart->quantityAt(0), stock);
        typed = qobject_cast<QLineEdit *>(lineButton(pos, 0, "lineQuantity"));
        ScreenDriver::clearField(typed);
        ScreenDriver::type(typed, "1");
        QTest::keyClick(typed, Qt::Key_Return);
        QCOMPARE(cart->quantityAt(0), 1.0);
        QCOMPARE(pos->cartSummary()->lineCards()[0]->findChild<QLineEdit *>("lineQuantity")->text(),
                 Helper::formatQuantity(1.0));
    }

    // After each saved sale the tiles show the stock it left; a product sold
    // out leaves the grid and can no longer be added, by tap or by code.
    void stockFollowsEachSale() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        const int t = tileWithStock(pos, 3);
        QVERIFY(t >= 0);
        const Json product = pos->gridState()->rows()[size_t(t)];
        const qint64 variation = *jsonInt(product, "variation_id");
        const double stock = jsonNumber(product, "stock_available", 0);
        QVERIFY(ScreenDriver::tapTile(pos, t));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        QTRY_VERIFY(!pos->gridState()->isLoading() && tileOf(pos, variation) >= 0);
        const int after = tileOf(pos, variation);
        QCOMPARE(jsonNumber(pos->gridState()->rows()[size_t(after)], "stock_available", 0), stock - 1);
        const QModelIndex shown = pos->productGrid()->productView()->model()->index(after, 0);
        QCOMPARE(shown.data(ProductRoles::StockText).toString(), Helper::formatQuantity(stock - 1));

        // the rest of it in one sale: sold out
        for (int i = 0; i < int(stock) - 1; ++i) QVERIFY(ScreenDriver::tapTile(pos, after));
        QCOMPARE(pos->state()->cart()->quantityAt(0), stock - 1);
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        QTRY_COMPARE(tileOf(pos, variation), -1);
        QTRY_VERIFY(!pos->gridState()->isLoading());
        QLineEdit *search = pos->productGrid()->searchField();
        ScreenDriver::type(search, jsonText(product, "sub_sku"));
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_VERIFY(!pos->gridState()->isLoading());
        QCOMPARE(pos->state()->cart()->count(), 0);
        QCOMPARE(rows(QStringLiteral("SELECT SUM(quantity) AS q FROM sell_lines WHERE variation_id = %1").arg(variation))[0]["q"]
                     .toDouble(),
                 stock);
    }

    // The sale is dated at the press of "cash", not when the screen opened;
    // a date chosen in the selector dates the sales after it.
    void saleTimeIsThePress() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QDateTime now(QDate(2026, 3, 4), QTime(9, 15, 0));
        pos->state()->clock = [&now] { return now; };
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        now = QDateTime(QDate(2026, 3, 4), QTime(11, 42, 7));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        auto sells = rows("SELECT * FROM sell ORDER BY id");
        QCOMPARE(sells.size(), 1);
        QVERIFY2(sells[0]["transaction_date"].toString().startsWith("2026-03-04 11:42:07"),
                 qPrintable(sells[0]["transaction_date"].toString()));
        QVERIFY(sells[0]["invoice_no"].toString().startsWith(Sell::invoiceNumber(currentUserId().value_or(0), now)));
        QTRY_COMPARE(pos->dateSelector()->findChild<QPushButton *>("dateButton")->text(), QString("2026-03-04  11:42"));

        // a date chosen by the cashier
        QVERIFY(ScreenDriver::click(pos->dateSelector()->findChild<QPushButton *>("dateButton")));
        QDialog *picker = ScreenDriver::waitForDialog();
        QVERIFY(picker);
        picker->findChild<QCalendarWidget *>("datePicker")->setSelectedDate(QDate(2026, 3, 2));
        picker->findChild<QTimeEdit *>("timePicker")->setTime(QTime(18, 5));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        now = QDateTime(QDate(2026, 3, 4), QTime(12, 0, 0));
        QVERIFY(ScreenDriver::tapTile(pos, 1));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        sells = rows("SELECT * FROM sell ORDER BY id");
        QCOMPARE(sells.size(), 2);
        QVERIFY2(sells[1]["transaction_date"].toString().startsWith("2026-03-02 18:05:00"),
                 qPrintable(sells[1]["transaction_date"].toString()));
        QCOMPARE(pos->dateSelector()->findChild<QPushButton *>("dateButton")->text(), QString("2026-03-02  18:05"));
    }

    // The server hangs on the first sale's upload: the counter is ready at
    // once, the next sale is taken and saved, and the uploads go out one at
    // a time in the order of the sales; both end synced.
    void nextSaleWhileUploadHangs() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        backend::Override hang;
        hang.delayMs = 3000;
        hang.times = 1;
        TestEnv::backend().setOverride("POST", kSell, hang);
        const Json first = pos->gridState()->rows()[0], second = pos->gridState()->rows()[1];
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        // ready for the next customer while the first upload hangs
        QVERIFY(QTest::qWaitFor([&] { return TestEnv::backend().requests("POST", kSell).size() == 1; }, 3000));
        QVERIFY(pos->cashButton()->isEnabled() && pos->creditButton()->isEnabled() && pos->cancelButton()->isEnabled());
        QCOMPARE(pos->state()->cart()->count(), 0);
        QCOMPARE(pos->state()->uploadsPending(), 1);
        QVERIFY(ScreenDriver::tapTile(pos, 1));
        QVERIFY(ScreenDriver::click(pos->creditButton()));
        QVERIFY(declineReceipt());
        QCOMPARE(rows("SELECT * FROM sell").size(), 2);
        QCOMPARE(pos->state()->uploadsPending(), 2);
        // one at a time: the second sale, queued, is not sent while the first waits
        QCoreApplication::processEvents();
        QCOMPARE(Http::openRequests(), 1);
        QCOMPARE(TestEnv::backend().requests("POST", kSell).size(), 1);
        QVERIFY(settled(pos, 15000));
        const auto posted = TestEnv::backend().requests("POST", kSell);
        QCOMPARE(posted.size(), 2);
        auto variationOf = [](const backend::Request &r) {
            return jsonInt(jsonMember(jsonMember(r.json, "sells")[0], "products")[0], "variation_id");
        };
        QCOMPARE(variationOf(posted[0]), jsonInt(first, "variation_id"));
        QCOMPARE(variationOf(posted[1]), jsonInt(second, "variation_id"));
        QVERIFY(posted[1].at >= posted[0].at + 2500);  // sent after the first had its answer
        const auto sells = rows("SELECT * FROM sell ORDER BY id");
        for (const QVariantMap &sale : sells) QCOMPARE(sale["is_synced"].toInt(), 1);
        QCOMPARE(sound_->played, (QStringList{"audios/success.mp3", "audios/success.mp3"}));
    }

    // An upload that fails after the sale was saved is announced when its
    // answer comes; the sale stays unsynced.
    void failedUploadAnnouncedLater() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        backend::Override refuse;
        refuse.status = 422;
        refuse.body = backend::Override::Body::Json;
        refuse.json = Json{{"message", "refused"}};
        TestEnv::backend().setOverride("POST", kSell, refuse);
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        const quint64 before = lastNoticeKey();  // after "added_to_cart"
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        QTRY_VERIFY(noticeShown(translate("sale_saved_not_sent")));
        QCOMPARE(noticesAfter(before), QStringList{translate("sale_saved_not_sent")});  // one notice, the outcome's own
        QCOMPARE(sound_->played, (QStringList{"audios/success.mp3", "audios/error.mp3"}));
        QCOMPARE(rows("SELECT * FROM sell")[0]["is_synced"].toInt(), 0);
    }

    // The server takes the sale but its reply is lost: one notice, that the
    // sale is kept here for the next sync, and no "created successfully".
    void lostReplyOneNotice() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        backend::Override lost;
        lost.applyFirst = true;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", kSell, lost);
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        const quint64 before = lastNoticeKey();
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        QTRY_VERIFY(noticeShown(translate("sale_saved_not_sent")));
        QVERIFY(TestEnv::settle());
        QCOMPARE(noticesAfter(before), QStringList{translate("sale_saved_not_sent")});
        QCOMPARE(TestEnv::backend().saleCount(), 1);
        QCOMPARE(rows("SELECT * FROM sell")[0]["is_synced"].toInt(), 0);
    }

    // The grid lists the stored catalogue whatever the connection: offline,
    // and online with the server gone or failing, an old catalogue is not
    // downloaded and its tiles show, with no failed view and no failure
    // notice; the stamp stays.
    void gridListsStoredCatalogue_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("status");  // 0: the connection is dropped
        QTest::newRow("offline") << false << 0;
        QTest::newRow("online, server gone") << true << 0;
        QTest::newRow("online, server failing") << true << 500;
    }
    void gridListsStoredCatalogue() {
        QFETCH(bool, online);
        QFETCH(int, status);
        System().insertProductLastSyncDateTimeNow();
        QSqlQuery(DbProvider().database()).exec("UPDATE system SET value = '2020-01-01 00:00:00.000' WHERE key = 'product_last_sync'");
        Connectivity::setForced(online);
        backend::Override gone;
        gone.drop = status == 0;
        gone.status = status;
        TestEnv::backend().setOverride("GET", "/connector/api/variation", gone);
        TestEnv::backend().clearLog();
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        VariationFilter inStock;
        inStock.inStock = true;
        const Variations::Page stored = Variations().get(1, 1, {}, inStock);
        QVERIFY(stored.rows.size() >= 3);
        QCOMPARE(pos->gridState()->rows().size(), stored.rows.size());
        for (size_t i = 0; i < stored.rows.size(); ++i)
            QCOMPARE(jsonInt(pos->gridState()->rows()[i], "variation_id"), jsonInt(stored.rows[i], "variation_id"));
        QVERIFY(pos->productGrid()->productView()->isVisible());
        QVERIFY(!pos->productGrid()->findChild<QLabel *>("noProductsText")->isVisible());
        QCOMPARE(pos->productGrid()->frame()->shownPage(), QString("content"));
        QVERIFY(!pos->productGrid()->frame()->failedView()->isVisible());
        QCOMPARE(pos->gridState()->stateName(), QString("content"));
        QCOMPARE(ScreenDriver::toast(), QString());  // no "Failed to load products"
        QCOMPARE(TestEnv::backend().requests("GET", "/connector/api/variation").isEmpty(), !online);
        QCOMPARE(System().getProductLastSync(), std::optional<QString>("2020-01-01 00:00:00.000"));
        // and a tile sells
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
        QCOMPARE(rows("SELECT * FROM sell").size(), 1);
    }

    // The questions are dialogs of the window: framed, the window dimmed
    // behind them while they show; Enter presses the focused "yes" (the
    // receipt prints), Escape closes without an answer (the counter stays).
    void questionsDimTheWindow() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QPointer<QDialog> question = ScreenDriver::waitForDialog();
        QVERIFY(question);
        QCOMPARE(question->findChild<QLabel *>("confirmTitle")->text(), translate("print_invoice"));
        QVERIFY(question->windowFlags() & Qt::FramelessWindowHint);
        auto *scrim = driver.window()->findChild<QWidget *>("dialogScrim");
        QVERIFY(scrim && scrim->isVisible());
        QCOMPARE(scrim->geometry(), driver.window()->rect());
        QTest::keyClick(question, Qt::Key_Return);
        QTRY_VERIFY(question.isNull());
        QVERIFY(!driver.window()->findChild<QWidget *>("dialogScrim"));
        QTRY_COMPARE(printer_->jobs.size(), qsizetype(1));
        QVERIFY(settled(pos));

        QVERIFY(ScreenDriver::click(pos->cancelButton()));
        question = ScreenDriver::waitForDialog();
        QVERIFY(question);
        QCOMPARE(question->findChild<QLabel *>("confirmText")->text(), translate("are_you_sure_cancel"));
        QVERIFY(driver.window()->findChild<QWidget *>("dialogScrim"));
        QTest::keyClick(question, Qt::Key_Escape);
        QTRY_VERIFY(question.isNull());
        QVERIFY(!driver.window()->findChild<QWidget *>("dialogScrim"));
        QCOMPARE(driver.page<PosScreen>(), pos);
    }

    // A discount above the sum refuses the sale.
    void totalBelowZeroRefused() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->discountTypeChoice(), translate("percentage")));
        QLineEdit *discount = pos->cartSummary()->discountField();
        ScreenDriver::clearField(discount);
        ScreenDriver::type(discount, "150");
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QTRY_VERIFY(noticeShown(translate("total_below_zero")));
        QVERIFY(TestEnv::settle());
        QCOMPARE(rows("SELECT * FROM sell").size(), 0);
        QCOMPARE(pos->state()->cart()->count(), 1);
        QVERIFY(sound_->played.isEmpty());
    }

    // The add-customer dialog creates the customer on the server and the
    // sale carries the server's id; offline it stays open and says so.
    void addCustomer() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        QVERIFY(ScreenDriver::click(pos->customerSelector()->addButton()));
        // The dialog deletes itself once closed: held by a guard, never read after.
        QPointer<AddCustomerDialog> dialog = qobject_cast<AddCustomerDialog *>(ScreenDriver::waitForDialog());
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
        QTRY_VERIFY(dialog.isNull());
        const auto created = TestEnv::backend().requests("POST", "/connector/api/contactapi");
        QCOMPARE(created.size(), 1);
        const auto id = jsonInt(pos->state()->selectedCustomer(), "id");
        QVERIFY(id && *id > 1000);
        QCOMPARE(rows(QStringLiteral("SELECT * FROM contact WHERE id = %1").arg(*id)).size(), 1);
        QVERIFY(pos->customerSelector()->searchField()->text().startsWith("Greta"));

        QVERIFY(ScreenDriver::tapTile(pos, 0));
        QVERIFY(ScreenDriver::click(pos->cashButton()));
        QVERIFY(declineReceipt());
        QVERIFY(settled(pos));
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
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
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

    // The drop-downs of the counter open readable: dark text on a white
    // list, whether the box sits on the app bar or on a card, and no dark
    // mark in a corner of the list.
    void dropDownsReadable() {
        ScreenDriver driver;
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Harbour Kiosk"));  // a branch with a price group: its choice shows
        QTRY_VERIFY(pos->productGrid()->priceGroupChoice()->isVisible());
        for (QComboBox *box : {pos->branchSelector()->choice(), pos->cartSummary()->taxChoice(),
                               pos->cartSummary()->discountTypeChoice(), pos->productGrid()->priceGroupChoice()}) {
            box->showPopup();
            QTRY_VERIFY(box->view()->isVisible());
            // the entries' text shows (once the list has opened out)
            QTRY_VERIFY2(darkShare(box->view()->window()->grab().toImage()) > 0.004, qPrintable(box->objectName()));
            const QImage list = box->view()->window()->grab().toImage();
            const QImage inner = list.copy(list.rect().adjusted(2, 2, -2, -2));
            QVERIFY2(darkShare(inner) < 0.5, qPrintable(box->objectName()));   // on a light list
            for (const QPoint corner : {QPoint(0, 0), QPoint(list.width() - 1, 0), QPoint(0, list.height() - 1),
                                        QPoint(list.width() - 1, list.height() - 1)})
                QVERIFY2(qGray(list.pixel(corner)) > 170, qPrintable(box->objectName()));
            box->hidePopup();
            QTRY_VERIFY(!box->view()->isVisible());
        }
    }

    // At the default window size every tile's price and stock are whole,
    // also a long price with a long currency symbol (as "Kc 1,239.90").
    void tilesShowPriceWhole() {
        ScreenDriver driver(QSize(1280, 800));
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        // The tiles are laid out for the grid's width (three a row).
        PagedListView *view = pos->productGrid()->productView();
        QTRY_COMPARE(view->gridSize().width(), qMax(120, (view->viewport()->width() - 1) / 3));
        const int tile = view->gridSize().width();
        QVERIFY(tile > 120);
        const int width = ProductItemDelegate::gridPriceRowWidth(tile);
        QAbstractItemModel *model = pos->productGrid()->productView()->model();
        QList<QPair<QString, QString>> cases{{"Kc 1,239.90", "1,200.00"}, {"Kc 39.90", "3.00"}};
        for (int row = 0; row < model->rowCount(); ++row)
            cases << qMakePair(model->index(row, 0).data(ProductRoles::PriceText).toString(),
                               model->index(row, 0).data(ProductRoles::StockText).toString());
        for (const auto &[price, stock] : cases) {
            const auto fitted = ProductItemDelegate::priceRow(price, stock, width);
            QVERIFY2(fitted.priceWidth + ProductItemDelegate::priceGap + fitted.chipWidth <= width, qPrintable(price));
            QCOMPARE(fitted.stock, stock);  // the chip keeps its figure too
        }
    }

    // The notices of the counter ("Added to cart", one after another) sit
    // where they cover no field and no button, in both directions: not on
    // the customer field, the search field or the scan button; at the top
    // right, the top left in Arabic (over the grid in both).
    void noticesCoverNoField_data() { ScreenDriver::languageRows(); }
    void noticesCoverNoField() {
        QFETCH(QString, language);
        ScreenFixture::useLanguage(language);
        {
            ScreenDriver driver(QSize(1280, 800));
            PosScreen *pos = driver.openPos();
            QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
            // none of an earlier test left
            for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
            QWidget *window = driver.window();
            const auto covered = [window] {
                QWidget *column = CustomSnackbarManager::overlay();
                if (!column || !column->isVisible()) return QStringList{"no notices shown"};
                const QRect notices(column->mapTo(window, QPoint(0, 0)), column->size());
                QStringList hidden;
                for (QWidget *c : window->findChildren<QWidget *>()) {
                    if (!c->isVisible() || column->isAncestorOf(c) || c->visibleRegion().isEmpty()) continue;
                    if (!qobject_cast<QAbstractButton *>(c) && !qobject_cast<QLineEdit *>(c) && !qobject_cast<QComboBox *>(c))
                        continue;
                    const QRect seen = c->visibleRegion().boundingRect();
                    if (notices.intersects(QRect(c->mapTo(window, seen.topLeft()), seen.size())))
                        hidden << c->metaObject()->className() + QStringLiteral(" ") + c->objectName();
                }
                return hidden;
            };
            QVERIFY(ScreenDriver::tapTile(pos, 0));
            QTRY_VERIFY(noticeShown(translate("added_to_cart")));
            QVERIFY2(covered().isEmpty(), qPrintable(covered().join(", ")));
            QVERIFY(ScreenDriver::tapTile(pos, 1));
            QTRY_COMPARE(CustomSnackbarManager::snackbars().size(), qsizetype(2));
            QVERIFY2(covered().isEmpty(), qPrintable(covered().join(", ")));
            // 20 pixels from the edge where a line ends: the right one, the left one in Arabic
            QWidget *column = CustomSnackbarManager::overlay();
            if (language == "ar") QCOMPARE(column->mapTo(window, QPoint(0, 0)).x(), 20);
            else QCOMPARE(window->width() - column->mapTo(window, QPoint(column->width(), 0)).x(), 20);
            for (AnimatedSnackbar *n : column->findChildren<AnimatedSnackbar *>()) {
                QTRY_COMPARE(n->slide(), 0.0);
                const QRect body = n->body()->geometry();
                QCOMPARE(language == "ar" ? body.left() : n->width() - body.right() - 1, 8);  // in its place
            }
            for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
        }
    }

    // The counter at the default window size (1280 x 800), in English and
    // Arabic: the branch list open, and the tiles with price and stock
    // whole. For a person to look at (TILLVORO_SCREENSHOT_DIR, xvfb-run).
    void defaultSizeScreenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void defaultSizeScreenshots() {
        QFETCH(QString, language);
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("TILLVORO_SCREENSHOT_DIR not set");
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) AppTheme::apply(*app);
        ScreenFixture::useLanguage(language);
        {
            ScreenDriver driver(QSize(1280, 800));
            PosScreen *pos = driver.openPos();
            // before a branch is chosen: the grid asks for one
            QTRY_COMPARE(pos->productGrid()->frame()->shownPage(), QString("prompt"));
            QVERIFY(ScreenDriver::waitUntilClear(driver.window()));
            QVERIFY(driver.window()->grab().save(dir + "/pos_no_branch_" + language + ".png"));
            QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
            for (int i : {0, 1, 2}) QVERIFY(ScreenDriver::tapTile(pos, i));
            QVERIFY(ScreenDriver::waitUntilClear(driver.window()));
            // every tile shows its price whole
            QVERIFY(driver.window()->grab().save(dir + "/pos_tiles_" + language + ".png"));
            QComboBox *branch = pos->branchSelector()->choice();
            branch->showPopup();
            QTRY_VERIFY(branch->view()->isVisible());
            QVERIFY(ScreenDriver::waitUntilStill(driver.window()));
            QVERIFY(withPopup(driver.window(), branch).save(dir + "/pos_branch_list_" + language + ".png"));
            branch->hidePopup();
            QTRY_VERIFY(!branch->view()->isVisible());
            // the cart with a Latin name and a quantity, and a code that matches nothing
            QVERIFY(ScreenDriver::tapTile(pos, 1));
            QLineEdit *search = pos->productGrid()->searchField();
            search->setFocus();
            QTest::keyClicks(search, "NOPE123");
            QTest::keyClick(search, Qt::Key_Return);
            QTRY_VERIFY(noticeShown(translate("no_product_for_code").arg(Bidi::ltr("NOPE123"))));
            QVERIFY(ScreenDriver::waitUntilStill(driver.window()));
            QVERIFY(driver.window()->grab().save(dir + "/pos_cart_unknown_code_" + language + ".png"));
            // the questions: the receipt after a sale, the cancel
            const auto question = [&](const QString &name) {
                QDialog *d = ScreenDriver::waitForDialog();
                QVERIFY(d);
                QVERIFY(ScreenDriver::waitUntilStill(driver.window()));
                QImage shot = driver.window()->grab().toImage();
                QPainter p(&shot);
                p.drawPixmap(driver.window()->mapFromGlobal(d->mapToGlobal(QPoint(0, 0))), d->grab());
                p.end();
                QVERIFY(shot.save(dir + "/" + name + "_" + language + ".png"));
            };
            QVERIFY(ScreenDriver::waitUntilClear(driver.window()));
            QVERIFY(ScreenDriver::click(pos->cashButton()));
            question("pos_print_question");
            QVERIFY(declineReceipt());
            QVERIFY(settled(pos));
            QVERIFY(ScreenDriver::waitUntilClear(driver.window()));
            QVERIFY(ScreenDriver::click(pos->cancelButton()));
            question("pos_cancel_question");
            QVERIFY(ScreenDriver::answer("confirmNo"));
        }
    }

    // A filled cart under xvfb-run, for a person to look at.
    void cartScreenshots() {
        const QString dir = qEnvironmentVariable("TILLVORO_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("TILLVORO_SCREENSHOT_DIR not set");
        // As the program shows it: the theme's font too.
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) AppTheme::apply(*app);
        ScreenDriver driver(QSize(1366, 800));
        PosScreen *pos = driver.openPos();
        QVERIFY(ScreenDriver::pickBranch(pos, "Main Street Store"));
        for (int i : {0, 1, 2, 3, 1}) QVERIFY(ScreenDriver::tapTile(pos, i));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->taxChoice(), "VAT 7%"));
        QVERIFY(ScreenDriver::choose(pos->cartSummary()->discountTypeChoice(), translate("fixed")));
        ScreenDriver::clearField(pos->cartSummary()->discountField());
        ScreenDriver::type(pos->cartSummary()->discountField(), "5");
        pos->productGrid()->searchField()->setFocus();
        QVERIFY(ScreenDriver::waitUntilClear(driver.window()));
        QVERIFY(driver.window()->grab().save(dir + "/pos_screen.png"));
    }
};

TILLVORO_TEST(PosScreenTest, "pos_screen")
#include "tst_pos_screen.moc"
