#pragma once
#include "json.h"
#include "money.h"
#include "helpers/sale_edit.h"
#include "models/sale_record.h"
#include "states/state_holder.h"
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// One choice of the order tax and of a line's tax: id 0 is the placeholder
// "tax_rate" entry, which charges nothing.
struct TaxEntry {
    int id = 0;
    QString name;
    Decimal amount;  // rate in percent
    bool operator==(const TaxEntry &) const = default;
};

// What the cart page shows.
struct CartState {
    Json arguments = Json::object();  // the route's SaleArguments
    // The lines of the cart (SaleStore::cartLines), with an edited sale's
    // unsaved changes.
    QList<SaleCartLine> cartLines;
    std::optional<int> selectedIndex;  // the line whose edit panel is open
    bool canProceed = true;
    bool canEditPrice = false;     // "edit_product_price_from_pos_screen"
    bool canEditDiscount = false;  // "edit_product_discount_from_pos_screen"
    QString currencySymbol;        // business symbol and one blank
    // The user's "max_sales_discount_percent", a percent of the lines' sum
    // for both discount types; none: no limit.
    std::optional<Decimal> maxDiscount;
    int taxId = 0;                      // the order tax
    QString discountType = QStringLiteral("fixed");
    Decimal discountAmount;  // an amount ("fixed") or a percent
    QString discountText;  // what the order discount field shows when the holder sets it
    QList<TaxEntry> taxList;
    int sellingPriceGroupId = 0;  // prices scanned products
    std::optional<SaleRecord> editedSale;  // the stored sale row being edited, once read
    std::optional<qint64> contactId;       // that sale's customer
};

// The state holder of the cart page ("/cart"): the stored cart of a new sale
// or the lines of a stored sale being edited, edited line by line (each
// change written to sell_lines at once and the lines read again), and the
// order discount and order tax, which live here until the customer step.
// No widgets: the screen draws state(), forwards input and shows the
// notices it is sent (message()).
class CartCubit : public StateHolder {
    Q_OBJECT
public:
    explicit CartCubit(QObject *parent = nullptr);

    const CartState &state() const { return state_; }
    const SaleCartLine &line(int index) const;

    // Permissions, taxes, business defaults and the branch's price group.
    void initState();
    // The page became the top page (first shown, or a dialog or a later page
    // closed over it): reads the arguments and the lines again. The stored
    // order values of an edited sale are read on the first run only, so
    // what the cashier set on the page stays.
    void didChangeDependencies(const Json &arguments);

    // Line edits (index into cartLines).
    void toggleSelection(int index);
    void increment(int index);
    void decrement(int index);
    void setQuantityText(int index, const QString &text);
    void setUnitPriceText(int index, const QString &text);
    void setLineDiscountText(int index, const QString &text);
    void setLineDiscountType(int index, const QString &type);
    void setLineTax(int index, int taxId);
    void deleteLine(int index);

    // Order values.
    void setOrderDiscountType(const QString &type);
    void setOrderDiscountText(const QString &text);
    void setOrderTax(int taxId);

    // A scanned code: the product of that barcode at the branch goes into the cart.
    void getScannedProduct(const QString &code);

    // Figures.
    // One unit of a line after its discount ("fixed", else a percentage) and
    // with its tax, as shown (SaleTotals::unitPrice).
    static Money calculateInlineUnitPrice(const QList<TaxEntry> &taxes, const Money &unitPrice,
                                          std::optional<qint64> taxId, const QString &discountType,
                                          const Decimal &discountAmount);
    Money calculateInlineUnitPrice(const SaleLineRecord &line) const;
    // A line's amount: its price less its discount, with its tax, times its
    // quantity, exact and rounded once to the currency (SaleTotals::lineAmount).
    Money lineAmount(const SaleLineRecord &line) const;
    // The lines' sum (line taxes and discounts included).
    Money calculateSubTotal() const;
    // The grand total: order discount first, then the order tax on the rest.
    Money calculateSubtotal(int taxId, const QString &discountType, const Decimal &discountAmount) const;
    Money grandTotal() const { return calculateSubtotal(state_.taxId, state_.discountType, state_.discountAmount); }
    // The order discount is above the user's cap (a percent of the lines' sum).
    bool discountAboveCap() const;

    // The "customer" button is offered.
    bool showCustomerButton() const;
    // The SaleArguments handed to "/customer".
    Json customerArguments() const;
    // The back arrow: nullopt pops the page; arguments replace it by "/products".
    std::optional<Json> backArguments() const;

    // Dart-like decimal text of a number ("0.0", "12.5").
    static QString decimalText(double value);

signals:
    // The lines were read again (the line views update in place).
    void linesChanged();
    // The order discount field's text was set by the holder (state().discountText).
    void discountTextSet();

private:
    void getPermission();
    void setTaxMap();
    void getDefaultValues();
    void getSellingPriceGroupId();
    void editCart(qint64 sellId);
    void cartList();
    void writeLine(int index, const SaleLineChange &change);
    void checkMaxDiscount();
    std::optional<qint64> argumentSellId() const;
    qint64 argumentLocationId() const;
    void stockToast(const SaleCartLine &line);

    CartState state_;
    // A stored sale being edited: its line changes wait here for the checkout.
    std::shared_ptr<SaleEdit> edit_;
    bool firstRun_ = true;
};
