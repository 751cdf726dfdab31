/*
 * Answers permission questions from a process-wide table of overrides, falling back to a fixed
 * desktop answer, and records every question in order so tests can read them back with asked and
 * reset them with clearAsked and clearOverrides.
 */
#include "runtime_permissions.h"
#include <QHash>

namespace {
QHash<int, RuntimePermissions::Status> &overrides() {
    static QHash<int, RuntimePermissions::Status> o;
    return o;
}
QList<RuntimePermissions::Kind> &askedList() {
    static QList<RuntimePermissions::Kind> l;
    return l;
}
}  // namespace

RuntimePermissions::Status RuntimePermissions::status(Kind kind) {
    // Recorded before the lookup, so kinds that have an override are listed too.
    askedList().push_back(kind);
    auto it = overrides().find(int(kind));
    if (it != overrides().end()) return *it;
    return kind == Kind::Phone ? Status::Denied : Status::Granted;
}

void RuntimePermissions::setOverride(Kind kind, std::optional<Status> status) {
    if (status) overrides().insert(int(kind), *status);
    else overrides().remove(int(kind));
}

void RuntimePermissions::clearOverrides() { overrides().clear(); }
QList<RuntimePermissions::Kind> RuntimePermissions::asked() { return askedList(); }
void RuntimePermissions::clearAsked() { askedList().clear(); }
