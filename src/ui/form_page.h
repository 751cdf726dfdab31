#pragma once
#include <QWidget>

class AppBar;
class QVBoxLayout;

// The frame of a form page: the app bar on top and, under it, a scrolling
// column of fields centred in the window (the side margins take one share
// of the width each, the column `columnShare`).
struct FormPage {
    AppBar *bar = nullptr;
    QWidget *content = nullptr;  // the scrolled widget: the parent of the fields
    QVBoxLayout *form = nullptr;  // the column the fields go into
    QWidget *body = nullptr;      // the scroll area under the bar (to put on a screen frame)
};
FormPage makeFormPage(QWidget *page, const QString &title, int columnShare, int spacing);

class QLabel;
// A field's check message, hidden until the check fails: it keeps the room of
// one line while hidden, so showing it moves nothing on the form (no field
// slides away from under the pointer).
QLabel *makeCheckMessage(QWidget *parent, const QString &objectName);
