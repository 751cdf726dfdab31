/*
 * Builds the visit outcome form inside the column that VisitFormPage provides, and ties every
 * input to the VisitFormState it holds. Data moves in one direction: clicks and text edits write
 * into the state or call its actions. The state's stateChanged signal then runs render, which sets
 * checks, visibility, icons, texts and enabled flags from the state. The public constructor
 * creates the state from the visit JSON and hands it to the private one, which parents it to the
 * form. All fields must be added before finishForm, and finishForm must run before the first
 * render.
 */
#include "pages/field_force/forms.h"
#include "locale/my_localizations.h"
#include "pages/field_force/visit_form_parts.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/elided_label.h"
#include "ui/helper_views.h"
#include "ui/input_filters.h"
#include "ui/navigator.h"
#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Flat tool button with its text beside its icon, used for the "add_meet N" toggles. It gets no
// icon here; render sets plus or minus depending on whether its row is shown.
QToolButton *listEntry(const char *name, const QString &text, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setIconSize({22, 22});
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(b, "toolLink");
    return b;
}
}  // namespace

// Delegates so that the state exists before VisitFormPage is built, because the page takes it as
// its holder and reads the title from its visit_id.
VisitForm::VisitForm(const Json &visit, QWidget *parent) : VisitForm(new VisitFormState(visit), parent) {}

