/*
 * Holds the sale flow's customer step: a customer list from the local contacts, headed by a
 * placeholder entry with id 0, the chosen customer, the route arguments, and the saving of a draft
 * quotation. NewCustomerDraft holds the add-customer form and sends it to the server. The cubit
 * listens to the draft: it forwards the draft's messages, mirrors its sending flag into
 * state_.addingCustomer, and adds and chooses a created customer. A cashier pick (picked_) or the
 * edited sale's customer (editedApplied_) takes precedence over the walk-in default that
 * selectCustomer applies. saveQuotation stores the sale locally, uploads it when online, may print
 * it, and then emits quotationSaved.
 */
#include "states/customer_cubit.h"
#include "helpers/backoffice_write.h"
#include "apis/customer_api.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/sale_totals.h"
#include "models/sell.h"
#include <QDebug>
#include <QPointer>
#include <QTimer>

CustomerCubit::CustomerCubit(QObject *parent) : StateHolder(parent, Opens::Ready), newCustomer_(new NewCustomerDraft(this)) {
    // The quotation's transaction date is the moment this holder was made, not the moment of the
    // save.
    state_.transactionDate = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Until contacts are read, the list and the selection are only the placeholder, and
    // hasCustomer() is false for its id 0.
    state_.customers = Json::array({placeholder()});
    state_.selectedCustomer = placeholder();
    connect(newCustomer_, &NewCustomerDraft::message, this, &CustomerCubit::tell);
    connect(newCustomer_, &NewCustomerDraft::stateChanged, this, [this] {
        state_.addingCustomer = newCustomer_->isSending();
        publish();
    });
    connect(newCustomer_, &NewCustomerDraft::created, this, &CustomerCubit::onCustomerCreated);
}

void CustomerCubit::close() {
    StateHolder::close();
    newCustomer_->close();
}

Json CustomerCubit::placeholder() { return Json{{"id", 0}, {"name", "select customer"}, {"mobile", " - "}}; }

// ---- the new customer form

NewCustomerDraft::NewCustomerDraft(QObject *parent) : StateHolder(parent, Opens::Ready) {
    // Every key starts present with empty text, so setFormText changes only known keys and
    // invalidFields sees blanks as missing.
    for (const QString &key : formKeys()) form_.insert(key, QString());
}

const QStringList &NewCustomerDraft::formKeys() {
    static const QStringList keys{"prefix", "first_name", "middle_name", "last_name", "address_line_1", "address_line_2",
                                  "mobile", "city", "state", "country", "zip_code"};
    return keys;
}

// Only first_name and mobile are required; an empty key means the field is optional.
QString NewCustomerDraft::requiredMessageKey(const QString &key) {
    if (key == QLatin1String("first_name")) return QStringLiteral("please_enter_your_name");
    if (key == QLatin1String("mobile")) return QStringLiteral("please_enter_your_number");
    return {};
}

// ---- choosing

void CustomerCubit::selectCustomer() {
    const Json contacts = Contact().get();
    if (isClosed()) return;
    // The list is rebuilt from scratch on each call, with the placeholder first.
    state_.customers = Json::array({placeholder()});
    // The default never replaces the cashier's choice nor the edited sale's
    // customer, whichever of them came first.
    const bool keepChoice = picked_ || editedApplied_;
    if (contacts.is_array()) {
        for (const Json &c : contacts) {
            Json entry{{"id", jsonMember(c, "id")}, {"name", jsonMember(c, "name")}, {"mobile", jsonMember(c, "mobile")}};
            state_.customers.push_back(entry);
            // If several contacts carry the walk-in name, the last one becomes the selection.
            if (!keepChoice && jsonText(c, "name") == walkInName()) state_.selectedCustomer = entry;
        }
    }
    publish();
}

void CustomerCubit::didChangeDependencies(const Json &arguments) {
    // Only the first call schedules the customerId lookup; later calls just replace the arguments.
    state_.arguments = arguments.is_object() ? arguments : Json::object();
    const bool first = !argumentsRead_;
    argumentsRead_ = true;
    if (first && !jsonMember(state_.arguments, "customerId").is_null()) {
        QPointer<CustomerCubit> self(this);
        // The QPointer drops the callback if the holder is destroyed during the delay.
        QTimer::singleShot(editedCustomerDelayMs, this, [self] {
            if (self) self->applyArgumentCustomer();
        });
    }
    publish();
}

void CustomerCubit::applyArgumentCustomer() {
    // A pick made by the cashier during the delay wins over the edited sale's customer.
    if (isClosed() || picked_) return;
    const Json id = jsonMember(state_.arguments, "customerId");
    if (id.is_null()) return;
    const Json contact = Contact().getCustomerDetailById(id);
    // An id with no local contact leaves the selection unchanged.
    if (!contact.is_object()) return;
    state_.selectedCustomer = Json{{"id", id}, {"name", jsonMember(contact, "name")}, {"mobile", jsonMember(contact, "mobile")}};
    editedApplied_ = true;
    publish();
}

