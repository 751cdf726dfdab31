#pragma once
// The CRM road of the fault matrix: the contacts screen (the leads list's
// first page, a later page of the customers, a new customer), the follow-up
// list (first and later pages, the fetch of the edit road) and the follow-up
// form (its categories, adding and updating a follow-up); each call under
// every fault, through the real screens.
//
// Every pair: the screen settles (a form the user is typing in may stay
// open), a message the user can read is shown, what was typed is still
// there, the local customers and settings of before are still there; then
// the faults are cleared and the user does it again: it works, every row
// is listed once, and a customer is never made twice.
#include "backoffice_road.h"
#include "fault_matrix.h"
#include "screen_driver.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/contacts/contacts.h"
#include "pages/customer/customer_page.h"
#include "pages/follow_up/follow_up.h"
#include "pages/follow_up/follow_up_form.h"
#include "states/customer_cubit.h"
#include "ui/choice_box.h"
#include "ui/paged_list_view.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

namespace crmroad {

using faultmatrix::Call;
using faultmatrix::Check;
using faultmatrix::Fault;

inline const QString kApi = QStringLiteral("/connector/api");

inline QList<Call> contactCalls() {
    return {
        {"leads first page", "GET", kApi + "/crm/leads"},
        {"customers later page", "GET", kApi + "/contactapi?type=customer&page=2"},
        {"new customer", "POST", kApi + "/contactapi"},
    };
}
inline QList<Call> followUpListCalls() {
    return {
        {"follow-ups first page", "GET", kApi + "/crm/follow-ups"},
        {"follow-ups later page", "GET", kApi + "/crm/follow-ups?page=2"},
        {"follow-up for editing", "GET", kApi + "/crm/follow-ups/304"},
    };
}
inline QList<Call> followUpFormCalls() {
    return {
        {"follow-up categories", "GET", kApi + "/taxonomy?type=followup_category"},
        {"follow-up added", "POST", kApi + "/crm/follow-ups"},
        {"follow-up updated", "PUT", kApi + "/crm/follow-ups/304"},
    };
}

using backofficeroad::localCustomers;
using backofficeroad::serverCustomers;
using backofficeroad::uniqueMobile;

// The context of one pair.
struct Round {
    int userId = 0;
};

// A clean client signed in (an administrator: every permission), fifteen
// generated customers besides the fixture's (three pages of ten), the
// matrix's time-out.
inline bool prepareRound(Round &round) {
    for (const SnackbarData &d : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(d.key);
    if (!TestEnv::start()) return false;
    TestEnv::backend().data("customers")["generated"] = 15;
    Http::setTimeoutMs(faultmatrix::timeoutMs);
    round.userId = currentUserId().value_or(0);
    return round.userId > 0;
}

inline Check storedKept(const faultmatrix::Snapshot &before, const faultmatrix::Snapshot &after) {
    FM_CHECK_RETURN(faultmatrix::catalogueKept(before, after));
    return faultmatrix::settingsKept(before, after);
}

inline QStringList ids(PagedLoader *list) {
    QStringList out;
    for (const Json &row : list->rows()) out << jsonText(row, "id");
    return out;
}
// Every row once.
inline Check listedOnce(PagedLoader *list, int expected) {
    const QStringList all = ids(list);
    const QSet<QString> unique(all.begin(), all.end());
    if (all.size() != expected || unique.size() != expected)
        return Check::fail(QStringLiteral("%1 rows listed (%2 different), expected %3").arg(all.size()).arg(unique.size()).arg(expected));
    return {};
}
inline bool scrollToTheEnd(PagedListView *view, PagedLoader *list) {
    for (int i = 0; i < 6 && !list->atEnd(); ++i) {
        faultmatrix::askOn(list, view);
        (void)QTest::qWaitFor([&] { return !list->isLoading(); }, 3000);
    }
    return list->atEnd();
}

inline Contacts *openContacts(ScreenDriver &driver) {
    driver.open("/leads");
    return driver.page<Contacts>();
}
inline bool contactsIdle(Contacts *c) {
    for (int tab = 0; tab < 3; ++tab)
        if (c->state()->list(tab)->readsStarted() == 0 || c->state()->list(tab)->isLoading()) return false;
    return true;
}

// A press on a form's send button under the pair's fault: once `idle`, the
// form is still on top, the user was told, and what was typed and stored is
// kept. Then the faults are cleared (and a late answer waited out) and the
// button pressed again.
inline Check unconfirmedThenAgain(ScreenDriver &driver, QWidget *form, QAbstractButton *send, const std::function<bool()> &idle,
                                  const QList<faultmatrix::Typed> &typed, const faultmatrix::Snapshot &before, const Call &call,
                                  const Fault &fault, int userId) {
    using namespace faultmatrix;
    MessageWatch watch;
    FM_CHECK_RETURN(underFault(call, fault, watch, {.act = [&] { return ScreenDriver::click(send); }, .idle = idle}));
    if (driver.navigator()->currentPage() != form) return Check::fail(QStringLiteral("the form closed although the send was not confirmed"));
    FM_CHECK_RETURN(typedKept(typed));
    FM_CHECK_RETURN(storedKept(before, Snapshot::of(userId)));
    faultmatrix::clearFaults(call, fault);
    if (!ScreenDriver::click(send)) return Check::fail(QStringLiteral("the send button cannot be pressed again"));
    return {};
}

// ---- the contacts screen -------------------------------------------------------------

// A failed first page of the leads: the user is told, the other tabs are
// there; without the fault a tap on the tab reads the leads to their end.
// A failed later page of the customers: the rows before it stay and the
// next scroll reads the page again.
inline void contactsList(const Call &call, const Fault &fault, Round &round) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    const bool leads = call.path.endsWith("/crm/leads");
    if (leads) arm(call, fault);
    MessageWatch watch;
    ScreenDriver driver;
    Contacts *c = openContacts(driver);
    QVERIFY(c);
    const int tab = leads ? 0 : 1;
    PagedLoader *list = c->state()->list(tab);
    if (!leads) {
        QVERIFY(QTest::qWaitFor([&] { return contactsIdle(c); }, 5000));
        QTest::mouseClick(c->tabBar(), Qt::LeftButton, {}, c->tabBar()->tabRect(1).center());
        FM_VERIFY(armLaterPage(call, fault, list, c->list(1), watch));
    }
    QVERIFY(QTest::qWaitFor([&] { return contactsIdle(c); }, 20000));
    FM_VERIFY(pageFailureShown(list, watch));
    QCOMPARE(list->count(), leads ? 0 : 10);
    QVERIFY(!list->atEnd());
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId)));

    faultmatrix::clearFaults(call, fault);
    if (leads) {
        QTest::mouseClick(c->tabBar(), Qt::LeftButton, {}, c->tabBar()->tabRect(0).center());
        QVERIFY(QTest::qWaitFor([&] { return list->count() == 10 && !list->isLoading(); }, 5000));
    }
    QVERIFY(scrollToTheEnd(c->list(tab), list));
    FM_VERIFY(settle());
    FM_VERIFY(listedOnce(list, leads ? 23 : 22));
}

