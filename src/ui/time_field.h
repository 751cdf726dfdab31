#pragma once
#include <QTimeEdit>

// A time typed as hours and minutes ("HH:mm"): when it takes the focus, by
// the keys or by a click, the hours are selected, so "1430" typed sets 14:30
// (the hours first, then the minutes, as the toolkit moves on once the
// hours are whole); a later click selects the whole part clicked, which
// what is typed then replaces. It reads left to right in a right-to-left
// window too (17:45, never 45:17).
class TimeField : public QTimeEdit {
    Q_OBJECT
public:
    explicit TimeField(const QTime &time, QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool focusedByClick_ = false;
};
