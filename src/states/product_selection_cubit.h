#pragma once
#include "helpers/paged_loader.h"
#include "models/purchases_model.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <variant>

// The situations of the purchase product picker.
struct ProductSelectionInitial {};
struct ProductsGetDataLoadingState {};
struct ProductsGetDataSuccessState {};
struct ProductsGetDataFailedState {
    QString message;         // why, for the user
    bool laterPage = false;  // a further page failed: the rows read before stay
};
struct ProductsIncreaseQuantityState {};
struct ProductsDecreaseQuantityState {};
using ProductSelectionState =
    std::variant<ProductSelectionInitial, ProductsGetDataLoadingState, ProductsGetDataSuccessState,
                 ProductsGetDataFailedState, ProductsIncreaseQuantityState, ProductsDecreaseQuantityState>;

// The state holder of the purchase product picker: the server's products of
// one location, ten a page, read through one PagedLoader (one page in
// flight; a further page only while the reply's "meta" says more follow; a
// failed page is read again at the next scroll), and the chosen products
// with their quantities, kept per loaded record in the order first chosen.
//
// A product without a first variation or without a purchase price that
// reads as a number cannot be bought here: it is left out of the rows (and
// logged with its id).
class ProductSelectionCubit : public StateHolder {
    Q_OBJECT
public:
    explicit ProductSelectionCubit(int locationId, QObject *parent = nullptr);
    ~ProductSelectionCubit() override;

    const ProductSelectionState &state() const { return state_; }
    // The name of the alternative state() holds ("ProductSelectionInitial", ...).
    QString stateName() const override {
        return alternativeName(state_, {"ProductSelectionInitial", "ProductsGetDataLoadingState", "ProductsGetDataSuccessState", "ProductsGetDataFailedState", "ProductsIncreaseQuantityState", "ProductsDecreaseQuantityState"});
    }
    template <class T>
    bool is() const { return std::holds_alternative<T>(state_); }

    // The first page (ProductsGetDataLoadingState first). Further pages come
    // through loader()->scrolled / loadMore.
    void getProducts();
    PagedLoader *loader() const { return loader_; }
    int locationId() const { return locationId_; }
    // More pages follow the rows read so far.
    bool hasMore() const;

    int count() const { return int(records_.size()); }
    const product_list::Data &product(int row) const { return records_.at(row); }
    // What a row shows: the name, the purchase price and the stock of the
    // first variation (formatted), the picture's address ("" when none).
    QString name(int row) const;
    QString priceText(int row) const;
    QString stockText(int row) const;
    QString imageUrl(int row) const;
    // The stock as a whole number, when it is a number: "+" is offered only
    // below it.
    std::optional<qint64> stockLimit(int row) const;

    void increaseProductQuantity(int row);
    void decreaseProductQuantity(int row);
    int selectedProductQuantity(int row) const;
    bool hasSelection() const { return !selection_.isEmpty(); }
    // The chosen products with their quantities, in the order first chosen.
    PurchasesParameters::Products selection() const;

    void close() override;

private:
    QCoro::Task<PagedLoader::Page> readPage(PagedLoader::Request request);
    void emitState(ProductSelectionState state);
    void onAppended(int first, int count);

    const int locationId_;
    PagedLoader *loader_;
    QList<product_list::Data> records_;  // the loader's rows, read
    QList<QPair<int, int>> selection_;   // row, quantity; first choice first
    ProductSelectionState state_ = ProductSelectionInitial{};
};
