/*
 * Builds the shared skeleton of form pages and the red check-message labels placed under their
 * fields.
 */
#include "ui/form_page.h"
#include <QLabel>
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
    // Resizable, so the content follows the viewport width and the centring stretches work.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    out.content = new QWidget(scroll);
    auto *centre = new QHBoxLayout(out.content);
    out.form = new QVBoxLayout;
    out.form->setSpacing(spacing);
    centre->addStretch(1);
    // The stretch factors are 1, columnShare, 1: with columnShare 4 and 600 px free, the margins
    // get about 100 px each and the column 400.
    centre->addLayout(out.form, columnShare);
    centre->addStretch(1);
    scroll->setWidget(out.content);
    column->addWidget(scroll, 1);
    out.body = scroll;
    return out;
}

QLabel *makeCheckMessage(QWidget *parent, const QString &objectName) {
    auto *m = new QLabel(parent);
    m->setObjectName(objectName);
    m->setTextFormat(Qt::PlainText);
    m->setStyleSheet(QStringLiteral("color: #D63B3B; font-size: 13px;"));
    QSizePolicy policy = m->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m->setSizePolicy(policy);
    QFont font = m->font();
    font.setPixelSize(13);
    // The height of one 13 px line plus 2, matching the style sheet's font size, so the reserved
    // room fits the message.
    m->setFixedHeight(QFontMetrics(font).height() + 2);
    m->hide();
    return m;
}