Json CustomerCubit::search(const QString &text) const {
    Json out = Json::array();
    for (const Json &c : state_.customers) {
        // Empty text returns every entry, the placeholder included; matching is case-sensitive.
        if (text.isEmpty() || jsonText(c, "name").contains(text, Qt::CaseSensitive) ||
            jsonText(c, "mobile").contains(text, Qt::CaseSensitive))
            out.push_back(c);
    }
    return out;
}

void CustomerCubit::choose(const Json &entry) {
    state_.selectedCustomer = entry;
    picked_ = true;
    publish();
}

bool CustomerCubit::hasCustomer() const {
    // A missing or non-integer id, or the placeholder's 0, counts as no customer.
    const auto id = jsonInt(state_.selectedCustomer, "id");
    return id && *id != 0;
}

QString CustomerCubit::selectionHint() const {
    // The name, and the mobile in brackets when there is one (no "( - )"
    // for the walk-in customer).
    const QString name = jsonText(state_.selectedCustomer, "name").trimmed();
    const QString mobile = jsonText(state_.selectedCustomer, "mobile").trimmed();
    // Example: "Ann" with mobile "0123" gives "Ann (0123)"; the mobile " - " trims to "-", so only
    // the name is shown.
    if (mobile.isEmpty() || mobile == QLatin1String("-")) return name;
    return name + QStringLiteral(" (") + mobile + QLatin1Char(')');
}

// ---- leaving

bool CustomerCubit::canAddQuotation() const {
    // A quotation can be added only for a new sale: neither is_quotation nor sellId is among the
    // arguments.
    return jsonMember(state_.arguments, "is_quotation").is_null() && jsonMember(state_.arguments, "sellId").is_null();
}

Json CustomerCubit::checkoutArguments() const {
    const Json &a = state_.arguments;
    Helper::ArgumentValues values;
    values.taxId = jsonMember(a, "taxId");
    values.discountType = jsonMember(a, "discountType");
    values.discountAmount = jsonMember(a, "discountAmount");
    values.invoiceAmount = jsonMember(a, "invoiceAmount");
    values.sellId = jsonMember(a, "sellId");
    // Every value passes through from the route arguments except the customer, which is the
    // current choice.
    values.customerId = jsonMember(state_.selectedCustomer, "id");
    return Helper::argument(jsonMember(a, "locationId"), values);
}

SaleRecord CustomerCubit::quotationRow() const {
    const SaleRouteArguments a = SaleRouteArguments::of(state_.arguments);
    // The invoice number comes from the current user (0 when there is none) and clock(); the sale
    // is saved as a draft with a zero discount by default.
    const QString invoiceNo = Sell::invoiceNumber(currentUserId().value_or(0), clock());
    SaleRecord sale = SaleRecord::made(jsonInt(state_.selectedCustomer, "id"), a.discountAmount.value_or(Decimal{}),
                                       a.discountType, a.invoiceAmount, invoiceNo, 1, a.locationId.value_or(0),
                                       a.invoiceAmount, QStringLiteral("draft"), a.taxId, state_.transactionDate);
    sale.changeReturn = Money::zero(SaleTotals::unitPriceDecimals());
    sale.shippingCharges = Money::zero(SaleTotals::unitPriceDecimals());
    sale.shippingDetails = QString();
    return sale;
}

QCoro::Task<> CustomerCubit::saveQuotation(bool print) {
    // One save per press sequence: presses while a save runs (or after it
    // succeeded, while the stack is being replaced) store nothing.
    if (state_.saving || isClosed() || !canAddQuotation() || !hasCustomer()) co_return;
    state_.saving = true;
    publish();
    QPointer<CustomerCubit> self(this);
    SaleSave save;
    save.sale = quotationRow();
    Sell sell;
    const DbResult<SaleSaveResult> saved = sell.saveSale(save);
    // On a local store failure, saving is cleared so another press can try again.
    if (!saved) {
        qWarning().noquote() << "The quotation could not be stored:" << saved.error;
        state_.saving = false;
        tell(Notice::error(translate("something_went_wrong")));
        publish();
        co_return;
    }
    const std::optional<qint64> sellId = saved->sellId;
    bool uploadFailed = false;
    // When offline, the upload is skipped and uploadFailed stays false; it is set only when an
    // attempted upload reports not ok.
    if (Helper::checkConnectivity()) {
        const SellUploadReport report = co_await sell.createApiSell(sellId);
        if (!report.ok()) {
            QString why = report.databaseError;
            if (!report.failed.isEmpty()) why = report.failed.first().error;
            // Later assignments override earlier ones, so the logged reason prefers a damaged row,
            // then a failed one, then the database error.
            if (!report.damaged.isEmpty()) why = report.damaged.first().error;
            qWarning().noquote() << "The quotation" << *sellId << "was stored but not uploaded:" << why;
            uploadFailed = true;
        }
    }
    if (!self) co_return;
    if (print) {
        const Json taxId = jsonMember(state_.arguments, "taxId");
        const ReceiptOutcome outcome = co_await Helper::printDocument(*sellId, taxId);
        if (!self) co_return;
        // The quotation is stored whatever the printer did; printing again is
        // done from the sales list.
        if (!outcome.ok()) tell(Notice::error(translate(outcome.errorKey.isEmpty() ? QStringLiteral("something_went_wrong") : outcome.errorKey)));
    }
    // Emitted even after a failed upload or print; the two flags tell the screen which case
    // occurred.
    emit quotationSaved(print, uploadFailed);
}

