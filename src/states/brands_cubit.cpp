#include "states/brands_cubit.h"
#include "apis/brands_services.h"
#include <QDebug>
#include <QPointer>

BrandsCubit::BrandsCubit(QObject *parent) : StateHolder(parent) {
    status()->setRetry([this] { getBrands(); });
}

BrandsCubit::~BrandsCubit() { close(); }

void BrandsCubit::emitState(BrandsState state) {
    if (isClosed()) return;
    state_ = std::move(state);
    publish();
}

QCoro::Task<> BrandsCubit::getBrands() {
    QPointer<BrandsCubit> self(this);
    emitState(BrandsGetDataLoading{});
    BrandsServices services;
    const ApiResponse response = co_await services.getBrands();
    if (!self || isClosed()) co_return;
    if (response.error) {
        emitState(BrandsGetDataFailure{*response.error, response.loadFailure()});
        co_return;
    }
    const Json body = response.data();
    const Json data = jsonMember(body, "data");
    if (!data.is_array()) {
        qWarning().noquote() << "The brands reply holds no \"data\" list";
        emitState(BrandsGetDataFailure{unreadableReply(), LoadFailure::brokenReply(unreadableReply())});
        co_return;
    }
    QList<BusinessBrands> brands;
    for (size_t i = 0; i < data.size(); ++i) {
        QString error;
        std::optional<BusinessBrands> brand = BusinessBrands::fromJson(data[i], &error);
        if (!brand) {
            qWarning().noquote() << QStringLiteral("The brands reply cannot be read: data[%1]: %2").arg(i).arg(error);
            emitState(BrandsGetDataFailure{unreadableReply(), LoadFailure::brokenReply(unreadableReply())});
            co_return;
        }
        brands.append(std::move(*brand));
    }
    emitState(BrandsGetDataSuccessful{std::move(brands)});
}
#include "moc_brands_cubit.cpp"
