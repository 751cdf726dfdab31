#pragma once
#include "json.h"
#include <QObject>
#include <QString>

// The POS cart: the counter's in-memory list of cart product maps (each with
// its "quantity"), the order tax and discount chosen for it, and the total
// they make. One object shared by the POS screen, its cart summary, its
// product grid and the bottom total: every change goes through it and is
// announced once by changed(), so each view redraws from it and none of them
// reports back (no redraw loops). Nothing is stored.
//
// A line's quantity is its "quantity" (absent counts as 1), its price
// "unit_price" (absent counts as 0), its stock limit "stock_available"
// (absent counts as 0; products without stock tracking carry 9999).
class PosCart : public QObject {
    Q_OBJECT
public:
    explicit PosCart(QObject *parent = nullptr);

    static constexpr double noStockLimit = 9999;

    const Json &lines() const { return lines_; }
    int count() const { return int(lines_.size()); }
    bool isEmpty() const { return lines_.empty(); }
    double quantityAt(int index) const;
    static double quantityOf(const Json &line);
    // unit price x quantity, unrounded
    static double lineAmount(const Json &line);

    // A tapped or scanned product: one more of its line, or a new line of 1.
    // The grid's stock test comes first; a tap does not check the stock here.
    void add(const Json &product);
    // A quantity typed or stepped on a line: refused (false, stockRefused)
    // when it is 0 or less or above the line's stock; equal to it is fine.
    bool setQuantity(int index, double quantity);
    bool increment(int index) { return setQuantity(index, quantityAt(index) + 1); }
    // Minus: one less while above 1; false when the line is at 1 (the caller
    // asks whether to remove it).
    bool decrement(int index);
    void removeAt(int index);
    void clear();

    // Order tax choices: {"id", "name", "amount" (percent)}; "no_tax" (id 0)
    // first, then the stored "tax" rates that have an id and a name.
    const Json &taxes() const { return taxes_; }
    int taxId() const { return taxId_; }
    void setTaxId(int id);
    // The rate of the chosen tax in percent; 0 when the list lacks the id
    // (with several entries of that id the last counts).
    double taxRate() const;

    // "fixed" (an amount) or "percentage".
    const QString &discountType() const { return discountType_; }
    void setDiscountType(const QString &type);
    // The discount field's text: the number it spells, 0 when it spells none
    // or a negative one (a discount never adds to the price).
    void setDiscountText(const QString &text);
    const QString &discountText() const { return discountText_; }
    double discountAmount() const { return discountAmount_; }

    // Reads the tax rates and the business defaults (default tax; a default
    // discount makes the type "percentage" and the field show that figure,
    // "10.0" for "10"). Run once when the counter opens.
    void loadSettings();

    // S: the sum of unit price x quantity; D: the discount (the amount, or
    // that percent of S); total = (S - D) plus the tax rate on it.
    double subTotal() const;
    double discountValue() const;
    double total() const;
    // A sale must not be saved for a total below 0 (a discount above the sum).
    bool totalIsValid() const { return total() >= 0; }

    // The stock message of a refused quantity: "5.0 Stock Available".
    static QString stockMessage(double stock);

signals:
    // Lines, quantities, tax or discount changed.
    void changed();
    // A quantity was refused; text is the stock message.
    void stockRefused(const QString &text);

private:
    Json lines_ = Json::array();
    Json taxes_;
    int taxId_ = 0;
    QString discountType_ = QStringLiteral("fixed");
    QString discountText_;
    double discountAmount_ = 0;
};