VisitForm::VisitForm(VisitFormState *state, QWidget *parent)
    : VisitFormPage(state, jsonText(state->visit(), "visit_id"), "visitForm", parent), state_(state) {
    // The state becomes a child of the form. It is therefore still alive in ~VisitForm, since
    // QObject children are deleted only after the derived destructor body has run.
    state_->setParent(this);
    QWidget *content = this->content();
    QVBoxLayout *form = this->form();
    form->addWidget(VisitFormParts::heading(translate(QStringLiteral("Did_you_meet_with_the_contact")), content));
    // radioPair assigns yes_ and no_ through its reference parameters, so both are valid from here
    // on. Their shared QButtonGroup makes them exclusive.
    form->addLayout(VisitFormParts::radioPair(yes_, "metContact", translate(QStringLiteral("yes")), no_, "didNotMeetContact",
                              translate(QStringLiteral("no")), content));
    // The reason label, text area and check message share one widget, so render can hide all three
    // together unless the status is did_not_meet_contact.
    reasonPart_ = new QWidget(content);
    auto *reasonColumn = new QVBoxLayout(reasonPart_);
    reasonColumn->setContentsMargins(0, 0, 0, 0);
    reasonColumn->addWidget(VisitFormParts::label(translate(QStringLiteral("reason")) + QStringLiteral(" : "), reasonPart_));
    reason_ = VisitFormParts::textArea("reasonField", reasonPart_);
    reasonColumn->addWidget(reason_);
    reasonError_ = VisitFormParts::checkMessage("reasonError", reasonPart_);
    reasonColumn->addWidget(reasonError_);
    form->addWidget(reasonPart_);

    form->addWidget(VisitFormParts::heading(translate(QStringLiteral("take_photo_of_the_contact_or_visited_place")), content));
    auto *photoRow = new QHBoxLayout;
    photoButton_ = new QPushButton(AppIcons::icon(QStringLiteral("camera"), theme().primary),
                                   translate(QStringLiteral("choose_file")), content);
    photoButton_->setObjectName(QStringLiteral("photoButton"));
    photoButton_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(photoButton_, "outline");
    photoRow->addWidget(photoButton_);
    photoName_ = new ElidedLabel(content);
    photoName_->setObjectName(QStringLiteral("photoName"));
    // Stretch 1 gives the file name the rest of the row beside the button.
    photoRow->addWidget(photoName_, 1);
    form->addLayout(photoRow);

    form->addWidget(VisitFormParts::heading(translate(QStringLiteral("meet_with")) + QStringLiteral(" :* "), content));
    // buildPersons fills persons_, personErrors_, second_, third_ and their parts. The connects
    // below use second_ and third_, so it has to run before them.
    buildPersons(content, form);

    auto *placeRow = new QHBoxLayout;
    placeRow->addWidget(VisitFormParts::label(translate(QStringLiteral("visited_address")) + QStringLiteral(" : "), content));
    location_ = new QPushButton(AppIcons::icon(QStringLiteral("map_pin"), theme().primary),
                                translate(QStringLiteral("get_current_location")), content);
    location_->setObjectName(QStringLiteral("locationButton"));
    location_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(location_, "outline");
    placeRow->addWidget(location_);
    placeRow->addStretch(1);
    form->addLayout(placeRow);
    visited_ = new QLabel(content);
    visited_->setObjectName(QStringLiteral("visitedAddress"));
    visited_->setWordWrap(true);
    form->addWidget(visited_);
    form->addWidget(VisitFormParts::label(translate(QStringLiteral("discussions_with_the_contact")) + QStringLiteral(" : "), content));
    discussion_ = VisitFormParts::textArea("discussionField", content);
    form->addWidget(discussion_);
    form->addSpacing(10);
    update_ = new QPushButton(translate(QStringLiteral("update")), content);
    update_->setObjectName(QStringLiteral("updateButton"));
    update_->setCursor(Qt::PointingHandCursor);
    VisitFormParts::styleSubmit(update_);
    form->addWidget(update_);
    // Must follow the last field: finishForm closes the column with a stretch and wraps content in
    // the scroll area and screen frame.
    finishForm();

    // Clicks only set the status in the state. The checked radio and the reason part's visibility
    // come back through render.
    connect(yes_, &QRadioButton::clicked, this, [this] { state_->setStatus(QStringLiteral("met_contact")); });
    connect(no_, &QRadioButton::clicked, this, [this] { state_->setStatus(QStringLiteral("did_not_meet_contact")); });
    // Typed text is copied straight into the state's fields. render never writes these texts back,
    // so the cursor and the undo history are left alone.
    connect(reason_, &QPlainTextEdit::textChanged, this, [this] { state_->reason = reason_->toPlainText(); });
    connect(discussion_, &QPlainTextEdit::textChanged, this, [this] { state_->discussion = discussion_->toPlainText(); });
    connect(photoButton_, &QPushButton::clicked, this, [this] { state_->imgFromCamera(); });
    connect(second_, &QToolButton::clicked, this, [this] { state_->toggleSecond(); });
    connect(third_, &QToolButton::clicked, this, [this] { state_->toggleThird(); });
    connect(location_, &QPushButton::clicked, this, [this] { state_->getCurrentLocation(); });
    connect(update_, &QPushButton::clicked, this, [this] { state_->send(); });
    // Each state change redraws the whole form from the state.
    connect(state_, &VisitFormState::stateChanged, this, &VisitForm::render);
    // The first render shows any status the visit already had and sets the toggles and the address
    // line.
    render();
    // Deferred by one event-loop turn, so focus is set after the page is shown. With yes_ as the
    // context, the call is dropped if the button has been deleted.
    QTimer::singleShot(0, yes_, [y = yes_] { y->setFocus(); });
}

// One row of a person met: name, mobile number and designation (the
// first row with their check messages under them).
void VisitForm::personRow(int person, QWidget *holder, QVBoxLayout *into) {
    // Each key is used both as the object-name suffix and as the translation key of the
    // placeholder.
    const char *fieldKeys[3] = {"name", "mobile_no", "designation"};
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    for (int f = 0; f < 3; ++f) {
        // persons_ holds three fields per person in the order name, mobile, designation. For
        // example, person index 2 with f = 1 (the third person's mobile) gives 2*3+1 = 7. Person
        // indexes 0 to 2 fill exactly the nine slots.
        const int index = person * 3 + f;
        auto *cell = new QVBoxLayout;
        cell->setSpacing(2);
        auto *edit = new QLineEdit(holder);
        // For example, person index 1 and key mobile_no give "person2_mobile_no".
        edit->setObjectName(QStringLiteral("person%1_%2").arg(person + 1).arg(QString::fromLatin1(fieldKeys[f])));
        edit->setPlaceholderText(translate(QString::fromLatin1(fieldKeys[f])));
        VisitFormParts::styleField(edit);
        // Only the mobile field gets the digits filter.
        if (f == 1) edit->setValidator(TruncatingFilter::digits(edit));
        persons_[size_t(index)] = edit;
        cell->addWidget(edit);
        // Only the first person gets check messages, one per field, which fill the three slots of
        // personErrors_.
        if (person == 0) {
            personErrors_[size_t(f)] = VisitFormParts::checkMessage(f == 0 ? "meetWithError" : f == 1 ? "mobileError" : "designationError", holder);
            cell->addWidget(personErrors_[size_t(f)]);
        }
        cell->addStretch(1);
        row->addLayout(cell, 1);
        // textEdited fires only for user edits, not for setText. The index is captured by value,
        // so each field writes its own slot.
        connect(edit, &QLineEdit::textEdited, this, [this, index](const QString &t) { state_->persons[size_t(index)] = t; });
    }
    into->addLayout(row);
}

