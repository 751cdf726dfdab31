/*
 * Holds the POS sale under construction and carries it through saving and upload. initializeData
 * fills the currency, cart settings, branch list and customer list from local storage, and the on*
 * handlers change the selection and publish. cashSubmit snapshots the cart and selection, saves
 * the sale in one call, resets the counter right after the save and only then awaits the upload,
 * reporting through notice, sounds and saleSaved. submitting_ blocks a second submission and
 * branch changes, and closed_ makes awaited tasks return without touching state once the screen is
 * gone.
 */
#include "helpers/pos_screen_state.h"
#include "apis/customer_api.h"
#include "helpers/other_helpers.h"
#include "helpers/receipt_printer.h"
#include "models/contact.h"
#include "models/contact_model.h"
#include "models/database.h"
#include "models/sell.h"
#include "models/system.h"
#include "platform/sound.h"
#include <QDebug>
#include <QPointer>

namespace {
const QString kSuccessSound = QStringLiteral("audios/success.mp3");
const QString kErrorSound = QStringLiteral("audios/error.mp3");
}  // namespace

PosScreenState::PosScreenState(QObject *parent)
    : QObject(parent), cart_(new PosCart(this)), selectedCustomer_(walkInCustomer()),
      transactionDate_(QDateTime::currentDateTime()) {
    // Each list keeps an id 0 placeholder at index 0; fetchBranches and fetchCustomers copy that
    // entry forward when they rebuild.
    branches_.push_back(Json{{"id", 0}, {"name", ss(branchPlaceholder())}, {"selling_price_group_id", 0}});
    customers_.push_back(Json{{"id", 0}, {"name", ss(customerPlaceholder())}, {"mobile", " - "}});
}

PosScreenState::~PosScreenState() { close(); }

// Only raises the flag; running tasks check it after each await and stop there.
void PosScreenState::close() { closed_ = true; }

void PosScreenState::publish() {
    if (!closed_) emit stateChanged();
}

Json PosScreenState::walkInCustomer() { return Json{{"id", 1}, {"name", "Walk-In Customer"}, {"mobile", ""}}; }

void PosScreenState::initializeData() {
    const Json business = Helper::getFormattedBusinessDetails();
    currencySymbol_ = business.is_object() && business.contains("symbol") ? jsonText(business, "symbol") + QLatin1Char(' ')
                                                                          : QString();
    // fetchBranches may pick a branch by itself, which publishes once before the final publish
    // below.
    cart_->loadSettings();
    fetchBranches();
    fetchCustomers();
    publish();
}

void PosScreenState::fetchBranches() {
    Json list = Json::array({branches_[0]});
    const Json locations = System().get(QStringLiteral("location"));
    if (locations.is_array())
        for (const Json &l : locations) {
            // Only branches whose is_active reads as the text "1" are offered; a missing group id
            // becomes 0.
            if (jsonText(l, "is_active") != QLatin1String("1")) continue;
            if (jsonMember(l, "id").is_null() || jsonMember(l, "name").is_null()) continue;
            const Json group = jsonMember(l, "selling_price_group_id");
            list.push_back(Json{{"id", jsonMember(l, "id")}, {"name", jsonMember(l, "name")},
                                {"selling_price_group_id", group.is_null() ? Json(0) : group}});
        }
    branches_ = std::move(list);
    // Two entries mean the placeholder plus exactly one active branch, which is chosen
    // automatically unless a branch is already set.
    if (branches_.size() == 2 && !locationId_) onBranchSelected(int(jsonInt(branches_[1], "id").value_or(0)));
}

void PosScreenState::fetchCustomers() {
    Json list = Json::array({customers_[0]});
    const Json rows = pos::Contact().get();
    if (rows.is_array())
        for (const Json &row : rows) {
            if (jsonMember(row, "id").is_null() || jsonMember(row, "name").is_null()) continue;
            const Json mobile = jsonMember(row, "mobile");
            list.push_back(Json{{"id", jsonMember(row, "id")}, {"name", jsonMember(row, "name")},
                                {"mobile", mobile.is_null() ? Json(" - ") : mobile}});
        }
    customers_ = std::move(list);
}

