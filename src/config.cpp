/*
 * Holds the program's settings as static members of Config, seeded with built-in defaults and
 * overwritten by load() from an INI file or by set(). load() reads the file with readSettingsText
 * and parses it with parseSections into g_sections. It then copies the known keys into the
 * statics, keeping the current value for any key that is missing or invalid; setting() answers
 * later lookups from the same g_sections. A Config instance builds its image addresses from
 * baseUrl when constructed, so load() or set() must come first for those to point at the
 * configured server.
 */
#include "config.h"
#include <QDebug>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <optional>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString Config::baseUrl = QStringLiteral("http://127.0.0.1:8080");
QString Config::mapSearchUrl = QStringLiteral("https://maps.google.com/maps");
int Config::serverWorkMinutes = 15;
int Config::pendingOfferHours = 24;
ReceiptPrinterSettings Config::receiptPrinter;
int Config::pagesInFlight = 3;
int Config::maxReplyMb = 32;
int Config::maxCatalogueReplyMb = 256;
int Config::maxListPageMb = 8;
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
    // Each row holds the language code, the country code (empty when none) and the name shown; the
    // rows become the languages JSON list below.
    const char *choices[][3] = {
        {"en", "US", "English"},   {"ar", "", "العربي"},     {"de", "", "Deutsch"},
        {"fr", "", "Français"},    {"es", "", "Español"},  {"tr", "", "Türkçe"},
        {"id", "", "Indonesian"},  {"be", "", "Bengali"},   {"ch", "", "Chinese"},
        {"it", "", "Italian"},     {"my", "", "မြန်မာ"},
    };
    languages = Json::array();
    for (auto &c : choices)
        languages.push_back(Json{{"languageCode", c[0]}, {"countryCode", c[1]}, {"name", c[2]}});
}

QString Config::defaultSettingsPath() {
    // A non-empty TILLVORO_SETTINGS overrides the per-user config location.
    const QString env = qEnvironmentVariable("TILLVORO_SETTINGS");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/tillvoro-desk.ini";
}

namespace {
using Sections = QMap<QString, QMap<QString, QString>>;  // section (lower case) -> key -> value
// Replaced whole by each load(); setting() and readSection read from it, so they return nothing
// before load() has run or when the file could not be read.
Sections g_sections;  // the settings file as load() read it

// The largest settings file read: a hand-written file is a few KB.
constexpr qint64 kMaxSettingsBytes = 1 << 20;

// The text of a settings file, or nullopt when it cannot be read: only a
// regular file of at most kMaxSettingsBytes is read (a FIFO or a device would
// hold the start for good). Opened without waiting, then checked, so what is
// read is what was checked.
std::optional<QByteArray> readSettingsText(const QString &file, bool *othersMayRead) {
#ifndef Q_OS_UNIX
    const QFileInfo info(file);
    if (!info.exists()) return std::nullopt;
    if (!info.isFile() || info.size() > kMaxSettingsBytes) {
        qWarning().noquote() << "Settings file" << file << "is no regular file of at most" << kMaxSettingsBytes
                             << "bytes; it is not read";
        return std::nullopt;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    *othersMayRead = false;
    // Reads at most the limit, in case the file grew after its size was checked.
    return f.read(kMaxSettingsBytes);
#else
    const QByteArray name = QFile::encodeName(file);
    // O_NONBLOCK keeps open from waiting on a FIFO with no writer. The type and size checks then
    // run through fstat on this same descriptor, so the file that is read is the file that was
    // checked.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    const auto closeIt = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        qWarning().noquote() << "Settings file" << file << "is not a regular file; it is not read";
        return std::nullopt;
    }
    if (st.st_size > kMaxSettingsBytes) {
        qWarning().noquote() << "Settings file" << file << "is larger than" << kMaxSettingsBytes << "bytes; it is not read";
        return std::nullopt;
    }
    *othersMayRead = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
    QByteArray text(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    // Reads until st_size bytes have arrived. An interrupted read is retried; an early end of file
    // or an error stops the loop, and the text is then cut to what was read.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    text.truncate(got);
    return text;
#endif
}

// The sections of an INI text. QSettings would end a value at ";" or "#";
// here an unquoted value is the rest of the line, trimmed, and a quoted one
// the text between the quotes (\" and \\ inside stand for " and \).
Sections parseSections(const QByteArray &text) {
    Sections sections;
    QString section;
    const QStringList lines = QString::fromUtf8(text).split('\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#')) continue;
        // Section names are lowered, so [Printer] and [printer] fill the same map.
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const int eq = line.indexOf('=');
        // Lines before any section, and lines with nothing before "=", are dropped.
        if (section.isEmpty() || eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // For example, key = "a\"b;c" gives a"b;c, and key = a;b stays a;b, since no comment is
        // cut from a value.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            const QString quoted = value.mid(1, value.size() - 2);
            value.clear();
            for (int i = 0; i < quoted.size(); ++i) {
                // A backslash takes the next character literally; a backslash at the very end is
                // kept as it is.
                if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
                value += quoted[i];
            }
        }
        // A repeated key in one section keeps its last value.
        sections[section].insert(key, value);
    }
    return sections;
}

