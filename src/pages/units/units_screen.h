#pragma once
#include "states/units_screen_state.h"
#include <QWidget>

class AppBar;
class QTableWidget;
class ScreenFrame;

// Route "/UnitsScreen": the profit and loss figures as a bare table of two
// columns (the figure's name and its value), lines around every cell, in
// the shared screen frame (loading, failed with "retry", empty).
class UnitsScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnitsScreen(QWidget *parent = nullptr);
    ~UnitsScreen() override;

    UnitsScreenState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QTableWidget *table() const { return table_; }
    ScreenFrame *frame() const { return body_; }
    // "loading", "table", "empty" or "failed".
    QString bodyState() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();

    UnitsScreenState *state_;
    AppBar *bar_;
    ScreenFrame *body_;
    QTableWidget *table_;
    bool started_ = false;
};
