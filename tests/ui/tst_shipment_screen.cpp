// The shipments screen driven like a shop assistant: the cards of the day's
// ordered sales, further pages on scrolling, the status filter and the date,
// and the status dialog that sends the update and stays open when the
// server does not confirm it.
#include "place_kept_check.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/shipment/shipment.h"
#include "helpers/paged_loader.h"
#include "ui/load_more_row.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/paged_list_view.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include "apis/http.h"
#include "config.h"
#include "ui/screen_frame.h"
#include <QScrollBar>

namespace {
using backend::Override;

void storeCustomers() {
    Json records = Json::array();
    for (const Json &c : TestEnv::backend().data("customers")["customers"]) records.push_back(c);
    QVERIFY(Contact().insertContact(records).ok);
}

// The status dialog of the card at that place, opened from its badge.
ShipmentStatusDialog *openStatusDialog(Shipment *s, int card) {
    if (!s || !ScreenDriver::click(s->cards()[card]->badge())) return nullptr;
    ShipmentStatusDialog *dialog = s->statusDialog();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

Shipment *openShipments(ScreenDriver &d, int cards = 10) {
    d.open("/shipment");
    auto *s = d.page<Shipment>();
    // the cards shown and laid out (the list scrolls once they overflow it)
    if (s && !QTest::qWaitFor([&] {
            return s->cards().size() == cards && !s->state()->shipments()->isLoading() &&
                   (cards < 10 || s->list()->verticalScrollBar()->maximum() > 0);
        }, 5000))
        qWarning("the shipments were never shown");
    return s;
}

Json storedShipment(qint64 id) {
    for (const Json &s : TestEnv::backend().data("shipments"))
        if (s["id"] == id) return s;
    return nullptr;
}
}  // namespace

class ShipmentScreenTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(ScreenFixture::start());
        storeCustomers();
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        ScreenFixture::finish();
    }

    // The status words in the user's language: the menu (its choice still
    // the status the server knows) and the cards' badges.
    void statusWords_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ordered");
        QTest::addColumn<QString>("delivered");
        QTest::newRow("en") << "en" << "Ordered" << "Delivered";
        QTest::newRow("ar") << "ar" << QString::fromUtf8("مطلوب") << QString::fromUtf8("تم التسليم");
    }
    void statusWords() {
        QFETCH(QString, language);
        QFETCH(QString, ordered);
        QFETCH(QString, delivered);
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        Shipment *s = openShipments(d);
        QVERIFY(s);
        QCOMPARE(s->statusChoice()->currentText(), ordered);
        QTRY_VERIFY(!s->cards().isEmpty());
        QCOMPARE(s->cards().first()->badge()->text(), ordered.toUpper());
        const int asked = TestEnv::backend().count("GET", "/connector/api/sell/");
        QVERIFY(ScreenDriver::choose(s->statusChoice(), delivered));
        QTRY_COMPARE(TestEnv::backend().count("GET", "/connector/api/sell/"), asked + 1);
        QVERIFY(TestEnv::backend().requests("GET", "/connector/api/sell/").last().queryItems.queryItemValue("shipping_status") == "Delivered");
    }

    // The day's ordered sales as cards; a customer missing here still shows
    // the sale; the delivered-to line only when there is text; the call link.
    void cards() {
        ScreenDriver d;
        UrlRecorder urls;
        Shipment *s = openShipments(d);
        QVERIFY(s);
        QCOMPARE(s->appBar()->title(), QString("Shipments"));
        QCOMPARE(s->statusChoice()->currentText(), QString("Ordered"));
        QCOMPARE(s->dateButton()->text(), QDate::currentDate().toString("yyyy-MM-dd"));
        QVERIFY(s->statusChoice()->hasFocus());
        const auto cards = s->cards();
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QCOMPARE(cards[0]->text(), QString("#SH0001\n Zoe Adams\n %1 08:00:00\nStorgatan 12, 111 22 Stockholm\n \u2066+46 70 111 22 33\u2069\nORDERED").arg(today));
        QVERIFY(!cards[0]->deliveredTo());
        QCOMPARE(cards[1]->deliveredTo()->text(), QString(" Reception desk"));
        QVERIFY(cards[3]->text().startsWith("#SH0004\n \n"));  // contact 999 is not stored here
        QVERIFY(!cards[3]->phone());
        QVERIFY(ScreenDriver::click(cards[0]->phone()));
        QCOMPARE(urls.urls, QList<QUrl>{*UrlLauncher::telLink("+46 70 111 22 33")});
    }

    // Scrolling to the end reads the next page; after the last nothing more.
    void pages() {
        ScreenDriver d;
        Shipment *s = openShipments(d);
        QVERIFY(s);
        ScreenDriver::scrollToEnd(s->list());
        QVERIFY(QTest::qWaitFor([&] { return s->cards().size() == 12 && s->state()->shipments()->atEnd(); }, 5000));
        ScreenDriver::scrollToEnd(s->list());
        QVERIFY(TestEnv::settle());
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/sell/"), 2);
    }

    // The filter reloads from the first page, the one shown too; the first
    // pick of today reloads, the same pick again does not.
    void filterAndDate() {
        auto &b = TestEnv::backend();
        ScreenDriver d;
        Shipment *s = openShipments(d);
        QVERIFY(s);
        QVERIFY(ScreenDriver::choose(s->statusChoice(), "Ordered"));
        QVERIFY(QTest::qWaitFor([&] { return b.count("GET", "/connector/api/sell/") == 2 && s->cards().size() == 10; }, 5000));
        QVERIFY(ScreenDriver::choose(s->statusChoice(), "Cancelled"));
        QVERIFY(QTest::qWaitFor([&] { return b.count("GET", "/connector/api/sell/") == 3 && !s->state()->shipments()->isLoading(); }, 5000));
        QCOMPARE(s->cards().size(), 0);
        QCOMPARE(b.requests("GET", "/connector/api/sell/").last().queryValue("shipping_status"), QString("Cancelled"));
        QVERIFY(ScreenDriver::choose(s->statusChoice(), "Ordered"));
        QVERIFY(QTest::qWaitFor([&] { return s->cards().size() == 10; }, 5000));
        const int asked = b.count("GET", "/connector/api/sell/");
        for (int round = 0; round < 2; ++round) {
            QVERIFY(ScreenDriver::click(s->dateButton()));
            QVERIFY(s->datePicker());
            auto *calendar = s->datePicker()->findChild<QCalendarWidget *>("calendar");
            QCOMPARE(calendar->minimumDate(), QDate(2015, 1, 1));
            QCOMPARE(calendar->maximumDate(), QDate(2101, 1, 1));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QVERIFY(QTest::qWaitFor([&] { return !s->datePicker(); }, 2000));
            QVERIFY(TestEnv::settle());
            QCOMPARE(b.count("GET", "/connector/api/sell/"), asked + 1);  // the second pick changes nothing
        }
        QVERIFY(QTest::qWaitFor([&] { return s->cards().size() == 10; }, 5000));
    }

    // An invoice number with markup titles the dialog as text: nothing it
    // names is loaded.
    void statusDialogTitleIsText() {
        const QString number = "<b>SH</b><img src=\"file:///etc/hostname\">0002";
        for (Json &row : TestEnv::backend().data("shipments"))
            if (row["invoice_no"] == "SH0002") row["invoice_no"] = ss(number);
        ScreenDriver d;
        Shipment *s = openShipments(d);
        ShipmentStatusDialog *dialog = openStatusDialog(s, 1);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(dialog->titleLabel()->text(), number);
        QVERIFY(ScreenDriver::click(dialog->cancelButton()));
        QVERIFY(QTest::qWaitFor([&] { return !s->statusDialog(); }, 5000));
    }

    // The dialog sends the row's id, the chosen status lower-cased and the
    // text as typed; a confirmed update closes it and reloads the list.
    void statusUpdate() {
        auto &b = TestEnv::backend();
        ScreenDriver d;
        Shipment *s = openShipments(d);
        ShipmentStatusDialog *dialog = openStatusDialog(s, 1);
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QString("SH0002"));
        QCOMPARE(dialog->findChild<QLabel *>("shippingDetails")->text(), QString("Pallet, needs a lift"));
        QCOMPARE(dialog->deliveredField()->text(), QString("Reception desk"));
        QVERIFY(dialog->deliveredField()->hasFocus());
        QVERIFY(ScreenDriver::choose(dialog->statusChoice(), "Shipped"));
        ScreenDriver::clearField(dialog->deliveredField());
        ScreenDriver::type(dialog->deliveredField(), "Ana at the door ");
        const int reads = b.count("GET", "/connector/api/sell/");
        ScreenDriver::press(dialog->deliveredField(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !s->statusDialog(); }, 5000));
        const auto posts = b.requests("POST", "/connector/api/update-shipping-status");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].body, QByteArray("{\"id\":3001,\"shipping_status\":\"shipped\",\"delivered_to\":\"Ana at the door \"}"));
        QCOMPARE(storedShipment(3001)["shipping_status"], Json("shipped"));
        QVERIFY(QTest::qWaitFor([&] { return b.count("GET", "/connector/api/sell/") == reads + 1 && s->cards().size() == 10; }, 5000));
        QCOMPARE(s->cards()[1]->text().section('\n', 0, 0), QString("#SH0003"));
        // "cancel" sends nothing
        QVERIFY(ScreenDriver::click(s->cards()[0]->badge()));
        QVERIFY(ScreenDriver::click(s->statusDialog()->cancelButton()));
        QVERIFY(QTest::qWaitFor([&] { return !s->statusDialog(); }, 2000));
        QCOMPARE(b.count("POST", "/connector/api/update-shipping-status"), 1);
    }

    // A refused update keeps the dialog with its values and the server's
    // words; saved again it goes through.
    void refusedUpdateKeepsDialog() {
        auto &b = TestEnv::backend();
        ScreenDriver d;
        Shipment *s = openShipments(d);
        QVERIFY(s);
        QVERIFY(ScreenDriver::click(s->cards()[0]->badge()));
        QPointer<ShipmentStatusDialog> dialog = s->statusDialog();
        QVERIFY(ScreenDriver::choose(dialog->statusChoice(), "Delivered"));
        ScreenDriver::type(dialog->deliveredField(), "Front desk");
        Override refused;
        refused.status = 422;
        refused.body = Override::Body::Json;
        refused.json = Json{{"message", "The given data was invalid."},
                            {"errors", Json{{"shipping_status", Json::array({"The sale is not shipped yet."})}}}};
        b.setOverride("POST", "/connector/api/update-shipping-status", refused);
        QVERIFY(ScreenDriver::click(dialog->saveButton()));
        QVERIFY(QTest::qWaitFor([&] { return dialog->formError()->isVisible(); }, 5000));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->formError()->text(), QString("The sale is not shipped yet."));
        QCOMPARE(dialog->deliveredField()->text(), QString("Front desk"));
        QCOMPARE(dialog->statusChoice()->currentText(), QString("Delivered"));
        QVERIFY(dialog->saveButton()->isEnabled());
        QCOMPARE(storedShipment(3000)["shipping_status"], Json("ordered"));
        b.clearOverrides();
        QVERIFY(ScreenDriver::click(dialog->saveButton()));
        QVERIFY(QTest::qWaitFor([&] { return !dialog; }, 5000));
        QCOMPARE(storedShipment(3000)["shipping_status"], Json("delivered"));
        QCOMPARE(storedShipment(3000)["delivered_to"], Json("Front desk"));
        QCOMPARE(b.requests("POST", "/connector/api/update-shipping-status").size(), 2);
    }

    // A page that cannot be read says so; scrolling again asks nothing, the
    // end row's "retry" asks again.
    void failedPageSaysSo() {
        auto &b = TestEnv::backend();
        Override o;
        o.body = Override::Body::Html;
        o.skip = 1;
        o.times = 1;
        b.setOverride("GET", "/connector/api/sell/", o);
        // No read by itself after the pause within the test.
        PagedLoader::setRetryPauseMs(600000);
        const auto pauseBack = qScopeGuard([] { PagedLoader::setRetryPauseMs(-1); });
        ScreenDriver d;
        Shipment *s = openShipments(d);
        QVERIFY(s);
        ScreenDriver::scrollToEnd(s->list());
        QVERIFY(QTest::qWaitFor([&] { return ScreenDriver::toast() == "The shipments could not be loaded"; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !s->state()->shipments()->isLoading(); }, 5000));
        QCOMPARE(s->cards().size(), 10);
        const int asked = b.count("GET", "/connector/api/sell/");
        s->list()->verticalScrollBar()->setValue(0);  // up a little and down to the end again
        ScreenDriver::scrollToEnd(s->list());
        QVERIFY(TestEnv::settle());
        QCOMPARE(b.count("GET", "/connector/api/sell/"), asked);
        QVERIFY(ScreenDriver::click(s->endRow()->retryButton()));
        QVERIFY(QTest::qWaitFor([&] { return s->cards().size() == 12; }, 5000));
        QCOMPARE(b.count("GET", "/connector/api/sell/"), asked + 1);
    }

    // A slow list shows the spinner, not an empty page; a first page that
    // fails shows the failed view, whose "retry" lists the day.
    void slowAndFailedFirstPage() {
        auto &b = TestEnv::backend();
        Override slow;
        slow.delayMs = 800;
        slow.times = 1;
        b.setOverride("GET", "/connector/api/sell/", slow);
        ScreenDriver d;
        d.open("/shipment");
        auto *s = d.page<Shipment>();
        QVERIFY(s);
        QTRY_VERIFY(s->state()->shipments()->isLoading());
        QCOMPARE(s->frame()->shownPage(), QString("loading"));
        QVERIFY(s->frame()->loadingView()->isVisible());
        QTRY_COMPARE(s->frame()->shownPage(), QString("content"));
        QTRY_COMPARE(s->cards().size(), 10);
        // the first page of another status fails
        Override fail;
        fail.status = 503;
        b.setOverride("GET", "/connector/api/sell/", fail);
        QVERIFY(ScreenDriver::choose(s->statusChoice(), "Ordered"));  // chosen again: read again
        QTRY_COMPARE(s->frame()->shownPage(), QString("failed"));
        QCOMPARE(s->frame()->failedView()->reasonLabel()->text(), QString("The server refused the request."));
        QCOMPARE(s->frame()->failedView()->detailLabel()->text(), QChar(0x2068) + QString("503 Service Unavailable") + QChar(0x2069));
        QCOMPARE(ScreenDriver::toast(), QString());  // said once, in the view
        b.clearOverrides();
        QVERIFY(ScreenDriver::click(s->frame()->failedView()->retryButton()));
        QTRY_COMPARE(s->frame()->shownPage(), QString("content"));
        QCOMPARE(b.requests("GET", "/connector/api/sell/").last().queryValue("shipping_status"), QString("Ordered"));
    }

    // An update that is not confirmed says what it came to: refused (the
    // server's words), not confirmed in time (it may have been made: the
    // list is read again), or not reached (nothing was sent).
    void updateFailureReasons_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        const QString unclear = "The server did not confirm the change in time, so it may have been made. The list is "
                                "read again to show what the server holds.";
        QTest::newRow("refused") << "422" << "The selected shipping status is invalid.";
        QTest::newRow("server fault") << "500" << unclear;
        QTest::newRow("not JSON") << "html" << unclear;
        QTest::newRow("time-out") << "late" << unclear;
        QTest::newRow("reply lost") << "drop" << unclear;
        QTest::newRow("not reached") << "refused connection"
                                     << "The server could not be reached, so the status was not sent. Try again when the "
                                        "connection is back.";
        // In Arabic: the Arabic file's words (the key names them).
        QTest::newRow("reply lost, Arabic") << "drop" << "ar:shipment_unclear";
        QTest::newRow("not reached, Arabic") << "refused connection" << "ar:shipment_not_reached";
    }
    void updateFailureReasons() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        if (message.startsWith("ar:")) {
            ScreenFixture::useLanguage("ar");
            message = translate(message.mid(3));
        }
        auto &b = TestEnv::backend();
        ScreenDriver d;
        Shipment *s = openShipments(d);
        QVERIFY(s);
        QVERIFY(ScreenDriver::click(s->cards()[0]->badge()));
        QPointer<ShipmentStatusDialog> dialog = s->statusDialog();
        QVERIFY(ScreenDriver::choose(dialog->statusChoice(), translate("packed")));  // the status in the language shown
        Override o;
        if (fault == "422") {
            o.status = 422;
            o.body = Override::Body::Json;
            o.json = Json{{"message", "The selected shipping status is invalid."}};
        } else if (fault == "500") o.status = 500;
        else if (fault == "html") o.body = Override::Body::Html;
        else if (fault == "late") {
            Http::setTimeoutMs(300);
            o.delayMs = 1500;
        } else if (fault == "drop") o.drop = true;
        else Config::set(QStringLiteral("http://127.0.0.1:9"), b.options().clientId, b.options().clientSecret);
        b.setOverride("POST", "/connector/api/update-shipping-status", o);
        const int reads = b.count("GET", "/connector/api/sell/");
        QVERIFY(ScreenDriver::click(dialog->saveButton()));
        QTRY_VERIFY(dialog && dialog->formError()->isVisible());
        QCOMPARE(dialog->formError()->text(), message);
        // Only an update that may have been made reads the list again.
        if (fault != "422" && fault != "refused connection") QTRY_COMPARE(b.count("GET", "/connector/api/sell/"), reads + 1);
        else QCOMPARE(b.count("GET", "/connector/api/sell/"), reads);
        Config::set(b.baseUrl(), b.options().clientId, b.options().clientSecret);
        QVERIFY(dialog->formError()->text() != "Something went wrong");
        Http::setTimeoutMs(30000);
    }

    // The shipment list keeps its place: the later page, and the same status
    // picked again, leave the top card where it was, each sale shown once.
    void placeKeptThroughPagingAndReload() {
        ScreenDriver d(QSize(1280, 600));
        Shipment *s = openShipments(d);
        QVERIFY(s);
        checkPlaceKept<ShipmentCard>({s->list(), [s] { return s->cards(); }, s->state()->shipments(),
                                      [s] { ScreenDriver::choose(s->statusChoice(), "Ordered"); }, {}, 10, 12});
    }
};

TILLVORO_TEST(ShipmentScreenTest, "shipment_screen")
#include "tst_shipment_screen.moc"
