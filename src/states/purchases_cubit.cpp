/*
 * Runs the purchases list's request and turns its answer into the list's states. getPurchases
 * publishes loading, awaits the service, then publishes failed or successful, unless the holder is
 * gone, closed, or a later call has started meanwhile. makeParameters turns each purchase into one
 * card's texts, with the language flag.
 */
#include "states/purchases_cubit.h"
#include "apis/purchases.h"
#include "locale/my_localizations.h"
#include <QDebug>
#include <QPointer>

PurchasesCubit::PurchasesCubit(QObject *parent) : StateHolder(parent) {
    // The status frame's retry asks the list again, as a fresh reading.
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
    // Each call takes the next reading number. Only a call whose number still equals readings_
    // after the wait may publish, so calls 1 then 2 in quick order show only the answer of call 2.
    const int reading = ++readings_;
    emitState(PurchasesGetDataLoading{});
    PurchasesService service;
    ApiAnswer<QList<Purchase>> answer = co_await service.getPurchases();
    // A later reading (the list asked again) is the one shown.
    if (!self || isClosed() || reading != readings_) co_return;
    if (!answer.value) {
        emitState(PurchasesGetDataFailed{answer.error, answer.failure});
        co_return;
    }
    emitState(PurchasesGetDataSuccessful{std::move(*answer.value)});
}

QList<PurchaseWidgetParameters> PurchasesCubit::makeParameters(const QList<Purchase> &purchases) {
    const bool english = AppLocalizations::of().languageCode() == QStringLiteral("en");
    QList<PurchaseWidgetParameters> out;
    out.reserve(purchases.size());
    for (const Purchase &p : purchases) out.append({english, p.paymentStatus, p.addedBy, p.finalTotal, p.refNo});
    return out;
}
#include "moc_purchases_cubit.cpp"
