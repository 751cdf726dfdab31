/*
 * Keeps one process-wide counter per List value, indexed by the enum's order; mark() increments it
 * and generation() reads it.
 */
#include "models/list_changes.h"
#include <array>

namespace {
std::array<quint64, 3> &generations() {
    static std::array<quint64, 3> counts{};
    return counts;
}
}  // namespace

void ListChanges::mark(List list) { ++generations()[size_t(list)]; }

quint64 ListChanges::generation(List list) { return generations()[size_t(list)]; }
