// The fault matrix of a second sign-in of a user with local data (again_signin.h),
// the catalogue and customer downloads: each under every fault, through the login screen, in
// German (signin_road.h says what every pair must leave).
#include "again_signin.h"
#include "test_registry.h"

using namespace faultmatrix;

// The class and its checks are those of tst_signin_again.cpp; only the calls differ.
static testreg::Registrar signinAgainDownloads("signin_again_downloads", [] {
    return signinAgainFaults(QStringLiteral("sign-in again with local data, downloads"), signinroad::downloadCalls());
});
