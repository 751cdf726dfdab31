#pragma once
#include "states/follow_up_form_state.h"
#include <QDateTime>
#include <QHash>
#include <QPushButton>
#include <QWidget>

class QVBoxLayout;
class AppBar;
class ChoiceBox;
class QLabel;
class ScreenFrame;
class QLineEdit;
class QPlainTextEdit;

// A date-and-time field: shows its value in the language's short form of
// a day and a time (as text when it does not read as a date and time); a
// click asks for a day (from 366 days back to 180 days ahead) and a time,
// clicked or typed, under the field's label, and the value becomes
// "yyyy-MM-dd HH:mm".
class DateTimeField : public QPushButton {
    Q_OBJECT
public:
    explicit DateTimeField(QWidget *parent = nullptr);
    void setValue(const QString &value);
    const QString &value() const { return value_; }
    // What the field asks for: the picker's title and the field's name.
    void setLabel(const QString &label);
    // The picker for the current value (tests answer it).
    void pick();
    // The value as a date and time (invalid when it does not read as one).
    static QDateTime parse(const QString &value);
    static QString masked(const QString &value);

signals:
    void picked(const QString &value);

private:
    QString value_;
    QString label_;
};

// The follow-up form: adds a follow-up for a contact, or edits an open one
// (the edit flag exactly true). Pushed as a page of its own by the contacts
// screen and the follow-up list; after a save it closes and builds the
// screen beneath anew. Its logic is FollowUpFormState's.
class FollowUpForm : public QWidget {
    Q_OBJECT
public:
    FollowUpForm(const Json &record, const Json &editFlag, QWidget *parent = nullptr);
    ~FollowUpForm() override;

    FollowUpFormState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QLabel *customerLine() const { return customer_; }
    QLineEdit *titleField() const { return title_; }
    ChoiceBox *statusChoice() const { return status_; }
    ChoiceBox *typeChoice() const { return type_; }
    ChoiceBox *categoryChoice() const { return category_; }
    DateTimeField *startField() const { return start_; }
    DateTimeField *endField() const { return end_; }
    QPlainTextEdit *descriptionField() const { return description_; }
    QPushButton *submitButton() const { return submit_; }
    // The loading, failed (with "retry") or form view.
    ScreenFrame *frame() const { return frame_; }
    // The check message under a field ("title", "status", "follow_up_type",
    // "follow_up_category", "start_datetime", "end_datetime").
    QLabel *message(const QString &key) const { return messages_.value(key); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildTitle(QWidget *content, QVBoxLayout *form);
    void buildChoices(QWidget *content, QVBoxLayout *form);
    void buildDescription(QWidget *content, QVBoxLayout *form);
    void connectTexts();
    void render();
    void fill();
    void showInvalid(const QMap<QString, QString> &messages);
    void saved(const QString &route);
    QLabel *addMessage(const QString &key, QWidget *parent);

    FollowUpFormState *state_;
    AppBar *bar_;
    QLabel *customer_;
    QLineEdit *title_;
    ChoiceBox *status_;
    ChoiceBox *type_;
    ChoiceBox *category_;
    DateTimeField *start_;
    DateTimeField *end_;
    QPlainTextEdit *description_;
    QPushButton *submit_;
    ScreenFrame *frame_;
    QHash<QString, QLabel *> messages_;
    bool started_ = false;
    bool rendering_ = false;
};