// ---- new customer

void NewCustomerDraft::setFormText(const QString &key, const QString &text) {
    if (form_.contains(key)) form_[key] = text;
}

QStringList NewCustomerDraft::invalidFields() const {
    QStringList out;
    for (const QString &key : formKeys())
        if (!requiredMessageKey(key).isEmpty() && form_.value(key).isEmpty()) out << key;
    return out;
}

Json NewCustomerDraft::newCustomerBody() const {
    Json body = Json::object();
    body["type"] = "customer";
    for (const char *key : {"prefix", "first_name", "middle_name", "last_name", "mobile", "address_line_1",
                            "address_line_2", "city", "state", "country", "zip_code"})
        body[key] = ss(form_.value(QString::fromLatin1(key)));
    return body;
}

QCoro::Task<bool> NewCustomerDraft::send() {
    // This guard allows one send at a time. Connectivity is checked before the fields, so an
    // offline user sees the connectivity notice even with blanks.
    if (sending_ || isClosed()) co_return false;
    if (!Helper::checkConnectivity()) {
        tell(Notice::info(translate("check_connectivity")));
        co_return false;
    }
    const QStringList invalid = invalidFields();
    if (!invalid.isEmpty()) {
        emit formInvalid(invalid);
        co_return false;
    }
    sending_ = true;
    publish();
    QPointer<NewCustomerDraft> self(this);
    const Json body = newCustomerBody();
    const BackOfficeWrite::Spec write = BackOfficeWrite::newCustomer(body);
    const BackOfficeWrite::Result result = co_await BackOfficeWrite::submit(write);
    // If the draft was destroyed or closed during the write, it returns false without touching its
    // state.
    if (!self || isClosed()) co_return false;
    sending_ = false;
    // A pending result makes the next send a check with the server.
    awaitingCheck_ = result.pending();
    const Json data = result.record;
    if (!result.done() || !data.is_object()) {
        // The form stays as typed so it can be sent (or checked) again.
        QString message = result.message;
        // The notice text prefers the translated message key, then the server's message, then a
        // generic one.
        if (!result.messageKey().isEmpty()) message = translate(result.messageKey());
        else if (message.isEmpty()) message = translate("something_went_wrong");
        tell(Notice::error(message));
        publish();
        co_return false;
    }
    // A late send is still a success; it only adds a corner warning.
    if (result.sentLate) tell(Notice::warning(translate(QStringLiteral("write_sent_late"))).inCorner());
    const Json row = Contact::contactModel(data);
    const Outcome stored = Contact().insertContact(row);
    // A failed local insert is only logged; the customer still counts as created.
    if (!stored.ok) qWarning().noquote() << "The new customer could not be stored locally:" << stored.error;
    // The stored row may lack what the server did not echo; the form has it.
    Json contact = row;
    if (jsonMember(contact, "name").is_null()) contact["name"] = form_.value(QStringLiteral("first_name")).toStdString();
    if (jsonMember(contact, "mobile").is_null()) contact["mobile"] = form_.value(QStringLiteral("mobile")).toStdString();
    // The form is emptied only after a successful create.
    for (auto it = form_.begin(); it != form_.end(); ++it) it.value().clear();
    emit created(contact);
    publish();
    co_return true;
}

QCoro::Task<> CustomerCubit::addCustomer() {
    if (isClosed()) co_return;
    // The returned bool is unused; the outcome arrives through the draft's signals.
    co_await newCustomer_->send();
}

void CustomerCubit::onCustomerCreated(const Json &row) {
    if (isClosed()) return;
    // The placeholder replaces the selection unless the edited sale's customer was applied;
    // clearing picked_ lets selectCustomer reapply the walk-in default.
    if (!editedApplied_) state_.selectedCustomer = placeholder();
    picked_ = false;
    selectCustomer();
    // The customer just created is the sale's customer (as the cashier meant).
    const Json id = jsonMember(row, "id");
    Json entry{{"id", id}, {"name", jsonMember(row, "name")}, {"mobile", jsonMember(row, "mobile")}};
    bool listed = false;
    // Entries are matched by integer id, so a customer that the local insert already added is not
    // listed twice.
    for (const Json &c : state_.customers) listed = listed || (jsonInt(c, "id") == jsonInt(entry, "id"));
    if (!listed) state_.customers.push_back(entry);
    // A created row without an id leaves the default selection and picked_ unset.
    if (!id.is_null()) {
        state_.selectedCustomer = entry;
        picked_ = true;
    }
    emit customerCreated();
    publish();
}
#include "moc_customer_cubit.cpp"
