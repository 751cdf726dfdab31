#include "screen_fixture.h"
#include "test_env.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include <QApplication>

bool ScreenFixture::start(SignIn signIn, const QString &language, const QString &username,
                          const QString &password) {
    const bool signedIn = TestEnv::start(signIn, username, password);
    if (!language.isEmpty()) useLanguage(language);
    return signedIn;
}

void ScreenFixture::useLanguage(const QString &code) {
    AppLocalizations::setCurrent(AppLocalizationsDelegate::load(code));
    QApplication::setLayoutDirection(AppLanguage::isRightToLeft(code) ? Qt::RightToLeft : Qt::LeftToRight);
}

void ScreenFixture::finish() {
    AppLocalizations::setCurrent(nullptr);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
