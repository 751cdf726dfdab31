#pragma once
#include "helpers/paged_loader.h"
#include "states/products_cubit.h"
#include "json.h"
#include "models/sale_record.h"
#include "money.h"
#include "states/state_holder.h"
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The POS cart: the counter's in-memory list of cart product maps (each with
// its "quantity"), the order tax and discount chosen for it, and the total
// they make. One object shared by the POS screen, its cart summary, its
// product grid and the bottom total: every change goes through it and is
// announced once by stateChanged(), so each view redraws from it and none of them
// reports back (no redraw loops). Nothing is stored.
//
// A line's quantity is its "quantity" (absent counts as 1), its price
// "unit_price" (absent counts as 0), its stock limit "stock_available"
// (absent counts as 0; products without stock tracking carry 9999).
//
// One stock rule for taps, scans, plus, minus and typed quantities: where
// the product tracks its stock (enable_stock not 0) a quantity never rises
// above the line's stock; lowering a quantity is always allowed, down to
// the smallest quantity above 0.
class PosCart : public StateHolder {
    Q_OBJECT
public:
    explicit PosCart(QObject *parent = nullptr);

    static constexpr double noStockLimit = 9999;

    // The lines of the sale being made, in the order they were added.
    const QList<SaleDraftLine> &lines() const { return lines_; }
    int count() const { return int(lines_.size()); }
    bool isEmpty() const { return lines_.isEmpty(); }
    double quantityAt(int index) const;
    static double quantityOf(const SaleDraftLine &line) { return line.quantity.toDouble(); }

    // A tapped or scanned product (a cart product map): one more of its
    // line, or a new line of 1.
    // Refused (false, stockRefused) when that would pass the stock.
    bool add(const Json &product);
    // A quantity typed or stepped on a line: refused (false, stockRefused)
    // when it is 0 or less, or when it rises above the line's stock; equal
    // to the stock is fine, and a lower quantity than the line has is always
    // taken.
    bool setQuantity(int index, double quantity);
    bool increment(int index) { return setQuantity(index, quantityAt(index) + 1); }
    // Minus: one less while above 1; false when the line is at 1 (the caller
    // asks whether to remove it).
    bool decrement(int index);
    // The quantity in the cart of that variation (0 when none).
    double quantityOfVariation(qint64 variationId) const;
    void removeAt(int index);
    void clear();

    // Order tax choices: {"id", "name", "amount" (percent)}; "no_tax" (id 0)
    // first, then the stored "tax" rates that have an id and a name.
    const Json &taxes() const { return taxes_; }
    int taxId() const { return taxId_; }
    void setTaxId(int id);
    // The rate of the chosen tax in percent; 0 when the list lacks the id
    // (with several entries of that id the last counts).
    Decimal taxRate() const;

    // "fixed" (an amount) or "percentage".
    const QString &discountType() const { return discountType_; }
    void setDiscountType(const QString &type);
    // The discount field's text: the number it spells, 0 when it spells none
    // or a negative one (a discount never adds to the price).
    void setDiscountText(const QString &text);
    const QString &discountText() const { return discountText_; }
    // The typed figure: an amount, or a percent.
    Decimal discountAmount() const { return discountAmount_; }

    // Reads the tax rates and the business defaults (default tax; a default
    // discount makes the type "percentage" and the field show that figure,
    // "10.0" for "10"). Run once when the counter opens.
    void loadSettings();

    // S: the sum of the line amounts (each as shown, at the currency
    // precision); D: the discount (the amount, or that percent of S); the
    // tax: the rate on S - D; total = S - D + the tax, each figure rounded to
    // the currency as shown, so the figures shown add up (SaleTotals::order).
    Money subTotal() const;
    Money discountValue() const;
    Money taxValue() const;
    Money total() const;
    // A sale must not be saved for a total below 0 (a discount above the sum).
    bool totalIsValid() const { return !total().isNegative() && !total().overflowed(); }

