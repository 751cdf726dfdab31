#pragma once
#include "states/units_state.h"
#include <QWidget>

class AppBar;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// Route "/UnitsScreen": the profit and loss figures as a bare table of two
// columns (the figure's name and its value), lines around every cell.
class UnitsScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnitsScreen(QWidget *parent = nullptr);
    ~UnitsScreen() override;

    UnitsScreenState *state() const { return state_; }
    AppBar *appBar() const { return bar_; }
    QTableWidget *table() const { return table_; }
    QLabel *message() const { return message_; }
    QPushButton *retryButton() const { return retry_; }
    // "loading", "table" or "failed".
    QString bodyState() const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();

    UnitsScreenState *state_;
    AppBar *bar_;
    QStackedWidget *body_;
    QTableWidget *table_;
    QLabel *message_;
    QPushButton *retry_;
    bool started_ = false;
};
