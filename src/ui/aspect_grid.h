#pragma once
#include <QList>
#include <QWidget>

// Widgets in rows of a fixed number of columns, every cell of the same
// width-to-height ratio; the grid's height follows its width.
class AspectGrid : public QWidget {
    Q_OBJECT
public:
    AspectGrid(int columns, double aspectRatio, int spacing, QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    // Removes and deletes every cell.
    void clear();
    // Cells at most this wide: as many columns as it takes (0: the fixed count).
    void setMaxCellWidth(int width);
    const QList<QWidget *> &cells() const { return cells_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    // Places every cell for the current width: on every resize, and whenever
    // cells come or go (the grid's size may then stay the same).
    void placeCells();
    int columnsFor(int width) const;
    double cellWidth(int width) const;
    int rows(int width) const;

    int columns_;
    double aspect_;
    int spacing_;
    int maxCellWidth_ = 0;
    QList<QWidget *> cells_;
};