    // The stock message of a refused quantity: "5.0 Stock Available".
    static QString stockMessage(double stock);

signals:
    // A quantity was refused; text is the stock message.
    void stockRefused(const QString &text);

private:
    QList<SaleDraftLine> lines_;
    Json taxes_;
    int taxId_ = 0;
    QString discountType_ = QStringLiteral("fixed");
    QString discountText_;
    Decimal discountAmount_;
};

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
//
// What the grid's frame shows (status()): loading while the first page of
// a branch (or of a new pricing) is read, a catalogue download included;
// then the tiles, or the empty view when the branch has nothing in stock. A
// search, and the reading again after a sale, keep the tiles shown until
// the new ones are in: no spinner between two keystrokes. The tiles come
// from the local catalogue, so a server that cannot be reached (or that
// fails the download) is no failure here: the stored catalogue serves. A
// local read that fails keeps what is shown and says so in a notice
// (message()). Without a branch the holder is "no branch" (stateName()):
// the grid prompts for one.
class ProductGridState : public StateHolder {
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
    // "no branch" without one; else the status's phase.
    QString stateName() const override;

    // The counter's branch changed (null: none chosen): the grid starts over
    // with that branch's pricing.
    void setLocation(std::optional<int> locationId);
    // A sale was saved: the tiles are read again (same search), so each
    // shows the stock left and a sold-out product leaves the grid.
    void refreshStock();
    // The field's text as typed (searched after searchDelayMs by the screen's debouncer).
    void setSearchText(const QString &text);
    // Searches the current text now.
    void search();
    // Enter in the search field: a code that names one in-stock product of
    // the branch (its SKU, as a scanner types it), or a part of a name or
    // code that only one such product has, puts that product into the cart
    // and empties the field; a text that matches no product in stock (by
    // code or name) is reported (unknownCode) and emptied too; a text that
    // several products match is searched at once, for the cashier to pick
    // one of the tiles (Choose).
    enum class Entry {
        Added,     // a product went into the cart
        NotAdded,  // the one match is not to be had (out of stock, or all of it in the cart)
        Unknown,   // nothing matches
        Choose,    // several match: their tiles are being read
        Searched,  // an empty text, or the catalogue could not be read: searched as it stands
    };
    Entry submit();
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
    // the row's tax-inclusive price, as the products screen and the cart).
    static Json priceOf(const Json &row, std::optional<int> sellingPriceGroupId, bool usePriceGroup);

    void close() override;

signals:
    // Enter on a text that is no code and no name of a product in stock at
    // the branch (the field is emptied for the next scan).
    void unknownCode(const QString &code);

private:
    void readBranch();
    void reload();
    // Reads the list again with the tiles kept until the new ones are in.
    void refresh();
    void followPages();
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
};

// What a cash or credit submission came to.
struct PosSubmitResult {
    enum class Kind {
        Ignored,        // another submission was running: nothing done
        EmptyCart,      // "cart_empty"
        InvalidTotal,   // a total below 0: "total_below_zero"; one beyond any figure: "amount_overflow"
        Failed,         // the sale could not be saved; the cart is kept for a retry
        Saved,          // the sale is saved; its upload is queued (SaleUploadQueue)
    };
    Kind kind = Kind::Ignored;
    qint64 sellId = 0;
    QString error;  // Failed: why
};

// The state holder of the POS screen: the sale the counter is making (the
// POS cart with its tax and discount, the customer, the branch, the date),
// the lists the selectors offer, and the cash and credit submissions. No
// widgets: the screen draws it and forwards input; it answers the holder's
// signals (notices, sounds are played here, the receipt question).
//
// A submission works from a copy of the cart, totals, customer, branch, tax
// and date taken at its start, saves the whole sale in one transaction
// (Sell::saveSale) with only the lines the POS cart charged, empties the
// counter and announces the sale. Its upload joins the SaleUploadQueue,
// which sends the counter's sales one at a time in the order they were
// saved, behind the screen: the counter is ready for the next customer as
// soon as the sale is on disk. An upload that fails is announced when its
// answer comes (the sale stays unsynced for the next sync). While a save
// runs further cash, credit and cancel presses are ignored (isSubmitting),
// so a double click records one sale.
//
// The sale's date is the time of the press, unless the cashier chose one
// with the date selector (then that one, for every sale until the screen
// closes).
class PosScreenState : public StateHolder {
    Q_OBJECT
public:
    explicit PosScreenState(QObject *parent = nullptr);
    ~PosScreenState() override;

