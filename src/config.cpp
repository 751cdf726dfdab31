#include "config.h"
#include <QSettings>
#include <QStandardPaths>
#include <QDir>

QString Config::baseUrl = QStringLiteral("http://127.0.0.1:8080");
QString Config::s_clientId = QStringLiteral("16");
QString Config::s_clientSecret;

Config::Config()
    : clientId(s_clientId),
      clientSecret(s_clientSecret),
      noDataImage(baseUrl + "/Uploads/mobile/no_data.jpg"),
      businessDefaultImage(baseUrl + "/Uploads/business_default.jpg"),
      languageCodes{"en", "ar", "de", "fr", "es", "tr", "id", "my", "be", "ch", "it"},
      supportedLocales{"en_US", "ar", "de", "fr", "es", "tr", "id", "my", "be", "ch", "it"} {
    const char *choices[][3] = {
        {"en", "US", "English"},   {"ar", "", "العربي"},     {"de", "", "Deutsche"},
        {"fr", "", "Français"},    {"es", "", "Española"},  {"tr", "", "Türkçe"},
        {"id", "", "Indonesian"},  {"be", "", "Bengali"},   {"ch", "", "Chinese"},
        {"it", "", "Italian"},     {"my", "", "မြန်မာ"},
    };
    languages = Json::array();
    for (auto &c : choices)
        languages.push_back(Json{{"languageCode", c[0]}, {"countryCode", c[1]}, {"name", c[2]}});
}

QString Config::defaultSettingsPath() {
    const QString env = qEnvironmentVariable("TILLVORO_SETTINGS");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/tillvoro-desk.ini";
}

QString Config::load(const QString &path) {
    const QString file = path.isEmpty() ? defaultSettingsPath() : path;
    QSettings s(file, QSettings::IniFormat);
    QString url = s.value("server/base_url", baseUrl).toString().trimmed();
    while (url.endsWith('/')) url.chop(1);
    baseUrl = url;
    s_clientId = s.value("server/client_id", s_clientId).toString();
    s_clientSecret = s.value("server/client_secret", s_clientSecret).toString();
    return file;
}

void Config::set(const QString &url, const QString &clientId, const QString &clientSecret) {
    baseUrl = url;
    while (baseUrl.endsWith('/')) baseUrl.chop(1);
    s_clientId = clientId;
    s_clientSecret = clientSecret;
}
