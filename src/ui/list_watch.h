#pragma once
#include "models/list_changes.h"
#include <QObject>
#include <QtGlobal>
#include <QPointer>
#include <functional>

class QWidget;

// Reads a shown list again when it shows after a write changed it: the
// count of the list's writes is taken when the watch is made (the screen
// reads its list when it first shows) and compared each time the widget
// shows again; when writes came in between, `reread` runs once. A write
// made while the widget is shown is the screen's own to draw.
class ListWatch : public QObject {
    Q_OBJECT
public:
    ListWatch(QWidget *shown, ListChanges::List list, std::function<void()> reread);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> shown_;
    ListChanges::List list_;
    std::function<void()> reread_;
    quint64 seen_;
};
