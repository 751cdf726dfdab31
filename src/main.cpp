#include "config.h"
#include "pages/start_up.h"
#include "platform/secret_memory.h"
#include "tillvoro_version.h"
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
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
    Options() {
        parser.setApplicationDescription(QStringLiteral("Tillvoro Desk, a point-of-sale client for the shop's back end."));
        parser.addOption(settings);
    }
};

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
        // --help and --version are answered before any window system is
        // asked for, so they work without a display. Other mistakes are told
        // after the toolkit took its own options (-platform, -style, ...).
        Options early;
        (void)early.parser.parse(argumentList(argc, argv));
        const bool helpAll = early.parser.isSet(QStringLiteral("help-all"));
        if (early.parser.isSet(early.help) || early.parser.isSet(early.version) || helpAll) {
            QCoreApplication console(argc, argv);  // the program's name for the usage line
            if (helpAll) early.parser.process(console);  // with Qt's own options; prints and leaves
            if (early.parser.isSet(early.version)) early.parser.showVersion();  // leaves
            early.parser.showHelp();  // leaves
        }
    }
    QApplication app(argc, argv);
    // The window belongs to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tillvoro.Desk"));
    Options options;
    options.parser.process(app);  // a wrong option: says so and leaves with 1
    if (!options.parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tillvoro-desk: unexpected argument '%s'; see --help\n",
                     qPrintable(options.parser.positionalArguments().constFirst()));
        return 1;
    }
    if (options.parser.isSet(options.settings) && options.parser.value(options.settings).isEmpty()) {
        std::fprintf(stderr, "tillvoro-desk: --settings needs the path of a file\n");
        return 1;
    }
    // The command line wins over $TILLVORO_SETTINGS, which wins over the per-user file.
    const QString settings = options.parser.isSet(options.settings)
                                 ? QDir::current().absoluteFilePath(options.parser.value(options.settings))
                                 : QString();
    Config::load(settings);  // the settings file, before anything reads Config
    return StartUp::exec(app);
}
