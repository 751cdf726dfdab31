#pragma once
// Records the text of every toast shown while it lives, in order (a toast
// goes away by itself, so reading it later may find nothing).
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>

class ToastWatch : public QObject {
public:
    ToastWatch() { qApp->installEventFilter(this); }
    ~ToastWatch() override { qApp->removeEventFilter(this); }
    ToastWatch(const ToastWatch &) = delete;
    ToastWatch &operator=(const ToastWatch &) = delete;
    QStringList texts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("toast"))
            if (auto *l = qobject_cast<QLabel *>(watched)) texts << l->text();
        return false;
    }
};
