/*
 * Finds the public address by a plain GET to an echo URL. The installed lookup defaults lazily to
 * EchoServiceLookup. The URL comes from the process override first, then the [network] ip_echo_url
 * setting, then the default. The timeout defaults to 15000 ms, and each thread uses its own
 * QNetworkAccessManager.
 */
#include "platform/public_ip.h"
#include "config.h"
#include <QCoroNetworkReply>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadStorage>
#include <QUrl>

namespace {
std::shared_ptr<PublicIpLookup> &installedLookup() {
    static std::shared_ptr<PublicIpLookup> l;
    return l;
}
QString &urlOverride() {
    static QString u;
    return u;
}
int &timeout() {
    static int ms = 15000;
    return ms;
}
QNetworkAccessManager &manager() {
    static QThreadStorage<QNetworkAccessManager *> managers;
    // QObjects belong to the thread that creates them, so each thread gets its own manager;
    // managers are never deleted.
    if (!managers.hasLocalData()) managers.setLocalData(new QNetworkAccessManager);
    return *managers.localData();
}
}  // namespace

PublicIpLookup &PublicIpLookup::instance() {
    if (!installedLookup()) installedLookup() = std::make_shared<EchoServiceLookup>();
    return *installedLookup();
}

void PublicIpLookup::setInstance(std::shared_ptr<PublicIpLookup> lookup) { installedLookup() = std::move(lookup); }

QString PublicIpLookup::echoUrl() {
    if (!urlOverride().isEmpty()) return urlOverride();
    const QString url = Config::setting(QStringLiteral("network"), QStringLiteral("ip_echo_url")).trimmed();
    return url.isEmpty() ? defaultEchoUrl() : url;
}

void PublicIpLookup::setEchoUrl(const QString &url) { urlOverride() = url; }

int PublicIpLookup::timeoutMs() { return timeout(); }
// Zero or a negative value resets the timeout to 15000 ms.
void PublicIpLookup::setTimeoutMs(int ms) { timeout() = ms > 0 ? ms : 15000; }

// The trimmed text is returned as sent, not as QHostAddress normalises it; more than 64 characters
// is rejected before parsing.
std::optional<QString> PublicIpLookup::addressOf(const QByteArray &answer) {
    const QString text = QString::fromUtf8(answer).trimmed();
    if (text.isEmpty() || text.size() > 64) return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(text)) return std::nullopt;
    return text;
}

QCoro::Task<std::optional<QString>> EchoServiceLookup::lookup() {
    const QUrl url(echoUrl());
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        qWarning().noquote() << "IP lookup: the echo service address is no web address:" << url.toString();
        co_return std::nullopt;
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/plain");
    request.setTransferTimeout(timeoutMs());
    std::unique_ptr<QNetworkReply> reply(manager().get(request));
    // An address is a few bytes: a longer answer is no address, and not read.
    QNetworkReply *raw = reply.get();
    bool tooLong = false;
    // total is -1 when the length is unknown; taking the max also catches a declared length above
    // 4096 before the bytes arrive. tooLong is captured by reference, which holds because the
    // reply, and with it this connection, is destroyed before the coroutine frame.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLong](qint64 received, qint64 total) {
        if (qMax(received, total) <= 4096) return;
        tooLong = true;
        raw->abort();
    });
    // -1 sets no limit here; the request's transfer timeout bounds the wait instead.
    if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished(std::chrono::milliseconds(-1));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is 0 when no HTTP response came (refused connection, timeout), so the network
    // error is logged instead.
    if (status != 200) {
        qWarning().noquote() << "IP lookup failed:" << (status ? QStringLiteral("status %1").arg(status) : reply->errorString());
        co_return std::nullopt;
    }
    const std::optional<QString> address = tooLong ? std::nullopt : addressOf(reply->readAll());
    if (!address) qWarning().noquote() << "IP lookup: the echo service answered no IP address";
    co_return address;
}
