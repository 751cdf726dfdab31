/*
 * Talks to the purchase and contact end points: lists purchases for the current user and business,
 * lists suppliers, and posts a new purchase. getPurchases and getSuppliers return an ApiAnswer
 * with a user message and a LoadFailure, while addPurchases returns the HttpResult so the caller
 * can judge the status itself. The business id comes from the stored "business" entry, and
 * getSuppliers and addPurchases check for a stored token before anything is sent.
 */
#include "apis/purchases.h"
#include "models/list_changes.h"
#include "api_end_points.h"
#include "apis/api_handler/api_error_handler.h"
#include "apis/api_handler/dio_service_helper.h"
#include "models/database.h"
#include "locale/my_localizations.h"
#include "models/system.h"
#include <QDebug>

QString PurchasesService::businessId() {
    const Json business = System().get(QStringLiteral("business"));
    // The stored entry may be a list of businesses or a single one: a non-empty list gives its
    // first element, anything else, an empty list included, is passed on as it is.
    const Json first = business.is_array() && !business.empty() ? business[0] : business;
    return jsonText(first, "id");
}

QCoro::Task<ApiAnswer<QList<Purchase>>> PurchasesService::getPurchases() {
    using Answer = ApiAnswer<QList<Purchase>>;
    const ApiResponse response = co_await getPurchasesReply();
    // No reply at all: the transport's message, or an empty one, with the failure the response
    // derives.
    if (!response.response) co_return Answer::failed(response.error.value_or(QString()), response.loadFailure());
    // Only status 200 is read; any other status, a 2xx one included, is reported with its number.
    if (response.response->status != 200) {
        qWarning().noquote() << "ERROR the purchases list was answered with status" << response.response->status;
        co_return Answer::failed(QStringLiteral("Failed to load data - status code: %1").arg(response.response->status),
                                 LoadFailure::ofReply(*response.response));
    }
    QString error;
    // PurchaseData reports its first fault through error; that detail goes to the log, the user
    // gets a translated generic message.
    std::optional<PurchaseData> data = PurchaseData::fromJson(response.data(), &error);
    if (!data) {
        qWarning().noquote() << "The purchases reply cannot be read:" << error;
        co_return Answer::failed(translate(QStringLiteral("server_reply_unreadable")), LoadFailure::brokenReply(error));
    }
    co_return Answer::of(std::move(data->purchases));
}

QCoro::Task<ApiResponse> PurchasesService::getPurchasesReply() {
    QUrlQuery query;
    // Without a signed-in user the id sent is 0.
    query.addQueryItem(QStringLiteral("user_id"), QString::number(currentUserId().value_or(0)));
    query.addQueryItem(QStringLiteral("business_id"), businessId());
    const QString path = ApiEndPoints::purchases();
    ApiResponse response = co_await getData(path, query);
    co_return response;
}

std::optional<qint64> PurchasesService::wholeId(const Json &entry) {
    const Json id = jsonMember(entry, "id");
    if (id.is_null()) return std::nullopt;
    bool ok = false;
    // A text id is parsed as written and any other value from its JSON dump, so 42 and "42" both
    // give 42, while 4.5, true or "abc" fail and give nullopt.
    const qint64 value = (id.is_string() ? qs(id.get<std::string>()) : qs(id.dump())).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QCoro::Task<ApiAnswer<QList<PurchasesService::Supplier>>> PurchasesService::getSuppliers() {
    using Answer = ApiAnswer<QList<Supplier>>;
    // Nothing is sent without a stored token; the failure is a broken reply with the same message
    // for the log and the screen.
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "ERROR no access token is stored";
        const QString message = QStringLiteral("No access token is stored; please sign in again");
        co_return Answer::failed(message, LoadFailure::brokenReply(message));
    }
    HttpRequest request;
    // The query is part of the path: suppliers only, 50 per page, and only this first page is
    // read.
    request.url = QUrl(endpoint(QStringLiteral("/contactapi?type=supplier&per_page=50")));
    request.headers = Api::forOrigin(request.url, {{"content-Type", "application/json"},
                                                   {"Authorization", "Bearer " + token->toUtf8()}});
    const HttpResult result = co_await Http::send(request);
    if (!result.reply) {
        qWarning().noquote() << "ERROR" << result.failure->message;
        co_return Answer::failed(ApiErrorHandler::userMessage(*result.failure), LoadFailure::of(*result.failure));
    }
    const HttpReply &reply = *result.reply;
    if (!reply.ok()) {
        qWarning().noquote() << "ERROR the supplier list was answered with status" << reply.status;
        // The reply is wrapped as a BadResponse failure so getMessage words it as it words any
        // other failing status.
        co_return Answer::failed(ApiErrorHandler::getMessage(HttpFailure{HttpFailure::Kind::BadResponse, {}, reply}),
                                 LoadFailure::ofReply(reply));
    }
    // A body that is not JSON is taken as null before "data" is looked up; anything but a list
    // there fails the whole read.
    const Json data = jsonMember(reply.json().value_or(Json(nullptr)), "data");
    QList<Supplier> read;
    QString error = data.is_array() ? QString() : QStringLiteral("no \"data\" list");
    // The loop stops at the first bad entry; its reason is logged and no partial list is returned.
    for (size_t i = 0; error.isEmpty() && i < data.size(); ++i) {
        const std::optional<qint64> id = wholeId(data[i]);
        Json name = jsonMember(data[i], "supplier_business_name");
        // A null supplier_business_name falls back to contact_id; whichever is used must be a
        // text.
        if (name.is_null()) name = jsonMember(data[i], "contact_id");
        if (!id) error = QStringLiteral("data[%1].id is not a whole number").arg(i);
        else if (!name.is_string()) error = QStringLiteral("data[%1] has no name").arg(i);
        else read.append({*id, qs(name.get<std::string>())});
    }
    if (!error.isEmpty()) {
        qWarning().noquote() << "The supplier list cannot be read:" << error;
        co_return Answer::failed(translate(QStringLiteral("server_reply_unreadable")), LoadFailure::brokenReply(error));
    }
    co_return Answer::of(std::move(read));
}

QCoro::Task<HttpResult> PurchasesService::addPurchases(Json body) {
    const Json sent = std::move(body);
    const std::optional<QString> token = System().getToken();
    if (!token) {
        qWarning().noquote() << "ERROR no access token is stored";
        HttpResult none;
        // No token gives an Unexpected failure with no reply and notSent left false; nothing is
        // posted and the purchase list is not marked.
        none.failure = HttpFailure{HttpFailure::Kind::Unexpected, QStringLiteral("no access token is stored"), std::nullopt};
        co_return none;
    }
    // The post goes through DioServiceHelper with the token's headers; the result is adjusted
    // below before it is returned.
    HttpResult result = co_await DioServiceHelper::post(ApiEndPoints::purchases(), sent, getHeader(*token));
    // Answered or not, the server's list may hold the purchase by now.
    ListChanges::mark(ListChanges::List::Purchases);
    // The failure's text names the status or the transport's reason, never the body.
    if (!result.reply) qWarning().noquote() << "ERROR" << result.failure->message;
    // A failing status is a reply too: the caller tells a refusal from a
    // server failure by it.
    if (!result.reply && result.failure && result.failure->reply) result.reply = result.failure->reply;
    // The caller gets a reply for any status the server answered with, and a failure without a
    // reply only when none came.
    co_return result;
}
