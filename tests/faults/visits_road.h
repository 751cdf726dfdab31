#pragma once
// The contact payment and field-force road of the fault matrix: a customer's
// due and a payment against it on the contact payment screen, the visit
// list's first and later pages, a visit scheduled and a visit's outcome
// recorded; each call under every fault, through the real screens.
//
// Every pair: the screen settles, a message the staff can read is shown,
// what was typed is still there (a form stays open), the local data of
// before is still there; then the faults are cleared and the staff go on as
// the message tells them: in the end one payment and one visit are on the
// server, never two.
#include "backoffice_road.h"
#include "apis/system.h"
#include "pages/contact_payment/contact_payment.h"
#include "pages/field_force/add_visit.h"
#include "pages/field_force/field_force.h"
#include "pages/field_force/forms.h"
#include "states/visit_form_state.h"
#include "ui/choice_box.h"
#include "ui/elided_label.h"
#include "ui/helper_views.h"
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace visitsroad {

using faultmatrix::Call;
using faultmatrix::Fault;
using backofficeroad::kApi;

inline QList<Call> paymentCalls() {
    return {
        {"customer due", "GET", kApi + "/contactapi/2"},
        {"contact payment", "POST", kApi + "/contactapi-payment"},
    };
}
// Today's twelve visits of the user, ten a page.
inline QList<Call> visitCalls() {
    return {
        {"visit list first page", "GET", kApi + "/field-force"},
        {"visit list later page", "GET", kApi + "/field-force?page=2"},
        {"visit scheduled", "POST", kApi + "/field-force/create"},
        {"visit outcome", "POST", kApi + "/field-force/update-visit-status/601"},
    };
}

inline QString duePaid() { return jsonText(TestEnv::backend().data("visits")["dues"], "2"); }
inline int serverPayments() { return int(TestEnv::backend().data("visits")["payments"].size()); }

// ---- contact payment -----------------------------------------------------------------

// The customers and payment accounts the screen offers (the round signs in
// without the customer download).
inline void prepareCustomers() {
    QCoro::waitFor(PaymentAccounts().get());
    QVERIFY(Contact().insertContact(TestEnv::backend().data("customers")["customers"]).ok);
}
inline ContactPayment *openPayment(ScreenDriver &driver) {
    driver.open("/layout");
    driver.navigator()->pushNamed("/contactPayment");
    return driver.page<ContactPayment>();
}
inline void pickZoe(ContactPayment *screen) {
    QLineEdit *search = screen->customerField()->searchField();
    search->window()->activateWindow();
    search->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return search->hasFocus(); }, 3000));
    ScreenDriver::clearField(search);
    ScreenDriver::type(search, "zoe");
    QVERIFY(QTest::qWaitFor([&] { return screen->customerField()->suggestions()->isVisible(); }, 3000));
    ScreenDriver::press(search, Qt::Key_Return);
}

// After a pair: the faults cleared (a late answer has come and gone), the
// customer picked again and the due loaded.
inline void pickAgain(const Call &call, const Fault &fault, ContactPayment *screen) {
    faultmatrix::clearFaults(call, fault);
    pickZoe(screen);
    QVERIFY(QTest::qWaitFor([&] { return screen->details()->isVisible(); }, 10000));
}

// The due of the customer picked fails: no details, nothing to pay for, the
// reason in place of the due; the customer picked again without the fault
// shows the due.
inline void due(const Call &call, const Fault &fault, backofficeroad::Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    prepareCustomers();
    const Snapshot before = Snapshot::of(round.userId);
    ScreenDriver driver;
    ContactPayment *screen = openPayment(driver);
    QVERIFY(screen);
    FM_VERIFY(settle());
    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { pickZoe(screen); return true; },
                          .idle = [&] { return !screen->state()->isLoadingDue(); },
                          .shown = [&] {
                              return screen->dueFrame()->shownPage() == QLatin1String("failed")
                                         ? screen->dueFrame()->failedView()->reasonLabel()->text()
                                         : QString();
                          }}));
    QVERIFY(!screen->details()->isVisible());
    QVERIFY(!screen->dueText()->isVisible());  // never a due of 0
    QCOMPARE(screen->state()->paidCustomerId(), 0);
    FM_VERIFY(backofficeroad::storedKept(before, Snapshot::of(round.userId), tally));

    pickAgain(call, fault, screen);
    FM_VERIFY(settle());
    QCOMPARE(screen->state()->due(), QString("250.0000"));
}

