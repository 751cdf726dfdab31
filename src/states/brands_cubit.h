#pragma once
#include "models/brand_model.h"
#include "apis/api_handler/api_answer.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <variant>

class BrandsServices;

// The situations of the brands screen.
struct BrandsInitial {};
struct BrandsGetDataLoading {};
struct BrandsGetDataSuccessful {
    QList<BusinessBrands> brands;  // in reply order
};
struct BrandsGetDataFailure {
    QString message;  // for the developer log
    LoadFailure failure;  // what the failed view says
};
using BrandsState = std::variant<BrandsInitial, BrandsGetDataLoading, BrandsGetDataSuccessful, BrandsGetDataFailure>;

// The state holder of the brands screen: one request per holder, which
// always ends in BrandsGetDataSuccessful or BrandsGetDataFailure (a reply
// that cannot be read fails too, so the screen never stays loading). Every
// change publishes a new state (stateChanged).
class BrandsCubit : public StateHolder {
    Q_OBJECT
public:
    explicit BrandsCubit(QObject *parent = nullptr);
    ~BrandsCubit() override;

    const BrandsState &state() const { return state_; }
    // The name of the alternative state() holds ("BrandsInitial", ...).
    QString stateName() const override {
        return alternativeName(state_, {"BrandsInitial", "BrandsGetDataLoading", "BrandsGetDataSuccessful", "BrandsGetDataFailure"});
    }
    template <class T>
    bool is() const { return std::holds_alternative<T>(state_); }

    // Fetches the brands: BrandsGetDataLoading, then the outcome.
    QCoro::Task<> getBrands();
    // The text shown for a reply whose brands cannot be read.
    static QString unreadableReply() { return unreadableData(); }

protected:
    std::optional<LoadStatus::View> loadView() const override {
        return variantView<BrandsGetDataFailure, BrandsGetDataSuccessful>(state_, [](const BrandsGetDataSuccessful &s) { return s.brands.isEmpty(); });
    }

private:
    void emitState(BrandsState state);

    BrandsState state_ = BrandsInitial{};
};
