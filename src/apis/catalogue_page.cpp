#include "catalogue_page.h"
#include "json.h"
#include "apis/http.h"
#include <QScopeGuard>
#include <simdjson.h>
#include <charconv>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace dom = simdjson::dom;

namespace {

dom::object objectOf(dom::element e) {
    dom::object o;
    if (e.get_object().get(o)) return {};
    return o;
}
dom::array arrayOf(dom::element e) {
    dom::array a;
    if (e.get_array().get(a)) return {};
    return a;
}

// A value as a JSON tree would hold it (for the few values that are stored
// as JSON text: lists and maps, and names that are not texts).
Json toJson(dom::element e) {
    switch (e.type()) {
    case dom::element_type::INT64: return Json(int64_t(e.get_int64().value_unsafe()));
    case dom::element_type::UINT64: return Json(uint64_t(e.get_uint64().value_unsafe()));
    case dom::element_type::DOUBLE: return Json(e.get_double().value_unsafe());
    case dom::element_type::STRING: return Json(std::string(e.get_string().value_unsafe()));
    case dom::element_type::BOOL: return Json(e.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE: return Json(nullptr);
    default: return Json::parse(simdjson::minify(e));  // a repeated key keeps its last value, as in any tree
    }
}

bool needsEscape(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\') return true;
    return false;
}

// Appends the value's JSON text, as a JSON tree writes it.
void appendDump(std::string &out, const dom::element *e) {
    if (!e) {
        out += "null";
        return;
    }
    switch (e->type()) {
    case dom::element_type::INT64: out += std::to_string(e->get_int64().value_unsafe()); return;
    case dom::element_type::UINT64: out += std::to_string(e->get_uint64().value_unsafe()); return;
    case dom::element_type::STRING: {
        const std::string_view s = e->get_string().value_unsafe();
        if (!needsEscape(s)) {
            out += '"';
            out += s;
            out += '"';
            return;
        }
        break;
    }
    default: break;
    }
    out += toJson(*e).dump();
}

// Appends a member as the text it is written with: texts as they are,
// anything else (an absent member too) in its JSON form.
void appendText(std::string &out, const dom::element *e) {
    if (e && e->type() == dom::element_type::STRING) out += e->get_string().value_unsafe();
    else appendDump(out, e);
}

// The value to bind; lists and maps are written as JSON text into scratch.
SqlValue sqlValue(const dom::element *e, std::string &scratch) {
    SqlValue v;
    if (!e) return v;
    switch (e->type()) {
    case dom::element_type::NULL_VALUE: break;
    case dom::element_type::BOOL:
        v.kind = SqlValue::Kind::Integer;
        v.integer = e->get_bool().value_unsafe() ? 1 : 0;
        break;
    case dom::element_type::INT64:
        v.kind = SqlValue::Kind::Integer;
        v.integer = e->get_int64().value_unsafe();
        break;
    case dom::element_type::UINT64:
        v.kind = SqlValue::Kind::Integer;
        v.integer = static_cast<long long>(e->get_uint64().value_unsafe());
        break;
    case dom::element_type::DOUBLE:
        v.kind = SqlValue::Kind::Real;
        v.real = e->get_double().value_unsafe();
        break;
    case dom::element_type::STRING:
        v.kind = SqlValue::Kind::Text;
        v.text = e->get_string().value_unsafe();
        break;
    default:
        scratch = toJson(*e).dump();
        v.kind = SqlValue::Kind::Text;
        v.text = scratch;
    }
    return v;
}

// A decimal text as the server writes it ("12.5000", "-3"): digits with at
// most one point and a leading minus.
bool plainDecimal(std::string_view s) {
    if (s.empty()) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digit = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    return digit;
}

// A stock figure: a number, or a text that reads as one (blanks around it
// allowed).
std::optional<double> quantity(const dom::element *e) {
    if (!e) return std::nullopt;
    switch (e->type()) {
    case dom::element_type::INT64: return double(e->get_int64().value_unsafe());
    case dom::element_type::UINT64: return double(e->get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: return e->get_double().value_unsafe();
    case dom::element_type::STRING: {
        const std::string_view s = e->get_string().value_unsafe();
        if (plainDecimal(s)) {
            double d = 0;
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
            if (ec == std::errc() && end == s.data() + s.size()) return d;
        }
        // Anything else as Qt reads a number (exponents, blanks around it).
        bool ok = false;
        const double d = QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

// The members of a map that are read, each by its slot; a key given twice
// counts with its last value.
template <size_t N>
struct Members {
    std::array<dom::element, N> value;
    std::array<bool, N> present{};
    const dom::element *operator[](size_t slot) const { return present[slot] ? &value[slot] : nullptr; }
    void set(size_t slot, dom::element e) {
        value[slot] = e;
        present[slot] = true;
    }
};

template <size_t N>
Members<N> members(dom::object object, const std::array<std::string_view, N> &keys) {
    Members<N> m;
    for (const dom::key_value_pair field : object)
        for (size_t i = 0; i < N; ++i)
            if (field.key == keys[i]) {
                m.set(i, field.value);
                break;
            }
    return m;
}

// Record members: the columns by their index (display_name, index 5, is
// made, not read), then the two lists of rows.
constexpr size_t kColumns = CatalogueRowWriter::columnCount;
constexpr size_t kDisplayName = 5, kSellingPriceGroup = 18, kLocations = 20, kStock = 21, kRecordSlots = 22;

size_t recordSlot(std::string_view key) {
    static const std::unordered_map<std::string_view, size_t> byKey = [] {
        std::unordered_map<std::string_view, size_t> m;
        const auto &names = CatalogueRowWriter::columnNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (i != kDisplayName) m.emplace(names[i], i);
        m.emplace("product_locations", kLocations);
        m.emplace("variation_location_details", kStock);
        return m;
    }();
    const auto it = byKey.find(key);
    return it == byKey.end() ? kRecordSlots : it->second;
}

bool isArray(const dom::element *e) { return e && e->type() == dom::element_type::ARRAY; }
bool isObject(dom::element e) { return e.type() == dom::element_type::OBJECT; }

using RecordMembers = Members<kRecordSlots>;
constexpr std::array<std::string_view, 4> kStockKeys{"product_id", "variation_id", "location_id", "qty_available"};
constexpr std::array<std::string_view, 2> kGroupKeys{"price_group_id", "price_inc_tax"};
constexpr std::array<std::string_view, 1> kIdKey{"id"};

}  // namespace

const std::array<const char *, CatalogueRowWriter::columnCount> &CatalogueRowWriter::columnNames() {
    static const std::array<const char *, columnCount> names{
        "product_id", "variation_id", "product_name", "product_variation_name", "variation_name",
        "display_name", "sku", "sub_sku", "type", "enable_stock", "brand_id", "unit_id", "category_id",
        "sub_category_id", "tax_id", "default_sell_price", "sell_price_inc_tax", "product_image_url",
        "selling_price_group", "product_description"};
    return names;
}

struct CataloguePageReader::State {
    // The parser and the parsed page (its tape and texts), kept for the
    // whole download and grown with room to spare, so the pages after the
    // first reuse memory already touched. Grown to each page's exact size,
    // as the parser does by itself, nearly every page (each a little longer
    // than the last) had its buffers made anew and paid for a first touch of
    // several megabytes: 30 to 40 ms a page here, where the parse takes 2.
    // A reply's body comes with the parser's padding allocated after it
    // (Http::kBodyPadding) and is parsed where it lies (a copy of each page
    // beside the body cost 2.7 MB more at the peak of a sign-in); a text
    // without it is copied into `text`, padded and kept the same way.
    dom::parser parser;
    dom::document document;
    std::vector<char> text;
    simdjson::ondemand::parser peeker;  // the paging of the first page before it is read

    // What the buffers are grown to for a page of `size` bytes.
    static size_t roomFor(size_t size) { return size + size / 4; }
    // The text to parse: the bytes themselves when the parser's padding is
    // allocated after them, else a copy in `text`, padded.
    struct Input {
        const char *bytes;
        size_t size, allocated;
    };
    Input take(const QByteArray &utf8) {
        static_assert(Http::kBodyPadding >= qsizetype(simdjson::SIMDJSON_PADDING));
        const size_t size = size_t(utf8.size());
        if (size_t(utf8.capacity()) >= size + simdjson::SIMDJSON_PADDING)
            return {utf8.constData(), size, size_t(utf8.capacity())};
        if (text.size() < size + simdjson::SIMDJSON_PADDING) text.resize(roomFor(size) + simdjson::SIMDJSON_PADDING);
        std::memcpy(text.data(), utf8.constData(), size);
        std::memset(text.data() + size, 0, simdjson::SIMDJSON_PADDING);
        return {text.data(), size, text.size()};
    }
    dom::array data;
    std::optional<QString> next;
    std::optional<int> lastPage;
    int rejected = 0;
    QString problem;
    int locationsWithoutId = 0;
    // Of each record checked: its members, and the figures of its stock rows
    // (in order, over the records).
    std::vector<RecordMembers> records;
    std::vector<double> quantities;
    // The keys of the last record in their order, with their slots: records
    // of one page nearly always share it, so a key is compared, not looked up.
    std::vector<std::pair<std::string, size_t>> keyOrder;
    // Texts made for a row (display name, selling price groups, lists and
    // maps written as JSON), one per column or value, reused row after row.
    std::array<std::string, kColumns> columnText;
    std::array<std::string, 3> stockText;
    std::string locationText;
    std::string productKey;
    std::unordered_set<std::string> productsSeen;

    size_t slotOf(std::string_view key, size_t position) {
        if (position < keyOrder.size() && keyOrder[position].first == key) return keyOrder[position].second;
        const size_t slot = recordSlot(key);
        if (position >= keyOrder.size()) keyOrder.resize(position + 1);
        keyOrder[position] = {std::string(key), slot};
        return slot;
    }

    // Checks one record and keeps its members; an empty text, or why it
    // cannot be stored.
    QString check(dom::element r, RecordMembers &m) {
        if (!isObject(r)) return QStringLiteral("not an object");
        size_t position = 0;
        for (const dom::key_value_pair field : objectOf(r)) {
            const size_t slot = slotOf(field.key, position++);
            if (slot < kRecordSlots) m.set(slot, field.value);
        }
        const dom::element *name = m[2];
        if (!name || name->type() != dom::element_type::STRING) return QStringLiteral("product_name is not a text");
        for (const auto &[slot, list] : {std::pair{kSellingPriceGroup, "selling_price_group"},
                                         std::pair{kLocations, "product_locations"},
                                         std::pair{kStock, "variation_location_details"}})
            if (!isArray(m[slot])) return QStringLiteral("%1 is not a list").arg(QLatin1String(list));
        for (const dom::element g : arrayOf(*m[kSellingPriceGroup]))
            if (!isObject(g)) return QStringLiteral("a selling_price_group entry is not an object");
        for (const dom::element s : arrayOf(*m[kStock])) {
            if (!isObject(s)) return QStringLiteral("a qty_available is not a number");
            const Members<4> sm = members(objectOf(s), kStockKeys);
            const std::optional<double> qty = quantity(sm[3]);
            if (!qty) return QStringLiteral("a qty_available is not a number");
            quantities.push_back(*qty);
        }
        return {};
    }

    bool write(const RecordMembers &m, const double *&quantity, CatalogueRowWriter &writer) {
        std::array<SqlValue, kColumns> columns;
        for (size_t i = 0; i < kColumns; ++i)
            if (i != kDisplayName && i != kSellingPriceGroup) columns[i] = sqlValue(m[i], columnText[i]);
        std::string &display = columnText[kDisplayName];
        display.clear();
        appendText(display, m[2]);
        display += ' ';
        appendText(display, m[3]);
        display += "  ";
        appendText(display, m[4]);
        columns[kDisplayName].kind = SqlValue::Kind::Text;
        columns[kDisplayName].text = display;
        const dom::array groups = arrayOf(*m[kSellingPriceGroup]);
        if (groups.size() > 0) {
            // [{"key": price_group_id, "value": price_inc_tax}, ...] as written by a JSON tree
            std::string &text = columnText[kSellingPriceGroup];
            text.assign(1, '[');
            for (const dom::element g : groups) {
                const Members<2> gm = members(objectOf(g), kGroupKeys);
                if (text.size() > 1) text += ',';
                text += "{\"key\":";
                appendDump(text, gm[0]);
                text += ",\"value\":";
                appendDump(text, gm[1]);
                text += '}';
            }
            text += ']';
            columns[kSellingPriceGroup].kind = SqlValue::Kind::Text;
            columns[kSellingPriceGroup].text = text;
        }

        productKey.clear();
        appendDump(productKey, m[0]);
        if (productsSeen.insert(productKey).second) {
            // Only the branch id is read: an entry without one names no
            // branch and is left out, the rest of the record is kept.
            for (const dom::element l : arrayOf(*m[kLocations])) {
                const dom::element *id = nullptr;
                Members<1> lm;
                if (isObject(l)) {
                    lm = members(objectOf(l), kIdKey);
                    id = lm[0];
                }
                if (!id || id->type() == dom::element_type::NULL_VALUE) {
                    ++locationsWithoutId;
                    continue;
                }
                if (!writer.location(columns[0], sqlValue(id, locationText))) return false;
            }
        }
        for (const dom::element s : arrayOf(*m[kStock])) {
            const Members<4> sm = members(objectOf(s), kStockKeys);
            if (!writer.stock(sqlValue(sm[0], stockText[0]), sqlValue(sm[1], stockText[1]), sqlValue(sm[2], stockText[2]),
                              *quantity++))
                return false;
        }
        return writer.variation(columns);
    }
};

CataloguePageReader::CataloguePageReader() : d(std::make_unique<State>()) {}
CataloguePageReader::~CataloguePageReader() = default;

const std::optional<QString> &CataloguePageReader::next() const { return d->next; }
std::optional<int> CataloguePageReader::lastPage() const { return d->lastPage; }
int CataloguePageReader::rejectedRecord() const { return d->rejected; }
const QString &CataloguePageReader::problem() const { return d->problem; }
int CataloguePageReader::locationsWithoutId() const { return d->locationsWithoutId; }

bool CataloguePageReader::read(const QByteArray &utf8) {
    if (!readWithoutChecks(utf8)) return false;
    checkRecords();
    return true;
}

bool CataloguePageReader::readWithoutChecks(const QByteArray &utf8) {
    State &s = *d;
    s.data = {};
    s.next.reset();
    s.lastPage.reset();
    s.rejected = 0;
    s.problem.clear();
    s.locationsWithoutId = 0;
    s.records.clear();
    s.quantities.clear();
    const State::Input input = s.take(utf8);
    const size_t size = input.size;
    const size_t roomy = State::roomFor(size);
    // When the roomy size cannot be had, the parse asks for the exact one.
    // Nested no deeper than any JSON the program takes (kMaxJsonDepth).
    if ((s.parser.capacity() < size || s.parser.max_depth() != size_t(kMaxJsonDepth)) &&
        s.parser.allocate(qMax(roomy, s.parser.capacity()), kMaxJsonDepth) != simdjson::SUCCESS) {}
    if (s.document.capacity() < size && s.document.allocate(roomy) != simdjson::SUCCESS) {}
    dom::element body;
    if (s.parser.parse_into_document(s.document, input.bytes, size, false).get(body)) {
        // The fast parser refuses a few texts that are still JSON (integers
        // beyond 64 bits, a byte order mark): those pages go through the JSON
        // tree, which writes them back in a form that it accepts.
        const std::optional<Json> tree = parseJson(utf8);
        if (!tree) return false;
        if (s.parser.parse(tree->dump()).get(body)) return false;
    }
    if (!isObject(body)) return false;
    static constexpr std::array<std::string_view, 3> bodyKeys{"data", "links", "meta"};
    const Members<3> top = members(objectOf(body), bodyKeys);
    if (!isArray(top[0])) return false;
    if (top[1] && isObject(*top[1])) {
        static constexpr std::array<std::string_view, 1> nextKey{"next"};
        const Members<1> links = members(objectOf(*top[1]), nextKey);
        if (links[0] && links[0]->type() == dom::element_type::STRING) {
            const std::string_view next = links[0]->get_string().value_unsafe();
            s.next = QString::fromUtf8(next.data(), qsizetype(next.size()));
        }
    }
    if (top[2] && isObject(*top[2])) {
        static constexpr std::array<std::string_view, 1> lastKey{"last_page"};
        const Members<1> meta = members(objectOf(*top[2]), lastKey);
        if (meta[0] && meta[0]->type() == dom::element_type::INT64) {
            const int64_t last = meta[0]->get_int64().value_unsafe();
            if (last >= 1 && last <= 100000) s.lastPage = int(last);
        }
    }
    s.data = arrayOf(*top[0]);
    return true;
}

std::optional<CataloguePageReader::Paging> CataloguePageReader::peekPaging(const QByteArray &utf8) {
    namespace od = simdjson::ondemand;
    State &s = *d;
    const State::Input input = s.take(utf8);
    // Its buffers go at the end: a download peeks at its first page only.
    const auto release = qScopeGuard([&s] { s.peeker = od::parser(); });
    od::document doc;
    od::object body;
    if (s.peeker.iterate(input.bytes, input.size, input.allocated).get(doc) || doc.get_object().get(body))
        return std::nullopt;
    // As in the read, a key given twice counts with its last value, and a
    // value of another kind than asked for counts as none.
    Paging paging;
    auto eachField = [](od::object object, auto &&take) {
        for (auto field : object) {
            std::string_view key;
            od::value value;
            if (field.unescaped_key().get(key) || field.value().get(value)) return false;
            take(key, value);
        }
        return true;
    };
    bool whole = true;  // the inner objects read to their end
    const bool read = eachField(body, [&](std::string_view key, od::value value) {
        od::object inner;
        if (key == "links") {
            paging.next.reset();
            if (value.get_object().get(inner)) return;
            whole = whole && eachField(inner, [&](std::string_view k, od::value v) {
                if (k != "next") return;
                std::string_view next;
                if (v.get_string().get(next)) paging.next.reset();
                else paging.next = QString::fromUtf8(next.data(), qsizetype(next.size()));
            });
        } else if (key == "meta") {
            paging.lastPage.reset();
            if (value.get_object().get(inner)) return;
            whole = whole && eachField(inner, [&](std::string_view k, od::value v) {
                if (k != "last_page") return;
                od::number_type type;
                int64_t last = 0;
                paging.lastPage.reset();
                if (!v.get_number_type().get(type) && type == od::number_type::signed_integer && !v.get_int64().get(last) &&
                    last >= 1 && last <= 100000)
                    paging.lastPage = int(last);
            });
        }
    });
    if (!read || !whole) return std::nullopt;
    return paging;
}

void CataloguePageReader::checkRecords() {
    State &s = *d;
    s.rejected = 0;
    s.problem.clear();
    s.records.clear();
    s.quantities.clear();
    s.records.reserve(s.data.size());
    int index = 0;
    for (const dom::element r : s.data) {
        ++index;
        s.records.emplace_back();
        const QString problem = s.check(r, s.records.back());
        if (!problem.isEmpty()) {
            s.rejected = index;
            s.problem = problem;
            break;
        }
    }
}

bool CataloguePageReader::write(CatalogueRowWriter &writer) {
    State &s = *d;
    if (s.rejected) return false;
    s.productsSeen.clear();
    s.locationsWithoutId = 0;
    const double *quantity = s.quantities.data();
    for (const RecordMembers &m : s.records)
        if (!s.write(m, quantity, writer)) return false;
    return true;
}
