#pragma once
#include "states/notice.h"
#include <QLabel>
#include <QString>

class QWidget;

// A short message near the bottom of the window that goes away by itself
// (after 3 seconds unless the style says otherwise) or on a click; it is
// placed where it hides no control. One toast at a time: a new one replaces
// the one shown. It is drawn as every notice of the program is: the colours
// and the icon of its kind (information, success, warning, error) from the
// theme.
class Toast {
public:
    static constexpr int displayMs = 3000;
    struct Style {
        Notice::Kind kind = Notice::Kind::Info;
        double fontSize = 16;
        int durationMs = displayMs;
    };

    // Shows the text (already translated) on the window of the context widget.
    static void show(QWidget *context, const QString &text, const Style &style);
    static void show(QWidget *context, const QString &text, Notice::Kind kind = Notice::Kind::Info) {
        show(context, text, Style{kind});
    }
    // The error toast.
    static void error(QWidget *context, const QString &text, double fontSize = 18);
    // The kind of the toast on screen (Info when none is shown).
    static Notice::Kind currentKind();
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
