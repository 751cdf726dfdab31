#include "screen_fixture.h"
#include "test_env.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include "ui/app_theme.h"
#include "ui/custom_snackbar.h"
#include <QApplication>

bool ScreenFixture::start(SignIn signIn, const QString &language, const QString &username,
                          const QString &password) {
    // The screens' shapes and colours come from the application's style sheet.
    static const bool styled = [] {
        if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) AppTheme::applyStyle(*app);
        return true;
    }();
    Q_UNUSED(styled);
    const bool signedIn = TestEnv::start(signIn, username, password);
    if (!language.isEmpty()) useLanguage(language);
    return signedIn;
}

void ScreenFixture::useLanguage(const QString &code) {
    AppLocalizations::setCurrent(AppLocalizationsDelegate::load(code));
    QApplication::setLayoutDirection(AppLanguage::isRightToLeft(code) ? Qt::RightToLeft : Qt::LeftToRight);
}

void ScreenFixture::finish() {
    // The notices of the test's window went with it: none stays queued for
    // the next test's window.
    for (const SnackbarData &notice : CustomSnackbarManager::snackbars()) CustomSnackbarManager::removeSnackbar(notice.key);
    AppLocalizations::setCurrent(nullptr);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
