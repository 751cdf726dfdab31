// The fault matrix of a first sign-in on this machine, the catalogue and customer downloads:
// each under every fault, through the login screen (signin_road.h says what
// every pair must leave).
#include "first_signin.h"
#include "test_registry.h"

using namespace faultmatrix;

// The class and its checks are those of tst_signin_first.cpp; only the calls differ.
static testreg::Registrar signinFirstDownloads("signin_first_downloads", [] {
    return signinFirstFaults(QStringLiteral("first sign-in, downloads"), signinroad::downloadCalls());
});
