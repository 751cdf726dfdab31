#pragma once
#include "pages/field_force/visit_form_parts.h"
#include "states/new_visit_form_state.h"

class CustomerSelector;
class DateTimeSelector;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// The visit scheduling form, pushed by the visit list's "+ add": whom (a
// contact, or another person or company with an address), when and why;
// "save" sends it and the form closes once the server took the visit. Its
// logic lives in the NewVisitFormState it holds.
class NewVisitForm : public VisitFormPage {
    Q_OBJECT
public:
    explicit NewVisitForm(QWidget *parent = nullptr);
    ~NewVisitForm() override;

    NewVisitFormState *state() const { return state_; }
    QRadioButton *contactsChoice() const { return contacts_; }
    QRadioButton *othersChoice() const { return others_; }
    QLineEdit *personField() const { return person_; }
    QPlainTextEdit *addressField() const { return address_; }
    QLabel *personError() const { return personError_; }
    QLabel *addressError() const { return addressError_; }
    CustomerSelector *contactField() const { return contact_; }
    DateTimeSelector *visitOnField() const { return visitOn_; }
    QPlainTextEdit *purposeField() const { return purpose_; }
    QPushButton *saveButton() const { return save_; }

private:
    NewVisitForm(NewVisitFormState *state, QWidget *parent);
    void render();

    NewVisitFormState *state_;
    QRadioButton *contacts_;
    QRadioButton *others_;
    QWidget *otherPart_;
    QWidget *contactPart_;
    QLineEdit *person_;
    QPlainTextEdit *address_;
    QLabel *personError_;
    QLabel *addressError_;
    CustomerSelector *contact_;
    DateTimeSelector *visitOn_;
    QPlainTextEdit *purpose_;
    QPushButton *save_;
};
