/*
 * A modal, frameless wait box and the dimming layer it lays over the window it covers. withText
 * fills the column that the constructor creates with a spinner and a text. showOver makes the
 * barrier as a child of the covered window, then opens and centres the dialog. reject ignores
 * Escape and the close button until finish() sets finishing_. finish() then removes the barrier,
 * accepts the dialog, which deletes itself because it closes with WA_DeleteOnClose, and gives
 * focus back to the covered window. The destructor also removes a barrier that is still there.
 */
#include "ui/wait_dialog.h"
#include "ui/spinner.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

WaitDialog::WaitDialog(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("waitDialog"));
    setModal(true);
    // Once done() closes it the dialog deletes itself, so no caller may keep a plain pointer to it
    // past finish().
    setAttribute(Qt::WA_DeleteOnClose);
    // A plain white box: a translucent top-level shows black without a compositor.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("WaitDialog { background: white; border: 1px solid #DCDEE3; }"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
}

WaitDialog *WaitDialog::withText(QWidget *parent, const QString &text) {
    auto *dialog = new WaitDialog(parent);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(20);
    row->addWidget(new Spinner(dialog, 36));
    auto *label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("waitText"));
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: #2B333D;"));
    row->addWidget(label);
    dialog->column()->addLayout(row);
    return dialog;
}

WaitDialog::~WaitDialog() {
    if (barrier_) barrier_->deleteLater();
}

void WaitDialog::showOver(QWidget *context) {
    QWidget *w = context ? context->window() : nullptr;
    // The barrier is made once per dialog, so a second showOver reuses it. It is a child of the
    // window, not of the dialog, so it dims the window behind the dialog. It takes the window's
    // size only here.
    if (w && !barrier_) {
        barrier_ = new QWidget(w);
        barrier_->setObjectName(QStringLiteral("waitBarrier"));
        barrier_->setAttribute(Qt::WA_StyledBackground);
        barrier_->setStyleSheet(QStringLiteral("QWidget#waitBarrier { background: rgba(0, 0, 0, 138); }"));
        barrier_->setGeometry(w->rect());
        barrier_->show();
        barrier_->raise();
    }
    open();
    adjustSize();
    // Centred after adjustSize(), so rect() is already the size of the filled content.
    if (w) move(w->geometry().center() - rect().center());
}

void WaitDialog::reject() {
    // Neither Escape nor the window's close button end the wait.
    if (finishing_) QDialog::reject();
}

void WaitDialog::finish() {
    finishing_ = true;
    if (barrier_) barrier_->deleteLater();
    barrier_ = nullptr;
    // Read before done() closes the dialog. The QPointer becomes null if the window goes away
    // first.
    QPointer<QWidget> owner = parentWidget() ? parentWidget()->window() : nullptr;
    done(QDialog::Accepted);
    // Keyboard focus goes back to the window the wait covered (without a
    // window manager nothing else would give it back).
    if (owner) owner->activateWindow();
}
#include "moc_wait_dialog.cpp"
