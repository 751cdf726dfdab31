// The contacts screen ("/leads") driven as a user would: the three tabs and
// their cards, the filter panel, the new customer form and the follow-up
// form opened from a card. With TILLVORO_SCREENSHOT_DIR set, "screenshots"
// saves the screen, its filter panel and the follow-up form in English and
// Arabic.
#include "later_page_check.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/contacts/contacts.h"
#include "pages/customer/customer_page.h"
#include "pages/follow_up/follow_up_form.h"
#include "states/customer_cubit.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/helper_views.h"
#include "ui/load_more_row.h"
#include "ui/paged_list_view.h"
#include "ui/side_drawer.h"
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {
const QString kContacts = QStringLiteral("/connector/api/contactapi");

Contacts *openContacts(ScreenDriver &d) {
    d.open("/leads");
    auto *c = d.page<Contacts>();
    if (c && !QTest::qWaitFor([c] {
            for (int tab = 0; tab < 3; ++tab)
                if (c->state()->list(tab)->readsStarted() == 0 || c->state()->list(tab)->isLoading()) return false;
            return true;
        }, 5000))
        qWarning("the first pages never came");
    return c;
}

QStringList queries(const QString &path) {
    QStringList out;
    for (const backend::Request &r : TestEnv::backend().requests("GET", path)) out << r.query;
    return out;
}

int customersWith(const QString &mobile) {
    int n = 0;
    for (const Json &c : TestEnv::backend().data("customers")["customers"])
        if (jsonText(c, "mobile") == mobile) ++n;
    return n;
}

void clickTab(QTabBar *tabs, int tab) { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center()); }
}  // namespace

class ContactsScreenTest : public QObject {
    Q_OBJECT


private slots:
    void init() {
        QVERIFY(ScreenFixture::start());
        TestEnv::backend().data("customers")["generated"] = 0;
        TestEnv::backend().clearLog();
    }
    void cleanup() {
        TestEnv::backend().clearOverrides();
        ScreenFixture::finish();
    }

    // In Arabic a date reads in the language's own form, whatever form the
    // server sent it in, and a name keeps its brackets in their order.
    void arabicDatesAndNames() {
        ScreenFixture::useLanguage("ar");
        Json &lead = TestEnv::backend().data("leads")["leads"][0];
        lead["supplier_business_name"] = "<Nabídka <VIP";
        lead["last_follow_up"] = "19-11-2026";
        lead["upcoming_follow_up"] = "2026-12-18 14:30:00";
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        QTRY_VERIFY(!c->cards(0).isEmpty());
        const QStringList lines = c->cards(0).first()->text().split('\n');
        const QChar fsi(0x2068), pdi(0x2069);
        QCOMPARE(lines.value(0), fsi + QString("<Nabídka <VIP") + pdi);
        QCOMPARE(lines.value(2), translate("last") + " : " + fsi + QString::fromUtf8("١٩\u200f/١١\u200f/٢٠٢٦") + pdi);
        QCOMPARE(lines.value(3), translate("upcoming") + " : " + fsi + QString::fromUtf8("١٨\u200f/١٢\u200f/٢٠٢٦ ٢:٣٠ م") + pdi);
    }

    // The leads tab shows one card per lead with the lines that are present;
    // scrolling to the end reads the next page until the last.
    void leadCards() {
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        QCOMPARE(c->appBar()->title(), QString("Contacts"));
        QCOMPARE(c->tabBar()->tabText(0), QString("Leads"));
        QCOMPARE(c->tabBar()->tabText(1), QString("Customer"));
        QCOMPARE(c->tabBar()->tabText(2), QString("Suppliers"));
        QTRY_COMPARE(c->cards(0).size(), 10);
        const QList<ContactCard *> cards = c->cards(0);
        QCOMPARE(cards[0]->text(), QString("Cedar Cafe\nCustomer : Amal Haddad\nLast : 2026-12-01 10:00:00\nUpcoming : 2026-12-18 14:30:00"));
        // A blank name and a null name show no name line; no business name, no bold line.
        QCOMPARE(cards[4]->text(), QString("Olive Grove Deli\nLast : 2026-12-05 10:00:00\nUpcoming : 2026-12-22 14:30:00"));
        QCOMPARE(cards[7]->text(), QString("Nordlys Design\nUpcoming : 2026-12-25 14:30:00"));
        QCOMPARE(cards[1]->text().split('\n').first(), QString("Customer : Bilal Nilsson"));
        QVERIFY(c->endRow(0)->isVisible());
        for (int i = 0; i < 5 && !c->state()->list(0)->atEnd(); ++i) {
            ScreenDriver::scrollToEnd(c->list(0));
            (void)QTest::qWaitFor([&] { return !c->state()->list(0)->isLoading(); }, 3000);
        }
        QTRY_COMPARE(c->cards(0).size(), 23);
        QVERIFY(!c->endRow(0)->isVisible());
        // The call menu lists the numbers that are present; a choice dials it.
        UrlRecorder urls;
        QMenu *menu = cards[0]->callMenu()->menu();
        QCOMPARE(menu->actions().size(), 2);
        menu->actions().first()->trigger();
        QCOMPARE(urls.urls.size(), 1);
        QCOMPARE(urls.urls.first().scheme(), QString("tel"));
        QCOMPARE(c->cards(0)[10]->callMenu()->menu()->actions().size(), 0);
    }