    // The walk-in customer of every new sale: {"id": 1, "name": "Walk-In Customer", "mobile": ""}.
    static Json walkInCustomer();
    // The first entry of the branch list (id 0) and of the customer list (id 0).
    static QString branchPlaceholder() { return QStringLiteral("Select Branch"); }
    static QString customerPlaceholder() { return QStringLiteral("Select Customer"); }

    PosCart *cart() const { return cart_; }
    const Json &selectedCustomer() const { return selectedCustomer_; }
    std::optional<int> locationId() const { return locationId_; }
    bool isLocationSelected() const { return locationId_.has_value(); }
    // The chosen date, or now.
    QDateTime transactionDate() const { return chosenDate_ ? *chosenDate_ : clock(); }
    bool isDateChosen() const { return chosenDate_.has_value(); }
    const QString &currencySymbol() const { return currencySymbol_; }
    // {"id", "name", "selling_price_group_id"} of the active branches, the placeholder first.
    const Json &branches() const { return branches_; }
    // {"id", "name", "mobile"} of the local customers, the placeholder first.
    const Json &customers() const { return customers_; }
    bool isSubmitting() const { return submitting_; }
    // Sales of this screen whose upload has no answer yet.
    int uploadsPending() const { return int(uploading_.size()); }
    // Customers whose name or mobile contains the text (case ignored), in list order.
    Json searchCustomers(const QString &text) const;

    // The screen opened: currency, taxes and defaults, branches (the only
    // active one is chosen by itself), customers.
    void initializeData();

    // A branch picked: the one already chosen changes nothing; another one
    // empties the cart. chooseBranch asks first (askBranchChange) when the
    // cart holds lines; true when the branch changed.
    void onBranchSelected(int id);
    using Asker = std::function<QCoro::Task<std::optional<bool>>()>;
    Asker askBranchChange;
    QCoro::Task<bool> chooseBranch(int id);
    void onCustomerSelected(const Json &entry);
    void onDateTimeChanged(const QDateTime &dateTime);
    void onProductSelected(const Json &product);

    // "cash" (false) or "sell_credit" (true).
    QCoro::Task<PosSubmitResult> cashSubmit(bool sellOnCredit = false);
    // After a sale: an empty cart and discount, the walk-in customer; the
    // branch, date, discount type and tax stay.
    void onPaymentCompleted();

    // The add-customer dialog: creates the customer on the server, stores
    // what the server returned locally, lists it and chooses it. Needs the
    // server: offline the result is "check_connectivity". The result's error
    // is a translation key (errorIsKey) or the server's message.
    struct AddCustomerResult {
        bool ok = false;
        Json entry;  // {"id", "name", "mobile"} with the server's id
        QString error;
        bool errorIsKey = false;
        // Sent without a confirmation: the next press checks with the server first.
        bool awaitingCheck = false;
    };
    QCoro::Task<AddCustomerResult> addCustomer(const QString &name, const QString &phone);

    // Prints the receipt of a saved sale: the server's page once its upload
    // has answered (waited for up to receiptWaitMs), else the local receipt.
    QCoro::Task<> printInvoice(qint64 sellId, const Json &taxId);
    static constexpr int receiptWaitMs = 10000;

    // The clock of sale dates and invoice numbers (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

signals:
    // A sale was saved: the screen offers its receipt and reads the stock again.
    void saleSaved(qint64 sellId, const Json &taxId);
    // The upload of a sale of this screen has its answer.
    void uploadFinished(qint64 sellId, bool uploaded);

private:
    void fetchBranches();
    void fetchCustomers();
    void onUploadFinished(qint64 sellId, bool sent, bool uploaded, const QString &error);

    PosCart *cart_;
    Json selectedCustomer_;
    std::optional<int> locationId_;
    std::optional<QDateTime> chosenDate_;
    QList<qint64> uploading_;
    QString currencySymbol_;
    Json branches_ = Json::array();
    Json customers_ = Json::array();
    bool submitting_ = false;
};