// A payment the server did not confirm: the screen stays with the amount
// typed and says so. The staff pick the customer again to see the due (as
// the message of a lost answer asks), and pay again only when it is unchanged.
inline void payment(const Call &call, const Fault &fault, backofficeroad::Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    prepareCustomers();
    const Snapshot before = Snapshot::of(round.userId);
    ScreenDriver driver;
    ContactPayment *screen = openPayment(driver);
    QVERIFY(screen);
    pickZoe(screen);
    QVERIFY(QTest::qWaitFor([&] { return screen->details()->isVisible(); }, 10000));
    QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
    ScreenDriver::type(screen->amountField(), "40");
    const QList<Typed> typed{{screen->amountField(), "40"}};
    FM_VERIFY(settle());
    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return ScreenDriver::click(screen->submitButton()); },
                          .idle = [&] { return !screen->state()->isSending(); }}));
    QVERIFY2(driver.page<ContactPayment>() == screen, "the screen closed although the payment was not confirmed");
    FM_VERIFY(typedKept(typed));
    FM_VERIFY(backofficeroad::storedKept(before, Snapshot::of(round.userId), tally));

    pickAgain(call, fault, screen);
    FM_VERIFY(settle());
    if (screen->state()->due() == QLatin1String("250.0000")) {
        QVERIFY(ScreenDriver::choose(screen->locationChoice(), "Main Street Store"));
        ScreenDriver::type(screen->amountField(), "40");
        QVERIFY(ScreenDriver::click(screen->submitButton()));
        QVERIFY(QTest::qWaitFor([&] { return driver.navigator()->routeNames() == QStringList({"/layout"}); }, 10000));
        FM_VERIFY(settle());
    }
    QCOMPARE(serverPayments(), 1);
    QCOMPARE(duePaid(), QString("210.0000"));
}

// A payment under each way of losing the answer: one payment at the back
// end, sent once, the main layout opened.
inline void paymentOnce(const Call &call, const faultmatrix::OnceCase &once, backofficeroad::Round &) {
    using namespace faultmatrix;
    prepareCustomers();
    std::unique_ptr<ScreenDriver> driver;
    QPointer<ContactPayment> screen;
    OnceRoad road;
    road.open = [&] {
        if (!driver) driver = std::make_unique<ScreenDriver>();
        screen = openPayment(*driver);
        if (!screen) return false;
        pickZoe(screen);
        if (!QTest::qWaitFor([&] { return screen->details()->isVisible(); }, 10000)) return false;
        if (!ScreenDriver::choose(screen->locationChoice(), "Main Street Store")) return false;
        ScreenDriver::type(screen->amountField(), "40");
        return true;
    };
    road.press = [&] { ScreenDriver::click(screen->submitButton()); };
    road.idle = [&] { return !screen || !screen->state()->isSending(); };
    road.done = [&] { return driver->navigator()->routeNames() == QStringList({"/layout"}); };
    road.records = [] { return serverPayments(); };
    road.restart = [&] { driver.reset(); };
    MessageWatch watch;
    FM_VERIFY(exactlyOnce(call, once, road, watch));
    FM_VERIFY(settle());
    // Sent again after the server's working time, the server took it twice
    // (as the user was told).
    QCOMPARE(duePaid(), QString(once.slowerThanWork ? "170.0000" : "210.0000"));
}

// ---- the visit list ------------------------------------------------------------------

inline FieldForce *openVisits(ScreenDriver &driver) {
    driver.open("/fieldForce");
    return driver.page<FieldForce>();
}

