/*
 * Filters the shown widget's Show events. When ListChanges::generation of the list differs from
 * the count last seen, it stores the new count and calls reread once. The watch is parented to the
 * widget, so it is destroyed with it.
 */
#include "ui/list_watch.h"
#include <QEvent>
#include <QWidget>

ListWatch::ListWatch(QWidget *shown, ListChanges::List list, std::function<void()> reread)
    : QObject(shown), shown_(shown), list_(list), reread_(std::move(reread)), seen_(ListChanges::generation(list)) {
    shown->installEventFilter(this);
}

bool ListWatch::eventFilter(QObject *watched, QEvent *event) {
    if (watched == shown_ && event->type() == QEvent::Show && ListChanges::generation(list_) != seen_) {
        seen_ = ListChanges::generation(list_);
        reread_();
    }
    return QObject::eventFilter(watched, event);
}
#include "moc_list_watch.cpp"