    // A later page that fails is not asked for in a loop: in 10 s the list
    // sends it at most twice (the scroll's read and the one read after a
    // pause), the end row offers "Retry", and a press on it reads the page.
    void failedLaterPageAsksAtMostTwice() {
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        checkFailingLaterPage({"/connector/api/crm/leads", c->list(0), qobject_cast<LoadMoreRow *>(c->endRow(0)),
                               [c] { return int(c->cards(0).size()); }, 10, 20});
    }

    // A list keeps its place: a later page added under the rows, and a
    // reload (the tab tapped again), leave the card at the top of the view
    // where it was, and show each card once.
    void placeKeptThroughPagingAndReload() {
        ScreenDriver d(QSize(1280, 600));
        Contacts *c = openContacts(d);
        QVERIFY(c);
        PagedListView *list = c->list(0);
        QTRY_COMPARE(c->cards(0).size(), 10);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
        QCoreApplication::processEvents();
        const QModelIndex top = list->indexAt(QPoint(4, 4));
        QVERIFY(top.isValid());
        const int topRow = top.row();
        const int topY = list->visualRect(top).top();
        const int value = list->verticalScrollBar()->value();
        ScreenDriver::scrollToEnd(list);
        QTRY_COMPARE(c->cards(0).size(), 20);
        QTRY_VERIFY(!c->state()->list(0)->isLoading());
        list->verticalScrollBar()->setValue(value);  // back where the reader was
        QCoreApplication::processEvents();
        QCOMPARE(list->indexAt(QPoint(4, 4)).row(), topRow);
        QCOMPARE(list->visualRect(list->model()->index(topRow, 0)).top(), topY);
        const QString first = c->cards(0)[0]->text();
        // the tab tapped again: its first ten cards, none twice, the same card at the top
        clickTab(c->tabBar(), 0);
        QTRY_VERIFY(!c->state()->list(0)->isLoading());
        QTRY_COMPARE(c->cards(0).size(), 10);
        QCOMPARE(list->verticalScrollBar()->value(), value);
        QCOMPARE(list->indexAt(QPoint(4, 4)).row(), topRow);
        QCOMPARE(list->visualRect(list->model()->index(topRow, 0)).top(), topY);
        QCOMPARE(c->cards(0)[0]->text(), first);
        QSet<QString> seen;
        for (ContactCard *card : c->cards(0)) seen.insert(card->text());
        QCOMPARE(seen.size(), 10);
    }

    // A tab tap reads that tab again unfiltered; the filter panel's search
    // (Enter) and sort read the current tab only.
    void tabsAndFilterPanel() {
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        clickTab(c->tabBar(), 1);
        QCOMPARE(c->tabBar()->currentIndex(), 1);
        QTRY_VERIFY(!c->state()->list(1)->isLoading());
        QTRY_COMPARE(c->cards(1).size(), 7);
        QVERIFY(ScreenDriver::click(c->filterButton()));
        QTRY_VERIFY(c->drawer()->isOpen());
        QTRY_VERIFY(c->searchField()->hasFocus());
        QCOMPARE(c->sortButton()->text(), QString("Tap to order"));
        QVERIFY(!c->directionButton()->isVisible());
        ScreenDriver::type(c->searchField(), "zoe a");
        ScreenDriver::press(c->searchField(), Qt::Key_Return);
        QVERIFY(!c->searchField()->hasFocus());
        QTRY_VERIFY(!c->state()->list(1)->isLoading());
        QCOMPARE(queries(kContacts).last(),
                 QString("type=customer&name=zoe+a&biz_name=zoe+a&mobile_num=zoe+a&contact_id=zoe+a&per_page=10"));
        QTRY_COMPARE(c->cards(1).size(), 1);
        QVERIFY(ScreenDriver::click(c->sortButton()));
        QCOMPARE(c->sortButton()->text(), QString("Order by :"));
        QVERIFY(c->directionButton()->isVisible());
        QCOMPARE(c->directionButton()->text(), QString("ASC"));
        QVERIFY(c->byNameChoice()->isChecked());
        QVERIFY(ScreenDriver::click(c->directionButton()));
        QCOMPARE(c->directionButton()->text(), QString("DESC"));
        QVERIFY(ScreenDriver::click(c->byBusinessChoice()));
        QTRY_VERIFY(!c->state()->list(1)->isLoading());
        QCOMPARE(queries(kContacts).last(),
                 QString("type=customer&name=zoe+a&biz_name=zoe+a&mobile_num=zoe+a&contact_id=zoe+a&per_page=10"
                         "&order_by=supplier_business_name&direction=desc"));
        const int leadsAsked = TestEnv::backend().count("GET", "/connector/api/crm/leads");
        QCOMPARE(leadsAsked, 1);
        QTest::keyClick(c->drawer(), Qt::Key_Escape);
        QTRY_VERIFY(!c->drawer()->isOpen());
        // The tab tapped again: the search is gone, the sort stays.
        clickTab(c->tabBar(), 1);
        QVERIFY(c->searchField()->text().isEmpty());
        QTRY_VERIFY(!c->state()->list(1)->isLoading());
        QCOMPARE(queries(kContacts).last(), QString("type=customer&per_page=10&order_by=supplier_business_name&direction=desc"));
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/crm/leads"), leadsAsked);
    }