// A new customer from the contacts screen's form: unconfirmed, the form
// stays open with what was typed and says why; sent again without the
// fault, the customer is made once (a customer the server made before its
// answer was lost is found, not made again), and the form closes.
inline void newCustomer(const Call &call, const Fault &fault, Round &round) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    ScreenDriver driver;
    Contacts *c = openContacts(driver);
    QVERIFY(c);
    FM_VERIFY(settle([&] { return contactsIdle(c); }));
    QVERIFY(ScreenDriver::click(c->addCustomerButton()));
    QPointer<NewCustomerForm> form = qobject_cast<NewCustomerForm *>(driver.navigator()->currentPage());
    QVERIFY(form);
    const QString mobile = uniqueMobile();
    const QList<QPair<QString, QString>> entries{{"first_name", "Ebba"}, {"last_name", "Lund"}, {"mobile", mobile}, {"city", "Uppsala"}};
    QList<Typed> typed;
    for (const auto &[key, text] : entries) {
        ScreenDriver::type(form->field(key), text);
        typed << Typed{form->field(key), text};
    }
    NewCustomerDraft *draft = c->state()->newCustomer();
    FM_VERIFY(unconfirmedThenAgain(driver, form, form->addButton(), [&] { return !draft->isSending(); }, typed, before, call,
                                   fault, round.userId));
    QVERIFY(QTest::qWaitFor([&] { return driver.navigator()->currentPage() == c; }, 10000));
    FM_VERIFY(settle([&] { return !draft->isSending(); }));
    QCOMPARE(serverCustomers(mobile), 1);
    QCOMPARE(localCustomers(mobile), 1);
}

