/*
 * Opens addresses through a replaceable handler or the system's desktop services, and builds tel:
 * and click-to-chat links from phone numbers given as text.
 */
#include "platform/url_launcher.h"
#include <QDesktopServices>

namespace {
UrlLauncher::Handler &handler() {
    static UrlLauncher::Handler h;
    return h;
}
}  // namespace

bool UrlLauncher::launch(const QUrl &url) {
    if (!url.isValid()) return false;
    // A handler that is set replaces the system entirely; invalid addresses never reach it.
    if (handler()) return handler()(url);
    return QDesktopServices::openUrl(url);
}

void UrlLauncher::setHandler(Handler h) { handler() = std::move(h); }

std::optional<QUrl> UrlLauncher::telLink(const QString &number) {
    if (number.isEmpty()) return std::nullopt;
    const QByteArray encoded = QUrl::toPercentEncoding(number, QByteArrayLiteral("+"));
    return QUrl::fromEncoded(QByteArrayLiteral("tel:") + encoded, QUrl::StrictMode);
}

std::optional<QUrl> UrlLauncher::chatLink(const QString &number) {
    QString kept;
    // A "+" is kept only as the first character kept and only when the trimmed number starts with
    // it: " +44 (20) 7946" gives "+44207946".
    for (const QChar c : number) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) kept.append(c);
        else if (c == QLatin1Char('+') && kept.isEmpty() && !number.trimmed().isEmpty() &&
                 number.trimmed().startsWith(QLatin1Char('+')))
            kept.append(c);
    }
    if (kept.isEmpty() || kept == QLatin1String("+")) return std::nullopt;
    return QUrl(chatBaseUrl() + kept, QUrl::StrictMode);
}
