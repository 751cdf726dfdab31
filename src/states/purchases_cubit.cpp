#include "states/purchases_cubit.h"
#include "apis/purchases.h"
#include "locale/my_localizations.h"
#include <QDebug>
#include <QPointer>

PurchasesCubit::PurchasesCubit(QObject *parent) : StateHolder(parent) {
    status()->setRetry([this] { getPurchases(); });
}

PurchasesCubit::~PurchasesCubit() { close(); }

void PurchasesCubit::emitState(PurchasesState state) {
    if (isClosed()) return;
    state_ = std::move(state);
    publish();
}

QCoro::Task<> PurchasesCubit::getPurchases() {
    QPointer<PurchasesCubit> self(this);
    const int reading = ++readings_;
    emitState(PurchasesGetDataLoading{});
    PurchasesService service;
    const ApiResponse response = co_await service.getPurchases();
    // A later reading (the list asked again) is the one shown.
    if (!self || isClosed() || reading != readings_) co_return;
    if (!response.response) {
        emitState(PurchasesGetDataFailed{response.error.value_or(QString()), response.loadFailure()});
        co_return;
    }
    if (response.response->status != 200) {
        qWarning().noquote() << "ERROR the purchases list was answered with status" << response.response->status;
        emitState(PurchasesGetDataFailed{QStringLiteral("Failed to load data - status code: %1").arg(response.response->status),
                                         LoadFailure::ofReply(*response.response)});
        co_return;
    }
    QString error;
    std::optional<PurchaseData> data = PurchaseData::fromJson(response.data(), &error);
    if (!data) {
        qWarning().noquote() << "The purchases reply cannot be read:" << error;
        emitState(PurchasesGetDataFailed{translate(QStringLiteral("server_reply_unreadable")), LoadFailure::brokenReply(error)});
        co_return;
    }
    emitState(PurchasesGetDataSuccessful{std::move(data->purchases)});
}

QList<PurchaseWidgetParameters> PurchasesCubit::makeParameters(const QList<Purchase> &purchases) {
    const bool english = AppLocalizations::of().languageCode() == QStringLiteral("en");
    QList<PurchaseWidgetParameters> out;
    out.reserve(purchases.size());
    for (const Purchase &p : purchases) out.append({english, p.paymentStatus, p.addedBy, p.finalTotal, p.refNo});
    return out;
}
#include "moc_purchases_cubit.cpp"
