#pragma once
#include "helpers/paged_loader.h"
#include "helpers/products_cubit.h"
#include "json.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

class PosCart;

// The state of the POS product grid: the in-stock products of the counter's
// branch ten at a time (a numbered PagedLoader, so a page read for an earlier
// branch, search or pricing is dropped by its generation), the search text,
// the price-group choice of the branch, and taps and scans that put products
// into the POS cart. Before every page the catalogue refresh rule runs.
//
// Prices: with the price-group choice on and a branch group, a product is
// priced at its entry for that group (the tax-inclusive price when its list
// has no entry for the group); otherwise, or when its group list cannot be
// read, at its default selling price.
class ProductGridState : public QObject {
    Q_OBJECT
public:
    ProductGridState(PosCart *cart, QObject *parent = nullptr);
    ~ProductGridState() override;

    static constexpr int searchDelayMs = 1000;

    PagedLoader *products() const { return loader_; }
    const Json &rows() const { return loader_->rows(); }
    std::optional<int> locationId() const { return locationId_; }
    bool isLocationSelected() const { return locationId_.has_value(); }
    // The branch's selling-price group (null when it has none).
    std::optional<int> sellingPriceGroupId() const { return sellingPriceGroupId_; }
    bool usePriceGroup() const { return usePriceGroup_; }
    // Shown only with a branch that has a group: "no_price_group_selected"
    // (false), "default_price_group" (true).
    const QList<ChoiceEntry<bool>> &priceGroupItems() const { return priceGroupItems_; }
    bool showsPriceGroupChoice() const { return locationId_ && sellingPriceGroupId_; }
    const QString &currencySymbol() const { return currencySymbol_; }
    const QString &searchText() const { return searchText_; }
    bool isLoading() const { return loader_->isLoading(); }

    // The counter's branch changed (null: none chosen): the grid starts over
    // with that branch's pricing.
    void setLocation(std::optional<int> locationId);
    // The field's text as typed (searched after searchDelayMs by the screen's debouncer).
    void setSearchText(const QString &text);
    // Searches the current text now.
    void search();
    // Enter in the search field: a code that names one in-stock product of
    // the branch (its SKU, as a scanner types it) puts that product into the
    // cart and empties the field; any other text is searched at once.
    // True when a product was added.
    bool submit();
    // A tap on the tile at that index; true when it went into the cart.
    bool tap(int index);
    void scrolled(int value, int maximum) { loader_->scrolled(value, maximum); }

    // The price-group choice: picking the value already chosen does nothing.
    // Otherwise the question is asked; "yes" empties the cart and reads the
    // grid again with the new pricing; "no" or a dismissal keeps the cart,
    // the tiles and the pricing.
    using Asker = std::function<QCoro::Task<std::optional<bool>>()>;
    Asker ask;
    QCoro::Task<> choosePriceGroup(bool usePriceGroup);

    // The clock of the refresh rule (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The price handed to ProductModel::product for a catalogue row (null:
    // the row's tax-inclusive price).
    static Json priceOf(const Json &row, std::optional<int> sellingPriceGroupId, bool usePriceGroup);

    void close();

signals:
    void stateChanged();
    // A plain notice: a translation key ("added_to_cart", "out_of_stock").
    void notice(const QString &key);
    // A page could not be read: "Failed to load products".
    void failure(const QString &text);

private:
    void publish();
    void readBranch();
    void reload();
    QCoro::Task<PagedLoader::Page> readPage(const PagedLoader::Request &request);
    bool addProduct(const Json &product);

    PosCart *cart_;
    PagedLoader *loader_;
    std::optional<int> locationId_;
    std::optional<int> sellingPriceGroupId_;
    bool usePriceGroup_ = true;
    QList<ChoiceEntry<bool>> priceGroupItems_;
    QString currencySymbol_;
    QString searchText_;
    QString listSearch_;  // the search of the rows shown
    bool closed_ = false;
};
