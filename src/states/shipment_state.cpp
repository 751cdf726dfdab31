/*
 * Reads the back end's sales page by page, filtered by a start date and a shipping status, and
 * sends one sale's shipping update. A linked PagedLoader calls readPage for each page; readPage
 * fetches it through Api::readListPage, turns each record into a row carrying the local contact's
 * name and mobile, and returns the rows with the next-page link. start, chooseStatus and pickDate
 * change the filter, publish it, then reload from firstPageAddress. The frame's status follows the
 * loader, and its retry reloads the first page.
 */
#include "states/shipment_state.h"
#include "apis/api.h"
#include "apis/shipment.h"
#include "locale/my_localizations.h"
#include "models/contact_model.h"
#include "models/shipment.h"
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcShipment, "tillvoro.shipment")

ShipmentState::ShipmentState(QObject *parent)
    : StateHolder(parent),
      loader_(PagedLoader::linked([this](const PagedLoader::Request &r) { return readPage(r); }, this)) {
    // Following the loader lets the loading, failed and empty views track the first page without
    // code here.
    status()->follow(loader_);
    status()->setRetry([this] { getShipments(); });
}

// Closing here as well means a holder destroyed without close() still closes its loader.
ShipmentState::~ShipmentState() { close(); }

void ShipmentState::close() {
    StateHolder::close();
    loader_->close();
}

void ShipmentState::start() {
    if (isClosed()) return;
    statuses_ = ShipmentModel().list;
    // value(0) gives an empty label when the model lists no statuses.
    statusFilter_ = statuses_.value(0);
    publish();
    getShipments();
}

// Converting to local time before taking the date keeps a picked local midnight on that same day.
QString ShipmentState::dateText() const { return selectedDate_.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); }

QString ShipmentState::firstPageAddress() const {
    Api api;
    return api.baseUrl + api.apiUrl + QStringLiteral("/sell/?start_date=") + dateText() +
           QStringLiteral("&shipping_status=") + statusFilter_;
}

void ShipmentState::getShipments() {
    if (isClosed()) return;
    loader_->reload(firstPageAddress());
}

void ShipmentState::generateShipmentList() { loader_->loadMore(); }

void ShipmentState::chooseStatus(const QString &label) {
    // A label outside the menu is ignored; choosing the label already shown still reloads.
    if (isClosed() || !statuses_.contains(label)) return;
    statusFilter_ = label;
    publish();
    getShipments();
}

bool ShipmentState::pickDate(const QDate &day) {
    if (isClosed() || !day.isValid()) return false;
    // Picks are stored as local midnight, so picking the same day twice compares equal. The
    // initial value is the current time, so the first pick of today still differs and reloads.
    const QDateTime picked(day, QTime(0, 0));
    if (picked == selectedDate_) return false;
    selectedDate_ = picked;
    publish();
    getShipments();
    return true;
}

Json ShipmentState::getCustomerNameById(const Json &contactId) {
    Json out{{"name", nullptr}, {"mobile", nullptr}};
    // A null, text or fractional id skips the lookup and returns both fields null.
    if (!contactId.is_number_integer()) return out;
    const Json found = Contact().getCustomerDetailById(contactId);
    if (found.is_object()) {
        out["name"] = jsonMember(found, "name");
        out["mobile"] = jsonMember(found, "mobile");
    }
    return out;
}

QCoro::Task<PagedLoader::Page> ShipmentState::readPage(const PagedLoader::Request &requestRef) {
    // The request is copied because the referenced one may be gone after the suspension.
    const PagedLoader::Request request = requestRef;
    QPointer<ShipmentState> self(this);
    const Api::ListPage read = co_await Api::readListPage(request.address, QUrl(firstPageAddress()));
    // Either the holder was destroyed or a newer reload or close() made this request stale;
    // nothing of it may reach the list.
    if (!self || request.stale()) co_return PagedLoader::Page::failed(QStringLiteral("dropped"));
    if (!read.linked) {
        qCWarning(lcShipment).noquote() << "Failed to load shipments:" << read.why;
        // The first page's failure is the frame's to show; a later one is told here.
        status()->notePageFailure(read.successStatus() ? LoadFailure::brokenReply(QStringLiteral("no \"links\" map"))
                                                       : read.failure);
        // Rows already shown mean a later page failed, which the frame does not show, so a notice
        // tells it.
        if (loader_->count() > 0) tell(Notice::error(translate(QStringLiteral("shipments_load_failed"))));
        co_return PagedLoader::Page::failed(QStringLiteral("shipments_load_failed"));
    }
    Json rows = Json::array();
    if (read.records)
        for (const Json &sale : *read.records) {
            // Records that are not objects are skipped, so a page can hold fewer rows than the
            // server sent.
            if (!sale.is_object()) {
                qCWarning(lcShipment).noquote() << "A shipment of the list is no record (a JSON" << sale.type_name() << "), left out";
                continue;
            }
            const Json contact = getCustomerNameById(jsonMember(sale, "contact_id"));
            Json row = Json::object();
            row["id"] = jsonMember(sale, "id");
            row["invoice_no"] = jsonMember(sale, "invoice_no");
            row["customerName"] = contact["name"];
            row["transaction_date"] = jsonMember(sale, "transaction_date");
            row["shipping_status"] = jsonMember(sale, "shipping_status");
            row["shipping_details"] = jsonMember(sale, "shipping_details");
            row["shipping_address"] = jsonMember(sale, "shipping_address");
            row["delivered_to"] = jsonMember(sale, "delivered_to");
            row["contact_no"] = contact["mobile"];
            rows.push_back(std::move(row));
        }
    co_return PagedLoader::Page::of(std::move(rows), read.next);
}

QCoro::Task<ShipmentState::UpdateResult> ShipmentState::updateShipment(qint64 saleId, const QString &status, const QString &deliveredTo) {
    // The texts are read only before the first suspension.
    QPointer<ShipmentState> self(this);
    // A closed holder or one update already running gets a failed result with no message.
    if (isClosed() || sending_) co_return UpdateResult{};
    sending_ = true;
    emit sendingChanged(true);
    const Json body = ShipmentModel::updateShipment(deliveredTo, saleId, status);
    ShipmentApi api;
    const ShipmentApi::Update update = co_await api.updateShipmentStatus(body);
    if (!self) co_return UpdateResult{};
    sending_ = false;
    emit sendingChanged(false);
    // The reason as the user can act on it: the server's words of a refusal,
    // a reply that could not be read, a time-out or no connection. An
    // update that may have been applied reads the list again to show it.
    switch (update.end) {
    case ShipmentApi::Update::End::Done:
        // The holder may have closed during the await, so it reloads only when still open.
        if (!isClosed()) getShipments();
        co_return UpdateResult{true, {}};
    case ShipmentApi::Update::End::NotReached: co_return UpdateResult{false, translate(QStringLiteral("shipment_not_reached"))};
    case ShipmentApi::Update::End::Unclear:
        if (!isClosed()) getShipments();
        co_return UpdateResult{false, translate(QStringLiteral("shipment_unclear"))};
    // A refusal leaves the switch and reports the failure's own text.
    case ShipmentApi::Update::End::Refused: break;
    }
    co_return UpdateResult{false, update.failure.userText()};
}
#include "moc_shipment_state.cpp"
