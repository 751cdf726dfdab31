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

    // Reads base_url, client_id and client_secret from an INI settings file.
    // The path is $TILLVORO_SETTINGS when set, else the per-user config file.
    // Returns the file read.
    static QString load(const QString &path = {});
    static QString defaultSettingsPath();
    // Used by tests and the demo run.
    static void set(const QString &baseUrl, const QString &clientId, const QString &clientSecret);

private:
    static QString s_clientId;
    static QString s_clientSecret;
};
