#pragma once
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <string>

// Test files register their QtTest class under their file name (tst_<name>.cpp);
// the runner executes one by name, or all.
namespace testreg {
using Factory = std::function<std::unique_ptr<QObject>()>;
inline std::map<std::string, Factory> &registry() {
    static std::map<std::string, Factory> r;
    return r;
}
struct Registrar {
    Registrar(const char *name, Factory f) { registry()[name] = std::move(f); }
};
}  // namespace testreg

#define TILLVORO_TEST(Class, name) \
    static testreg::Registrar tillvoroRegistrar_##Class(name, [] { return std::make_unique<Class>(); });
