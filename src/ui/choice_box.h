#pragma once
#include <QColor>
#include <QComboBox>

// The drop-down of the screens: rounded, with the project's own chevron in
// a colour of choice, and a signal just before its list opens (a screen may
// lock a choice there).
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget *parent = nullptr);
    void setArrowColor(const QColor &color);
    void showPopup() override;

signals:
    void aboutToOpen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor arrow_;
};