// The first page fails: said by the failed view, and today's toggle loads the
// list again. A later page fails: the first page stays, and scrolling on
// reads it again.
inline void visitList(const Call &call, const Fault &fault, backofficeroad::Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    const bool firstPage = backofficeroad::isFirstPage(call);
    if (firstPage) arm(call, fault);
    MessageWatch watch;
    ScreenDriver driver;
    FieldForce *screen = openVisits(driver);
    QVERIFY(screen);
    PagedLoader *loader = screen->state()->visits();
    if (firstPage) {
        QVERIFY(QTest::qWaitFor([&] { return loader->readsStarted() > 0; }, 5000));
    } else {
        FM_VERIFY(armLaterPage(call, fault, loader, screen->list(), watch));
    }
    FM_VERIFY(pageFailureShown(loader, watch));
    QCOMPARE(screen->cards().size(), firstPage ? 0 : 10);
    // A first page that fails shows the failed view, not the no-data view.
    QCOMPARE(screen->frame()->shownPage(), firstPage ? QString("failed") : QString("content"));
    FM_VERIFY(backofficeroad::storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    if (firstPage) {
        QVERIFY(ScreenDriver::click(screen->dayToggles()[0]));
        QVERIFY(QTest::qWaitFor([&] { return loader->count() == 10 && !loader->isLoading(); }, 5000));
    }
    backofficeroad::readToEnd(loader, screen->list());
    if (QTest::currentTestFailed()) return;
    FM_VERIFY(settle());
    QCOMPARE(screen->cards().size(), 12);
}

// ---- scheduling a visit --------------------------------------------------------------

inline int serverVisitsTo(const QString &name) {
    int n = 0;
    for (const Json &v : TestEnv::backend().data("visits")["visits"]) n += jsonText(v, "visit_to") == name ? 1 : 0;
    return n;
}
inline QString uniqueName() {
    static int n = 0;
    return QStringLiteral("Kiosk %1").arg(++n);
}

// A visit the server did not confirm: the form stays with what was typed.
// Refused, it is saved again from there; without an answer the staff look in
// the list (all days) first and schedule it again only when it is not there.
inline void scheduleVisit(const Call &call, const Fault &fault, backofficeroad::Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    ScreenDriver driver;
    FieldForce *list = openVisits(driver);
    QVERIFY(list);
    QVERIFY(QTest::qWaitFor([&] { return list->cards().size() == 10; }, 5000));
    QVERIFY(ScreenDriver::click(list->addButton()));
    QPointer<NewVisitForm> form = driver.page<NewVisitForm>();
    QVERIFY(form);
    const QString name = uniqueName();
    ScreenDriver::type(form->personField(), name);
    form->addressField()->setFocus();
    QTest::keyClicks(form->addressField(), "Torget 1");
    const QList<Typed> typed{{form->personField(), name}};
    FM_VERIFY(settle());
    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return ScreenDriver::click(form->saveButton()); },
                          .idle = [&] { return form && !form->state()->isLoading(); }}));
    QVERIFY2(driver.page<NewVisitForm>() == form.data(), "the form closed although the visit was not confirmed");
    const QString shown = watch.last();
    FM_VERIFY(typedKept(typed));
    QCOMPARE(form->addressField()->toPlainText(), QString("Torget 1"));
    FM_VERIFY(backofficeroad::storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    bool listed = false;
    if (shown == translate(QStringLiteral("visit_outcome_unknown"))) {
        driver.navigator()->pop();
        QVERIFY(QTest::qWaitFor([&] { return driver.page<FieldForce>() == list; }, 3000));
        QVERIFY(ScreenDriver::click(list->dayToggles()[2]));
        PagedLoader *loader = list->state()->visits();
        QVERIFY(QTest::qWaitFor([&] { return loader->count() > 0 && !loader->isLoading(); }, 5000));
        backofficeroad::readToEnd(loader, list->list());
        for (VisitCard *c : list->cards()) listed = listed || c->text().contains(name);
        if (!listed) {
            QVERIFY(ScreenDriver::click(list->addButton()));
            form = driver.page<NewVisitForm>();
            QVERIFY(form);
            ScreenDriver::type(form->personField(), name);
            form->addressField()->setFocus();
            QTest::keyClicks(form->addressField(), "Torget 1");
        }
    }
    if (!listed) {
        QVERIFY(ScreenDriver::click(form->saveButton()));
        QVERIFY(QTest::qWaitFor([&] { return driver.page<FieldForce>() == list; }, 10000));
    }
    FM_VERIFY(settle());
    QCOMPARE(serverVisitsTo(name), 1);
}

