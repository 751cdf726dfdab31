#pragma once
#include "models/sale_record.h"
#include "models/sell.h"
#include <QList>
#include <QMap>
#include <memory>

// The unsaved changes to the lines of a stored sale while it is edited on
// the stored-cart road (cart page, products screen, customer step,
// checkout). The stored lines stay as they are until the checkout saves the
// sale: lines, totals and "not synced" in one transaction (Sell::saveSale).
//
// The pages of the road hold the edit; it lives while one of them does.
// When the last one lets go without a save (the cashier left the road), the
// changes are dropped and the products added to the sale during the edit
// (its open lines) are removed, so the stored sale is what it was.
class SaleEdit {
public:
    // The edit of that sale, made by the first page that holds it.
    static std::shared_ptr<SaleEdit> hold(qint64 sellId);
    ~SaleEdit();
    SaleEdit(const SaleEdit &) = delete;
    SaleEdit &operator=(const SaleEdit &) = delete;

    qint64 sellId() const { return sellId_; }
    // A line's new values (merged with earlier changes of the line).
    void changeLine(qint64 lineId, const SaleLineChange &change);
    void removeLine(qint64 lineId);
    // The sale's lines as they stand with the changes: changed values
    // taken, removed lines left out.
    QList<SaleCartLine> applied(const QList<SaleCartLine> &lines) const;
    bool hasChanges() const { return !changes_.isEmpty() || !removed_.isEmpty(); }
    QList<SaleSave::LineChange> changedLines() const;
    QList<qint64> removedLineIds() const { return removed_; }
    // The checkout saved the changes: nothing is left to drop.
    void saved();

private:
    explicit SaleEdit(qint64 sellId) : sellId_(sellId) {}
    qint64 sellId_;
    QMap<qint64, SaleLineChange> changes_;
    QList<qint64> removed_;
    bool saved_ = false;
};
