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
};
FormPage makeFormPage(QWidget *page, const QString &title, int columnShare, int spacing);
