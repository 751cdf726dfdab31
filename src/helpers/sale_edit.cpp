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
    if (auto held = edits()[sellId].lock()) return held;
    std::shared_ptr<SaleEdit> edit(new SaleEdit(sellId));
    edits()[sellId] = edit;
    return edit;
}

SaleEdit::~SaleEdit() {
    auto it = edits().find(sellId_);
    if (it != edits().end() && it->second.expired()) edits().erase(it);
    if (saved_) return;
    // Left without a save: the products added during the edit go again.
    const DbResult<int> dropped = Sell().resetCart(sellId_);
    if (!dropped) qWarning().noquote() << "The lines added to sale" << sellId_ << "could not be dropped:" << dropped.error;
}

void SaleEdit::changeLine(qint64 lineId, const Json &columns) {
    Json &change = changes_[lineId];
    if (!change.is_object()) change = Json::object();
    for (auto it = columns.begin(); it != columns.end(); ++it) change[it.key()] = it.value();
}

void SaleEdit::removeLine(qint64 lineId) {
    changes_.remove(lineId);
    if (!removed_.contains(lineId)) removed_ << lineId;
}

Json SaleEdit::applied(const Json &lines) const {
    Json out = Json::array();
    if (!lines.is_array()) return out;
    for (const Json &line : lines) {
        const qint64 id = jsonInt(line, "id").value_or(0);
        if (removed_.contains(id)) continue;
        Json row = line;
        if (const auto it = changes_.constFind(id); it != changes_.constEnd())
            for (auto c = it->begin(); c != it->end(); ++c) row[c.key()] = c.value();
        out.push_back(std::move(row));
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