Json PosScreenState::searchCustomers(const QString &text) const {
    // A case-folded substring test on name or mobile, so "ANN" finds "Joanna"; blank text returns
    // the whole list, placeholder included.
    const QString needle = text.trimmed().toLower();
    Json out = Json::array();
    for (const Json &c : customers_)
        if (needle.isEmpty() || jsonText(c, "name").toLower().contains(needle) ||
            jsonText(c, "mobile").toLower().contains(needle))
            out.push_back(c);
    return out;
}

void PosScreenState::onBranchSelected(int id) {
    // Re-picking the same branch mid-sale is let through, and every accepted pick empties the
    // cart, even one of the same id.
    if (submitting_ && locationId_ != id) return;  // the sale under way keeps its branch's cart
    locationId_ = id;
    cart_->clear();
    publish();
}

void PosScreenState::onCustomerSelected(const Json &entry) {
    selectedCustomer_ = entry;
    publish();
}

void PosScreenState::onDateTimeChanged(const QDateTime &dateTime) {
    transactionDate_ = dateTime;
    publish();
}

// No publish here: the cart's own changed() tells the views.
void PosScreenState::onProductSelected(const Json &product) { cart_->add(product); }

void PosScreenState::onPaymentCompleted() {
    cart_->clear();
    // The setter recomputes the amount from the empty text and emits changed; the discount type
    // and tax id are left as they are.
    cart_->setDiscountText(QString());
    selectedCustomer_ = walkInCustomer();
    publish();
}

QCoro::Task<PosSubmitResult> PosScreenState::cashSubmit(bool sellOnCredit) {
    PosSubmitResult result;
    // Returns silently with no notice and no state change while a submission runs or after close.
    if (submitting_ || closed_) co_return result;  // Ignored
    if (cart_->isEmpty()) {
        emit notice(QStringLiteral("cart_empty"), true, true);
        result.kind = PosSubmitResult::Kind::EmptyCart;
        co_return result;
    }
    if (!cart_->totalIsValid()) {
        emit notice(QStringLiteral("total_below_zero"), true, true);
        result.kind = PosSubmitResult::Kind::InvalidTotal;
        co_return result;
    }
    // Raised and published before any work so the screen reflects the running submission; both the
    // failure path and the normal end lower it again.
    submitting_ = true;
    publish();
    QPointer<PosScreenState> self(this);

    // What the sale is made of, as it stands now.
    const Json lines = cart_->lines();
    const double total = cart_->total();
    const double discountAmount = cart_->discountAmount();
    const QString discountType = cart_->discountType();
    const int taxId = cart_->taxId();
    const Json customer = selectedCustomer_;
    const qint64 locationId = locationId_.value_or(0);
    const QString date = System::dateTimeText(transactionDate_);
    // A missing user id counts as 0 in the invoice number, and the injected clock supplies its
    // time.
    const QString invoiceNo = Sell::invoiceNumber(currentUserId().value_or(0), clock());

    Sell sell;
    SaleSave save;
    // On credit the whole total goes in the argument after the location id with status "pending";
    // cash passes 0 there and "final".
    save.sell = sell.createSell(jsonMember(customer, "id"), discountAmount, ss(discountType), total, invoiceNo, 0,
                                locationId, sellOnCredit ? total : 0.0,
                                sellOnCredit ? QStringLiteral("pending") : QStringLiteral("final"), taxId, date);
    save.newLines = lines;
    // The payment row mirrors that: cash records the full total paid, credit records a card row of
    // 0.
    save.payments.push_back(Json{{"method", sellOnCredit ? "card" : "cash"},
                                 {"amount", sellOnCredit ? 0.0 : total},
                                 {"note", ""},
                                 {"account_id", nullptr}});
    const DbResult<SaleSaveResult> saved = sell.saveSale(save);
    if (!saved) {
        // Nothing was written: the cart stays for another try.
        qWarning().noquote() << "The POS sale could not be saved:" << saved.error;
        SoundPlayer::instance().play(kErrorSound);
        emit notice(saved.error, false, true);
        submitting_ = false;
        publish();
        result.kind = PosSubmitResult::Kind::Failed;
        result.error = saved.error;
        co_return result;
    }
    result.kind = PosSubmitResult::Kind::Saved;
    result.sellId = saved->sellId;
    // The sale is whole on disk: the counter is free for the next customer
    // while the upload runs.
    onPaymentCompleted();

    // Offline no upload is tried: uploaded stays false, error stays empty, and the success sound
    // plays.
    if (Helper::checkConnectivity()) {
        const SellUploadReport report = co_await sell.createApiSell(result.sellId);
        if (!self || closed_) co_return result;
        // Uploaded needs both an ok report and this sale's id in its uploaded list; an ok report
        // without the id also leaves the error empty.
        result.uploaded = report.ok() && report.uploaded.contains(result.sellId);
        if (!report.ok()) {
            // The first available reason wins: a database error, then the first failed entry, then
            // the first damaged one.
            result.error = !report.databaseError.isEmpty() ? report.databaseError
                           : !report.failed.isEmpty()      ? report.failed.first().error
                           : !report.damaged.isEmpty()     ? report.damaged.first().error
                                                           : QString();
        }
    }
    // Announced on every saved sale, including one whose upload failed, since the save itself
    // succeeded.
    emit notice(QStringLiteral("invoice_success"), true, false);
    if (!result.error.isEmpty()) {
        // Saved, not uploaded: it stays unsynced for the next sync. The
        // cashier reads that in words of the counter; the server's or the
        // network's own text goes to the developer log.
        qWarning().noquote() << "The POS sale" << result.sellId << "was saved but not uploaded:" << result.error;
        SoundPlayer::instance().play(kErrorSound);
        emit notice(QStringLiteral("sale_saved_not_sent"), true, true);
    } else {
        SoundPlayer::instance().play(kSuccessSound);
    }
    submitting_ = false;
    publish();
    // Emitted only on this path, after the flag is lowered, carrying the tax id captured at the
    // start.
    emit saleSaved(result.sellId, Json(taxId));
    co_return result;
}

