// The contacts screen's state holder against the test back end: the list
// addresses (search and sort), each tab paged to its end, the search with
// sort, a filter change during a slow page and a failed page.
#include "notice_spy.h"
#include "test_env.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "states/contacts_state.h"
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString kLeads = QStringLiteral("/connector/api/crm/leads");
const QString kContacts = QStringLiteral("/connector/api/contactapi");

QStringList queries(const QString &path) {
    QStringList out;
    for (const backend::Request &r : TestEnv::backend().requests("GET", path)) out << r.query;
    return out;
}

// Reads a list to its end, one page after the other.
bool readToEnd(PagedLoader *list) {
    for (int i = 0; i < 50 && !list->atEnd(); ++i) {
        if (!QTest::qWaitFor([list] { return !list->isLoading(); }, 5000)) return false;
        list->loadMore();
        if (!QTest::qWaitFor([list] { return !list->isLoading(); }, 5000)) return false;
    }
    return list->atEnd();
}

QStringList ids(PagedLoader *list) {
    QStringList out;
    for (const Json &row : list->rows()) out << jsonText(row, "id");
    return out;
}

Json supplier(qint64 id, const std::string &name, const std::string &business) {
    return Json{{"id", id}, {"type", "supplier"}, {"name", name}, {"supplier_business_name", business},
                {"mobile", "+46 8 100 00 " + std::to_string(id % 100)}, {"contact_id", "SU" + std::to_string(id)}};
}
}  // namespace

class ContactsStateTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppLocalizations::setCurrent(AppLocalizationsDelegate::load("en")); }
    void init() {
        QVERIFY(TestEnv::start());
        TestEnv::backend().data("customers")["generated"] = 0;
        TestEnv::backend().clearLog();
    }
    void cleanup() { TestEnv::backend().clearOverrides(); }
    void cleanupTestCase() { AppLocalizations::setCurrent(nullptr); }

    void address_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("sort");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leads, nothing") << 0 << "" << false << "" << false << "/crm/leads?per_page=10";
        QTest::newRow("customers, search, sort desc")
            << 1 << "abc" << true << "name" << true
            << "/contactapi?type=customer&name=abc&biz_name=abc&mobile_num=abc&contact_id=abc&per_page=10&order_by=name&direction=desc";
        QTest::newRow("a space is a plus")
            << 1 << "a b" << true << "name" << true
            << "/contactapi?type=customer&name=a+b&biz_name=a+b&mobile_num=a+b&contact_id=a+b&per_page=10&order_by=name&direction=desc";
        QTest::newRow("sort on with the defaults") << 0 << "" << true << "" << false << "/crm/leads?per_page=10&order_by=name&direction=asc";
        QTest::newRow("suppliers by business name")
            << 2 << "" << true << "supplier_business_name" << false
            << "/contactapi?type=supplier&per_page=10&order_by=supplier_business_name&direction=asc";
        QTest::newRow("other bytes encoded, not trimmed")
            << 0 << " é&=+~" << false << "" << false
            << "/crm/leads?name=+%C3%A9%26%3D%2B~&biz_name=+%C3%A9%26%3D%2B~&mobile_num=+%C3%A9%26%3D%2B~&contact_id=+%C3%A9%26%3D%2B~&per_page=10";
    }
    void address() {
        QFETCH(int, tab);
        QFETCH(QString, search);
        QFETCH(bool, sort);
        QFETCH(QString, orderBy);
        QFETCH(bool, descending);
        QFETCH(QString, expected);
        ContactsState state;
        state.tapTab(tab);
        state.setSearchText(search);
        if (sort) state.toggleSort();
        if (!orderBy.isEmpty()) state.setOrderBy(orderBy);
        if (descending) state.toggleDirection();
        QCOMPARE(state.getUrl(), TestEnv::backend().baseUrl() + "/connector/api" + expected);
        // The back end is asked for that address. Every change above started
        // a read of its own, and those may reach the back end in any order.
        state.submitSearch();
        const QString path = tab == 0 ? kLeads : kContacts;
        const QString query = expected.mid(expected.indexOf('?') + 1);
        QTRY_VERIFY(queries(path).contains(query));
        // Switching the sort off drops both keys again.
        if (sort) {
            const QString unsorted = QString(query).remove(QRegularExpression("&order_by=[^&]*&direction=[^&]*"));
            const auto asked = [&] { return queries(path).count(unsorted); };
            const qsizetype before = asked();
            state.toggleSort();
            QTRY_VERIFY(asked() > before);
        }
    }

    // Opening reads the three first pages; each tab then reads its next
    // pages from the "next" links until the last, and then nothing more.
    void eachTabToTheEnd() {
        Json &customers = TestEnv::backend().data("customers")["customers"];
        for (int i = 0; i < 12; ++i) customers.push_back(supplier(700 + i, "Supplier " + std::to_string(i), "Firm " + std::to_string(i)));
        ContactsState state;
        state.setAllList();
        for (int tab = 0; tab < 3; ++tab) QTRY_VERIFY(state.list(tab)->readsStarted() == 1 && !state.list(tab)->isLoading());
        QCOMPARE(queries(kLeads), QStringList{"per_page=10"});
        QCOMPARE(queries(kContacts).size(), 2);
        QVERIFY(queries(kContacts).contains("type=customer&per_page=10"));
        QVERIFY(queries(kContacts).contains("type=supplier&per_page=10"));
        for (int tab = 0; tab < 3; ++tab) QVERIFY(readToEnd(state.list(tab)));
        QCOMPARE(queries(kLeads), (QStringList{"per_page=10", "per_page=10&page=2", "per_page=10&page=3"}));
        QCOMPARE(state.list(ContactsState::Leads)->count(), 23);
        QCOMPARE(state.list(ContactsState::Customers)->count(), 7);  // six customers and the one of both kinds
        QCOMPARE(state.list(ContactsState::Suppliers)->count(), 14);
        QVERIFY(queries(kContacts).contains("type=supplier&per_page=10&page=2"));
        // Every record once, in the back end's order.
        const QStringList leads = ids(state.list(ContactsState::Leads));
        QCOMPARE(QSet<QString>(leads.begin(), leads.end()).size(), 23);
        QCOMPARE(leads.first(), QString("5001"));
        const int asked = TestEnv::backend().log().size();
        for (int tab = 0; tab < 3; ++tab) state.list(tab)->scrolled(100, 100);
        QVERIFY(TestEnv::settle());
        QCOMPARE(TestEnv::backend().log().size(), asked);
    }

    // A search with sort on the customers tab: the typed text goes out as
    // typed, the back end's order is kept, and a tab tap clears the search.
    void searchWithSort() {
        ContactsState state;
        state.setAllList();
        QTRY_VERIFY(!state.list(1)->isLoading() && state.list(1)->readsStarted() == 1);
        state.tapTab(ContactsState::Customers);
        state.setSearchText("er");
        state.toggleSort();
        state.toggleDirection();
        QTRY_VERIFY(!state.list(1)->isLoading());
        QCOMPARE(queries(kContacts).last(),
                 QString("type=customer&name=er&biz_name=er&mobile_num=er&contact_id=er&per_page=10&order_by=name&direction=desc"));
        QStringList names;
        for (const Json &row : state.list(1)->rows()) names << jsonText(row, "name");
        QCOMPARE(names, (QStringList{"Walk-In Customer", "Lars Berg", "Erik Nyström"}));
        // Only the current tab was read again.
        QCOMPARE(queries(kLeads).size(), 1);
        state.tapTab(ContactsState::Customers);
        QVERIFY(state.searchText().isEmpty());
        QTRY_VERIFY(!state.list(1)->isLoading());
        QCOMPARE(queries(kContacts).last(), QString("type=customer&per_page=10&order_by=name&direction=desc"));
    }

    // A search completed while the first page is still on its way: the
    // late page of before never reaches the list.
    void searchDuringSlowPage() {
        backend::Override slow;
        slow.delayMs = 700;
        slow.times = 1;
        TestEnv::backend().setOverride("GET", kLeads, slow);
        ContactsState state;
        state.setAllList();
        QTRY_COMPARE(TestEnv::backend().count("GET", kLeads), 1);
        state.setSearchText("Cedar");
        state.submitSearch();
        QTRY_VERIFY_WITH_TIMEOUT(TestEnv::backend().count("GET", kLeads) == 2 && !state.list(0)->isLoading(), 5000);
        QVERIFY(TestEnv::settleLateAnswers());  // the slow page of before has come meanwhile
        QCOMPARE(ids(state.list(0)), QStringList{"5001"});
    }

    // A failed page says so; the rows of before stay, and the same page is
    // read again at the next end of the list.
    void failedPage() {
        ContactsState state;
        NoticeSpy toasts(&state);
        state.setAllList();
        QTRY_COMPARE(state.list(0)->count(), 10);
        backend::Override fail;
        fail.status = 500;
        fail.times = 1;
        TestEnv::backend().setOverride("GET", kLeads + "?page=2", fail);
        state.list(0)->loadMore();
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts.at(0).text, translate("failed_to_load_contacts"));
        QCOMPARE(state.list(0)->count(), 10);
        QVERIFY(!state.list(0)->atEnd());
        state.list(0)->loadMore();
        QTRY_COMPARE(state.list(0)->count(), 20);
        QCOMPARE(queries(kLeads).mid(1), (QStringList{"per_page=10&page=2", "per_page=10&page=2"}));
    }
};

TILLVORO_TEST(ContactsStateTest, "contacts_state")
#include "tst_contacts_state.moc"
