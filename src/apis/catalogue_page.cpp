#include "catalogue_page.h"
#include "json.h"
#include <simdjson.h>
#include <unordered_map>

namespace dom = simdjson::dom;

namespace {

// The map or list that an element is known to be.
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

// The value's JSON text, as a JSON tree writes it.
std::string dumpOf(const dom::element *e) {
    if (!e) return "null";
    switch (e->type()) {
    case dom::element_type::INT64: return std::to_string(e->get_int64().value_unsafe());
    case dom::element_type::UINT64: return std::to_string(e->get_uint64().value_unsafe());
    case dom::element_type::STRING: {
        const std::string_view s = e->get_string().value_unsafe();
        if (!needsEscape(s)) return '"' + std::string(s) + '"';
        break;
    }
    default: break;
    }
    return toJson(*e).dump();
}

// A member as the text it is written with: texts as they are, anything else
// (an absent member too) in its JSON form.
std::string textOf(const dom::element *e) {
    if (e && e->type() == dom::element_type::STRING) return std::string(e->get_string().value_unsafe());
    return dumpOf(e);
}

SqlValue sqlValue(const dom::element *e) {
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
        v.text = std::string(e->get_string().value_unsafe());
        break;
    default:
        v.kind = SqlValue::Kind::Text;
        v.text = toJson(*e).dump();
    }
    return v;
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
constexpr size_t kDisplayName = 5, kSellingPriceGroup = 18, kLocations = 20, kStock = 21, kRecordSlots = 22;

size_t recordSlot(std::string_view key) {
    static const std::unordered_map<std::string_view, size_t> byKey = [] {
        std::unordered_map<std::string_view, size_t> m;
        const auto &names = CatalogueRecord::columnNames();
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

// Decodes one record; an empty text, or why it cannot be stored.
QString decodeRecord(dom::element r, CatalogueRecord &out) {
    if (!isObject(r)) return QStringLiteral("not an object");
    Members<kRecordSlots> m;
    for (const dom::key_value_pair field : objectOf(r)) {
        const size_t slot = recordSlot(field.key);
        if (slot < kRecordSlots) m.set(slot, field.value);
    }
    const dom::element *name = m[2];
    if (!name || name->type() != dom::element_type::STRING) return QStringLiteral("product_name is not a text");
    for (const auto &[slot, list] : {std::pair{kSellingPriceGroup, "selling_price_group"},
                                     std::pair{kLocations, "product_locations"},
                                     std::pair{kStock, "variation_location_details"}})
        if (!isArray(m[slot])) return QStringLiteral("%1 is not a list").arg(QLatin1String(list));
    const dom::array groups = arrayOf(*m[kSellingPriceGroup]);
    for (const dom::element g : groups)
        if (!isObject(g)) return QStringLiteral("a selling_price_group entry is not an object");
    static constexpr std::array<std::string_view, 4> stockKeys{"product_id", "variation_id", "location_id",
                                                               "qty_available"};
    for (const dom::element d : arrayOf(*m[kStock])) {
        if (!isObject(d)) return QStringLiteral("a qty_available is not a number");
        const Members<4> s = members(objectOf(d), stockKeys);
        const std::optional<double> qty = quantity(s[3]);
        if (!qty) return QStringLiteral("a qty_available is not a number");
        out.stock.push_back({sqlValue(s[0]), sqlValue(s[1]), sqlValue(s[2]), *qty});
    }

    for (size_t i = 0; i < out.columns.size(); ++i)
        if (i != kDisplayName && i != kSellingPriceGroup) out.columns[i] = sqlValue(m[i]);
    SqlValue &display = out.columns[kDisplayName];
    display.kind = SqlValue::Kind::Text;
    display.text = textOf(name) + " " + textOf(m[3]) + "  " + textOf(m[4]);
    if (groups.size() > 0) {
        // [{"key": price_group_id, "value": price_inc_tax}, ...] as written by a JSON tree
        static constexpr std::array<std::string_view, 2> groupKeys{"price_group_id", "price_inc_tax"};
        std::string text = "[";
        for (const dom::element g : groups) {
            const Members<2> gm = members(objectOf(g), groupKeys);
            if (text.size() > 1) text += ',';
            text += "{\"key\":" + dumpOf(gm[0]) + ",\"value\":" + dumpOf(gm[1]) + "}";
        }
        text += ']';
        out.columns[kSellingPriceGroup].kind = SqlValue::Kind::Text;
        out.columns[kSellingPriceGroup].text = std::move(text);
    }
    out.productKey = dumpOf(m[0]);
    static constexpr std::array<std::string_view, 1> idKey{"id"};
    for (const dom::element l : arrayOf(*m[kLocations])) {
        // Only the branch id is read: an entry without one names no branch.
        const dom::element *id = nullptr;
        Members<1> lm;
        if (isObject(l)) {
            lm = members(objectOf(l), idKey);
            id = lm[0];
        }
        if (!id || id->type() == dom::element_type::NULL_VALUE) ++out.locationsWithoutId;
        else out.locationIds.push_back(sqlValue(id));
    }
    return {};
}

std::optional<CataloguePage> decode(dom::element body) {
    if (!isObject(body)) return std::nullopt;
    static constexpr std::array<std::string_view, 2> bodyKeys{"data", "links"};
    const Members<2> top = members(objectOf(body), bodyKeys);
    if (!isArray(top[0])) return std::nullopt;
    CataloguePage page;
    if (top[1] && isObject(*top[1])) {
        static constexpr std::array<std::string_view, 1> nextKey{"next"};
        const Members<1> links = members(objectOf(*top[1]), nextKey);
        if (links[0] && links[0]->type() == dom::element_type::STRING) {
            const std::string_view next = links[0]->get_string().value_unsafe();
            page.next = QString::fromUtf8(next.data(), qsizetype(next.size()));
        }
    }
    const dom::array data = arrayOf(*top[0]);
    page.records.reserve(data.size());
    int index = 0;
    for (const dom::element r : data) {
        ++index;
        page.records.emplace_back();
        const QString problem = decodeRecord(r, page.records.back());
        if (!problem.isEmpty()) {
            page.rejectedRecord = index;
            page.problem = problem;
            break;
        }
    }
    return page;
}

}  // namespace

const std::array<const char *, CatalogueRecord::columnCount> &CatalogueRecord::columnNames() {
    static const std::array<const char *, columnCount> names{
        "product_id", "variation_id", "product_name", "product_variation_name", "variation_name",
        "display_name", "sku", "sub_sku", "type", "enable_stock", "brand_id", "unit_id", "category_id",
        "sub_category_id", "tax_id", "default_sell_price", "sell_price_inc_tax", "product_image_url",
        "selling_price_group", "product_description"};
    return names;
}

std::optional<CataloguePage> CataloguePage::parse(const QByteArray &utf8) {
    dom::parser parser;
    dom::element body;
    if (!parser.parse(utf8.constData(), size_t(utf8.size())).get(body)) return decode(body);
    // The fast parser refuses a few texts that are still JSON (integers beyond
    // 64 bits, a byte order mark): those pages go through the JSON tree, which
    // writes them back in a form that it accepts.
    const std::optional<Json> tree = parseJson(utf8);
    if (!tree) return std::nullopt;
    if (parser.parse(tree->dump()).get(body)) return std::nullopt;
    return decode(body);
}
