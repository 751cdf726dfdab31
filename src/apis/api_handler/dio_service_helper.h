#pragma once
#include "apis/http.h"
#include <QUrlQuery>

// Requests with base options: the server root in front of an API path,
// default headers, JSON replies. A status outside 200..299 is a bad-response
// failure that carries the reply.
class DioServiceHelper {
public:
    static QCoro::Task<HttpResult> getData(QString path, HeaderList headers, QUrlQuery query = {});
    static QCoro::Task<HttpResult> post(QString path, Json body, HeaderList headers);
};
