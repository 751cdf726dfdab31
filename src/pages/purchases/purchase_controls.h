#pragma once
#include "ui/scrim_overlay.h"
#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>

class ChoiceBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The labelled controls the purchase screens share, the date popup and the
// order table.

// A label above a text entry, 8 apart, and under it the "not_empty" line
// shown while the entry fails its check.
class CustomTextField : public QWidget {
    Q_OBJECT
public:
    enum class Keyboard { text, number, phone };
    CustomTextField(const QString &labelKey, const QString &hint, Keyboard keyboard, QWidget *parent = nullptr);
    QLineEdit *field() const { return field_; }
    QLabel *label() const { return label_; }
    QLabel *errorLabel() const { return error_; }
    // A field that is not typed into: read only, filled, two lines high;
    // a click, Enter or Space runs the action (the date popup).
    void setTapAction(std::function<void()> action);
    void setError(bool shown);
    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString labelKey_;
    QLabel *label_;
    QLineEdit *field_;
    QLabel *error_;
    std::function<void()> tap_;
};

// A label above a drop-down over the full width, 8 apart; nothing is chosen
// at first and the label stands in the field as its hint; the "not_empty"
// line under it while a required choice is missing.
class CustomDropDownButton : public QWidget {
    Q_OBJECT
public:
    explicit CustomDropDownButton(const QString &labelKey, QWidget *parent = nullptr);
    ChoiceBox *box() const { return box_; }
    QLabel *errorLabel() const { return error_; }
    // Entries (value, text); the chosen value is kept when it is still offered.
    void setEntries(const QList<QPair<QString, QString>> &entries);
    QString value() const;  // "" when nothing is chosen
    void setError(bool shown);
    void retranslate();

signals:
    void chosen(const QString &value);

private:
    QString labelKey_;
    QLabel *label_;
    ChoiceBox *box_;
    QLabel *error_;
};

// The date popup: a white panel rising from the bottom of the window, a
// date-and-time wheel (year, month, day, hour and minute side by side, each
// turned by the mouse wheel or the arrow keys) starting at now, and
// "cancel" and "ok". Every turn is handed on at once; both buttons only
// close the popup.
class DateWheelPopup : public ScrimOverlay {
    Q_OBJECT
public:
    DateWheelPopup(QWidget *context, std::function<void(const QDateTime &)> changed);
    QDateTime dateTime() const;
    // Turns the wheels to a date-time (handed on as any turn is).
    void setDateTime(const QDateTime &local);
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *okButton() const { return ok_; }
    void open();

protected:
    void dismiss() override { close(); }
    void hostResized() override;

private:
    void close();
    void turned();
    QWidget *panel_;
    QSpinBox *year_, *month_, *day_, *hour_, *minute_;
    std::function<void(const QDateTime &)> changed_;
    bool setting_ = false;
    QPushButton *cancel_;
    QPushButton *ok_;
};

// The order table: a fixed header row ("#" and the column titles) and a
// fixed first column numbering the rows from 1; cells 70 wide and 50 high,
// the first column 50 wide. Right to left unless the language is "en".
class FixedHeaderDataTableWidget : public QWidget {
    Q_OBJECT
public:
    explicit FixedHeaderDataTableWidget(QWidget *parent = nullptr);
    void setContent(const QStringList &columns, const QList<QStringList> &rows, bool leftToRight);
    QTableWidget *table() const { return table_; }
    // The text of a body cell (row and column counted from 0, without the numbers).
    QString cell(int row, int column) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCorner();
    QTableWidget *table_;
};

// The wide button at the foot of a purchase screen ("next", "checkout").
QPushButton *purchaseButton(const QString &key, QWidget *parent);

// Puts a label's text at the start of the line in the screen's direction,
// whatever script the text is in (a Latin name in Arabic starts at the right).
void alignToStart(QLabel *label);