    // The new customer form of the floating button: what is typed is kept
    // and sent exactly as typed (no letter changes case); its text stays while
    // the screen lives; a double press sends one customer; after a lost
    // reply the second press finds the customer the server made.
    void newCustomer() {
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        QVERIFY(ScreenDriver::click(c->addCustomerButton()));
        auto *form = qobject_cast<NewCustomerForm *>(d.navigator()->currentPage());
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QString("Create contact"));
        QTRY_VERIFY(form->field("first_name")->hasFocus());
        ScreenDriver::type(form->field("first_name"), "greta");
        QCOMPARE(form->field("first_name")->text(), QString("greta"));
        QVERIFY(ScreenDriver::click(form->appBar()->backButton()));
        QCOMPARE(d.navigator()->currentPage(), c);
        QVERIFY(ScreenDriver::click(c->addCustomerButton()));
        form = qobject_cast<NewCustomerForm *>(d.navigator()->currentPage());
        QVERIFY(form);
        QCOMPARE(form->field("first_name")->text(), QString("greta"));
        // Only the empty phone fails.
        QVERIFY(ScreenDriver::click(form->addButton()));
        QTRY_VERIFY(form->message("mobile")->isVisible());
        QVERIFY(!form->message("first_name")->isVisible());
        ScreenDriver::type(form->field("mobile"), "0701 55x");
        ScreenDriver::type(form->field("address_line_1"), "2. patro");
        QCOMPARE(form->field("address_line_1")->text(), QString("2. patro"));

