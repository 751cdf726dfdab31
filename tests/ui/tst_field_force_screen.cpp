// The field-force visit list and its two forms driven like field staff:
// the day toggles and the status menu, the cards with their details, map,
// call and edit actions, a visit scheduled, an outcome recorded with a photo
// file and a position; what an error reply or a second press leaves; the
// pictures of the three screens.
//   TILLVORO_SCREENSHOT_DIR=<folder> xvfb-run -a ./build/tests/ui_tests field_force_screen screenshots
#include "place_kept_check.h"
#include "platform_doubles.h"
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "pages/field_force/add_visit.h"
#include "pages/field_force/field_force.h"
#include "ui/load_more_row.h"
#include "pages/field_force/forms.h"
#include "pages/pos/pos_selectors.h"
#include "ui/app_bar.h"
#include "ui/choice_box.h"
#include "ui/elided_label.h"
#include "ui/paged_list_view.h"
#include "ui/side_drawer.h"
#include "ui/time_field.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <QTimeEdit>
#include <QToolButton>

namespace {
const QString kList = QStringLiteral("/connector/api/field-force");
const QString kCreate = QStringLiteral("/connector/api/field-force/create");
const QString kUpdate = QStringLiteral("/connector/api/field-force/update-visit-status/\\d+");

// Scans the cards in list order and returns the first whose text begins with the reference or
// holds it as a line of its own, since a card that opens with a company name puts the reference on
// its second line (for example "Berg Bygg AB\nFV00602\n…"). It returns nullptr when no card
// matches, and several callers dereference the result directly, so they rely on the visit being on
// the loaded page.
VisitCard *cardOf(FieldForce *screen, const QString &visitId) {
    for (VisitCard *c : screen->cards())
        if (c->text().startsWith(visitId) || c->text().contains("\n" + visitId + "\n")) return c;
    return nullptr;
}

// Focus is set first so that the key clicks land in the plain-text field, as the forms' text areas
// are filled the same way as a user would type.
void typeText(QPlainTextEdit *edit, const QString &text) {
    edit->setFocus();
    QTest::keyClicks(edit, text);
}
}  // namespace

// Each test slot builds its own ScreenDriver and screen on top of a fixture started in init and
// ended in cleanup. The photo file and the two platform doubles live in fields, so helpers and
// tests script the camera answers and the position between presses.
class FieldForceScreenTest : public QObject {
    Q_OBJECT

    QTemporaryDir files_;
    // Path of the solid-colour PNG written once in initTestCase, kept for the whole run by files_,
    // and used as the picked photo whose bytes the outcome body must carry.
    QString photoPath_;
    // Replaced in every init, so answers and capture counts scripted in one test never leak into
    // the next.
    std::shared_ptr<ScriptedPhotoCapture> camera_;
    // Also replaced per test; its otherwise value is what every position request returns unless a
    // test changes it first.
    std::shared_ptr<RecordingPositionSource> position_;

