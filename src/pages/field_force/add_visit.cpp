/*
 * Builds the visit scheduling form on top of VisitFormPage and binds every input to a
 * NewVisitFormState that the page owns. User edits flow one way, into the state's fields or
 * setters. The state's stateChanged signal drives render(), which copies the state back into the
 * widgets: the chosen target, the visible part, the check messages, and the save button's label
 * and enablement. The state is started in the constructor before any widget reads it, and it is
 * closed in the destructor.
 */
#include "pages/field_force/add_visit.h"
#include "locale/my_localizations.h"
#include "pages/field_force/visit_form_parts.h"
#include "pages/pos/pos_selectors.h"
#include "ui/app_bar.h"
#include "ui/helper_views.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// The public constructor makes a fresh state and hands it to the private one, which takes
// ownership of it.
NewVisitForm::NewVisitForm(QWidget *parent) : NewVisitForm(new NewVisitFormState, parent) {}

NewVisitForm::NewVisitForm(NewVisitFormState *state, QWidget *parent)
    : VisitFormPage(state, translate(QStringLiteral("add_visit")), "newVisitForm", parent), state_(state) {
    // Reparenting makes the page delete the state along with itself. start() runs before the
    // selectors and text fields below read firstDay, lastDay and the stored texts.
    state_->setParent(this);
    state_->start();
    QWidget *content = this->content();
    QVBoxLayout *form = this->form();
    form->addWidget(VisitFormParts::heading(translate(QStringLiteral("Whom_you_will_be_visiting")) + QLatin1Char('*'), content));
    form->addLayout(VisitFormParts::radioPair(contacts_, "contactsChoice", translate(QStringLiteral("contacts")), others_, "othersChoice",
                              translate(QStringLiteral("others")), content));

    otherPart_ = new QWidget(content);
    auto *other = new QVBoxLayout(otherPart_);
    other->setContentsMargins(0, 0, 0, 0);
    other->setSpacing(6);
    other->addWidget(VisitFormParts::label(translate(QStringLiteral("person_or_company")) + QStringLiteral(" : "), otherPart_));
    person_ = new QLineEdit(otherPart_);
    person_->setObjectName(QStringLiteral("personField"));
    VisitFormParts::styleField(person_);
    other->addWidget(person_);
    personError_ = VisitFormParts::checkMessage("personError", otherPart_);
    other->addWidget(personError_);
    other->addWidget(VisitFormParts::label(translate(QStringLiteral("visit_address")) + QStringLiteral(" : "), otherPart_));
    address_ = VisitFormParts::textArea("addressField", otherPart_);
    other->addWidget(address_);
    addressError_ = VisitFormParts::checkMessage("addressError", otherPart_);
    other->addWidget(addressError_);
    form->addWidget(otherPart_);

    contactPart_ = new QWidget(content);
    auto *contactColumn = new QVBoxLayout(contactPart_);
    contactColumn->setContentsMargins(0, 0, 0, 0);
    contactColumn->addWidget(VisitFormParts::label(translate(QStringLiteral("contacts")) + QStringLiteral(" : "), contactPart_));
    CustomerSource source;
    // The selector keeps no choice of its own: it asks the state for search results and for the
    // current selection, and it reports picks back to the state.
    source.search = [this](const QString &text) { return state_->searchContacts(text); };
    source.picked = [this](const Json &entry) { state_->selectContact(entry); };
    source.selected = [this] { return state_->selectedContact(); };
    contact_ = new CustomerSelector(source, contactPart_);
    contactColumn->addWidget(contact_);
    form->addWidget(contactPart_);

    form->addWidget(VisitFormParts::label(translate(QStringLiteral("visit_on")) + QStringLiteral(" : "), content));
    DateTimeSource when;
    when.value = [this] { return state_->visitOn(); };
    when.changed = [this](const QDateTime &at) { state_->setVisitOn(at); };
    // The date bounds are copied once here, so later changes to firstDay or lastDay do not reach
    // the selector.
    when.first = state_->firstDay();
    when.last = state_->lastDay();
    visitOn_ = new DateTimeSelector(when, content);
    form->addWidget(visitOn_, 0, Qt::AlignLeft);
    form->addWidget(VisitFormParts::label(translate(QStringLiteral("purpose_of_visiting")) + QStringLiteral(" : "), content));
    purpose_ = VisitFormParts::textArea("purposeField", content);
    form->addWidget(purpose_);
    form->addSpacing(10);
    save_ = new QPushButton(translate(QStringLiteral("save")), content);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setCursor(Qt::PointingHandCursor);
    VisitFormParts::styleSubmit(save_);
    form->addWidget(save_);
    finishForm();
    // What the holder starts with (a visit offered again for its check).
    person_->setText(state_->person);
    address_->setPlainText(state_->address);
    purpose_->setPlainText(state_->purpose);

    // clicked fires only on user presses, not on render's setChecked, so rendering never calls
    // setVisitTarget back.
    connect(contacts_, &QRadioButton::clicked, this, [this] { state_->setVisitTarget(true); });
    connect(others_, &QRadioButton::clicked, this, [this] { state_->setVisitTarget(false); });
    // textEdited ignores the setText above, so the initial fill does not echo back into the state.
    connect(person_, &QLineEdit::textEdited, this, [this](const QString &t) { state_->person = t; });
    connect(person_, &QLineEdit::returnPressed, address_, qOverload<>(&QWidget::setFocus));
    // textChanged also fires on setPlainText, but the initial fill happens before this connection,
    // so it writes nothing back.
    connect(address_, &QPlainTextEdit::textChanged, this, [this] { state_->address = address_->toPlainText(); });
    connect(purpose_, &QPlainTextEdit::textChanged, this, [this] { state_->purpose = purpose_->toPlainText(); });
    connect(save_, &QPushButton::clicked, this, [this] { state_->save(); });
    connect(state_, &NewVisitFormState::stateChanged, this, &NewVisitForm::render);
    render();
    // Focus waits for the next event loop turn, after the page is shown. With person_ as the
    // context object, the call is dropped if the field is gone first.
    QTimer::singleShot(0, person_, [p = person_] { p->setFocus(); });
}

// The state's work ends before the page and its children, the state among them, are destroyed.
NewVisitForm::~NewVisitForm() { state_->close(); }

void NewVisitForm::render() {
    // After a send without a confirmation the button checks with the server first.
    save_->setText(translate(state_->awaitingCheck() ? QStringLiteral("check_with_server") : QStringLiteral("save")));
    const bool contact = state_->visitTarget();
    contacts_->setChecked(contact);
    others_->setChecked(!contact);
    // Exactly one part shows: the person and address for another target, or the contact picker for
    // a contact.
    otherPart_->setVisible(!contact);
    contactPart_->setVisible(contact);
    contact_->render();
    visitOn_->render();
    VisitFormParts::showCheck(personError_, state_->personError());
    VisitFormParts::showCheck(addressError_, state_->addressError());
    // Save stays disabled while the state reports loading, so presses during a send are ignored.
    save_->setEnabled(!state_->isLoading());
}
#include "moc_add_visit.cpp"