QMap<QString, QString> readSection(const QString &section) { return g_sections.value(section.toLower()); }
}  // namespace

QString Config::setting(const QString &section, const QString &key) {
    return g_sections.value(section.toLower()).value(key);
}

// Each value is checked on its own: an empty one keeps the default, and a bad one adds a line to
// problems (when given) and also keeps the default.
ReceiptPrinterSettings ReceiptPrinterSettings::fromValues(const QMap<QString, QString> &values, QStringList *problems) {
    ReceiptPrinterSettings s;
    auto complain = [problems](const QString &text) {
        if (problems) *problems << text;
    };
    auto number = [&](const char *key, int low, int high, int &into) {
        const QString text = values.value(QLatin1String(key)).trimmed();
        if (text.isEmpty()) return;
        bool ok = false;
        const int v = text.toInt(&ok);
        if (ok && v >= low && v <= high) into = v;
        else complain(QStringLiteral("%1 must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(low).arg(high));
    };
    const QString kind = values.value(QStringLiteral("kind")).trimmed().toLower();
    if (kind == QLatin1String("network")) s.kind = Kind::Network;
    else if (kind == QLatin1String("device")) s.kind = Kind::Device;
    else if (!kind.isEmpty() && kind != QLatin1String("none")) complain(QStringLiteral("kind must be none, network or device"));
    s.host = values.value(QStringLiteral("host")).trimmed();
    // number writes an int, so the port passes through one and is narrowed back; its range of 1 to
    // 65535 always fits in quint16.
    int port = s.port;
    number("port", 1, 65535, port);
    s.port = quint16(port);
    s.device = values.value(QStringLiteral("device")).trimmed();
    number("paper_mm", 58, 80, s.paperMm);
    // number accepts 58 to 80, but only the two ends are paper widths: 70 is reported and becomes
    // 80.
    if (s.paperMm != 58 && s.paperMm != 80) {
        complain(QStringLiteral("paper_mm must be 58 or 80"));
        s.paperMm = 80;
    }
    const QString page = values.value(QStringLiteral("code_page")).trimmed();
    if (!page.isEmpty()) s.codePage = page;
    const QString code = values.value(QStringLiteral("invoice_code")).trimmed().toLower();
    // Only "barcode" changes the default; "qr" and an empty value leave it.
    if (code == QLatin1String("barcode")) s.qrCode = false;
    else if (!code.isEmpty() && code != QLatin1String("qr")) complain(QStringLiteral("invoice_code must be qr or barcode"));
    number("drawer_pin", 0, 1, s.drawerPin);
    number("pulse_on_ms", 2, 510, s.pulseOnMs);
    number("pulse_off_ms", 2, 510, s.pulseOffMs);
    number("timeout_ms", 500, 60000, s.timeoutMs);
    number("status_wait_ms", 100, 60000, s.statusWaitMs);
    // A printer kind without its host or device is reported and switched to None rather than kept
    // half set up.
    if (s.kind == Kind::Network && s.host.isEmpty()) {
        complain(QStringLiteral("a network printer needs a host"));
        s.kind = Kind::None;
    }
    if (s.kind == Kind::Device && s.device.isEmpty()) {
        complain(QStringLiteral("a device printer needs a device"));
        s.kind = Kind::None;
    }
    return s;
}

QString Config::settingsFile() { return s_settingsFile.isEmpty() ? defaultSettingsPath() : s_settingsFile; }

bool Config::isConfigured() { return s_configured; }

QString Config::load(const QString &path) {
    const QString file = path.isEmpty() ? defaultSettingsPath() : path;
    // Stored before reading, so settingsFile() names this file even when it is missing or
    // unreadable.
    s_settingsFile = file;
    bool othersMayRead = false;
    const std::optional<QByteArray> text = readSettingsText(file, &othersMayRead);
    // An unreadable file leaves no sections, so every key below falls back to the value already
    // held.
    g_sections = text ? parseSections(*text) : Sections();
    const QMap<QString, QString> server = readSection(QStringLiteral("server"));
    if (othersMayRead && !server.value(QStringLiteral("client_secret")).isEmpty())
        qWarning().noquote() << "Settings file" << file
                             << "holds the client secret and other users may read it; make it readable by its owner "
                                "only (chmod 600)";
    // Trailing slashes are chopped so that paths can be appended: a base ending in "x/api//"
    // becomes "x/api".
    QString url = server.value(QStringLiteral("base_url"), baseUrl).trimmed();
    while (url.endsWith('/')) url.chop(1);
    baseUrl = url;
    s_clientId = server.value(QStringLiteral("client_id"), s_clientId);
    s_clientSecret = server.value(QStringLiteral("client_secret"), s_clientSecret);
    // Being configured needs a base_url written in this file, not the built-in one, plus a client
    // secret taken from the file or kept from before.
    s_configured = !server.value(QStringLiteral("base_url")).trimmed().isEmpty() && !s_clientSecret.isEmpty();
    const QString maps = readSection(QStringLiteral("maps")).value(QStringLiteral("search_url")).trimmed();
    if (!maps.isEmpty()) mapSearchUrl = maps;
    bool minutesOk = false;
    const int minutes = readSection(QStringLiteral("sales")).value(QStringLiteral("server_work_minutes")).toInt(&minutesOk);
    // Zero, negative or non-numeric minutes keep the current value; the offer hours below follow
    // the same rule.
    if (minutesOk && minutes > 0) serverWorkMinutes = minutes;
    bool hoursOk = false;
    const int hours = readSection(QStringLiteral("backoffice")).value(QStringLiteral("pending_offer_hours")).toInt(&hoursOk);
    if (hoursOk && hours > 0) pendingOfferHours = hours;
    QStringList problems;
    receiptPrinter = ReceiptPrinterSettings::fromValues(readSection(QStringLiteral("printer")), &problems);
    for (const QString &problem : problems) qWarning().noquote() << "Settings file" << file << "[printer]:" << problem;
    bool pagesOk = false;
    const QMap<QString, QString> network = readSection(QStringLiteral("network"));
    const int pages = network.value(QStringLiteral("pages_in_flight")).toInt(&pagesOk);
    // Clamped rather than rejected: 0 becomes 1 and 20 becomes 8, while a non-numeric value leaves
    // it unchanged.
    if (pagesOk) pagesInFlight = qBound(1, pages, 8);
    auto megabytes = [&](const char *key, int &into) {
        const QString v = network.value(QLatin1String(key)).trimmed();
        if (v.isEmpty()) return;
        bool ok = false;
        const int mb = v.toInt(&ok);
        // A value outside 1 to 4096, or one that is not a number, logs a warning and keeps the
        // current limit.
        if (ok && mb >= 1 && mb <= 4096) into = mb;
        else qWarning().noquote() << "Settings file" << file << "[network]:" << key << "must be a whole number from 1 to 4096";
    };
    megabytes("max_reply_mb", maxReplyMb);
    megabytes("max_catalogue_reply_mb", maxCatalogueReplyMb);
    megabytes("max_list_page_mb", maxListPageMb);
    return file;
}

void Config::set(const QString &url, const QString &clientId, const QString &clientSecret) {
    // Applies the same trailing-slash rule as load(); the parsed sections stay as they are, so
    // setting() still answers from the last file read.
    baseUrl = url;
    while (baseUrl.endsWith('/')) baseUrl.chop(1);
    s_clientId = clientId;
    s_clientSecret = clientSecret;
    s_configured = !baseUrl.isEmpty() && !clientSecret.isEmpty();
}