// A visit scheduled under each way of losing the answer: one visit at the
// back end, sent once, the form closed. Opened again, the form is filled the
// same (the same minute of the visit).
inline void visitOnce(const Call &call, const faultmatrix::OnceCase &once, backofficeroad::Round &) {
    using namespace faultmatrix;
    const QString name = uniqueName();
    const QDateTime at = QDateTime::currentDateTime().addDays(1);
    std::unique_ptr<ScreenDriver> driver;
    QPointer<NewVisitForm> form;
    OnceRoad road;
    road.open = [&] {
        if (!driver) driver = std::make_unique<ScreenDriver>();
        FieldForce *list = openVisits(*driver);
        if (!list || !QTest::qWaitFor([&] { return list->cards().size() == 10; }, 5000)) return false;
        if (!ScreenDriver::click(list->addButton())) return false;
        form = driver->page<NewVisitForm>();
        if (!form) return false;
        if (road.offered()) return true;
        form->state()->setVisitOn(at);
        ScreenDriver::type(form->personField(), name);
        form->addressField()->setFocus();
        QTest::keyClicks(form->addressField(), "Torget 1");
        return true;
    };
    road.offered = [&] {
        return form && form->saveButton()->text() == translate(QStringLiteral("check_with_server")) &&
               form->personField()->text() == name && form->addressField()->toPlainText() == "Torget 1" &&
               form->state()->visitOn().toString("yyyy-MM-dd HH:mm") == at.toString("yyyy-MM-dd HH:mm");
    };
    road.press = [&] { ScreenDriver::click(form->saveButton()); };
    road.idle = [&] { return !form || !form->state()->isLoading(); };
    road.done = [&] { return !form || driver->page<NewVisitForm>() != form.data(); };
    road.records = [&] { return serverVisitsTo(name); };
    road.restart = [&] { driver.reset(); };
    MessageWatch watch;
    FM_VERIFY(exactlyOnce(call, once, road, watch));
    FM_VERIFY(settle());
}

// ---- a visit's outcome ---------------------------------------------------------------

// The camera answers `photos` times with a picture "place.png" in `dir`;
// the position is Uppsala's.
inline bool useCameraAndPosition(QTemporaryDir &dir, int photos) {
    const QString photo = dir.filePath("place.png");
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    if (!picture.save(photo)) return false;
    auto camera = std::make_shared<ScriptedPhotoCapture>();
    for (int i = 0; i < photos; ++i) camera->answers.push_back(photo);
    PhotoCapture::setInstance(camera);
    auto position = std::make_shared<RecordingPositionSource>();
    position->otherwise = GeoPosition{59.8586, 17.6389};
    PositionSource::setInstance(position);
    return true;
}

// An outcome the server did not confirm: the form stays with the photo, the
// position and what was typed; sent again (the same outcome of the same
// visit, never a second visit) it closes and the visit is recorded.
inline void outcome(const Call &call, const Fault &fault, backofficeroad::Round &round, faultmatrix::Tally &tally) {
    using namespace faultmatrix;
    const Snapshot before = Snapshot::of(round.userId);
    QTemporaryDir dir;
    QVERIFY(useCameraAndPosition(dir, 1));
    ScreenDriver driver;
    FieldForce *list = openVisits(driver);
    QVERIFY(list);
    QVERIFY(QTest::qWaitFor([&] { return list->cards().size() == 10; }, 5000));
    VisitCard *card = list->cards().first();
    QVERIFY(card->editButton());
    QVERIFY(ScreenDriver::click(card->editButton()));
    QPointer<VisitForm> form = driver.page<VisitForm>();
    QVERIFY(form);
    QVERIFY(ScreenDriver::click(form->yesChoice()));
    QVERIFY(ScreenDriver::click(form->photoButton()));
    QVERIFY(QTest::qWaitFor([&] { return form->photoName()->text() == "place.png"; }, 3000));
    QVERIFY(ScreenDriver::click(form->locationButton()));
    QVERIFY(QTest::qWaitFor([&] { return form->visitedAddress()->isVisible(); }, 3000));
    const QStringList texts{"Zoe Adams", "0701112233", "Buyer"};
    QList<Typed> typed;
    for (int i = 0; i < 3; ++i) {
        ScreenDriver::type(form->personField(i), texts[i]);
        typed << Typed{form->personField(i), texts[i]};
    }
    FM_VERIFY(settle());
    MessageWatch watch;
    FM_VERIFY(underFault(call, fault, watch,
                         {.act = [&] { return ScreenDriver::click(form->updateButton()); },
                          .idle = [&] { return form && !form->state()->isLoading(); }}));
    QVERIFY2(driver.page<VisitForm>() == form.data(), "the form closed although the outcome was not confirmed");
    FM_VERIFY(typedKept(typed));
    QCOMPARE(form->photoName()->text(), QString("place.png"));
    FM_VERIFY(backofficeroad::storedKept(before, Snapshot::of(round.userId), tally));

    faultmatrix::clearFaults(call, fault);
    QVERIFY(ScreenDriver::click(form->updateButton()));
    QVERIFY(QTest::qWaitFor([&] { return driver.page<FieldForce>() == list; }, 10000));
    FM_VERIFY(settle());
    int visits = 0;
    for (const Json &v : TestEnv::backend().data("visits")["visits"])
        if (v["id"] == 601) {
            ++visits;
            QCOMPARE(v["status"], Json("met_contact"));
            QCOMPARE(v["visited_address_latitude"], Json("59.8586"));
        }
    QCOMPARE(visits, 1);
    PhotoCapture::setInstance(nullptr);
    PositionSource::setInstance(nullptr);
}

