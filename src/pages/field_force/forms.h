#pragma once
#include "pages/field_force/visit_form_parts.h"
#include "states/visit_form_state.h"
#include <array>

class QVBoxLayout;
class ElidedLabel;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The visit outcome form, pushed by a visit's edit icon with the visit's
// display map: met or not (and why), a photo, up to three persons met, the
// current position and the discussion; "update" sends it and the form
// closes once the server took it. Its logic lives in the VisitFormState it holds.
class VisitForm : public VisitFormPage {
    Q_OBJECT
public:
    explicit VisitForm(const Json &visit, QWidget *parent = nullptr);
    ~VisitForm() override;

    VisitFormState *state() const { return state_; }
    QRadioButton *yesChoice() const { return yes_; }
    QRadioButton *noChoice() const { return no_; }
    QPlainTextEdit *reasonField() const { return reason_; }
    QLabel *reasonError() const { return reasonError_; }
    QPushButton *photoButton() const { return photoButton_; }
    ElidedLabel *photoName() const { return photoName_; }
    // Name, mobile number and designation of met persons 1 to 3.
    QLineEdit *personField(int index) const { return persons_[size_t(index)]; }
    QLabel *personError(int index) const { return personErrors_[size_t(index)]; }
    QToolButton *secondToggle() const { return second_; }
    QToolButton *thirdToggle() const { return third_; }
    QPushButton *locationButton() const { return location_; }
    QLabel *visitedAddress() const { return visited_; }
    QPlainTextEdit *discussionField() const { return discussion_; }
    QPushButton *updateButton() const { return update_; }

private:
    VisitForm(VisitFormState *state, QWidget *parent);
    void personRow(int person, QWidget *holder, QVBoxLayout *into);
    void buildPersons(QWidget *content, QVBoxLayout *form);
    void render();

    VisitFormState *state_;
    QRadioButton *yes_;
    QRadioButton *no_;
    QWidget *reasonPart_;
    QPlainTextEdit *reason_;
    QLabel *reasonError_;
    QPushButton *photoButton_;
    ElidedLabel *photoName_;
    std::array<QLineEdit *, 9> persons_{};
    std::array<QLabel *, 3> personErrors_{};
    QWidget *secondPart_;
    QWidget *thirdPart_;
    QToolButton *second_;
    QToolButton *third_;
    QPushButton *location_;
    QLabel *visited_;
    QPlainTextEdit *discussion_;
    QPushButton *update_;
};
