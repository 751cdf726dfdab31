#pragma once
#include <memory>

class AppLanguage;
class MyApp;
class QApplication;

// The program's start-up, in order: prepare the toolkit (fonts, theme,
// en_US number format), initialise the window service, restore the language,
// then show the application root, which opens "/splash". Nothing else is
// opened, read or fetched.
namespace StartUp {
struct Application {
    std::unique_ptr<AppLanguage> language;
    std::unique_ptr<MyApp> root;
};
// Steps of the toolkit and the root; used by main and by the tests.
Application run(bool show = true);
// The desktop services behind the platform stand-ins (print dialog, share,
// barcode entry). Tests install doubles instead.
void installPlatformServices();
// Puts the program's own work behind the frame's hooks (the periodic job,
// the business precisions, the call-log check). Tests keep their doubles.
void connectHooks();
// The whole program: the one-client-per-user lock (a second client says so
// and leaves with exit code 2), services, hooks, start-up, event loop.
int exec(QApplication &app);
}  // namespace StartUp
