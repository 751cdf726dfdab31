#pragma once
#include "json.h"
#include <QString>
#include <QStringList>

// Fixed values of the installation. The server root and the OAuth client
// credentials come from the settings file (see Config::load); everything else
// here is fixed.
class Config {
public:
    Config();

    // The server root: scheme and host (and port), no trailing slash.
    static QString baseUrl;
    // The web map search that the visit list opens ("?q=" and the place
    // follow): search_url of the [maps] section.
    static QString mapSearchUrl;
    // How long (minutes) the server may still be at work on a sale it was
    // sent without answering: until a lookup made that long after the send
    // still does not find the sale, it is not sent again
    // (server_work_minutes of the [sales] section; 15 by default).
    static int serverWorkMinutes;
    // How many pages of one download (the catalogue, the customer list) are
    // asked for at a time once their number is known: pages_in_flight of the
    // [network] section, 1 to 8 (3 by default; 1 asks page after page).
    static int pagesInFlight;

    QString clientId;
    QString clientSecret;   // never shown or logged
    QString noDataImage;
    QString businessDefaultImage;
    bool showFieldForce = false;
    // Minutes between runs of the periodic call-log check (cron "*/N").
    static constexpr int jobIntervalMinutes = 15;
    QString defaultLanguage = QStringLiteral("en");
    QStringList languageCodes;
    QStringList supportedLocales;  // "en_US", "ar", ...
    Json languages;                // [{languageCode, countryCode, name}, ...]

    // Reads base_url, client_id and client_secret of the [server] section of
    // an INI settings file. The path is $TILLVORO_SETTINGS when set, else the
    // per-user config file. A value is the whole rest of its line (so a
    // secret may hold ";" or "#"), or the text between double quotes when it
    // is quoted. Returns the file read.
    static QString load(const QString &path = {});
    static QString defaultSettingsPath();
    // The settings file that load() read (the default path before it).
    static QString settingsFile();
    // Whether a server address and a client secret were supplied (by the
    // settings file or set()); without them no sign-in can succeed.
    static bool isConfigured();
    // Used by tests and the demo run.
    static void set(const QString &baseUrl, const QString &clientId, const QString &clientSecret);

private:
    static QString s_clientId;
    static QString s_clientSecret;
    static QString s_settingsFile;
    static bool s_configured;
};
