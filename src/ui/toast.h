#pragma once
#include <QColor>
#include <QLabel>
#include <QString>

class QWidget;

// A short message near the bottom of the window that goes away by itself
// (after 3 seconds unless the style says otherwise) or on a click; it is
// placed where it hides no control. One toast at a time: a new one replaces
// the one shown.
class Toast {
public:
    static constexpr int displayMs = 3000;
    struct Style {
        QColor background = QColor(0x32, 0x32, 0x32);
        QColor text = Qt::white;
        double fontSize = 16;
        int durationMs = displayMs;
    };

    // Shows the text (already translated) on the window of the context widget.
    static void show(QWidget *context, const QString &text, const Style &style);
    static void show(QWidget *context, const QString &text) { show(context, text, Style{}); }
    // The red error toast.
    static void error(QWidget *context, const QString &text, double fontSize = 18);
    // The toast on screen (null when none is shown).
    static QLabel *current();
    // Where a toast of that size goes on the window: centred near the bottom,
    // or, when a control (button, field, ...) is shown there, the nearest
    // place above that hides none.
    static QPoint freePlace(QWidget *window, const QSize &size, const QWidget *except = nullptr);
    // Where a box goes on the window: at `from`, or, when a shown control is
    // there, the nearest place in its column that hides none, looking in
    // steps of `step` pixels (down when positive, up when negative); where it
    // hides the least when there is none. The box itself and what it holds
    // (`except`) do not count.
    static QPoint freePlace(QWidget *window, const QRect &from, int step, const QWidget *except = nullptr);
};
