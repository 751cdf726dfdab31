#include "apis/product_stock_report.h"
#include <QStringDecoder>
#include <simdjson.h>
#include <algorithm>
#include <array>
#include <string_view>

namespace {

namespace sj = simdjson::dom;

// What a reply's text gave: the lines, or why it gave none.
struct StockReportText {
    enum class Outcome { Lines, NotJson, NoDataList, BadLine, Unread };
    Outcome outcome = Outcome::Unread;
    QList<ProductStockReportModel> lines;
    QString why;  // BadLine: "data[i]: ..." as the line reader words it
};

// The members of a line, in the order a line's record lists them.
constexpr std::array<std::string_view, 13> kStockLineKeys{
    "total_sold", "stock_price", "stock", "unit", "product", "category_name", "location_name",
    "sku", "type", "alert_quantity", "product_id", "enable_stock", "unit_price"};

// The texts of one reply, decoded one after another into shared blocks of
// UTF-16: each text is a QString holding its block, so a report of 5,000
// lines makes a few dozen allocations instead of one for each of its 55,000
// texts, and lets go of them as quickly. The texts are implicitly shared
// like any copied QString: a change to one copies it out of its block
// first. Each ends in a zero, as every QString's text does.
class ReplyTexts {
public:
    // The same text as QString::fromUtf8 gives (an initial byte order mark
    // dropped); the parser has checked that the bytes are UTF-8.
    QString text(std::string_view utf8) {
        const qsizetype bytes = qsizetype(utf8.size());
        if (bytes == 0) return QStringLiteral("");
        // A UTF-8 text never has more UTF-16 units than bytes.
        if (block_.size() - used_ < bytes + 1) {
            block_ = QString(std::max(kBlockUnits, bytes + 1), Qt::Uninitialized);
            used_ = 0;
        }
        QString::DataPointer &block = block_.data_ptr();
        char16_t *const start = block.data() + used_;  // not detaching: the texts made share the block
        char16_t *end = start;
        unsigned char high = 0;
        for (const char c : utf8) {
            high |= static_cast<unsigned char>(c);
            *end++ = char16_t(static_cast<unsigned char>(c));
        }
        if (high & 0x80) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            end = reinterpret_cast<char16_t *>(
                decoder.appendToBuffer(reinterpret_cast<QChar *>(start), QByteArrayView(utf8.data(), bytes)));
        }
        *end = u'\0';
        const qsizetype units = end - start;
        used_ += units + 1;
        block.d_ptr()->ref();  // the text's reference to the block
        return QString(QString::DataPointer(block.d_ptr(), start, units));
    }

private:
    static constexpr qsizetype kBlockUnits = 32 * 1024;  // 64 KB
    QString block_;       // the block being filled, held once more by each of its texts
    qsizetype used_ = 0;  // its units taken, each text's zero included
};

QString stockValueKind(const sj::element &e) {
    switch (e.type()) {
    case sj::element_type::NULL_VALUE: return QStringLiteral("null");
    case sj::element_type::BOOL: return QStringLiteral("a boolean");
    case sj::element_type::INT64:
    case sj::element_type::UINT64: return QStringLiteral("an integer");
    case sj::element_type::DOUBLE: return QStringLiteral("a real number");
    case sj::element_type::STRING: return QStringLiteral("a text");
    case sj::element_type::ARRAY: return QStringLiteral("a list");
    case sj::element_type::OBJECT: return QStringLiteral("an object");
    }
    return QStringLiteral("an unknown value");
}

// Reads one line's members, a key given twice counting with its last value,
// and checks them in the record's order: the first member of the wrong kind
// is the reason, worded as the record reader words it.
class StockLineReader {
public:
    bool read(const sj::element &e, ProductStockReportModel &line, QString &why) {
        if (e.type() != sj::element_type::OBJECT) {
            why = QStringLiteral("expected an object, got %1").arg(stockValueKind(e));
            return false;
        }
        present_.fill(false);
        size_t position = 0;
        const sj::object members = e.get_object().value_unsafe();
        for (const sj::key_value_pair field : members) {
            const size_t slot = slotOf(field.key, position++);
            if (slot < kStockLineKeys.size()) {
                value_[slot] = field.value;
                present_[slot] = true;
            }
        }
        std::optional<QString> *texts[] = {&line.totalSold, &line.stockPrice, &line.stock, &line.unit,
                                           &line.product, &line.categoryName, &line.locationName, &line.sku,
                                           &line.type, &line.alertQuantity, nullptr, nullptr, &line.unitPrice};
        std::optional<qint64> *integers[] = {&line.productId, &line.enableStock};
        for (size_t slot = 0; slot < kStockLineKeys.size(); ++slot) {
            if (!present_[slot] || value_[slot].type() == sj::element_type::NULL_VALUE) continue;
            const sj::element &v = value_[slot];
            const QLatin1String key(kStockLineKeys[slot].data(), qsizetype(kStockLineKeys[slot].size()));
            if (texts[slot]) {
                if (v.type() != sj::element_type::STRING) {
                    why = QStringLiteral("%1: expected a text, got %2").arg(key, stockValueKind(v));
                    return false;
                }
                *texts[slot] = texts_.text(v.get_string().value_unsafe());
            } else if (v.type() == sj::element_type::INT64) {
                *integers[slot - 10] = v.get_int64().value_unsafe();
            } else if (v.type() == sj::element_type::UINT64) {
                // only values beyond a signed 64-bit integer come as these
                why = QStringLiteral("%1: an integer out of range").arg(key);
                return false;
            } else {
                why = QStringLiteral("%1: expected an integer, got %2").arg(key, stockValueKind(v));
                return false;
            }
        }
        return true;
    }

private:
    // The lines of one reply nearly always list their keys in one order, so
    // a key is first compared with the one met at its place in the last line.
    size_t slotOf(std::string_view key, size_t position) {
        if (position < order_.size() && kStockLineKeys[order_[position]] == key) return order_[position];
        size_t slot = 0;
        while (slot < kStockLineKeys.size() && kStockLineKeys[slot] != key) ++slot;
        if (slot < kStockLineKeys.size()) {
            if (position >= order_.size()) order_.resize(position + 1, 0);
            order_[position] = slot;
        }
        return slot;
    }

