#include "ui/aspect_grid.h"
#include <QEvent>
#include <cmath>

AspectGrid::AspectGrid(int columns, double aspectRatio, int spacing, QWidget *parent)
    : QWidget(parent), columns_(qMax(1, columns)), aspect_(aspectRatio > 0 ? aspectRatio : 1), spacing_(spacing) {
    // Not Fixed: a box layout caps a fixed item at its size hint, not at its
    // height for the width it gets.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AspectGrid::addWidget(QWidget *widget) {
    // A cell made in its place is not moved again: moving a widget that has a
    // style sheet of its own polishes it anew.
    if (widget->parentWidget() != this) widget->setParent(this);
    cells_.append(widget);
    // A cell shows with the grid; shown before the grid is on screen it would
    // be polished where it does not yet stay. On a shown grid, or hidden on
    // purpose, it is shown at once as before.
    if (isVisible() || (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))) widget->show();
    updateGeometry();
    placeCells();
}

void AspectGrid::clear() {
    for (QWidget *w : cells_) w->deleteLater();
    cells_.clear();
    updateGeometry();
}

void AspectGrid::setMaxCellWidth(int width) {
    maxCellWidth_ = qMax(0, width);
    updateGeometry();
    placeCells();
}

int AspectGrid::columnsFor(int width) const {
    if (maxCellWidth_ <= 0) return columns_;
    return qMax(1, int(std::ceil(width / double(maxCellWidth_ + spacing_))));
}

int AspectGrid::rows(int width) const {
    const int columns = columnsFor(width);
    return int((cells_.size() + columns - 1) / columns);
}

double AspectGrid::cellWidth(int width) const {
    const int columns = columnsFor(width);
    return (width - spacing_ * (columns - 1)) / double(columns);
}

int AspectGrid::heightForWidth(int width) const {
    const int r = rows(width);
    if (r == 0) return 0;
    return int(std::ceil(r * cellWidth(width) / aspect_ + (r - 1) * spacing_));
}

QSize AspectGrid::sizeHint() const { return {800, heightForWidth(800)}; }
QSize AspectGrid::minimumSizeHint() const { return {columns_ * 40, heightForWidth(columns_ * 40)}; }

void AspectGrid::resizeEvent(QResizeEvent *) { placeCells(); }

void AspectGrid::placeCells() {
    const double w = cellWidth(width());
    const double h = w / aspect_;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int columns = columnsFor(width());
    for (int i = 0; i < cells_.size(); ++i) {
        const int row = i / columns, column = i % columns;
        const double x = column * (w + spacing_);
        const int left = rtl ? int(std::lround(width() - x - w)) : int(std::lround(x));
        cells_[i]->setGeometry(left, int(std::lround(row * (h + spacing_))), int(std::lround(w)), int(std::lround(h)));
    }
}

void AspectGrid::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LayoutDirectionChange) placeCells();
    QWidget::changeEvent(event);
}
#include "moc_aspect_grid.cpp"
