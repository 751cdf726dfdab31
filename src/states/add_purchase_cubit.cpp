/*
 * Holds the add-purchase form's choices and loads the lists it picks from. getData publishes a
 * loading state, fetches the suppliers from the server, then reads the locations stored on the
 * device, and publishes success or the first failure; the status's retry calls it again. The item
 * lists turn the loaded entries and the fixed status and discount values into value and label
 * pairs, and makeParameters turns the chosen ids and typed amounts into the request's parameters.
 */
#include "states/add_purchase_cubit.h"
#include "apis/purchases.h"
#include "locale/my_localizations.h"
#include "models/system.h"
#include <QDebug>
#include <QPointer>

AddPurchaseCubit::AddPurchaseCubit(QObject *parent) : StateHolder(parent) {
    status()->setRetry([this] { getData(); });
}

AddPurchaseCubit::~AddPurchaseCubit() { close(); }

void AddPurchaseCubit::emitState(AddPurchaseState state) {
    // After close nothing is published, so a load that ends late changes nothing.
    if (isClosed()) return;
    state_ = std::move(state);
    publish();
}

const QStringList &AddPurchaseCubit::statusValues() {
    static const QStringList v{QStringLiteral("received"), QStringLiteral("pending"), QStringLiteral("ordered")};
    return v;
}

const QStringList &AddPurchaseCubit::discountTypeValues() {
    static const QStringList v{QStringLiteral("none"), QStringLiteral("fixed"), QStringLiteral("percentage")};
    return v;
}

QCoro::Task<> AddPurchaseCubit::getData() {
    QPointer<AddPurchaseCubit> self(this);
    // Each call takes a new generation; a call that finds a newer one after its wait drops its
    // result, so only the latest load publishes.
    const int generation = ++generation_;
    emitState(GetDataLoading{});
    const std::optional<GetDataFailed> suppliers = co_await _getSuppliers();
    if (!self || isClosed() || generation != generation_) co_return;
    // A supplier failure is reported as is and the stored locations are not read; otherwise the
    // location read decides.
    const std::optional<GetDataFailed> why = suppliers ? suppliers : _getLocationItem();
    if (why) {
        emitState(*why);
        co_return;
    }
    emitState(GetDataSuccessful{});
}

QCoro::Task<std::optional<GetDataFailed>> AddPurchaseCubit::_getSuppliers() {
    QPointer<AddPurchaseCubit> self(this);
    PurchasesService service;
    const ApiAnswer<QList<PurchasesService::Supplier>> answer = co_await service.getSuppliers();
    // The cubit is gone: nothing is stored, and getData sees the same and stops.
    if (!self) co_return std::nullopt;
    if (!answer.value) co_return GetDataFailed{answer.error, answer.failure};
    QList<Entry> read;
    for (const PurchasesService::Supplier &s : *answer.value) read.append({s.id, s.name});
    // Replaced only on success, so a failed reload keeps the earlier suppliers.
    suppliers_ = std::move(read);
    co_return std::nullopt;
}

std::optional<GetDataFailed> AddPurchaseCubit::_getLocationItem() {
    const Json stored = System().get(QStringLiteral("location"));
    QList<Entry> read;
    // A stored value that is not an array gives an empty list and counts as success.
    for (size_t i = 0; stored.is_array() && i < stored.size(); ++i) {
        const std::optional<qint64> id = PurchasesService::wholeId(stored[i]);
        const Json name = jsonMember(stored[i], "name");
        // One bad entry fails the whole read and leaves the earlier locations in place.
        if (!id || !name.is_string()) {
            qWarning().noquote() << "The stored location" << i << "has no whole-number id or no name";
            return GetDataFailed{translate(QStringLiteral("error_invalid_location")),
                                 LoadFailure::brokenReply(QStringLiteral("stored location %1 has no whole-number id or no name").arg(i))};
        }
        read.append({*id, qs(name.get<std::string>())});
    }
    locations_ = std::move(read);
    return std::nullopt;
}

QList<AddPurchaseCubit::Item> AddPurchaseCubit::supplierNameItems() const {
    QList<Item> out;
    // The id as decimal text is the item's value, the name its label.
    for (const Entry &e : suppliers_) out.append({QString::number(e.id), e.name});
    return out;
}

QList<AddPurchaseCubit::Item> AddPurchaseCubit::locationNameItems() const {
    QList<Item> out;
    for (const Entry &e : locations_) out.append({QString::number(e.id), e.name});
    return out;
}

QList<AddPurchaseCubit::Item> AddPurchaseCubit::invoiceStatusItems() {
    QList<Item> out;
    for (const QString &v : statusValues()) out.append({v, translate(v)});
    return out;
}

QList<AddPurchaseCubit::Item> AddPurchaseCubit::discountTypeItems() {
    QList<Item> out;
    for (const QString &v : discountTypeValues()) out.append({v, translate(v)});
    return out;
}

void AddPurchaseCubit::onDateTimeChanged(const QDateTime &local) {
    purchaseDate = System::dateTimeText(local);
    emit purchaseDateChanged(purchaseDate);
}

// missing, when given, is always set, to an empty list on success; e.g. no supplier and no status
// give {supplier, status} and nullopt.
std::optional<PurchasesParameters> AddPurchaseCubit::makeParameters(QStringList *missing) const {
    QStringList absent;
    if (!supplierId_) absent << QStringLiteral("supplier");
    if (!locationId_) absent << QStringLiteral("location");
    if (!status_) absent << QStringLiteral("status");
    if (missing) *missing = absent;
    if (!absent.isEmpty()) return std::nullopt;
    PurchasesParameters p;
    p.supplierId = QString::number(*supplierId_);
    p.locationId = int(*locationId_);
    // No date picked: the time of this call is used.
    p.purchaseDate = purchaseDate.isEmpty() ? System::dateTimeText(QDateTime::currentDateTime()) : purchaseDate;
    p.purchaseState = *status_;
    p.discountType = discountType_;
    p.discountAmount = discountAmount;
    p.shippingCharge = shippingCharges;
    return p;
}
#include "moc_add_purchase_cubit.cpp"
