#pragma once
#include <QCoroTask>
#include <memory>

class AppLanguage;
class MyApp;
class QApplication;
class QMessageBox;
class QWidget;

// The program's start-up, in order: prepare the toolkit (fonts, theme,
// en_US number format, the window icon), initialise the window service, restore the language,
// then show the application root, which opens "/splash". Nothing else is
// opened, read or fetched.
namespace StartUp {
struct Application {
    std::unique_ptr<AppLanguage> language;
    std::unique_ptr<MyApp> root;
};
// Steps of the toolkit and the root; used by main and by the tests. The
// root gets the place this user's client window had when it last closed.
Application run(bool show = true);
// The window's place (size, position, maximised, its screen) kept in the
// user's state folder, and put back (inside the screens present).
bool keepWindowPlace(const QWidget &window);
void restoreWindowPlace(QWidget &window);
// Brings the window up for a second start: out of its minimised state, to
// the front and active, with the second start's activation token (the
// desktop's leave to take the focus; empty: none).
void raiseWindow(QWidget &window, const QByteArray &token = {});
// The desktop services behind the platform stand-ins (print dialog, share,
// barcode entry). Tests install doubles instead.
void installPlatformServices();
// Puts the program's own work behind the frame's hooks (the periodic job,
// the business precisions, the call-log check). Tests keep their doubles.
void connectHooks();
// The keychain's part of the start (where the token's key and the client
// secret live), looked up once the window shows, so that a keychain slow to
// answer never holds the window; the splash offers its sign-in once it is
// done. The task ends when the lookups did.
QCoro::Task<> lookUpSecrets();
// Whether that lookup still runs.
bool secretsPending();
// The box a second start shows when the running client did not answer:
// "already running", in the stored language with Qt's own words ("OK") and
// the language's direction.
std::unique_ptr<QMessageBox> refusalBox();
// The whole program: the one-client-per-user lock (a second start hands
// over to the running client, which raises its window, and leaves with 0;
// when that client does not answer it says so and leaves with 2), services,
// hooks, start-up, event loop; the window's place kept at the end.
int exec(QApplication &app);
}  // namespace StartUp
