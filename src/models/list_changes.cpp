#include "models/list_changes.h"

ListChanges &ListChanges::instance() {
    static ListChanges *changes = new ListChanges;  // lives as long as the process
    return *changes;
}

void ListChanges::mark(List list) {
    ListChanges &changes = instance();
    ++changes.generations_[size_t(list)];
    emit changes.changed(list);
}

quint64 ListChanges::generation(List list) { return instance().generations_[size_t(list)]; }
#include "moc_list_changes.cpp"
