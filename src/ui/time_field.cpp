#include "ui/time_field.h"
#include <QFocusEvent>
#include <QTimer>

TimeField::TimeField(const QTime &time, QWidget *parent) : QTimeEdit(time, parent) {
    setDisplayFormat(QStringLiteral("HH:mm"));
    setCurrentSection(QDateTimeEdit::HourSection);
}

void TimeField::focusInEvent(QFocusEvent *event) {
    QTimeEdit::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason) return;  // the part clicked stays selected
    setSelectedSection(QDateTimeEdit::HourSection);
}
#include "moc_time_field.cpp"
