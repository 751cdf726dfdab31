#pragma once
#include "json.h"
#include <QMap>
#include <QString>
#include <QStringList>

// The counter's receipt printer ([printer] of the settings file). Kind none
// keeps the system print dialog; network and device send ESC/POS to a
// thermal receipt printer.
struct ReceiptPrinterSettings {
    enum class Kind { None, Network, Device };
    Kind kind = Kind::None;
    QString host;
    quint16 port = 9100;
    QString device;          // a local device file (/dev/usb/lp0); opened for writing only
    int paperMm = 80;        // 58 or 80
    // "auto" (the business language's page), a code page's name ("PC852"),
    // or "raster" (the receipt sent as an image).
    QString codePage = QStringLiteral("auto");
    bool qrCode = true;      // the invoice number as a QR code, else as a CODE128 barcode
    int drawerPin = 0;       // 0 (pin 2) or 1 (pin 5)
    int pulseOnMs = 100;
    int pulseOffMs = 200;
    int timeoutMs = 5000;    // of one job: connect, status, send
    int statusWaitMs = 1500; // how long a status answer is waited for (at most timeoutMs)
    // Characters of font A on a line: 32 on 58 mm, 48 on 80 mm.
    int columns() const { return paperMm == 58 ? 32 : 48; }
    bool enabled() const { return kind != Kind::None; }
    // Reads the values of a [printer] section; what is missing or wrong keeps
    // its default, and each wrong value adds a line to problems.
    static ReceiptPrinterSettings fromValues(const QMap<QString, QString> &values, QStringList *problems = nullptr);
};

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
    // How long (hours) a back-office write whose outcome no lookup could
    // settle is offered for a check: after that its next press asks the
    // user whether to send it again or drop it (pending_offer_hours of the
    // [backoffice] section; 24 by default).
    static int pendingOfferHours;
    // The receipt printer of the counter ([printer] section).
    static ReceiptPrinterSettings receiptPrinter;
    // How many pages of one download (the catalogue, the customer list) are
    // asked for at a time once their number is known: pages_in_flight of the
    // [network] section, 1 to 8 (3 by default; 1 asks page after page).
    static int pagesInFlight;
    // The largest server reply taken, in MB: max_reply_mb of the [network]
    // section for records (32 by default), max_list_page_mb for a page of a
    // server list (8 by default, and never above max_reply_mb), and
    // max_catalogue_reply_mb for a catalogue page (256 by default: a page of
    // 100,000 variations is about 95 MB). A longer reply fails its request.
    static int maxReplyMb;
    static int maxCatalogueReplyMb;
    // A page of a server list (a screen's list, ten to fifty records).
    static int maxListPageMb;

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
    // Only a regular file of at most 1 MB is read, once; other users being
    // able to read a file that holds the client secret is warned about.
    static QString load(const QString &path = {});
    // A value of the settings file as load() read it (empty when absent):
    // every part of the program reads its settings from that one file.
    static QString setting(const QString &section, const QString &key);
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
