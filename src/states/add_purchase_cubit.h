#pragma once
#include "models/purchases_model.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <variant>

// The situations of the add-purchase form.
struct AddPurchaseInitial {};
struct GetDataLoading {};
struct GetDataSuccessful {};  // the suppliers and the locations are loaded
struct GetDataFailed {
    QString message;  // why, for the user
    LoadFailure failure;
};
using AddPurchaseState = std::variant<AddPurchaseInitial, GetDataLoading, GetDataSuccessful, GetDataFailed>;

// The state holder of the add-purchase form. It keeps the form's working
// data (the choices and the three typed entries) while the form stays on
// the navigation stack, so coming back from the picker finds it as it was.
class AddPurchaseCubit : public StateHolder {
    Q_OBJECT
public:
    struct Entry {
        qint64 id = 0;
        QString name;
    };
    // A drop-down entry: the value handed back on a choice and the text shown.
    struct Item {
        QString value;
        QString text;
    };

    explicit AddPurchaseCubit(QObject *parent = nullptr);
    ~AddPurchaseCubit() override;

    const AddPurchaseState &state() const { return state_; }
    // The name of the alternative state() holds ("AddPurchaseInitial", ...).
    QString stateName() const override {
        return alternativeName(state_, {"AddPurchaseInitial", "GetDataLoading", "GetDataSuccessful", "GetDataFailed"});
    }
    template <class T>
    bool is() const { return std::holds_alternative<T>(state_); }

    // GetDataLoading; the suppliers (first 50 of the server), then every
    // stored location; GetDataSuccessful, or GetDataFailed with the reason.
    // Called again, it loads again (the form's retry).
    QCoro::Task<> getData();

    static const QStringList &statusValues();        // "received", "pending", "ordered"
    static const QStringList &discountTypeValues();  // "none", "fixed", "percentage"
    const QList<Entry> &suppliers() const { return suppliers_; }
    const QList<Entry> &locations() const { return locations_; }
    QList<Item> supplierNameItems() const;
    QList<Item> locationNameItems() const;
    static QList<Item> invoiceStatusItems();
    static QList<Item> discountTypeItems();

    void selectSupplier(qint64 id) { supplierId_ = id; }
    void selectLocation(qint64 id) { locationId_ = id; }
    void selectInvoiceStatus(const QString &status) { status_ = status; }
    void selectDiscountType(const QString &type) { discountType_ = type; }
    std::optional<qint64> chosenSupplier() const { return supplierId_; }
    std::optional<qint64> chosenLocation() const { return locationId_; }
    std::optional<QString> chosenStatus() const { return status_; }
    std::optional<QString> chosenDiscountType() const { return discountType_; }

    // The typed entries.
    QString purchaseDate;
    QString shippingCharges;
    QString discountAmount;
    // Writes the date-time into the purchase date entry as the local
    // date-time text of the settings store; purchaseDateChanged follows.
    void onDateTimeChanged(const QDateTime &local);

    // The header for the picker, or nullopt when a required choice is
    // missing; `missing` then names them ("supplier", "location", "status").
    // An empty date entry stands for now.
    std::optional<PurchasesParameters> makeParameters(QStringList *missing = nullptr) const;

signals:
    void purchaseDateChanged(const QString &text);

protected:
    std::optional<LoadStatus::View> loadView() const override {
        return variantView<GetDataFailed, GetDataSuccessful>(state_, [](const GetDataSuccessful &) { return false; });
    }

private:
    void emitState(AddPurchaseState state);
    QCoro::Task<std::optional<GetDataFailed>> _getSuppliers();  // none when loaded, else why not
    std::optional<GetDataFailed> _getLocationItem();            // the same

    AddPurchaseState state_ = AddPurchaseInitial{};
    QList<Entry> suppliers_;
    QList<Entry> locations_;
    std::optional<qint64> supplierId_;
    std::optional<qint64> locationId_;
    std::optional<QString> status_;
    std::optional<QString> discountType_;
    int generation_ = 0;
};