// ---- the follow-up list ----------------------------------------------------------

inline FollowUp *openFollowUps(ScreenDriver &driver) {
    driver.open("/followUp");
    return driver.page<FollowUp>();
}
inline FollowUpCard *cardOf(FollowUp *f, const QString &title) {
    for (FollowUpCard *card : f->cards())
        if (card->text().split('\n').contains(title)) return card;
    return nullptr;
}

// A failed first page (today) or later page (any day): the user is told,
// the rows before stay; without the fault the day toggle or the next scroll
// reads the list to its end, every follow-up once.
inline void followUpList(const Call &call, const Fault &fault, Round &round) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    const bool first = !call.path.contains("page=");
    if (first) arm(call, fault);
    MessageWatch watch;
    ScreenDriver driver;
    FollowUp *f = openFollowUps(driver);
    QVERIFY(f);
    PagedLoader *list = f->state()->list();
    if (first) {
        QVERIFY(QTest::qWaitFor([&] { return list->readsStarted() > 0; }, 5000));
    } else {
        QVERIFY(QTest::qWaitFor([&] { return list->readsStarted() > 0 && !list->isLoading(); }, 5000));
        QVERIFY(ScreenDriver::click(f->dayButton(2)));
        FM_VERIFY(armLaterPage(call, fault, list, f->list(), watch));
    }
    FM_VERIFY(pageFailureShown(list, watch));
    QCOMPARE(list->count(), first ? 0 : 10);
    QCOMPARE(f->cards().size(), first ? 0 : 10);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId)));

    faultmatrix::clearFaults(call, fault);
    if (first) {
        QVERIFY(ScreenDriver::click(f->dayButton(0)));
        QVERIFY(QTest::qWaitFor([&] { return list->atEnd() && !list->isLoading(); }, 5000));
        FM_VERIFY(settle());
        FM_VERIFY(listedOnce(list, 7));
        return;
    }
    QVERIFY(scrollToTheEnd(f->list(), list));
    FM_VERIFY(settle());
    FM_VERIFY(listedOnce(list, 12));
    QCOMPARE(f->cards().size(), 12);
}

// The edit road's fetch fails: the user is told and no form opens; without
// the fault the same icon opens the form with the follow-up's values.
inline void editFetch(const Call &call, const Fault &fault, Round &round) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    ScreenDriver driver;
    FollowUp *f = openFollowUps(driver);
    QVERIFY(f);
    QVERIFY(QTest::qWaitFor([&] { return cardOf(f, "Confirm the delivery date") != nullptr; }, 5000));
    FM_VERIFY(settle([&] { return !f->state()->list()->isLoading(); }));
    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return ScreenDriver::click(cardOf(f, "Confirm the delivery date")->editButton()); },
                          .idle = [&] { return !f->state()->isFetching(); }}));
    QCOMPARE(driver.navigator()->currentPage(), f);
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId)));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(cardOf(f, "Confirm the delivery date")->editButton()));
    QVERIFY(QTest::qWaitFor([&] { return qobject_cast<FollowUpForm *>(driver.navigator()->currentPage()) != nullptr; }, 5000));
    auto *form = qobject_cast<FollowUpForm *>(driver.navigator()->currentPage());
    QVERIFY(QTest::qWaitFor([&] { return form->titleField()->text() == "Confirm the delivery date"; }, 5000));
    FM_VERIFY(settle());
}

// ---- the follow-up form -----------------------------------------------------------

// The add form filled: a title, a category, start and end.
inline bool fillAddForm(FollowUpForm *form) {
    if (!QTest::qWaitFor([&] { return form->state()->categoriesLoaded(); }, 5000)) return false;
    ScreenDriver::type(form->titleField(), "Ask about the spring order");
    if (!ScreenDriver::choose(form->categoryChoice(), "Renewal")) return false;
    for (DateTimeField *field : {form->startField(), form->endField()}) {
        field->setValue(field == form->startField() ? "2026-12-20 10:00" : "2026-12-20 10:30");
        emit field->picked(field->value());
    }
    return true;
}

