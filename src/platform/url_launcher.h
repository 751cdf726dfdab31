#pragma once
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Opens web pages, telephone links and chat links with the system's handler
// (the browser, the phone or chat application). Tests put a recorder in its
// place.
class UrlLauncher {
public:
    using Handler = std::function<bool(const QUrl &)>;

    // Hands the address to the system; false when nothing could open it.
    static bool launch(const QUrl &url);
    // Replaces the system handler (empty: the system's again).
    static void setHandler(Handler handler);

    // "tel:" link of a number as the server sent it; every character other
    // than unreserved ones and "+" is percent-encoded. nullopt for an empty text.
    static std::optional<QUrl> telLink(const QString &number);
    // Click-to-chat link of a number: only its digits (and a leading "+") are
    // kept; nullopt when no digit is left.
    static std::optional<QUrl> chatLink(const QString &number);
    static QString chatBaseUrl() { return QStringLiteral("https://wa.me/"); }
};
