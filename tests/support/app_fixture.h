#pragma once
// The whole application as a user starts it, for the tests that drive it
// through its real root and route table: the user 1 stored as signed in,
// English, the window shown at 1280 x 800. Start in init(), finish in
// cleanup().
#include "screen_fixture.h"
#include "locale/app_language.h"
#include "pages/my_app.h"
#include "pages/start_up.h"
#include "platform/preferences.h"
#include <QApplication>
#include <QTest>

namespace appfixture {

inline bool start(StartUp::Application &app, ScreenFixture::SignIn signIn = ScreenFixture::User) {
    if (!ScreenFixture::start(signIn, {})) return false;
    Preferences::setInt("userId", 1);
    Preferences::setString("language_code", "en");
    app = StartUp::run(false);
    app.root->resize(1280, 800);
    app.root->show();
    return QTest::qWaitForWindowExposed(app.root.get());
}

// False when a question was still open once the window went.
inline bool finish(StartUp::Application &app) {
    app.root.reset();
    app.language.reset();
    const bool closed = QTest::qWaitFor([] { return !QApplication::activeModalWidget(); });
    ScreenFixture::finish();
    return closed;
}

}  // namespace appfixture
