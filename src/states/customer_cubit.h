#pragma once
#include "json.h"
#include "models/sale_record.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// What the customer step shows.
struct CustomerStepState {
    Json arguments = Json::object();  // the route's SaleArguments
    QString transactionDate;          // when the step was made: the date of a quotation saved here
    // Choice entries {"id", "name", "mobile"}; the placeholder (id 0) first.
    Json customers = Json::array();
    Json selectedCustomer;            // id 0: none chosen
    bool saving = false;              // a quotation save is under way
    bool addingCustomer = false;      // a new customer is being sent
};

// The new customer form's text and its send to the server: the customer
// step and the contacts screen each hold one, so what was typed outlives the
// form page while its screen lives. No widgets: the form page shows it and
// forwards what is typed.
class NewCustomerDraft : public StateHolder {
    Q_OBJECT
public:
    explicit NewCustomerDraft(QObject *parent = nullptr);

    // The body keys of the form in page order.
    static const QStringList &formKeys();
    // The message key of a field that must not be empty (empty: none).
    static QString requiredMessageKey(const QString &key);

    QString text(const QString &key) const { return form_.value(key); }
    void setFormText(const QString &key, const QString &text);
    // The keys whose field is empty and required (nothing is sent then).
    // Only the empty text fails: blanks pass.
    QStringList invalidFields() const;
    // "type" = "customer", then the eleven texts in body order, as typed.
    Json newCustomerBody() const;

    bool isSending() const { return sending_; }
    // A customer of this form was sent without a confirmation: the next
    // press checks with the server first (the button says so).
    bool awaitingCheck() const { return awaitingCheck_; }
    // Sends the form, online only and one send at a time (a press while one
    // runs does nothing). On success the server's record is stored in the
    // local contacts, the form is emptied and created() is sent. Refused or
    // unanswered: an error notice with the server's reason or "something_went_wrong",
    // and the text stays as typed. True when the customer was made.
    QCoro::Task<bool> send();

signals:
    void formInvalid(const QStringList &keys);
    void created(const Json &contact);  // the stored contact row

private:
    QHash<QString, QString> form_;
    bool sending_ = false;
    bool awaitingCheck_ = false;
};

// The state holder of the customer step ("/customer"): picks the sale's
// customer from the local contacts, creates a customer on the server, hands
// the cart on to the checkout or saves it as a quotation. No widgets: the
// screen draws state(), forwards input and follows the signals.
class CustomerCubit : public StateHolder {
    Q_OBJECT
public:
    // When the customer of an edited sale is applied after the arguments are read.
    static constexpr int editedCustomerDelayMs = 400;

    explicit CustomerCubit(QObject *parent = nullptr);

    const CustomerStepState &state() const { return state_; }
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    static Json placeholder();
    static QString walkInName() { return QStringLiteral("Walk-In Customer"); }

    // Loads the contacts; "Walk-In Customer" becomes the choice unless the
    // cashier already picked one or the edited sale's customer was applied.
    void selectCustomer();
    // Reads the arguments; with a "customerId", applyArgumentCustomer runs
    // editedCustomerDelayMs later.
    void didChangeDependencies(const Json &arguments);
    // The edited sale's customer becomes the choice (unless the cashier
    // picked another meanwhile); an id that is no local contact changes nothing.
    void applyArgumentCustomer();

    // The entries whose name or mobile holds the text (case-sensitive; an
    // empty text keeps all).
    Json search(const QString &text) const;
    // The cashier picked an entry.
    void choose(const Json &entry);
    bool hasCustomer() const;
    // The hint of the search bar: name (mobile).
    QString selectionHint() const;

    // "add_quotation" is offered: for a new cart only (a stored sale, or a
    // cart opened for a quotation, is not saved as a new quotation).
    bool canAddQuotation() const;
    // The SaleArguments handed to "/checkout".
    Json checkoutArguments() const;
    // The quotation's sale record (no payment lines; the stored cart is its lines).
    SaleRecord quotationRow() const;
    // Saves the cart as a quotation (one save at a time: a press while one
    // runs does nothing), uploads it when online and, with print, prints it.
    // Emits quotationSaved on success, failure otherwise.
    QCoro::Task<> saveQuotation(bool print);

    // The new customer form's text and send.
    NewCustomerDraft *newCustomer() const { return newCustomer_; }
    // Sends the form; on success the customer is stored, the list reloaded,
    // the new customer chosen, the form emptied and customerCreated emitted.
    QCoro::Task<> addCustomer();

    void close() override;

signals:
    // The quotation is stored (and sent, printed): the screen replaces the
    // stack. uploadFailed: it was sent and did not reach the server (it stays
    // for the next sync), which the cashier is told.
    void quotationSaved(bool printed, bool uploadFailed);
    void customerCreated();

private:
    void onCustomerCreated(const Json &row);

    CustomerStepState state_;
    NewCustomerDraft *newCustomer_;
    bool argumentsRead_ = false;
    bool picked_ = false;           // the cashier chose in the search
    bool editedApplied_ = false;    // the edited sale's customer was applied
};
