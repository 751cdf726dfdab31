#pragma once
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QTime>
#include <QWidget>
#include <optional>

class QCalendarWidget;

// A time typed as the language writes it: the field shows the language's
// short time form ("3:45 PM", "15:45") and reads that form, the same with
// a 24-hour figure ("15:45 PM" is 15:45), and the bare digits of the
// keyboard: "1545", "0915", "945" and "15" (the hour alone). A click or a
// Tab into the field selects the whole time, so what is typed replaces it
// (Ctrl+A does the same); digits typed at the start of the hours or of the
// minutes (Home, or a later click there) replace that part, the hours
// first, then the minutes. Up and Down step the part under the cursor. A
// text that is no time is marked, and the last time stays; leaving the
// field writes the time back in the language's form. Left to right in a
// right-to-left window too.
class TimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit TimeField(const QTime &time, QWidget *parent = nullptr);

    QTime time() const { return time_; }
    void setTime(const QTime &time);
    // False while the text is no time (the last time is kept).
    bool isAcceptable() const { return acceptable_; }

    // The language's form of a time, and what a typed text reads as.
    static QString written(const QTime &time, const QLocale &locale);
    static std::optional<QTime> parse(const QString &text, const QLocale &locale);

signals:
    void timeChanged(const QTime &time);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void readText();
    void step(int by);
    bool typePartDigit(const QString &digit);

    QTime time_;
    QLocale locale_;
    bool acceptable_ = true;
    bool focusedByClick_ = false;
    // The digit part being typed over (0 hours, 1 minutes) and how many of
    // its digits are typed; -1 when none.
    int typedPart_ = -1;
    int typedDigits_ = 0;
};

// A day typed as the language writes it ("12/20/26", "20.12.2026", the
// ISO "2026-12-20", a month's name); the field shows the language's short
// form. Outside its range, or no day, the text is marked and the last day
// stays; leaving the field writes the day back.
class DateField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateField(const QDate &date, QWidget *parent = nullptr);

    QDate date() const { return date_; }
    void setDate(const QDate &date);
    void setRange(const QDate &first, const QDate &last);
    bool isAcceptable() const { return acceptable_; }

    static QString written(const QDate &date, const QLocale &locale);
    static std::optional<QDate> parse(const QString &text, const QLocale &locale);

signals:
    void dateChanged(const QDate &date);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void readText();

    QDate date_;
    QDate first_, last_;
    QLocale locale_;
    bool acceptable_ = true;
    bool focusedByClick_ = false;
};

// The content of a date-and-time picker: the month to click in, and below
// it the day and the time to type, each under its label; the calendar and
// the typed day follow each other.
class DateTimeEntry : public QWidget {
    Q_OBJECT
public:
    DateTimeEntry(const QDateTime &value, const QDate &first, const QDate &last, QWidget *parent = nullptr);

    QCalendarWidget *calendar() const { return calendar_; }
    DateField *dateField() const { return date_; }
    TimeField *timeField() const { return time_; }
    // The day and time shown (whole minutes).
    QDateTime value() const;
    // False while the typed day or time is no day or time.
    bool isAcceptable() const { return date_->isAcceptable() && time_->isAcceptable(); }

private:
    QCalendarWidget *calendar_;
    DateField *date_;
    TimeField *time_;
};

// The language's short form of a day and time ("12/20/26 3:45 PM"), as the
// date fields of the forms show their value.
QString writtenDateTime(const QDateTime &value);
