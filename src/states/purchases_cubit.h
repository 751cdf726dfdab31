#pragma once
#include "models/purchases_model.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <variant>

// The situations of the purchases list.
struct PurchasesInitial {};
struct PurchasesGetDataLoading {};
struct PurchasesGetDataSuccessful {
    QList<Purchase> purchases;  // in reply order
};
struct PurchasesGetDataFailed {
    QString message;  // why, for the user: the server's message or a fixed text
    LoadFailure failure;
};
using PurchasesState =
    std::variant<PurchasesInitial, PurchasesGetDataLoading, PurchasesGetDataSuccessful, PurchasesGetDataFailed>;

// What one card of the list shows.
struct PurchaseWidgetParameters {
    bool isEnglish = false;  // the current language is "en": the badge sits top right
    QString paymentStatus;
    QString addedBy;
    QString finalTotal;
    QString refNo;
};

// The state holder of the purchases list: one request per opening, which
// ends in PurchasesGetDataSuccessful (status 200 and a body that reads) or
// PurchasesGetDataFailed, so the screen never stays loading.
class PurchasesCubit : public StateHolder {
    Q_OBJECT
public:
    explicit PurchasesCubit(QObject *parent = nullptr);
    ~PurchasesCubit() override;

    const PurchasesState &state() const { return state_; }
    // The name of the alternative state() holds ("PurchasesInitial", ...).
    QString stateName() const override {
        return alternativeName(state_, {"PurchasesInitial", "PurchasesGetDataLoading", "PurchasesGetDataSuccessful", "PurchasesGetDataFailed"});
    }
    template <class T>
    bool is() const { return std::holds_alternative<T>(state_); }

    // PurchasesGetDataLoading, then the outcome (of the last call, when
    // the list is asked again before an answer came).
    QCoro::Task<> getPurchases();
    // One card's texts per purchase, in list order, for the current language.
    static QList<PurchaseWidgetParameters> makeParameters(const QList<Purchase> &purchases);

protected:
    std::optional<LoadStatus::View> loadView() const override {
        return variantView<PurchasesGetDataFailed, PurchasesGetDataSuccessful>(state_, [](const PurchasesGetDataSuccessful &s) { return s.purchases.isEmpty(); });
    }

private:
    void emitState(PurchasesState state);

    PurchasesState state_ = PurchasesInitial{};
    int readings_ = 0;
};
