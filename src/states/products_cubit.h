#pragma once
#include "helpers/paged_loader.h"
#include "json.h"
#include "helpers/sale_edit.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// One entry of a choice (a drop-down): its value and its label. The label is
// a translation key when labelIsKey, else a name to show as it is (a
// category or brand name from the settings).
template <class T>
struct ChoiceEntry {
    T value{};
    QString label;
    bool labelIsKey = true;
    bool operator==(const ChoiceEntry &) const = default;
};

// What the products screen shows, apart from the product rows themselves
// (those live in the holder's PagedLoader and are announced row by row).
struct ProductsState {
    // Rows of the current list that a tap put into the stored cart (they carry the mark).
    QSet<int> addedProducts;
    bool locationChangeConfirmed = false;  // the last answer to the location question
    bool resetConfirmed = false;           // the last answer to the price-group question
    bool canChangeLocation = true;
    bool inStock = true;
    bool gridView = false;
    bool canAddToCart = false;     // "direct_sell.access"
    bool canViewProducts = false;  // "product.view"
    bool usePriceGroup = true;     // true "default_price_group", false "no_price_group_selected"
    int selectedLocationId = 0;    // 0: none chosen
    int categoryId = 0;
    int subCategoryId = 0;
    int brandId = 0;
    int cartCount = 0;             // the stored cart's lines, for the badge
    int sellingPriceGroupId = 0;   // the group that prices the rows; 0 none
    int currentPage = 0;           // the page last requested (1 = the first)
    std::optional<int> byAlphabets;  // name order: 0 ascending, 1 descending
    std::optional<int> byPrice;      // price order: 0 ascending, 1 descending
    QList<ChoiceEntry<int>> categoryItems;
    QList<ChoiceEntry<int>> brandItems;
    QList<ChoiceEntry<int>> subCategoryItems;
    QList<ChoiceEntry<bool>> priceGroupItems;
    std::optional<Json> arguments;  // the route's SaleArguments ("locationId", "sellId")
    // {"id", "name", "selling_price_group_id"}; the placeholder "Set Location" first.
    Json locationList = Json::array();
    QString currencySymbol;  // the business symbol and one blank
    QString searchText;      // the search field's text as typed
    QString listSearch;      // the search text of the rows shown (taken at each reload)
    bool loading = false;    // a page is being read
};

// The state holder of the products screen ("/products"): the catalogue of
// one branch ten products at a time, search, filters and orders, the
// price-group choice, and putting products into the stored cart by tap or
// scan. No widgets: the screen draws state() and rows(), forwards input to
// the operations below, and answers the holder's requests:
//   * ask: the yes/no question before the stored cart is emptied (a dialog
//     closed without an answer counts as "no"); unset, every answer is "no";
//   * message(): a notice (an error when a page or the cart could not be had);
//   * openCart(arguments, replace): push "/cart", or replace this page by it.
//
// Rows are cart product maps (ProductModel.product), priced by the
// branch's selling-price group while that choice is on. Pages are read by a
// numbered PagedLoader, so a page of an earlier filter, branch or price
// choice never reaches the list, and a page that completes after close()
// touches nothing. Before every page the catalogue refresh rule runs.
class ProductsCubit : public StateHolder {
    Q_OBJECT
public:
    struct Question {
        QString titleKey;  // "change_location" or "change_selling_price_group"
        QString textKey;   // "all_items_in_cart_will_be_remove"
    };
    using Asker = std::function<QCoro::Task<std::optional<bool>>(const Question &)>;

    // arguments: the route's map (SaleArguments), or nullopt without arguments.
    explicit ProductsCubit(std::optional<Json> arguments = std::nullopt, QObject *parent = nullptr);
    ~ProductsCubit() override;

    const ProductsState &state() const { return state_; }
    PagedLoader *products() const { return loader_; }
    const Json &rows() const { return loader_->rows(); }

    Asker ask;
    // The clock of the refresh rule (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // The delay before the route's location is applied.
    static constexpr int argumentsDelayMs = 200;

    // The screen was made: permissions, branches, the choices (none of it
    // reads a page yet).
    void initState();
    // The screen became the top page (first shown, or back from the cart):
    // without arguments the list is read again for the chosen branch; with
    // them, 200 ms later, for the branch they name, which is then fixed.
    QCoro::Task<> didChangeDependencies();

    // The location choice was opened: with one branch or none it is locked.
    void locationTapped();
    QCoro::Task<> changeLocation(int locationId);
    QCoro::Task<> changePriceGroup(bool usePriceGroup);
    void setInStock(bool inStock);
    void setCategory(int categoryId);
    void setSubCategory(int subCategoryId);
    void setBrand(int brandId);
    void stepNameOrder();   // null, 0, 1, null, ...
    void stepPriceOrder();  // null, 0, 1, null, ...
    // The search field's text changed (nothing is read).
    void setSearchText(const QString &text);
    // The user finished the search field (Enter): the list is read again.
    void submitSearch();
    void toggleView();
    // The view's scroll position (reaching the end reads the next page).
    void scrolled(int value, int maximum) { loader_->scrolled(value, maximum); }

    // A tap on the row or tile at that index of rows().
    void onTapProduct(int index);
    // The barcode button: scans, then adds the product of the code.
    QCoro::Task<> scanBarcode();
    void getScannedProduct(const QString &code);
    // The cart button.
    void pressCart();

    // Ends the holder with its screen: later results touch nothing.
    void close() override;

    // The selling-price-group price of a catalogue row for a group: the
    // "value" of the entry whose "key" is the group, as a number; null when
    // the row has no such entry (the row's tax-inclusive price then applies).
    static Json groupPrice(const Json &row, int sellingPriceGroupId);
    // The label of the location choice's first entry (shown untranslated).
    static QString placeholderLocationName() { return QStringLiteral("Set Location"); }

signals:
    void openCart(const Json &arguments, bool replace);

private:
    // The edit of the stored sale whose products are being added, held while
    // this screen is on the road (helpers/sale_edit.h).
    std::shared_ptr<SaleEdit> edit_;
    void getPermission();
    void setLocationMap();
    void priceGroupList();
    void categoryList();
    void subCategoryList(int categoryId);
    void brandList();
    void setInitDetails(int locationId);
    void setDefaultLocation(int locationId);
    void findSellingPriceGroupId();
    void reload();
    void refreshCartCount();
    // A confirmed change of branch or pricing: the stored cart emptied and
    // the category, brand, search and in-stock choices back at their start
    // (the sub-category stays). False when the cart cannot be emptied.
    bool startNewCart();
    std::optional<qint64> argumentSellId() const;
    std::optional<int> argumentLocationId() const;
    void addToStoredCart(const Json &product);
    QCoro::Task<PagedLoader::Page> productList(const PagedLoader::Request &request);
    QCoro::Task<bool> confirm(const QString &titleKey);

    ProductsState state_;
    PagedLoader *loader_;
};
