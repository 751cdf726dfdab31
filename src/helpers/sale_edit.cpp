/*
 * Keeps at most one live SaleEdit per sale in a map of weak pointers, so every page that calls
 * hold for a sale shares one edit. Line changes and removals only build up in memory. The
 * destructor reverts the sale's cart through Sell::resetCart unless saved() ran first.
 */
#include "helpers/sale_edit.h"
#include <QDebug>
#include <map>

namespace {
std::map<qint64, std::weak_ptr<SaleEdit>> &edits() {
    static std::map<qint64, std::weak_ptr<SaleEdit>> map;
    return map;
}
}  // namespace

std::shared_ptr<SaleEdit> SaleEdit::hold(qint64 sellId) {
    // operator[] inserts an empty weak pointer for a new sale, and lock() turns it into null.
    if (auto held = edits()[sellId].lock()) return held;
    std::shared_ptr<SaleEdit> edit(new SaleEdit(sellId));
    edits()[sellId] = edit;
    return edit;
}

SaleEdit::~SaleEdit() {
    auto it = edits().find(sellId_);
    // The entry is erased only when expired; a newer edit already made by hold for the same sale
    // keeps its entry.
    if (it != edits().end() && it->second.expired()) edits().erase(it);
    if (saved_) return;
    // Left without a save: the products added during the edit go again.
    const DbResult<int> dropped = Sell().resetCart(sellId_);
    if (!dropped) qWarning().noquote() << "The lines added to sale" << sellId_ << "could not be dropped:" << dropped.error;
}

void SaleEdit::changeLine(qint64 lineId, const SaleLineChange &change) { changes_[lineId].merge(change); }

void SaleEdit::removeLine(qint64 lineId) {
    // A removed line's pending change is discarded, and its id is recorded once however often it
    // is removed.
    changes_.remove(lineId);
    if (!removed_.contains(lineId)) removed_ << lineId;
}

QList<SaleCartLine> SaleEdit::applied(const QList<SaleCartLine> &lines) const {
    QList<SaleCartLine> out;
    for (SaleCartLine line : lines) {
        if (removed_.contains(line.id)) continue;
        if (const auto it = changes_.constFind(line.id); it != changes_.constEnd()) it->applyTo(line);
        out << line;
    }
    return out;
}

QList<SaleSave::LineChange> SaleEdit::changedLines() const {
    QList<SaleSave::LineChange> out;
    for (auto it = changes_.constBegin(); it != changes_.constEnd(); ++it) out.append({it.key(), it.value()});
    return out;
}

void SaleEdit::saved() {
    saved_ = true;
    changes_.clear();
    removed_.clear();
}
