#include "ui/form_page.h"
#include "ui/app_bar.h"
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

FormPage makeFormPage(QWidget *page, const QString &title, int columnShare, int spacing) {
    FormPage out;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    out.bar = new AppBar(page);
    out.bar->setTitle(title);
    column->addWidget(out.bar);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    out.content = new QWidget(scroll);
    auto *centre = new QHBoxLayout(out.content);
    out.form = new QVBoxLayout;
    out.form->setSpacing(spacing);
    centre->addStretch(1);
    centre->addLayout(out.form, columnShare);
    centre->addStretch(1);
    scroll->setWidget(out.content);
    column->addWidget(scroll, 1);
    return out;
}
