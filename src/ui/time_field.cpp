#include "ui/time_field.h"
#include <QFocusEvent>
#include <QMouseEvent>

TimeField::TimeField(const QTime &time, QWidget *parent) : QTimeEdit(time, parent) {
    // The direction first: the format's parts are laid out in the
    // direction the field has when it is set (right to left: "mm:HH").
    setLayoutDirection(Qt::LeftToRight);
    setDisplayFormat(QStringLiteral("HH:mm"));
    setCurrentSection(QDateTimeEdit::HourSection);
}

void TimeField::focusInEvent(QFocusEvent *event) {
    QTimeEdit::focusInEvent(event);
    // A click that gives the focus selects the hours once it is released.
    focusedByClick_ = event->reason() == Qt::MouseFocusReason;
    setSelectedSection(QDateTimeEdit::HourSection);
}

void TimeField::mouseReleaseEvent(QMouseEvent *event) {
    QTimeEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // The click that gave the focus starts the time from its hours; a later
    // click takes the whole part under the pointer (not a caret inside it).
    const QDateTimeEdit::Section section = focusedByClick_ ? QDateTimeEdit::HourSection : currentSection();
    focusedByClick_ = false;
    if (section != QDateTimeEdit::NoSection) setSelectedSection(section);
}
#include "moc_time_field.cpp"