// Whom the visit met: the first person, and "add_meet N" over the rows of the second and third.
void VisitForm::buildPersons(QWidget *content, QVBoxLayout *form) {
    auto *first = new QVBoxLayout;
    // The first person's row sits in a plain layout and is always shown; only the second and third
    // rows can be hidden.
    personRow(0, content, first);
    form->addLayout(first);
    // The second and third person met: "add_meet N" over the row it unfolds.
    auto morePerson = [&](int index, const char *name, QToolButton *&entry, QWidget *&part) {
        // The label shows the one-based person number, e.g. index 1 gives "add_meet 2".
        entry = listEntry(name, translate(QStringLiteral("add_meet")) + QStringLiteral(" %1").arg(index + 1), content);
        form->addWidget(entry, 0, Qt::AlignLeft);
        part = new QWidget(content);
        auto *partColumn = new QVBoxLayout(part);
        partColumn->setContentsMargins(0, 0, 0, 0);
        personRow(index, part, partColumn);
        form->addWidget(part);
    };
    // second_/secondPart_ and third_/thirdPart_ are assigned through the lambda's reference
    // parameters.
    morePerson(1, "addMeet2", second_, secondPart_);
    morePerson(2, "addMeet3", third_, thirdPart_);
}

// Closes the state while it is still alive, before Qt deletes the children.
VisitForm::~VisitForm() { state_->close(); }

void VisitForm::render() {
    // After a send without a confirmation the button checks with the server first.
    update_->setText(translate(state_->awaitingCheck() ? QStringLiteral("check_with_server") : QStringLiteral("update")));
    const QString status = state_->visitStatus();
    // Only the two known statuses check a radio; any other status leaves both radios as they are.
    if (status == QLatin1String("met_contact")) yes_->setChecked(true);
    if (status == QLatin1String("did_not_meet_contact")) no_->setChecked(true);
    reasonPart_->setVisible(status == QLatin1String("did_not_meet_contact"));
    VisitFormParts::showCheck(reasonError_, state_->reasonError());
    // Shows only the file name of the chosen photo, or clears the label when there is none.
    photoName_->setText(state_->photo() ? QFileInfo(*state_->photo()).fileName() : QString());
    // personErrors() is read at indexes 0 to 2, which match the three check messages of the first
    // person.
    for (int f = 0; f < 3; ++f) VisitFormParts::showCheck(personErrors_[size_t(f)], state_->personErrors()[size_t(f)]);
    secondPart_->setVisible(state_->secondShown());
    thirdPart_->setVisible(state_->thirdShown());
    second_->setIcon(AppIcons::icon(state_->secondShown() ? QStringLiteral("minus_circle") : QStringLiteral("plus_circle"),
                                    theme().primary));
    third_->setIcon(AppIcons::icon(state_->thirdShown() ? QStringLiteral("minus_circle") : QStringLiteral("plus_circle"),
                                   theme().primary));
    visited_->setText(state_->visitedAddress());
    // Hidden while empty, so the label takes no room before a location is known.
    visited_->setVisible(!state_->visitedAddress().isEmpty());
    // Disabled while a location request runs and while a send is loading, so neither can be
    // started twice.
    location_->setEnabled(!state_->isLocating());
    update_->setEnabled(!state_->isLoading());
}
#include "moc_forms.cpp"