    // Returns nullptr when the route does not yield a FieldForce page, which is why several tests
    // verify the pointer. Activating the window lets the later hasFocus checks pass under a
    // headless display.
    FieldForce *open(ScreenDriver &d) {
        d.open("/fieldForce");
        auto *screen = d.page<FieldForce>();
        if (screen) screen->window()->activateWindow();
        return screen;
    }
    // The outcome form of the visit with that reference, from its edit icon.
    VisitForm *openOutcome(ScreenDriver &d, FieldForce *screen, const QString &visitId) {
        VisitCard *card = cardOf(screen, visitId);
        // The chain stops at the first failure: a missing card, a card without an edit icon (a
        // visit already met), or a click that does not land all give nullptr.
        if (!card || !card->editButton() || !ScreenDriver::click(card->editButton())) return nullptr;
        return d.page<VisitForm>();
    }
    // Fills the outcome in the order the form checks it: status, photo, position, then the first
    // person's name, mobile number and designation in fields 0 to 2, which match meet_with,
    // meet_with_mobileno and meet_with_designation in the body.
    void fillOutcome(VisitForm *form) {
        ScreenDriver::click(form->yesChoice());
        // The scripted camera hands back the prepared file, so the shown name becomes its file
        // name.
        camera_->answers = {photoPath_};
        ScreenDriver::click(form->photoButton());
        // The photo name appears only after the capture answer arrives, hence the retrying compare
        // instead of a plain one.
        QTRY_COMPARE(form->photoName()->text(), QString("visit-photo.png"));
        ScreenDriver::click(form->locationButton());
        // The visited address label shows only once a position has come back, so it marks that the
        // location step finished.
        QTRY_VERIFY(form->visitedAddress()->isVisible());
        ScreenDriver::type(form->personField(0), "Zoe Adams");
        ScreenDriver::type(form->personField(1), "0701112233");
        ScreenDriver::type(form->personField(2), "Buyer");
        typeText(form->discussionField(), "Order for May");
    }

private slots:
    // Written once for the test case, not per test, because every test that adds a photo reuses
    // the same file and only reads it.
    void initTestCase() {
        photoPath_ = files_.filePath("visit-photo.png");
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(QColor(0x3A, 0x7B, 0xD5));
        QVERIFY(photo.save(photoPath_));
    }
    void init() {
        // Starts each test with a signed-in user and a catalogue. It then stores the backend's
        // customer records as local contacts, which the contact search in contactVisitAndRefusal
        // needs.
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue));
        TestEnv::backend().data("customers")["generated"] = 0;
        QVERIFY(Contact().insertContact(TestEnv::backend().data("customers")["customers"]).ok);
        camera_ = std::make_shared<ScriptedPhotoCapture>();
        PhotoCapture::setInstance(camera_);
        position_ = std::make_shared<RecordingPositionSource>();
        // Out-of-range on purpose: the form is expected to show latitude 90.0 and longitude
        // -170.0, so 91 is clamped to the pole and 190 wraps by 360 to -170.
        position_->otherwise = GeoPosition{91, 190};
        PositionSource::setInstance(position_);
    }
    void cleanup() {
        // Overrides are cleared before the doubles are unset and the fixture is finished. The wait
        // for no modal widget keeps a dialog left open by one test from taking input meant for the
        // next.
        TestEnv::backend().clearOverrides();
        PhotoCapture::setInstance(nullptr);
        PositionSource::setInstance(nullptr);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        ScreenFixture::finish();
    }

    // Today's visits ten at a time, the rest on scrolling; "tomorrow" and
    // "all" ask for their days; the status menu narrows the list.
    void daysAndStatus() {
        ScreenDriver d;
        FieldForce *screen = open(d);
        QVERIFY(screen);
        // The first page holds ten of today's visits; scrolling to the end loads the other two,
        // giving 12, and the end indicator then stays hidden.
        QTRY_COMPARE(screen->cards().size(), 10);
        QVERIFY(screen->dayToggles()[0]->isChecked());
        ScreenDriver::scrollToEnd(screen->list());
        QTRY_COMPARE(screen->cards().size(), 12);
        QTRY_VERIFY(!screen->endIndicator()->isVisible());
        // Toggle 1 asks for tomorrow only: the last list request must carry the same date as start
        // and end.
        QVERIFY(ScreenDriver::click(screen->dayToggles()[1]));
        QTRY_COMPARE(screen->cards().size(), 2);
        const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy-MM-dd");
        const auto last = TestEnv::backend().requests("GET", kList).last();
        QCOMPARE(last.queryValue("start_date"), tomorrow);
        QCOMPARE(last.queryValue("end_date"), tomorrow);
        // Toggle 2 is "all". After it, the status choice must send its key met_contact and leave
        // start_date out, and the drawer stays open after the choice.
        QVERIFY(ScreenDriver::click(screen->dayToggles()[2]));
        QVERIFY(ScreenDriver::click(screen->filterButton()));
        QTRY_VERIFY(screen->filterDrawer()->isOpen());
        QVERIFY(ScreenDriver::choose(screen->statusChoice(), "Met contact"));
        QTRY_COMPARE(screen->cards().size(), 2);
        QVERIFY(screen->filterDrawer()->isOpen());
        const auto filtered = TestEnv::backend().requests("GET", kList).last();
        QCOMPARE(filtered.queryValue("status"), QString("met_contact"));
        QVERIFY(!filtered.queryItems.hasQueryItem("start_date"));
    }

    // What the cards show and offer.
    void cards() {
        // Records the links the screen opens, so the map buttons can be checked by their URL
        // without launching anything.
        UrlRecorder urls;
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        VisitCard *contact = cardOf(screen, "FV00602");
        QVERIFY(contact);
        const QString text = contact->text();
        // The card text is expected to begin with company, reference, contact id and customer,
        // each on its own line.
        QVERIFY2(text.startsWith("Berg Bygg AB\nFV00602\nContact Id : CO0004\nCustomer : Lars Berg\n"), qPrintable(text));
        QVERIFY2(text.contains("STATUS : ASSIGNED") || text.contains(translate("status") + " : ASSIGNED"), qPrintable(text));
        QVERIFY(contact->editButton());
        // A visit tied to a contact offers two call menus; FV00603 has no contact, so it has
        // neither the Contact Id line nor any call menu.
        QCOMPARE(contact->callMenus().size(), 2);
        VisitCard *stranger = cardOf(screen, "FV00603");
        QVERIFY(!stranger->text().contains("Contact Id : "));
        QVERIFY(stranger->callMenus().isEmpty());
        QVERIFY(!cardOf(screen, "FV00606")->text().contains(translate("customer") + " : "));
        QVERIFY(!cardOf(screen, "FV00604")->editButton());  // met already
        // One card open at a time; its map button searches for the address.
        QVERIFY(ScreenDriver::click(contact->chevron()));
        QTRY_VERIFY(contact->detailsPart()->isVisible());
        // A visit without a recorded position searches the maps service for its address lines
        // joined with newlines, encoded into the q parameter.
        QVERIFY(ScreenDriver::click(contact->mapButton()));
        QCOMPARE(urls.urls.last().toString(QUrl::FullyEncoded),
                 QString("https://maps.google.com/maps?q=Industriv%C3%A4gen%2012%0AHus%20B%0AStockholm%2C%20Sweden%2C%20120%2030"));
        VisitCard *visited = cardOf(screen, "FV00604");
        QVERIFY(ScreenDriver::click(visited->chevron()));
        QTRY_VERIFY(visited->detailsPart()->isVisible());
        QVERIFY(!contact->detailsPart()->isVisible());
        QVERIFY(visited->text().contains(QString::fromUtf8("1. Çağla Öztürk, 0739876543, Owner")));
        QVERIFY(!visited->text().contains(QString::fromUtf8("2. Ali")));  // no designation: no line
        // A met visit points the map at its recorded coordinates with the loc: form instead of its
        // address.
        QVERIFY(ScreenDriver::click(visited->mapButton()));
        QCOMPARE(urls.urls.last().toString(QUrl::FullyEncoded), QString("https://maps.google.com/maps?q=loc:59.3293+18.0686"));
        QVERIFY(ScreenDriver::click(visited->chevron()));
        QTRY_VERIFY(!visited->detailsPart()->isVisible());
    }

    // A visit to another person or company, at 15:30 on the 24-hour clock.
    void scheduleAVisit() {
        ScreenDriver d;
        FieldForce *screen = open(d);
        QVERIFY(ScreenDriver::click(screen->addButton()));
        auto *form = d.page<NewVisitForm>();
        QVERIFY(form);
        QTRY_VERIFY(form->personField()->hasFocus());
        // Saving with an empty person shows the field error and sends nothing, as the zero count
        // of create requests proves.
        QVERIFY(ScreenDriver::click(form->saveButton()));
        QTRY_VERIFY(form->personError()->isVisible());
        QCOMPARE(form->personError()->text(), translate("pLease_provide_person_or_company_name"));
        QCOMPARE(TestEnv::backend().count("POST", kCreate), 0);
        // The trailing space is kept on purpose: the expected body carries "Kiosk Centralen "
        // unchanged, so the form does not trim the name.
        ScreenDriver::type(form->personField(), "Kiosk Centralen ");
        typeText(form->addressField(), "Centralplan 15");
        typeText(form->purposeField(), "Samples");
        QVERIFY(ScreenDriver::click(form->visitOnField()->button()));
        QDialog *picker = ScreenDriver::waitForDialog();
        QVERIFY(picker);
        const QDate day = QDate::currentDate().addDays(2);
        // the day and the time typed, as the language writes a day
        auto *date = picker->findChild<DateField *>("dateTyped");
        auto *time = picker->findChild<TimeField *>("timePicker");
        QVERIFY(date && time);
        // The picker first focuses the calendar or a child of it; the typed field must be clicked
        // before it takes keys.
        QTRY_VERIFY(picker->findChild<QCalendarWidget *>("datePicker")->hasFocus() ||
                    picker->findChild<QCalendarWidget *>("datePicker")->isAncestorOf(QApplication::focusWidget()));
        QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() / 2, date->height() / 2));
        QTRY_VERIFY(date->hasFocus());
        // The day is typed in the written form of the current language's date locale. The calendar
        // must then select the same day, so the typed field and the calendar stay in step.
        QTest::keyClicks(date, DateField::written(day, AppLocalizations::of().dateLocale()));
        QVERIFY2(date->date() == day, qPrintable(date->text()));
        QCOMPARE(picker->findChild<QCalendarWidget *>("datePicker")->selectedDate(), day);
        QTest::keyClick(date, Qt::Key_Tab);
        QTRY_VERIFY(time->hasFocus());
        // Four digits on the 24-hour clock give 15:30 without a separator.
        QTest::keyClicks(time, "1530");
        QCOMPARE(time->time(), QTime(15, 30));
        QVERIFY(ScreenDriver::answer("confirmYes"));
        QTRY_COMPARE(form->visitOnField()->button()->text(), writtenDateTime(QDateTime(day, QTime(15, 30))));
        QVERIFY(ScreenDriver::click(form->saveButton()));
        QTRY_VERIFY(d.page<FieldForce>());
        QCOMPARE(ScreenDriver::toast(), translate("status_updated"));
        const auto log = TestEnv::backend().requests("POST", kCreate);
        QCOMPARE(log.size(), 1);
        // The exact bytes fix the key order and the format of visit_on, the chosen day as
        // yyyy-MM-dd followed by " 15:30:00". The expected assigned_to value is 1.
        QCOMPARE(log[0].body, QByteArray("{\"visit_to\":\"Kiosk Centralen \",\"visit_address\":\"Centralplan 15\",\"assigned_to\":1,"
                                         "\"visit_on\":\"") + day.toString("yyyy-MM-dd").toUtf8() +
                                  QByteArray(" 15:30:00\",\"visit_for\":\"Samples\"}"));
    }

    // A contact visit needs a contact; a refused one keeps the form.
    void contactVisitAndRefusal() {
        ScreenDriver d;
        open(d);
        // Pushed straight onto the navigator rather than through the add button, so the form opens
        // over the list page opened just before.
        d.navigator()->pushPage(new NewVisitForm);
        auto *form = d.page<NewVisitForm>();
        // The contacts choice swaps the free-text person field for the contact picker.
        QVERIFY(ScreenDriver::click(form->contactsChoice()));
        QVERIFY(form->contactField()->isVisible());
        QVERIFY(!form->personField()->isVisible());
        QVERIFY(ScreenDriver::click(form->saveButton()));
        QTRY_COMPARE(ScreenDriver::toast(), translate("please_set_contact"));
        QCOMPARE(TestEnv::backend().count("POST", kCreate), 0);
        ScreenDriver::type(form->contactField()->searchField(), "maja");
        QTRY_VERIFY(form->contactField()->suggestions()->isVisible());
        // Return picks the first suggestion for "maja"; the body later must hold contact_id 8.
        ScreenDriver::press(form->contactField()->searchField(), Qt::Key_Return);
        backend::Override refused;
        // A 422 reply must show the message bar, keep this same form on top and stop the loader,
        // so the user can press save again.
        refused.status = 422;
        TestEnv::backend().setOverride("POST", kCreate, refused);
        QVERIFY(ScreenDriver::click(form->saveButton()));
        QTRY_COMPARE(ScreenDriver::messageBarText(), translate("visit_not_saved"));
        QCOMPARE(d.page<NewVisitForm>(), form);
        QVERIFY(!form->isShowingLoader());
        TestEnv::backend().clearOverrides();
        QVERIFY(ScreenDriver::click(form->saveButton()));
        QTRY_VERIFY(d.page<FieldForce>());
        const auto log = TestEnv::backend().requests("POST", kCreate);
        // Both presses reach the server, and the second body carries contact_id and no visit_to.
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[1].json["contact_id"], Json(8));
        QVERIFY(!log[1].json.contains("visit_to"));
    }

    // An empty press: the three messages in order and the input checks.
    void outcomeChecks() {
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        VisitForm *form = openOutcome(d, screen, "FV00601");
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), QString("FV00601"));
        // Neither choice is preset, so an untouched form fails the status check.
        QVERIFY(!form->yesChoice()->isChecked() && !form->noChoice()->isChecked());
        QVERIFY(ScreenDriver::click(form->updateButton()));
        // The three missing parts are reported in one toast, joined by newlines in this order:
        // status, photo, location.
        QTRY_COMPARE(ScreenDriver::toast(), QStringList({translate("please_enter_visit_status"),
                                                         translate("please_upload_image_of_visited_place"),
                                                         translate("please_add_current_location")})
                                                .join("\n"));
        QCOMPARE(form->personError(0)->text(), translate("please_provide_meet_with"));
        QVERIFY(form->personError(1)->isVisible() && form->personError(2)->isVisible());
        // Choosing no reveals the reason field, and an empty reason then gets its own error on the
        // next press.
        QVERIFY(ScreenDriver::click(form->noChoice()));
        QVERIFY(form->reasonField()->isVisible());
        QVERIFY(ScreenDriver::click(form->updateButton()));
        QTRY_VERIFY(form->reasonError()->isVisible());
        QCOMPARE(form->reasonError()->text(), translate("please_provide_reason"));
        // A cancelled capture keeps the photo of before.
        camera_->answers = {photoPath_, std::nullopt};
        QVERIFY(ScreenDriver::click(form->photoButton()));
        QTRY_COMPARE(form->photoName()->text(), QString("visit-photo.png"));
        QVERIFY(ScreenDriver::click(form->photoButton()));
        QTRY_COMPARE(camera_->captures, 2);
        QCOMPARE(form->photoName()->text(), QString("visit-photo.png"));
        // No update request is sent at any point in this test, since every press failed a check.
        QCOMPARE(TestEnv::backend().count("POST", kUpdate), 0);
    }

    // The outcome with a photo file: Base64 of the file, the position held
    // to the globe, POST to the visit's server id; once, for two presses.
    void outcomeWithPhoto() {
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        VisitForm *form = openOutcome(d, screen, "FV00601");
        QVERIFY(form);
        fillOutcome(form);
        QCOMPARE(form->visitedAddress()->text(), QString("longitude: -170.0, latitude: 90.0"));
        // The second toggle reveals the second person's fields; field 3 is the second person's
        // name, sent as meet_with2. Hiding the group again does not drop the value.
        ScreenDriver::click(form->secondToggle());
        ScreenDriver::type(form->personField(3), "Ola");
        ScreenDriver::click(form->secondToggle());  // hidden again: still sent
        backend::Override late;
        // The 300 ms delay keeps the first request open while the second click arrives, so a count
        // of one proves the second press is ignored.
        late.delayMs = 300;
        TestEnv::backend().setOverride("POST", "/connector/api/field-force/update-visit-status/601", late);
        form->updateButton()->click();
        form->updateButton()->click();
        QTRY_VERIFY(d.page<FieldForce>());
        QCOMPARE(ScreenDriver::toast(), translate("status_updated"));
        const auto log = TestEnv::backend().requests("POST", kUpdate);
        QCOMPARE(log.size(), 1);
        // The request goes to the visit's server id 601, while the form shows the reference
        // FV00601.
        QCOMPARE(log[0].path, QString("/connector/api/field-force/update-visit-status/601"));
        const Json &body = log[0].json;
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it) keys << qs(it.key());
        // Key order is part of the contract: status, visited_on, three person groups of name,
        // mobile and designation, then position, comments and photo.
        QCOMPARE(keys, (QStringList{"status", "visited_on", "meet_with", "meet_with_mobileno", "meet_with_designation",
                                    "meet_with2", "meet_with_mobileno2", "meet_with_designation2", "meet_with3",
                                    "meet_with_mobileno3", "meet_with_designation3", "latitude", "longitude", "comments",
                                    "photo"}));
        QCOMPARE(body["status"], Json("met_contact"));
        QCOMPARE(body["meet_with2"], Json("Ola"));
        // Coordinates are sent as strings with one decimal, matching the clamped values the form
        // showed.
        QCOMPARE(body["latitude"], Json("90.0"));
        QCOMPARE(body["longitude"], Json("-170.0"));
        QCOMPARE(body["comments"], Json("Order for May"));
        QFile photo(photoPath_);
        QVERIFY(photo.open(QIODevice::ReadOnly));
        // The photo is the Base64 of the file's bytes, compared against a fresh read of the same
        // file.
        QCOMPARE(qs(body["photo"].get<std::string>()).toLatin1(), photo.readAll().toBase64());
        // No escaped newline may appear in the raw body, so the Base64 is not wrapped into lines.
        QVERIFY(!log[0].body.contains("\\n"));
    }

    // The visit statuses in the user's language: on the cards and in the
    // filter's menu (whose choice still asks the server by its key).
    void statusWords_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("met");
        QTest::addColumn<QString>("assigned");
        QTest::newRow("en") << "en" << "MET CONTACT" << "Assigned";
        QTest::newRow("ar") << "ar" << QString::fromUtf8("تمت مقابلة جهة الاتصال") << QString::fromUtf8("مُسنَدة");
    }
    void statusWords() {
        QFETCH(QString, language);
        QFETCH(QString, met);
        QFETCH(QString, assigned);
        // The language is set before the screen opens, so the cards and the menu are built in it.
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        const QString text = cardOf(screen, "FV00604")->text();
        QVERIFY2(text.contains(" : " + met), qPrintable(text));
        // The card shows the translated word and never the raw key.
        QVERIFY(!text.contains("MET_CONTACT"));
        QCOMPARE(screen->statusChoice()->itemText(1), assigned);
        // Menu item 1 shows the translated word while its data stays the key the server expects.
        QCOMPARE(screen->statusChoice()->itemData(1).toString(), QString("assigned"));
    }

    // Back from a recorded outcome, the list is read again: the visit shows
    // its new status and no edit icon; a scheduled visit joins the list.
    void listReadAgainAfterWrites() {
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        QVERIFY(cardOf(screen, "FV00601")->text().contains(" : ASSIGNED"));
        // Counts the list reads so far, so the refresh after the write can be counted exactly.
        const int reads = TestEnv::backend().count("GET", "/connector/api/field-force");
        VisitForm *form = openOutcome(d, screen, "FV00601");
        QVERIFY(form);
        fillOutcome(form);
        QVERIFY(ScreenDriver::click(form->updateButton()));
        // The same FieldForce instance comes back rather than a new one, and it reads the list
        // once more.
        QTRY_COMPARE(d.page<FieldForce>(), screen);
        QTRY_VERIFY(cardOf(screen, "FV00601") && cardOf(screen, "FV00601")->text().contains(" : MET CONTACT"));
        QVERIFY(!cardOf(screen, "FV00601")->editButton());
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/field-force"), reads + 1);
        // shown again without a write in between: nothing is read
        QVERIFY(ScreenDriver::click(cardOf(screen, "FV00602")->editButton()));
        QTRY_VERIFY(d.page<VisitForm>());
        QVERIFY(d.navigator()->pop());
        QTRY_COMPARE(d.page<FieldForce>(), screen);
        QVERIFY(TestEnv::settle());
        QCOMPARE(TestEnv::backend().count("GET", "/connector/api/field-force"), reads + 1);
    }

    // A camera photo sits in the user's own folder (0700), readable by its
    // owner only (0600), and goes once its visit form is done; a picture the
    // user picked elsewhere stays.
    void cameraPhotoPrivateAndRemoved() {
        const QString folder = PhotoCapture::cameraFolder();
        // Returns the permission bits of a path, or -1 when stat fails, so a missing file fails
        // the compare rather than passing.
        auto mode = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
        };
        // The camera folder itself must be 0700.
        QCOMPARE(mode(folder), 0700);
        const QString taken = folder + "/visit-test.png";
        QVERIFY(QFile::copy(photoPath_, taken));
        // The copy is made private the same way a camera capture would be, so 0600 is checked
        // before the form ever sees it.
        PhotoCapture::keepPrivate(taken);
        QCOMPARE(mode(taken), 0600);
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        VisitForm *form = openOutcome(d, screen, "FV00601");
        QVERIFY(form);
        fillOutcome(form);  // a picked picture first
        // The camera file replaces the picked one on the form; the picked file must still exist
        // afterwards.
        camera_->answers = {taken};  // then one from the camera replaces it
        ScreenDriver::click(form->photoButton());
        QTRY_COMPARE(form->photoName()->text(), QString("visit-test.png"));
        QVERIFY(QFile::exists(photoPath_));
        form->updateButton()->click();
        QTRY_VERIFY(d.page<FieldForce>());
        // The camera file is removed once the visit form is done, which may happen after the list
        // is back, hence the retrying check. The picked file is left in place.
        QTRY_VERIFY(!QFile::exists(taken));
        QVERIFY(QFile::exists(photoPath_));
    }

    // An error reply keeps the form, the photo and the position; no reply says
    // the outcome is unknown.
    void outcomeRefused_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("notice");
        // Neither proves the outcome was not recorded: the next press checks first.
        QTest::newRow("server error") << false << "write_not_confirmed";
        QTest::newRow("no reply") << true << "write_not_confirmed";
    }
    void outcomeRefused() {
        QFETCH(bool, drop);
        QFETCH(QString, notice);
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        VisitForm *form = openOutcome(d, screen, "FV00602");
        fillOutcome(form);
        backend::Override o;
        // A dropped reply uses status 0 with drop set; the other row returns a 500.
        o.status = drop ? 0 : 500;
        o.drop = drop;
        TestEnv::backend().setOverride("POST", "/connector/api/field-force/update-visit-status/602", o);
        QVERIFY(ScreenDriver::click(form->updateButton()));
        // Waits until the request has actually been sent before looking for the notice.
        QTRY_COMPARE(TestEnv::backend().count("POST", kUpdate), 1);
        QTRY_COMPARE(ScreenDriver::messageBarText(), translate(notice));
        // The same form stays on top with the loader off, and the photo name, first person and
        // discussion text all survive.
        QCOMPARE(d.page<VisitForm>(), form);
        QVERIFY(!form->isShowingLoader());
        QCOMPARE(form->photoName()->text(), QString("visit-photo.png"));
        QCOMPARE(form->personField(0)->text(), QString("Zoe Adams"));
        QCOMPARE(form->discussionField()->toPlainText(), QString("Order for May"));
    }

    // Without a position the form says so and keeps what it had.
    void positionFails() {
        // Every position request now returns nothing.
        position_->otherwise = std::nullopt;
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        VisitForm *form = openOutcome(d, screen, "FV00601");
        QVERIFY(ScreenDriver::click(form->locationButton()));
        QTRY_COMPARE(ScreenDriver::toast(), translate("position_unavailable"));
        // The address label stays hidden because no position arrived.
        QVERIFY(!form->visitedAddress()->isVisible());
    }

    void screenshots_data() { ScreenDriver::languageRows(); }
    void screenshots() {
        QFETCH(QString, language);
        // English pictures get no suffix; every other language appends "_" and its code to the
        // file name.
        const QString suffix = language == "en" ? QString() : "_" + language;
        ScreenFixture::useLanguage(language);
        ScreenDriver d;
        FieldForce *screen = open(d);
        QTRY_COMPARE(screen->cards().size(), 10);
        // FV00604's details are opened so the first picture shows an expanded met visit.
        ScreenDriver::click(cardOf(screen, "FV00604")->chevron());
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "field_force" + suffix));
        ScreenDriver::click(screen->filterButton());
        QTRY_VERIFY(screen->filterDrawer()->isOpen());
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "field_force_filter" + suffix));
        // The drawer is closed and waited for, so it does not cover the add form.
        screen->filterDrawer()->close();
        QTRY_VERIFY(!screen->filterDrawer()->isVisible());
        ScreenDriver::click(screen->addButton());
        auto *add = d.page<NewVisitForm>();
        QVERIFY(add);
        // The empty save puts the person error into the add-visit picture.
        QVERIFY(ScreenDriver::click(add->saveButton()));
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "add_visit" + suffix));
        d.navigator()->pop();
        QTRY_VERIFY(d.page<FieldForce>());
        VisitForm *form = openOutcome(d, screen, "FV00601");
        QVERIFY(form);
        // The form is filled only in part (no, photo, location, second persons) and then pressed,
        // so the picture shows the missing-reason and missing-person errors.
        ScreenDriver::click(form->noChoice());
        camera_->answers = {photoPath_};
        ScreenDriver::click(form->photoButton());
        ScreenDriver::click(form->locationButton());
        ScreenDriver::click(form->secondToggle());
        QVERIFY(ScreenDriver::click(form->updateButton()));
        QVERIFY(ScreenDriver::waitUntilClear(d.window()));
        QVERIFY(ScreenDriver::screenshot(d.window(), "visit_form" + suffix));
    }

    // The visit list keeps its place: the later page of today's visits, and
    // today's toggle pressed again, leave the top card where it was, each
    // visit shown once.
    void placeKeptThroughPagingAndReload() {
        // A window 600 pixels high keeps the list scrollable, so there is a top card whose place
        // can move.
        ScreenDriver d(QSize(1280, 600));
        FieldForce *screen = open(d);
        QVERIFY(screen);
        // The reload action presses today's toggle again. The last two numbers match the counts
        // seen in daysAndStatus: 10 cards before paging and 12 after.
        checkPlaceKept<VisitCard>({screen->list(), [screen] { return screen->cards(); }, screen->state()->visits(),
                                   [screen] { ScreenDriver::click(screen->dayToggles()[0]); }, {}, 10, 12});
    }
};

// Registers the class under the name given on the command line to run this suite.
TILLVORO_TEST(FieldForceScreenTest, "field_force_screen")
#include "tst_field_force_screen.moc"