QCoro::Task<PosScreenState::AddCustomerResult> PosScreenState::addCustomer(const QString &nameText,
                                                                         const QString &phoneText) {
    // Copied before the await so the caller's strings may go away while the request runs.
    const QString name = nameText, phone = phoneText;
    AddCustomerResult out;
    if (!Helper::checkConnectivity()) {
        out.error = QStringLiteral("check_connectivity");
        out.errorIsKey = true;
        co_return out;
    }
    QPointer<PosScreenState> self(this);
    const Json body{{"type", "customer"},      {"prefix", ""},         {"first_name", ss(name)},
                    {"middle_name", ""},       {"last_name", ""},      {"mobile", ss(phone)},
                    {"address_line_1", ""},    {"address_line_2", ""}, {"city", ""},
                    {"state", ""},             {"country", ""},        {"zip_code", ""}};
    const Json reply = co_await CustomerApi().add(body);
    if (!self || closed_) co_return out;
    const Json data = jsonMember(reply, "data");
    // A reply counts as a created customer only with a data object that carries an id.
    if (!data.is_object() || !jsonInt(data, "id")) {
        out.error = CustomerApi::refusal(reply);
        if (out.error.isEmpty())
            qWarning().noquote() << "The new customer was not created:" << (reply.is_null() ? QStringLiteral("no usable reply")
                                                                                            : jsonText(reply, "message"));
        // errorIsKey is true only for the fallback key; a server refusal is shown as its own text.
        out.errorIsKey = out.error.isEmpty();
        if (out.errorIsKey) out.error = QStringLiteral("something_went_wrong");
        co_return out;
    }
    const Json row = ::Contact::contactModel(data);
    // A failed local insert is only logged: the customer is still listed and chosen for this sale.
    const Outcome stored = ::Contact().insertContact(row);
    if (!stored.ok) qWarning().noquote() << "The new customer could not be stored locally:" << stored.error;
    const Json mobile = jsonMember(row, "mobile");
    // A missing mobile in the stored row falls back to the typed phone.
    out.entry = Json{{"id", jsonMember(row, "id")}, {"name", jsonMember(row, "name")},
                     {"mobile", mobile.is_null() ? Json(ss(phone)) : mobile}};
    out.ok = true;
    customers_.push_back(out.entry);
    selectedCustomer_ = out.entry;
    publish();
    co_return out;
}

QCoro::Task<> PosScreenState::printInvoice(qint64 sellId, const Json &taxIdValue) {
    // Copied before awaiting since the reference may not outlive the suspension; a print failure
    // is only logged.
    const Json taxId = taxIdValue;
    const ReceiptOutcome printed = co_await ReceiptPrinter::printSale(sellId, taxId, ReceiptAction::Print);
    if (!printed.ok()) qWarning().noquote() << "The receipt of sale" << sellId << "could not be printed:" << printed.error;
}
