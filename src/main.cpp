#include "config.h"
#include "pages/start_up.h"
#include "platform/app_log.h"
#include "platform/secret_store.h"
#include "platform/secret_memory.h"
#include "tillvoro_version.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {
// The program's options. --help and --version come from Qt's parser.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption settings{QStringList{QStringLiteral("settings")},
                                QStringLiteral("Read the server and the other settings from FILE (an INI file) in "
                                               "place of $TILLVORO_SETTINGS or the per-user settings file."),
                                QStringLiteral("FILE")};
    QCommandLineOption storeSecret{QStringList{QStringLiteral("store-client-secret")},
                                   QStringLiteral("Read the client secret from standard input, store it in the system "
                                                  "keychain for the server of the settings file, and leave.")};
    Options() {
        parser.setApplicationDescription(QStringLiteral("Tillvoro Desk, a point-of-sale client for the shop's back end."));
        parser.addOption(settings);
        parser.addOption(storeSecret);
    }
    // The settings file the command line names (empty: $TILLVORO_SETTINGS or the per-user file).
    QString settingsPath() const {
        return parser.isSet(settings) ? QDir::current().absoluteFilePath(parser.value(settings)) : QString();
    }
};

// --store-client-secret: the secret typed or piped in goes to the keychain
// entry of the settings file's server, where the start finds it when the
// settings file holds no client_secret.
int storeClientSecret(int argc, char *argv[], const Options &options) {
    QCoreApplication console(argc, argv);
    Config::load(options.settingsPath());
    if (!QFileInfo(Config::settingsFile()).isFile()) {
        std::fprintf(stderr, "tillvoro-desk: no settings file %s to name the server\n", qPrintable(Config::settingsFile()));
        return 1;
    }
    if (!SecretStore::available()) {
        std::fprintf(stderr, "tillvoro-desk: no system keychain runs in this session; keep client_secret in %s\n",
                     qPrintable(Config::settingsFile()));
        return 1;
    }
    const QString secret = QTextStream(stdin).readLine().trimmed();
    if (secret.isEmpty()) {
        std::fprintf(stderr, "tillvoro-desk: no client secret on standard input\n");
        return 1;
    }
    if (!QCoro::waitFor(SecretStore::write(SecretStore::clientSecretName(Config::baseUrl), secret.toUtf8()))) {
        std::fprintf(stderr, "tillvoro-desk: the keychain did not store the client secret\n");
        return 1;
    }
    std::printf("client secret stored in the system keychain for %s\n", qPrintable(Config::baseUrl));
    return 0;
}

// The toolkit's own options (QGuiApplication's, QApplication's and the X11
// platform's), so that the command line is checked whole before any display
// is asked for: the first with a value, the second without.
const char *const kToolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry", "qwindowicon",
    "icon", "qwindowtitle", "title", "session", "display", "name", "style", "stylesheet", "qmljsdebugger"};
const char *const kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "visual"};

QStringList argumentList(int argc, char *argv[]) {
    QStringList list;
    for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
    return list;
}
}  // namespace

int main(int argc, char *argv[]) {
    // The password, the client secret and the token pass through memory: no
    // core file of a crash may keep them.
    SecretMemory::disableCoreDumps();
    QCoreApplication::setApplicationName(QStringLiteral("tillvoro-desk"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tillvoro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TILLVORO_VERSION));
    {
        // The whole command line is checked before any window system is
        // asked for, so --help, --version and a mistake are answered without
        // a display. The toolkit's options (-platform, -style, ...) are known
        // here and passed on; Qt's parser reads single-dash words as long
        // options in this pass, as the toolkit does.
        Options early;
        early.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const char *name : kToolkitOptionsWithValue) {
            QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            early.parser.addOption(option);
        }
        for (const char *name : kToolkitFlags) {
            QCommandLineOption option(QString::fromLatin1(name));
            option.setFlags(QCommandLineOption::HiddenFromHelp);
            early.parser.addOption(option);
        }
        const bool parsed = early.parser.parse(argumentList(argc, argv));
        const bool helpAll = early.parser.isSet(QStringLiteral("help-all"));
        if (early.parser.isSet(early.help) || early.parser.isSet(early.version) || helpAll) {
            QCoreApplication console(argc, argv);  // the program's name for the usage line
            if (helpAll) early.parser.process(console);  // with Qt's own options; prints and leaves
            if (early.parser.isSet(early.version)) early.parser.showVersion();  // leaves
            early.parser.showHelp();  // leaves
        }
        if (!parsed) {
            std::fprintf(stderr, "tillvoro-desk: %s\n", qPrintable(early.parser.errorText()));
            return 1;
        }
        if (!early.parser.positionalArguments().isEmpty()) {
            std::fprintf(stderr, "tillvoro-desk: unexpected argument '%s'; see --help\n",
                         qPrintable(early.parser.positionalArguments().constFirst()));
            return 1;
        }
        if (early.parser.isSet(early.settings) && early.parser.value(early.settings).isEmpty()) {
            std::fprintf(stderr, "tillvoro-desk: --settings needs the path of a file\n");
            return 1;
        }
        if (early.parser.isSet(early.storeSecret)) return storeClientSecret(argc, argv, early);
        // X11, the default platform outside a Wayland session, needs a
        // display: its absence is told here, where the toolkit would abort.
        // Other platforms (Wayland, a framebuffer, offscreen) are left to it.
        const QString platform = (early.parser.isSet(QStringLiteral("platform"))
                                      ? early.parser.value(QStringLiteral("platform"))
                                      : qEnvironmentVariable("QT_QPA_PLATFORM"))
                                     .section(';', 0, 0)
                                     .section(':', 0, 0);
        const bool x11 = platform == QLatin1String("xcb") ||
                         (platform.isEmpty() && qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland") &&
                          qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
        if (x11 && qEnvironmentVariableIsEmpty("DISPLAY") && !early.parser.isSet(QStringLiteral("display"))) {
            std::fprintf(stderr, "tillvoro-desk: no display (DISPLAY is unset); start it in a desktop session, or "
                                 "name a platform with -platform\n");
            return 1;
        }
    }
    AppLog::install();  // from here on every message also goes into the log file
    QApplication app(argc, argv);
    // The window belongs to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tillvoro.Desk"));
    Options options;
    options.parser.process(app);  // checked above; the toolkit took its own options out
    // The command line wins over $TILLVORO_SETTINGS, which wins over the per-user file.
    Config::load(options.settingsPath());  // the settings file, before anything reads Config
    return StartUp::exec(app);
}