        backend::Override lost;
        lost.applyFirst = true;
        lost.drop = true;
        lost.times = 1;
        TestEnv::backend().setOverride("POST", kContacts, lost);
        QVERIFY(ScreenDriver::click(form->addButton()));
        QTest::mouseClick(form->addButton(), Qt::LeftButton);  // a second press while it is sent
        QTRY_VERIFY(!ScreenDriver::toast().isEmpty());
        QCOMPARE(d.navigator()->currentPage(), form);
        QCOMPARE(TestEnv::backend().count("POST", kContacts), 1);
        QCOMPARE(customersWith("0701 55x"), 1);
        QCOMPARE(form->field("mobile")->text(), QString("0701 55x"));
        const Json sent = TestEnv::backend().requests("POST", kContacts)[0].json;
        QCOMPARE(jsonText(sent, "first_name"), QString("greta"));
        QCOMPARE(jsonText(sent, "address_line_1"), QString("2. patro"));
        // Sent again: the customer the server made is found and stored, not made twice.
        QVERIFY(ScreenDriver::click(form->addButton()));
        QTRY_COMPARE(d.navigator()->currentPage(), c);
        QCOMPARE(TestEnv::backend().count("POST", kContacts), 1);
        QCOMPARE(customersWith("0701 55x"), 1);
        bool stored = false;
        for (const Json &row : Contact().get()) stored = stored || jsonText(row, "mobile") == "0701 55x";
        QVERIFY(stored);
        // The form is empty for the next customer.
        QVERIFY(ScreenDriver::click(c->addCustomerButton()));
        form = qobject_cast<NewCustomerForm *>(d.navigator()->currentPage());
        QVERIFY(form->field("first_name")->text().isEmpty());
    }

    // A refused customer says why; what was typed stays.
    void newCustomerRefused() {
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        auto *form = c->openNewCustomer();
        ScreenDriver::type(form->field("first_name"), " ");
        ScreenDriver::type(form->field("mobile"), "0702");
        backend::Override refuse;
        refuse.status = 422;
        refuse.body = backend::Override::Body::Json;
        refuse.json = Json{{"message", "The given data was invalid."}, {"errors", {{"mobile", {"The mobile has already been taken."}}}}};
        TestEnv::backend().setOverride("POST", kContacts, refuse);
        QVERIFY(ScreenDriver::click(form->addButton()));
        QTRY_COMPARE(ScreenDriver::toast(), QString("The mobile has already been taken."));
        QCOMPARE(d.navigator()->currentPage(), form);
        QCOMPARE(form->field("mobile")->text(), QString("0702"));
        QCOMPARE(QString::fromStdString(TestEnv::backend().requests("POST", kContacts)[0].json.dump()),
                 QString(R"({"type":"customer","prefix":"","first_name":" ","middle_name":"","last_name":"","mobile":"0702",)"
                         R"("address_line_1":"","address_line_2":"","city":"","state":"","country":"","zip_code":""})"));
    }

    // "add_follow_up" opens the form for the card's contact; a saved
    // follow-up closes it and builds the contacts screen anew.
    void addFollowUpFromCard() {
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        QTRY_COMPARE(c->cards(0).size(), 10);
        QVERIFY(ScreenDriver::click(c->cards(0)[0]->addFollowUpButton()));
        auto *form = qobject_cast<FollowUpForm *>(d.navigator()->currentPage());
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QString("Add follow-up"));
        QCOMPARE(form->customerLine()->text(), QString("Customer name:Amal Haddad"));
        QCOMPARE(form->statusChoice()->currentText(), QString("Completed"));
        QCOMPARE(form->typeChoice()->currentText(), QString("Call"));
        QTRY_COMPARE(form->categoryChoice()->count(), 4);
        QTRY_VERIFY(form->titleField()->hasFocus());
        QVERIFY(ScreenDriver::click(form->submitButton()));
        QTRY_VERIFY(form->message("title")->isVisible());
        QCOMPARE(form->message("title")->text(), QString("Title is required"));
        QCOMPARE(form->message("follow_up_category")->text(), QString("Follow-up category is required"));
        ScreenDriver::type(form->titleField(), "call about the order");
        QVERIFY(ScreenDriver::choose(form->categoryChoice(), "Payment reminder"));
        form->startField()->setValue("2026-12-16 10:00");
        emit form->startField()->picked("2026-12-16 10:00");
        form->endField()->setValue("2026-12-16 10:15");
        emit form->endField()->picked("2026-12-16 10:15");
        QVERIFY(ScreenDriver::click(form->submitButton()));
        QTRY_COMPARE(d.navigator()->routeNames(), QStringList{"/leads"});
        QVERIFY(d.page<Contacts>() && d.page<Contacts>() != c);
        const auto posts = TestEnv::backend().requests("POST", "/connector/api/crm/follow-ups");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(jsonText(posts[0].json, "title"), QString("Call about the order"));
        QCOMPARE(jsonText(posts[0].json, "contact_id"), QString("5001"));
        QCOMPARE(jsonText(posts[0].json, "status"), QString("completed"));  // the server's words, not the shown ones
        QCOMPARE(jsonText(posts[0].json, "schedule_type"), QString("call"));
    }

    void screenshots_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, language);
        const QString suffix = language == "en" ? QString() : "_" + language;
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        Contacts *c = openContacts(d);
        QVERIFY(c);
        QTRY_COMPARE(c->cards(0).size(), 10);
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "contacts" + suffix));
        QVERIFY(ScreenDriver::click(c->filterButton()));
        QTRY_VERIFY(c->drawer()->isOpen());
        QVERIFY(ScreenDriver::click(c->sortButton()));
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "contacts_filter" + suffix));
        QTest::keyClick(c->drawer(), Qt::Key_Escape);
        QTRY_VERIFY(!c->drawer()->isOpen());
        QTRY_VERIFY(!c->state()->list(0)->isLoading());
        QTRY_VERIFY(!c->cards(0).isEmpty());
        QVERIFY(ScreenDriver::click(c->cards(0)[0]->addFollowUpButton()));
        auto *form = qobject_cast<FollowUpForm *>(d.navigator()->currentPage());
        QVERIFY(form);
        QTRY_COMPARE(form->categoryChoice()->count(), 4);
        QVERIFY(ScreenDriver::click(form->submitButton()));
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "follow_up_form" + suffix));
    }
};

TILLVORO_TEST(ContactsScreenTest, "contacts_screen")
#include "tst_contacts_screen.moc"
