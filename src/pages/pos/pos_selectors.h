#pragma once
#include "json.h"
#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QWidget>
#include <functional>

class PosScreenState;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// The branch choice of the POS app bar: the active branches with the
// placeholder "Select Branch" first (id 0). Choosing an entry reports it to
// the holder, which empties the cart for the new branch.
class BranchSelector : public QWidget {
    Q_OBJECT
public:
    BranchSelector(PosScreenState *state, QWidget *parent = nullptr);
    QComboBox *choice() const { return box_; }
    void render();

private:
    PosScreenState *state_;
    QComboBox *box_;
};

// What a customer search works on: the suggestions for a typed text, what
// a pick does, the customer shown as the field's hint, and whether the
// field can be used now (none: always).
struct CustomerSource {
    std::function<Json(const QString &)> search;
    std::function<void(const Json &)> picked;
    std::function<Json()> selected;
    std::function<bool()> enabled;
};

// The customer choice above the cart: the chosen customer, a search field
// whose suggestions (name or mobile, case ignored) drop down while typing
// (arrow keys and Enter pick one), and the add-customer button. Other
// screens use it over a source of their own, without the add button.
class CustomerSelector : public QWidget {
    Q_OBJECT
public:
    CustomerSelector(PosScreenState *state, QWidget *parent = nullptr);
    CustomerSelector(CustomerSource source, QWidget *parent = nullptr);
    QLineEdit *searchField() const { return search_; }
    QListWidget *suggestions() const { return list_; }
    QToolButton *addButton() const { return add_; }
    void render();
    void retranslate();
    // The cashier is asked for a customer: the keyboard goes to the search
    // field and the customers drop down.
    void openSearch();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void showSuggestions();
    void pick(int row);
    void openAddDialog();

    PosScreenState *state_ = nullptr;  // the POS screen's (the add button's) holder
    CustomerSource source_;
    QLabel *title_;
    QLineEdit *search_;
    QListWidget *list_;
    QToolButton *add_;
    Json shown_ = Json::array();
    Json lastCustomer_;
};

// "create_contact": first name and phone. "add_to_contact" creates the
// customer on the server (the holder's addCustomer) and closes with it; the
// dialog stays open with the reason when that fails or the machine is
// offline. Fields are checked when the button is pressed.
class AddCustomerDialog : public QDialog {
    Q_OBJECT
public:
    AddCustomerDialog(PosScreenState *state, QWidget *parent = nullptr);
    QLineEdit *nameField() const { return name_; }
    QLineEdit *phoneField() const { return phone_; }
    QPushButton *addButton() const { return add_; }
    QPushButton *cancelButton() const { return cancel_; }
    QLabel *nameError() const { return nameError_; }
    QLabel *phoneError() const { return phoneError_; }
    QLabel *formError() const { return formError_; }
    const Json &added() const { return added_; }

private:
    QCoro::Task<> submit();

    PosScreenState *state_;
    QLineEdit *name_;
    QLineEdit *phone_;
    QLabel *nameError_;
    QLabel *phoneError_;
    QLabel *formError_;
    QPushButton *add_;
    QPushButton *cancel_;
    Json added_;
    bool busy_ = false;
};

// What a date and time field shows and changes, and the days it offers.
struct DateTimeSource {
    std::function<QDateTime()> value;
    std::function<void(const QDateTime &)> changed;
    QDateTime first, last;
    // When set and false, the value follows the clock and the field shows it
    // going (the POS sale takes the time of the pay press until a date is
    // picked).
    std::function<bool()> fixed;
};

// The sale date of the POS app bar: "yyyy-MM-dd  HH:mm" on a card; a click
// opens the date and time picker (1780 days either side of the moment the
// screen opened). A dismissed picker changes nothing. Over a source of
// their own, other screens get the same field on a white form.
class DateTimeSelector : public QWidget {
    Q_OBJECT
public:
    DateTimeSelector(PosScreenState *state, QWidget *parent = nullptr);
    DateTimeSelector(DateTimeSource source, QWidget *parent = nullptr);
    QPushButton *button() const { return button_; }
    void render();
    // The range offered by the picker.
    QDate firstDate() const { return start_.date(); }
    QDate lastDate() const { return end_.date(); }

private:
    void build(bool onForm);
    void pick();

    DateTimeSource source_;
    QPushButton *button_;
    QDateTime start_, end_;
    bool onForm_ = false;
};
