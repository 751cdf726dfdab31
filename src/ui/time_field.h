#pragma once
#include <QTimeEdit>

// A time typed as hours and minutes ("HH:mm"): when it takes the focus the
// hours are selected, so "1430" typed sets 14:30 (the hours first, then the
// minutes, as the toolkit moves on once the hours are whole), and a click
// selects the part clicked.
class TimeField : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeField(const QTime &time, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
};
