#include "pages/start_up.h"
#include "helpers/helper.h"
#include "locale/app_language.h"
#include "models/database.h"
#include "locale/my_localizations.h"
#include "platform/barcode_scanner.h"
#include "platform/app_log.h"
#include "platform/instance_lock.h"
#include "platform/secret_store.h"
#include "platform/print_service.h"
#include "ui/unsettled_write_choice.h"
#include "ui/platform/barcode_scan_dialog.h"
#include "ui/platform/photo_dialog.h"
#include "ui/platform/system_print_service.h"
#include "ui/platform/window_service.h"
#include "ui/app_hooks.h"
#include "ui/app_theme.h"
#include "pages/my_app.h"
#include "ui/startup_report.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcStartUp, "tillvoro.startup")

namespace StartUp {
namespace {
void prepareToolkit() {
    static bool done = false;
    if (done) return;
    done = true;
    // Amounts and dates use the en_US number format whatever the language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) AppTheme::apply(*app);
    // The window's icon: the installed one of the desktop's theme, else the one inside the program.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("com.tillvoro.Desk"), QIcon(QStringLiteral(":/packaging/com.tillvoro.Desk.svg"))));
}

bool g_secretsPending = false;
QList<std::function<void()>> &whenSecretsKnown() {
    static QList<std::function<void()>> actions;
    return actions;
}

QString windowPlaceFile() { return AppLog::stateFolder() + "/window-place"; }

// Another client of this user runs already and did not answer the hand-over:
// say so, in the user's language, and leave.
int refuseSecondInstance(const InstanceLock &lock) {
    prepareToolkit();
    std::unique_ptr<QMessageBox> box = refusalBox();
    std::fprintf(stderr, "%s (process %lld)\n", qPrintable(box->text()), static_cast<long long>(lock.holder()));
    std::fflush(stderr);
    box->exec();
    return 2;
}
}  // namespace

std::unique_ptr<QMessageBox> refusalBox() {
    AppLanguage language;
    language.fetchLocale();
    auto table = AppLocalizationsDelegate::load(AppLocalizationsDelegate::resolve(language.appLocale()));
    if (!table) table = AppLocalizationsDelegate::load(QStringLiteral("en"));
    // The box's own words ("OK") and its direction follow the language too.
    const QString code = table ? table->languageCode() : QStringLiteral("en");
    AppLanguage::installToolkitTexts(code);
    QApplication::setLayoutDirection(AppLanguage::isRightToLeft(code) ? Qt::RightToLeft : Qt::LeftToRight);
    const QString english = QStringLiteral("Tillvoro Desk is already running for this user.");
    const QString text = table ? table->translate(QStringLiteral("already_running"), english) : english;
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Tillvoro Desk"), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("alreadyRunning"));
    return box;
}

Application run(bool show) {
    StartupReport::installIfAsked();
    prepareToolkit();
    WindowService::ensureInitialized();
    // A back-office write no lookup can settle asks the user in this window.
    UnsettledWriteChoice::install();
    Application a;
    a.language = std::make_unique<AppLanguage>();
    a.language->fetchLocale();
    a.root = std::make_unique<MyApp>(a.language.get());
    a.root->setWindowTitle(QStringLiteral("Tillvoro Desk"));
    a.root->setMinimumSize(360, 480);
    QSize size(1280, 800);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 0.92);
    a.root->resize(size);
    restoreWindowPlace(*a.root);
    if (show) a.root->show();
    return a;
}

void restoreWindowPlace(QWidget &window) {
    QFile file(windowPlaceFile());
    if (!file.open(QIODevice::ReadOnly)) return;
    // Qt's restore puts a window whose screen is gone, or that lies off the
    // screens, back inside the available area of a screen present.
    const QByteArray place = QByteArray::fromBase64(file.read(4096).trimmed());
    if (!window.restoreGeometry(place)) qCWarning(lcStartUp, "the kept window place is unreadable; the default is used");
}

bool keepWindowPlace(const QWidget &window) {
    QDir().mkpath(AppLog::stateFolder());
    QSaveFile file(windowPlaceFile());
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(window.saveGeometry().toBase64() + '\n');
    return file.commit();
}

void raiseWindow(QWidget &window, const QByteArray &token) {
    // Under Wayland Qt's window activation takes the launcher's token from
    // the environment. (Under X11 the window manager judges by the user's
    // last input: it may mark the window instead of raising it.)
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    // Under X11 the token is the second start's startup id: its launcher
    // shows a busy cursor until the start is said complete.
    if (!token.isEmpty()) WindowService::completeStartup(&window, token);
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

QCoro::Task<> lookUpSecrets() {
    if (g_secretsPending) co_return;
    g_secretsPending = true;
    AppHooks::whenStartUpReady = [](std::function<void()> action) {
        if (g_secretsPending) whenSecretsKnown() << std::move(action);
        else action();
    };
    co_await SecretStore::chooseTokenKey();  // before anything reads the stored token
    co_await SecretStore::chooseClientSecret();
    g_secretsPending = false;
    const QList<std::function<void()>> actions = std::exchange(whenSecretsKnown(), {});
    for (const std::function<void()> &action : actions) action();
}

bool secretsPending() { return g_secretsPending; }

void installPlatformServices() {
#ifdef __GLIBC__
    // The downloads read their pages on several threads (the customer
    // workers, the network): with an allocator arena for each, the memory
    // they free stays spread over the arenas (about 13 MB after a sign-in).
    // Two arenas keep a signed-in counter small.
    mallopt(M_ARENA_MAX, 2);
    // A download's large buffers (a page's reply, its parser's document)
    // are mapped apart and handed back when freed. Left to itself the
    // allocator raises this threshold after the first such buffer is freed,
    // and every later one stays in the heap once freed, so a sign-in's peak
    // grew page by page (98 MB at 20,000 variations, 78 MB with this).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    PrintService::setInstance(std::make_shared<SystemPrintService>());
    BarcodeScanner::setInstance(std::make_shared<DialogBarcodeScanner>());
    PhotoCapture::setInstance(std::make_shared<DesktopPhotoCapture>());
}

void connectHooks() {
    AppHooks::startPeriodicJob = [] { Helper::jobScheduler(); };
    AppHooks::loadBusinessPrecisions = [] {
        if (!currentUserId()) return;  // nobody signed in: no settings to read
        const Json business = Helper::getFormattedBusinessDetails();
        Helper::quantityPrecisionSetting = int(jsonInt(business, "quantityPrecision").value_or(Helper::quantityPrecisionSetting));
        Helper::currencyPrecisionSetting = int(jsonInt(business, "currencyPrecision").value_or(Helper::currencyPrecisionSetting));
    };
    AppHooks::syncCallLogs = [] { Helper::syncCallLogs(); };
}

int exec(QApplication &app) {
    InstanceLock lock;
    if (!lock.tryLock()) {
        if (lock.handOver()) {  // the running client raised its window
            qCInfo(lcStartUp, "handed over to the running client (process %lld)", static_cast<long long>(lock.holder()));
            return 0;
        }
        return refuseSecondInstance(lock);
    }
    installPlatformServices();
    connectHooks();
    Application a = run(true);
    // The keychain is asked once the window is up; the splash waits for it.
    lookUpSecrets();
    MyApp *root = a.root.get();
    lock.answerSecondStarts([root](const QByteArray &token) { raiseWindow(*root, token); });
    const int code = app.exec();
    if (!keepWindowPlace(*a.root))
        qCWarning(lcStartUp, "the window place could not be kept in %s", qPrintable(windowPlaceFile()));
    a.root.reset();
    return code;
}
}  // namespace StartUp
