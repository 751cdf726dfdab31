/*
 * Draws a QLabel's text on one line, cut with a trailing ellipsis to fit the contents width, while
 * text() keeps the whole string; the size hints let layouts shrink it to nothing wide.
 */
#include "ui/elided_label.h"
#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored horizontally: the text's length never widens the layout, and painting elides the
    // text instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

bool ElidedLabel::isElided() const { return fontMetrics().horizontalAdvance(text()) > contentsRect().width(); }

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(r, int(align | Qt::TextSingleLine), shown);
}
#include "moc_elided_label.cpp"
