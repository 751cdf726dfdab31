#pragma once
#include "json.h"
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
    // The text of the new customer form by body key (see formKeys); it
    // outlives the form page and is emptied by a successful save.
    QHash<QString, QString> form;
};

// The state holder of the customer step ("/customer"): picks the sale's
// customer from the local contacts, creates a customer on the server, hands
// the cart on to the checkout or saves it as a quotation. No widgets: the
// screen draws state(), forwards input and follows the signals.
class CustomerCubit : public QObject {
    Q_OBJECT
public:
    // When the customer of an edited sale is applied after the arguments are read.
    static constexpr int editedCustomerDelayMs = 400;

    explicit CustomerCubit(QObject *parent = nullptr);

    const CustomerStepState &state() const { return state_; }
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    static Json placeholder();
    static QString walkInName() { return QStringLiteral("Walk-In Customer"); }
    // The body keys of the new customer form in page order.
    static const QStringList &formKeys();
    // The keys that must not be empty, with their messages.
    static QString requiredMessageKey(const QString &key);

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
    // The quotation's sale row (Sell::createSell).
    Json quotationRow() const;
    // Saves the cart as a quotation (one save at a time: a press while one
    // runs does nothing), uploads it when online and, with print, prints it.
    // Emits quotationSaved on success, failure otherwise.
    QCoro::Task<> saveQuotation(bool print);

    // The new customer form.
    void setFormText(const QString &key, const QString &text);
    // The keys whose field is empty and required (nothing is sent then).
    QStringList invalidFields() const;
    // Sends the form (online only); on success stores the customer,
    // reloads the list, chooses the new customer, empties the form and
    // emits customerCreated.
    QCoro::Task<> addCustomer();
    Json newCustomerBody() const;

    void close() { closed_ = true; }

signals:
    void stateChanged();
    void toast(const QString &text);  // already translated
    void failure(const QString &text);
    // The quotation is stored (and sent, printed): the screen replaces the
    // stack. uploadFailed: it was sent and did not reach the server (it stays
    // for the next sync), which the cashier is told.
    void quotationSaved(bool printed, bool uploadFailed);
    void customerCreated();
    void formInvalid(const QStringList &keys);

private:
    void publish();

    CustomerStepState state_;
    bool argumentsRead_ = false;
    bool picked_ = false;           // the cashier chose in the search
    bool editedApplied_ = false;    // the edited sale's customer was applied
    bool closed_ = false;
};
