/*
 * Runs the brands screen's fetch: getBrands publishes loading, awaits BrandsServices, then
 * publishes the list or the failure; the retry hook starts the same fetch again.
 */
#include "states/brands_cubit.h"
#include "apis/brands_services.h"
#include <QDebug>
#include <QPointer>

BrandsCubit::BrandsCubit(QObject *parent) : StateHolder(parent) {
    status()->setRetry([this] { getBrands(); });
}

BrandsCubit::~BrandsCubit() { close(); }

void BrandsCubit::emitState(BrandsState state) {
    // Once closed, no state is stored or published.
    if (isClosed()) return;
    state_ = std::move(state);
    publish();
}

QCoro::Task<> BrandsCubit::getBrands() {
    QPointer<BrandsCubit> self(this);
    emitState(BrandsGetDataLoading{});
    BrandsServices services;
    ApiAnswer<QList<BusinessBrands>> answer = co_await services.getBrands();
    // A holder destroyed or closed during the await gets no further state.
    if (!self || isClosed()) co_return;
    if (!answer.value) {
        emitState(BrandsGetDataFailure{answer.error, answer.failure});
        co_return;
    }
    emitState(BrandsGetDataSuccessful{std::move(*answer.value)});
}
#include "moc_brands_cubit.cpp"