// The add form of the first lead, with a title, a category, start and end.
inline FollowUpForm *openAddForm(ScreenDriver &driver, bool fill) {
    Contacts *c = openContacts(driver);
    if (!c || !QTest::qWaitFor([&] { return c->cards(0).size() == 10; }, 5000)) return nullptr;
    if (!ScreenDriver::click(c->cards(0)[0]->addFollowUpButton())) return nullptr;
    auto *form = qobject_cast<FollowUpForm *>(driver.navigator()->currentPage());
    if (!form || !fill) return form;
    return fillAddForm(form) ? form : nullptr;
}

// The categories cannot be had: the form waits behind the failed view,
// which tells why; without the fault, its "retry" reads them again and the
// form shows.
inline void categories(const Call &call, const Fault &fault, Round &round) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    MessageWatch watch;
    ScreenDriver driver;
    FollowUpForm *form = nullptr;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return (form = openAddForm(driver, false)) != nullptr; },
                          .idle = [&] { return form->state()->categoriesLoaded(); },
                          .shown = [&] {
                              return form->frame()->shownPage() == QLatin1String("failed")
                                         ? form->frame()->failedView()->reasonLabel()->text()
                                         : QString();
                          }}));
    QCOMPARE(form->categoryChoice()->count(), 1);
    QVERIFY(!form->submitButton()->isVisible());
    FM_VERIFY(storedKept(before, Snapshot::of(round.userId)));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(form->frame()->failedView()->retryButton()));
    QVERIFY(QTest::qWaitFor([&] { return form->categoryChoice()->count() == 4 && form->categoryChoice()->isVisible(); }, 5000));
    QVERIFY(ScreenDriver::choose(form->categoryChoice(), "Renewal"));
    ScreenDriver::type(form->titleField(), "Ask about the spring order");
    FM_VERIFY(typedKept({{form->titleField(), "Ask about the spring order"}}));
    FM_VERIFY(settle());
}

// A follow-up added or updated that the server did not confirm: the form
// stays with what was typed and the user is told; sent again without the
// fault it is saved and the screen beneath is built anew.
inline void saveFollowUp(const Call &call, const Fault &fault, Round &round) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    const bool add = call.method == "POST";
    ScreenDriver driver;
    QPointer<FollowUpForm> form;
    QList<Typed> typed;
    if (add) {
        form = openAddForm(driver, true);
        QVERIFY(form);
        typed << Typed{form->titleField(), "Ask about the spring order"};
    } else {
        FollowUp *f = openFollowUps(driver);
        QVERIFY(f);
        QVERIFY(QTest::qWaitFor([&] { return cardOf(f, "Confirm the delivery date") != nullptr; }, 5000));
        QVERIFY(ScreenDriver::click(cardOf(f, "Confirm the delivery date")->editButton()));
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<FollowUpForm *>(driver.navigator()->currentPage()) != nullptr; }, 5000));
        form = qobject_cast<FollowUpForm *>(driver.navigator()->currentPage());
        QVERIFY(QTest::qWaitFor([&] { return form->titleField()->text() == "Confirm the delivery date"; }, 5000));
        QVERIFY(ScreenDriver::choose(form->categoryChoice(), "Product demo"));
        ScreenDriver::clearField(form->titleField());
        ScreenDriver::type(form->titleField(), "Confirm the delivery time");
        typed << Typed{form->titleField(), "Confirm the delivery time"};
    }
    FM_VERIFY(settle());
    FM_VERIFY(unconfirmedThenAgain(driver, form, form->submitButton(), [&] { return form && !form->state()->isSending(); }, typed,
                                   before, call, fault, round.userId));
    const QStringList beneath{add ? QStringLiteral("/leads") : QStringLiteral("/followUp")};
    QVERIFY(QTest::qWaitFor([&] { return driver.navigator()->routeNames() == beneath; }, 10000));
    FM_VERIFY(settle());
    if (!add) {
        for (const Json &stored : TestEnv::backend().data("follow_ups")["follow_ups"])
            if (jsonText(stored, "id") == "304") QCOMPARE(jsonText(stored, "title"), QString("Confirm the delivery time"));
    }
}