// The visit 601 as the back end holds it.
inline Json serverVisit601() {
    for (const Json &v : TestEnv::backend().data("visits")["visits"])
        if (v["id"] == 601) return v;
    return nullptr;
}
inline VisitCard *cardOf601(FieldForce *list) {
    for (VisitCard *c : list->cards())
        if (c->text().contains("FV00601")) return c;
    return nullptr;
}

// A visit's outcome under each way of losing the answer after the server
// recorded it: the visit recorded once, one request, the form closed. After
// a restart the list shows the visit recorded, with nothing left to press.
inline void outcomeOnce(const Call &call, const faultmatrix::OnceCase &once, backofficeroad::Round &) {
    using namespace faultmatrix;
    QTemporaryDir dir;
    QVERIFY(useCameraAndPosition(dir, 2));
    std::unique_ptr<ScreenDriver> driver;
    QPointer<FieldForce> list;
    QPointer<VisitForm> form;
    OnceRoad road;
    road.open = [&] {
        if (!driver) driver = std::make_unique<ScreenDriver>();
        list = openVisits(*driver);
        if (!list || !QTest::qWaitFor([&] { return cardOf601(list) != nullptr; }, 5000)) return false;
        VisitCard *card = cardOf601(list);
        if (!card->editButton()) return true;  // recorded: the list says so, no form to fill
        if (!ScreenDriver::click(card->editButton())) return false;
        form = driver->page<VisitForm>();
        if (!form || !ScreenDriver::click(form->yesChoice()) || !ScreenDriver::click(form->photoButton())) return false;
        if (!QTest::qWaitFor([&] { return form->photoName()->text() == "place.png"; }, 3000)) return false;
        if (!ScreenDriver::click(form->locationButton())) return false;
        if (!QTest::qWaitFor([&] { return form->visitedAddress()->isVisible(); }, 3000)) return false;
        const QStringList texts{"Zoe Adams", "0701112233", "Buyer"};
        for (int i = 0; i < 3; ++i) ScreenDriver::type(form->personField(i), texts[i]);
        return true;
    };
    road.press = [&] { ScreenDriver::click(form->updateButton()); };
    road.idle = [&] { return !form || !form->state()->isLoading(); };
    // The form closed onto the list, or (after a restart) the list shows
    // the visit recorded.
    road.done = [&] { return list && driver->page<FieldForce>() == list.data(); };
    road.records = [] { return jsonText(serverVisit601(), "status") == "met_contact" ? 1 : 0; };
    road.changesOne = true;
    road.restart = [&] { driver.reset(); };
    MessageWatch watch;
    FM_VERIFY(exactlyOnce(call, once, road, watch));
    FM_VERIFY(settle());
    QCOMPARE(serverVisit601()["visited_address_latitude"], Json("59.8586"));
    PhotoCapture::setInstance(nullptr);
    PositionSource::setInstance(nullptr);
}

inline void runOnce(const Call &call, const faultmatrix::OnceCase &once, backofficeroad::Round &round) {
    if (call.name == "visit outcome") outcomeOnce(call, once, round);
    else visitOnce(call, once, round);
}

inline void runPair(const Call &call, const Fault &fault, backofficeroad::Round &round, faultmatrix::Tally &tally) {
    tally.tried(call, fault);
    if (call.name == "customer due") due(call, fault, round, tally);
    else if (call.name == "contact payment") payment(call, fault, round, tally);
    else if (call.name == "visit scheduled") scheduleVisit(call, fault, round, tally);
    else if (call.name == "visit outcome") outcome(call, fault, round, tally);
    else visitList(call, fault, round, tally);
}

}  // namespace visitsroad
