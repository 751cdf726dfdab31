#include "screen_fixture.h"
#include "test_env.h"
#include "locale/app_language.h"
#include "locale/my_localizations.h"
#include <QApplication>

bool ScreenFixture::start(SignIn signIn, const QString &language, const QString &username,
                          const QString &password) {
    TestEnv::reset();
    if (!language.isEmpty()) useLanguage(language);
    switch (signIn) {
    case Nobody: return true;
    case User: return !TestEnv::signInDirect(username, password).isEmpty();
    case UserAndCatalogue: return TestEnv::signInWithCatalogue(username, password);
    }
    return false;
}

void ScreenFixture::useLanguage(const QString &code) {
    AppLocalizations::setCurrent(AppLocalizationsDelegate::load(code));
    QApplication::setLayoutDirection(AppLanguage::isRightToLeft(code) ? Qt::RightToLeft : Qt::LeftToRight);
}

void ScreenFixture::finish() {
    AppLocalizations::setCurrent(nullptr);
    QApplication::setLayoutDirection(Qt::LeftToRight);
}
