#pragma once
// The first sign-in on this machine, for the fault matrix: nothing stored
// before; a sign-in without faults gives the reference catalogue.
#include "signin_road.h"
#include <QScopeGuard>

namespace signinroad {

// Signs the demo user in once without faults; what it leaves.
inline faultmatrix::Snapshot cleanSignIn() {
    prepareRound();
    // No fault is switched on here: the client's own time-out, not the
    // matrix's short one, which a page can outlast on a loaded machine and
    // which would leave the matrix without a reference.
    const int matrixTimeout = Http::timeoutMs();
    Http::setTimeoutMs(TestEnv::httpTimeoutMs);
    const auto restore = qScopeGuard([matrixTimeout] { Http::setTimeoutMs(matrixTimeout); });
    ScreenDriver driver;
    LoginDriver login(driver);
    if (!login.open()) return {};
    login.typeCredentials();
    login.pressLogin();
    if (!login.settle().ok || login.route() != QStringLiteral("/layout") || !faultmatrix::settle().ok ||
        !customersSettled().ok)
        return {};
    return faultmatrix::Snapshot::of(1);
}

}  // namespace signinroad

// The matrix of this road over the given calls, as a QtTest object; one
// class serves the settings entry and the downloads entry.
std::unique_ptr<QObject> signinFirstFaults(const QString &road, const QList<faultmatrix::Call> &calls);
