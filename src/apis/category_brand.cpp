/*
 * Fetches the categories and the brands with authorized GETs and keeps the "data" list of each
 * reply. Each list is stored into the System tables and then returned. On any failure an empty
 * array is returned and nothing is stored. Categories also flatten their sub_categories into rows
 * that carry a parent id.
 */
#include "category_brand.h"
#include "models/system.h"
#include <QDebug>
#include <QSet>

namespace {
// The "data" list of a successful reply, or nothing.
std::optional<Json> dataList(const HttpResult &r, const char *what) {
    // No reply means the request failed before any status came back, so the failure's message is
    // logged, or an empty text when there is none.
    if (!r.reply) {
        qWarning().noquote() << "Cannot fetch" << what << ":" << (r.failure ? r.failure->message : QString());
        return std::nullopt;
    }
    if (!r.reply->ok()) {
        qWarning().noquote() << "Cannot fetch" << what << ": Status" << r.reply->status;
        return std::nullopt;
    }
    auto body = r.reply->json();
    // A missing body, a body that is not an object, or a "data" that is not an array all count as
    // no list; for example {"data": {}} yields nothing.
    if (!body || !body->is_object() || !body->contains("data") || !(*body)["data"].is_array()) {
        qWarning().noquote() << "Cannot fetch" << what << ": the reply holds no list";
        return std::nullopt;
    }
    return (*body)["data"];
}
}  // namespace

QCoro::Task<Json> Category::get() {
    const QUrl url(endpoint("/taxonomy?type=product"));
    HttpResult r = co_await getAuthorized(url);
    std::optional<Json> data = dataList(r, "categories");
    if (!data) co_return Json::array();

    QList<System::Row> subCategories;
    QSet<QString> seen;
    for (const Json &category : *data) {
        if (!category.is_object()) continue;
        auto subs = category.find("sub_categories");
        if (subs == category.end() || !subs->is_array()) continue;
        for (const Json &sub : *subs) {
            if (!sub.is_object()) continue;
            // The id's JSON text is the key for skipping repeats, so 7 and "7" count as two
            // sub-categories, and of those without an id only the first is kept.
            const QString id = qs(sub.value("id", Json(nullptr)).dump());
            if (seen.contains(id)) continue;
            seen.insert(id);
            // The sub-category's own parent_id wins; when jsonInt finds none, the enclosing
            // category's id is the parent.
            std::optional<qint64> parent = jsonInt(sub, "parent_id");
            if (!parent) parent = jsonInt(category, "id");
            const Json value{{"id", sub.value("id", Json(nullptr))}, {"name", sub.value("name", Json(nullptr))}};
            subCategories.push_back(System::Row{parent ? std::optional<int>(int(*parent)) : std::nullopt, dumpJson(value)});
        }
    }
    System system;
    // The whole list goes in as one row with no parent, and sub_categories is replaced only when
    // the taxonomy replace succeeded.
    if (!system.replace("taxonomy", {System::Row{std::nullopt, dumpJson(*data)}}) ||
        !system.replace("sub_categories", subCategories))
        qWarning() << "Cannot store the categories";
    // The list is returned even when storing it failed.
    co_return *data;
}

QCoro::Task<Json> Brand::get() {
    const QUrl url(endpoint("/brand"));
    HttpResult r = co_await getAuthorized(url);
    std::optional<Json> data = dataList(r, "brands");
    if (!data) co_return Json::array();
    if (!System().replace("brand", {System::Row{std::nullopt, dumpJson(*data)}})) qWarning() << "Cannot store the brands";
    co_return *data;
}
