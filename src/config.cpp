#include "config.h"
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QDir>

QString Config::baseUrl = QStringLiteral("http://127.0.0.1:8080");
QString Config::mapSearchUrl = QStringLiteral("https://maps.google.com/maps");
int Config::serverWorkMinutes = 15;
int Config::pagesInFlight = 3;
QString Config::s_clientId = QStringLiteral("16");
QString Config::s_clientSecret;
QString Config::s_settingsFile;
bool Config::s_configured = false;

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

namespace {
// The values of one section of an INI file. QSettings would end a value at
// ";" or "#"; here an unquoted value is the rest of the line, trimmed, and a
// quoted one the text between the quotes (\" and \\ inside stand for " and \).
QMap<QString, QString> readSection(const QString &file, const QString &section) {
    QMap<QString, QString> values;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            inSection = line.mid(1, line.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inSection || eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            const QString quoted = value.mid(1, value.size() - 2);
            value.clear();
            for (int i = 0; i < quoted.size(); ++i) {
                if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
                value += quoted[i];
            }
        }
        values.insert(key, value);
    }
    return values;
}
}  // namespace

QString Config::settingsFile() { return s_settingsFile.isEmpty() ? defaultSettingsPath() : s_settingsFile; }

bool Config::isConfigured() { return s_configured; }

QString Config::load(const QString &path) {
    const QString file = path.isEmpty() ? defaultSettingsPath() : path;
    s_settingsFile = file;
    const QMap<QString, QString> server = readSection(file, QStringLiteral("server"));
    QString url = server.value(QStringLiteral("base_url"), baseUrl).trimmed();
    while (url.endsWith('/')) url.chop(1);
    baseUrl = url;
    s_clientId = server.value(QStringLiteral("client_id"), s_clientId);
    s_clientSecret = server.value(QStringLiteral("client_secret"), s_clientSecret);
    s_configured = !server.value(QStringLiteral("base_url")).trimmed().isEmpty() && !s_clientSecret.isEmpty();
    const QString maps = readSection(file, QStringLiteral("maps")).value(QStringLiteral("search_url")).trimmed();
    if (!maps.isEmpty()) mapSearchUrl = maps;
    bool minutesOk = false;
    const int minutes = readSection(file, QStringLiteral("sales")).value(QStringLiteral("server_work_minutes")).toInt(&minutesOk);
    if (minutesOk && minutes > 0) serverWorkMinutes = minutes;
    bool pagesOk = false;
    const int pages = readSection(file, QStringLiteral("network")).value(QStringLiteral("pages_in_flight")).toInt(&pagesOk);
    if (pagesOk) pagesInFlight = qBound(1, pages, 8);
    return file;
}

void Config::set(const QString &url, const QString &clientId, const QString &clientSecret) {
    baseUrl = url;
    while (baseUrl.endsWith('/')) baseUrl.chop(1);
    s_clientId = clientId;
    s_clientSecret = clientSecret;
    s_configured = !baseUrl.isEmpty() && !clientSecret.isEmpty();
}