// The follow-up form's card in the list, by the title before or after the
// update (after a restart the list shows what the server holds).
inline FollowUpCard *updatedCard(FollowUp *f) {
    FollowUpCard *card = cardOf(f, "Confirm the delivery date");
    return card ? card : cardOf(f, "Confirm the delivery time");
}
inline int serverFollowUps(const QString &title) {
    int n = 0;
    for (const Json &stored : TestEnv::backend().data("follow_ups")["follow_ups"]) n += jsonText(stored, "title") == title ? 1 : 0;
    return n;
}

// A follow-up added, or the follow-up 304 updated, under each way of losing
// the answer after the server took it: one follow-up (one update) at the
// back end, sent once, the form closed onto the screen beneath.
inline void followUpOnce(const Call &call, const faultmatrix::OnceCase &once, Round &) {
    using namespace faultmatrix;
    const bool add = call.method == "POST";
    const QString title = add ? QStringLiteral("Ask about the spring order") : QStringLiteral("Confirm the delivery time");
    std::unique_ptr<ScreenDriver> driver;
    QPointer<FollowUpForm> form;
    OnceRoad road;
    road.offered = [&] {
        return form && QTest::qWaitFor([&] { return form->state()->categoriesLoaded(); }, 5000) &&
               form->submitButton()->text() == translate(QStringLiteral("check_with_server")) &&
               form->titleField()->text() == title &&
               form->categoryChoice()->currentText() == (add ? QStringLiteral("Renewal") : QStringLiteral("Product demo"));
    };
    road.open = [&] {
        if (!driver) driver = std::make_unique<ScreenDriver>();
        if (add) {
            form = openAddForm(*driver, false);
            return form && (road.offered() || fillAddForm(form));
        }
        FollowUp *f = openFollowUps(*driver);
        if (!f || !QTest::qWaitFor([&] { return updatedCard(f) != nullptr; }, 5000)) return false;
        if (!ScreenDriver::click(updatedCard(f)->editButton())) return false;
        if (!QTest::qWaitFor([&] { return qobject_cast<FollowUpForm *>(driver->navigator()->currentPage()) != nullptr; }, 5000))
            return false;
        form = qobject_cast<FollowUpForm *>(driver->navigator()->currentPage());
        if (!QTest::qWaitFor([&] { return form->titleField()->text().startsWith("Confirm the delivery"); }, 5000)) return false;
        if (road.offered()) return true;
        if (!ScreenDriver::choose(form->categoryChoice(), "Product demo")) return false;
        ScreenDriver::clearField(form->titleField());
        ScreenDriver::type(form->titleField(), title);
        return true;
    };
    road.press = [&] { ScreenDriver::click(form->submitButton()); };
    road.idle = [&] { return !form || !form->state()->isSending(); };
    road.changesOne = !add;
    const QStringList beneath{add ? QStringLiteral("/leads") : QStringLiteral("/followUp")};
    road.done = [&] { return driver->navigator()->routeNames() == beneath; };
    road.records = [&] { return serverFollowUps(title); };
    road.restart = [&] { driver.reset(); };
    MessageWatch watch;
    FM_VERIFY(exactlyOnce(call, once, road, watch));
    FM_VERIFY(settle());
    if (!add) QCOMPARE(serverFollowUps("Confirm the delivery date"), 0);
}

inline void runPair(const Call &call, const Fault &fault, Round &round, faultmatrix::Tally &tally) {
    tally.tried(call, fault);
    if (call.name == "leads first page" || call.name == "customers later page") contactsList(call, fault, round);
    else if (call.name == "new customer") newCustomer(call, fault, round);
    else if (call.name == "follow-up for editing") editFetch(call, fault, round);
    else if (call.name.startsWith("follow-ups")) followUpList(call, fault, round);
    else if (call.name == "follow-up categories") categories(call, fault, round);
    else saveFollowUp(call, fault, round);
}

}  // namespace crmroad

// The matrix of this road over the given calls, as a QtTest object; the
// writes of onceCalls also under each way of losing the answer (the "once"
// rows).
std::unique_ptr<QObject> crmFaults(const QString &road, const QList<faultmatrix::Call> &calls,
                                   const QList<faultmatrix::Call> &onceCalls = {});
