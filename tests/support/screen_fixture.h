#pragma once
// The start and the end of every screen test. start() (first in init()):
// TestEnv::start (a clean client and back end, the user signed in as asked)
// and the texts of a language with its direction. finish() (last in
// cleanup(), after the test's screens are closed): no texts and left to
// right again, so no test inherits the language of the one before.
#include "test_env.h"
#include <QString>

class ScreenFixture {
public:
    // Nobody for the login and start-up tests, or a test that signs in itself.
    using SignIn = TestEnv::SignIn;
    using enum TestEnv::SignIn;
    // False when the sign-in failed. An empty language sets no texts (the
    // start-up sets them from the stored preference).
    static bool start(SignIn signIn = User, const QString &language = QStringLiteral("en"),
                      const QString &username = QStringLiteral("demo"),
                      const QString &password = QStringLiteral("demo1234"));
    // The texts of a language and its direction (right to left for Arabic).
    static void useLanguage(const QString &code);
    static void finish();
};
