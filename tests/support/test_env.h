#pragma once
#include "test_backend.h"
#include "outcome.h"
#include <QString>
#include <QTemporaryDir>
#include <QMetaType>
#include <memory>
#include <optional>

// The environment of a test process: one back end on a free loopback port,
// a temporary documents folder, preferences file and token key, and the
// client configured for that back end.
class TestEnv {
public:
    static void prepareProcess();
    static backend::TestBackend &backend();
    // A clean client: fresh folders, preferences, no current user, online,
    // the configured server = the test back end; fixtures and log reset.
    static void reset();
    // The client's HTTP time-out that reset() sets (a test may shorten it).
    static constexpr int httpTimeoutMs = 30000;
    static QString dir();  // the temporary folder of this process
    // Runs what the last step queued (events, deferred deletes) and waits
    // until the client has no request open: a request that step sent is
    // then in the back end's log and its answer has been handled. False
    // when one is still open after timeoutMs. Tests assert that nothing was
    // sent, or nothing changed, after it.
    static bool settle(int timeoutMs = 10000);
    // Waits until the back end holds no answer back any more (every late
    // answer sent, or its connection closed by the client), then settles as
    // above: a late answer of an earlier step has come and been handled.
    // Tests assert that it changed nothing after it.
    static bool settleLateAnswers(int timeoutMs = 10000);
    // Waits until the clock has passed that time (ms since the epoch), for
    // rules that are time itself: a grace period or a working time counted
    // from a request's arrival in the back end's log (Request::at; the
    // client stamped its send before that). False when it has not come in
    // the time still to go plus 5 s.
    static bool waitPast(qint64 msSinceEpoch);
    // Signs a fixture user in at the back end and stores the token in the
    // current user's database (opening it), as the set-up after login would.
    static QString signInDirect(const QString &username = "demo", const QString &password = "demo1234");
    // Points the till's identity check at a machine id file of the test's
    // own holding `id` (TestEnv::reset points it back at the system's).
    static bool setMachineId(const QByteArray &id);
    // Signs the same fixture user in again as the login does: a new token in
    // place of the stored one (a session the server had ended).
    static QString signInAgain(const QString &username = "demo", const QString &password = "demo1234");
    // Signs a fixture user in as above and prepares what the catalogue screens
    // read: the business, branches, taxes, permissions, categories and brands
    // of the settings download (without the customer download), the
    // catalogue, and the catalogue stamp set to now. False when a step failed.
    static bool signInWithCatalogue(const QString &username = "demo", const QString &password = "demo1234");
    // The catalogue downloaded again, and what it leaves for the event loop
    // done (the tables made from it for its query), as on a counter.
    static Outcome refreshCatalogue();

    // Who is signed in when a test starts.
    enum SignIn {
        Nobody,            // no user (a test that signs in itself)
        User,              // signInDirect: the token and the user's record
        UserAndCatalogue,  // signInWithCatalogue: also the settings and the catalogue
    };
    // The start of a test (first in init()): a clean client and back end
    // (reset) and the fixture user signed in as asked. False when the
    // sign-in failed.
    static bool start(SignIn signIn = User, const QString &username = "demo", const QString &password = "demo1234");
    // The token the last sign-in issued (empty after reset, or when it failed).
    static QString token();
};

// Values of the _data tables that several tests share (one declaration
// each, the tests of a suite being compiled together).
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(backend::Json)
