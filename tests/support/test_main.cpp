#include "test_registry.h"
#include "test_env.h"
#include <QTest>
#ifdef TILLVORO_GUI_TESTS
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif
#include <cstdio>
#include <vector>

// usage: <runner> [name] [QtTest options]
int main(int argc, char *argv[]) {
    qputenv("TILLVORO_SETTINGS", QByteArray());  // never read the user's settings file
    TestApp app(argc, argv);
    TestApp::setApplicationName("tillvoro-desk-tests");
    TestEnv::prepareProcess();
    std::vector<char *> args(argv, argv + argc);
    std::string only;
    if (args.size() > 1 && args[1][0] != '-') {
        only = args[1];
        args.erase(args.begin() + 1);
    }
    int failures = 0;
    for (auto &[name, factory] : testreg::registry()) {
        if (!only.empty() && name != only) continue;
        auto test = factory();
        failures += QTest::qExec(test.get(), int(args.size()), args.data());
    }
    if (!only.empty() && !testreg::registry().count(only)) {
        std::fprintf(stderr, "no test named %s\n", only.c_str());
        return 2;
    }
    return failures ? 1 : 0;
}