    ReplyTexts texts_;
    std::array<sj::element, kStockLineKeys.size()> value_;
    std::array<bool, kStockLineKeys.size()> present_{};
    std::vector<size_t> order_;
};

// The reply's text read in one pass of the fast parser, each element of
// "data" straight into a line. A text that parser refuses (a byte order
// mark, an integer beyond 64 bits, anything that is not JSON) is left
// unread, for the JSON tree to decide on.
StockReportText readStockReportText(const QByteArray &utf8) {
    StockReportText out;
    sj::parser parser;
    sj::element body;
    if (parser.parse(utf8.constData(), size_t(utf8.size())).get(body)) return out;
    const sj::element *data = nullptr;
    sj::element last;
    if (body.type() == sj::element_type::OBJECT) {
        const sj::object top = body.get_object().value_unsafe();
        for (const sj::key_value_pair field : top)
            if (field.key == "data") {
                last = field.value;
                data = &last;
            }
    }
    if (!data || data->type() != sj::element_type::ARRAY) {
        out.outcome = StockReportText::Outcome::NoDataList;
        return out;
    }
    const sj::array list = data->get_array().value_unsafe();
    out.lines.reserve(qsizetype(list.size()));
    StockLineReader reader;
    size_t index = 0;
    for (const sj::element e : list) {
        QString why;
        out.lines.emplace_back();
        if (!reader.read(e, out.lines.back(), why)) {
            out.outcome = StockReportText::Outcome::BadLine;
            out.why = QStringLiteral("data[%1]: %2").arg(index).arg(why);
            out.lines.clear();
            return out;
        }
        ++index;
    }
    out.outcome = StockReportText::Outcome::Lines;
    return out;
}

// The same through the JSON tree, line by line.
StockReportText readStockReportTree(const QByteArray &utf8) {
    StockReportText out;
    const std::optional<Json> body = parseJson(utf8);
    if (!body) {
        out.outcome = StockReportText::Outcome::NotJson;
        return out;
    }
    const Json *data = nullptr;
    if (body->is_object())
        if (auto it = body->find("data"); it != body->end()) data = &*it;
    if (!data || !data->is_array()) {
        out.outcome = StockReportText::Outcome::NoDataList;
        return out;
    }
    out.lines.reserve(qsizetype(data->size()));
    for (size_t i = 0; i < data->size(); ++i) {
        QString why;
        auto line = ProductStockReportModel::fromJson((*data)[i], &why);
        if (!line) {
            out.outcome = StockReportText::Outcome::BadLine;
            out.why = QStringLiteral("data[%1]: %2").arg(i).arg(why);
            out.lines.clear();
            return out;
        }
        out.lines.push_back(std::move(*line));
    }
    out.outcome = StockReportText::Outcome::Lines;
    return out;
}

// The reply's text read by the fast parser, or, where it refuses the text,
// through the JSON tree.
StockReportText readStockReport(const QByteArray &utf8) {
    StockReportText read = readStockReportText(utf8);
    if (read.outcome == StockReportText::Outcome::Unread) read = readStockReportTree(utf8);
    return read;
}

}  // namespace

std::optional<QList<ProductStockReportModel>> ProductStockReportService::readLines(const QByteArray &text) {
    StockReportText read = readStockReport(text);
    if (read.outcome != StockReportText::Outcome::Lines) return std::nullopt;
    return std::move(read.lines);
}

QCoro::Task<ProductStockReportService::Result> ProductStockReportService::getProductStockReport() {
    DataReply reply = co_await getSuccessReply(QStringLiteral("/product-stock-report"));
    Result out;
    if (reply.reply) {
        StockReportText read = readStockReport(reply.reply->jsonText());
        switch (read.outcome) {
        case StockReportText::Outcome::Lines: out.lines = std::move(read.lines); co_return out;
        case StockReportText::Outcome::NotJson: notJson(reply); break;
        case StockReportText::Outcome::NoDataList:
            reply.failedReply(QStringLiteral("the reply (status %1) holds no \"data\" list").arg(reply.status));
            break;
        case StockReportText::Outcome::BadLine:
        case StockReportText::Outcome::Unread:
            reply.error = failed(read.why);
            reply.failure = LoadFailure::brokenReply(reply.error);
            break;
        }
    }
    out.error = reply.error;
    out.failure = reply.failure.value_or(LoadFailure::brokenReply(reply.error));
    co_return out;
}
