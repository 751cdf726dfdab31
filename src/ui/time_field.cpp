#include "ui/time_field.h"
#include "locale/my_localizations.h"
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLocale fieldLocale() { return AppLocalizations::of().dateLocale(); }

// Any script's digits as ASCII digits ("١٥" -> "15").
QString asciiDigits(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The direction marks some languages write into their forms.
        const char16_t u = c.unicode();
        if (u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        const int d = c.digitValue();
        out += d >= 0 && d <= 9 ? QChar(u'0' + d) : c;
    }
    return out;
}

// The runs of digits of a text: {start, length}.
QList<QPair<int, int>> digitRuns(const QString &text) {
    QList<QPair<int, int>> runs;
    for (int i = 0; i < text.size();) {
        if (text[i].digitValue() < 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < text.size() && text[j].digitValue() >= 0) ++j;
        runs << qMakePair(i, j - i);
        i = j;
    }
    return runs;
}

void markUnreadable(QLineEdit *field, bool unreadable) {
    if (field->property("unreadable").toBool() == unreadable) return;
    field->setProperty("unreadable", unreadable);
    field->style()->unpolish(field);
    field->style()->polish(field);
}

// The order of day, month and year in the language's short date form.
QString dayMonthYearOrder(const QLocale &locale) {
    QString order;
    for (const QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        const QChar k = c == u'd' ? u'd' : c == u'M' ? u'M' : c == u'y' ? u'y' : QChar();
        if (!k.isNull() && !order.contains(k)) order += k;
    }
    return order.size() == 3 ? order : QStringLiteral("Mdy");
}

}  // namespace

// ---------------------------------------------------------------- TimeField

TimeField::TimeField(const QTime &time, QWidget *parent) : QLineEdit(parent), locale_(fieldLocale()) {
    // A time reads left to right in a right-to-left window too.
    setLayoutDirection(Qt::LeftToRight);
    setAccessibleName(translate(QStringLiteral("time")));
    setTime(time.isValid() ? time : QTime(0, 0));
    connect(this, &QLineEdit::textEdited, this, &TimeField::readText);
}

QString TimeField::written(const QTime &time, const QLocale &locale) {
    return locale.toString(QTime(time.hour(), time.minute()), QLocale::ShortFormat);
}

std::optional<QTime> TimeField::parse(const QString &text, const QLocale &locale) {
    QString t = asciiDigits(text.simplified());
    if (t.isEmpty()) return std::nullopt;
    // The morning or afternoon mark of the language, or the English one.
    int half = 0;  // 1 before noon, 2 after
    const QList<QPair<QString, int>> marks = {
        {asciiDigits(locale.amText()), 1}, {asciiDigits(locale.pmText()), 2}, {QStringLiteral("am"), 1},
        {QStringLiteral("pm"), 2},          {QStringLiteral("a.m."), 1},       {QStringLiteral("p.m."), 2},
        {QStringLiteral("a"), 1},           {QStringLiteral("p"), 2},
    };
    for (const auto &[mark, which] : marks) {
        if (mark.isEmpty()) continue;
        if (t.endsWith(mark, Qt::CaseInsensitive)) {
            t.chop(mark.size());
            half = which;
            break;
        }
        if (t.startsWith(mark, Qt::CaseInsensitive)) {  // a language that writes it first
            t.remove(0, mark.size());
            half = which;
            break;
        }
    }
    t = t.trimmed();
    static const QRegularExpression withSeparator(QStringLiteral("^(\\d{1,2})\\s*[:.hH\\x{66B}]\\s*(\\d{1,2})$"));
    static const QRegularExpression bare(QStringLiteral("^\\d{1,4}$"));
    int hour = -1, minute = -1;
    if (const auto m = withSeparator.match(t); m.hasMatch()) {
        hour = m.captured(1).toInt();
        minute = m.captured(2).toInt();
        if (m.captured(2).size() == 1 && minute > 5) return std::nullopt;  // "9:7" is no time
    } else if (bare.match(t).hasMatch()) {
        if (t.size() <= 2) {
            hour = t.toInt();
            minute = 0;
        } else {
            hour = t.left(t.size() - 2).toInt();
            minute = t.right(2).toInt();
        }
    } else {
        return std::nullopt;
    }
    if (half != 0 && hour >= 1 && hour <= 12) hour = half == 2 ? hour % 12 + 12 : hour % 12;
    else if (half != 0 && hour == 0) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return QTime(hour, minute);
}

void TimeField::setTime(const QTime &time) {
    const QTime t(time.hour(), time.minute());
    acceptable_ = true;
    markUnreadable(this, false);
    setText(written(t, locale_));
    if (t == time_) return;
    time_ = t;
    emit timeChanged(time_);
}

void TimeField::readText() {
    const std::optional<QTime> t = parse(text(), locale_);
    acceptable_ = t.has_value();
    markUnreadable(this, !acceptable_);
    if (!t || *t == time_) return;
    time_ = *t;
    emit timeChanged(time_);
}

void TimeField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    typedPart_ = -1;
    // A click selects once it is released (the press would place a caret).
    // A click that gave the focus (or came first once the window took it
    // back) selects all once it is released; the keys select at once.
    const Qt::FocusReason why = event->reason();
    focusedByClick_ = why == Qt::MouseFocusReason || why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason;
    if (!focusedByClick_) selectAll();
}

void TimeField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    // What is shown is the time that is kept, in the language's form.
    if (event->reason() != Qt::PopupFocusReason) setTime(time_);
}

void TimeField::mouseReleaseEvent(QMouseEvent *event) {
    QLineEdit::mouseReleaseEvent(event);
    typedPart_ = -1;
    const bool first = focusedByClick_;
    focusedByClick_ = false;
    if (event->button() != Qt::LeftButton || hasSelectedText()) return;
    // The click that gave the focus takes the whole time; a later one the
    // part under the pointer (the hours or the minutes), which typing replaces.
    if (first) {
        selectAll();
        return;
    }
    const int at = cursorPosition();
    for (const auto &[start, length] : digitRuns(text()))
        if (at >= start && at <= start + length) {
            setSelection(start, length);
            return;
        }
}

// A digit typed at the start of the hours or of the minutes, with nothing
// selected: the first replaces the part, the second completes it, and the
// minutes come next.
bool TimeField::typePartDigit(const QString &digit) {
    const QList<QPair<int, int>> runs = digitRuns(text());
    const int at = cursorPosition();
    for (int part = 0; part < qMin(2, int(runs.size())); ++part) {
        const auto [start, length] = runs[part];
        if (at == start && typedPart_ != part) {
            setSelection(start, length);
            insert(digit);
            typedPart_ = part;
            typedDigits_ = 1;
            return true;
        }
        if (typedPart_ == part && typedDigits_ == 1 && at == start + 1 && length == 1) {
            insert(digit);
            typedDigits_ = 2;
            typedPart_ = -1;
            if (part == 0 && runs.size() > 1) {
                const QList<QPair<int, int>> now = digitRuns(text());
                if (now.size() > 1) setCursorPosition(now[1].first);
            }
            return true;
        }
    }
    return false;
}

void TimeField::step(int by) {
    const QList<QPair<int, int>> runs = digitRuns(text());
    const bool minutes = runs.size() > 1 && cursorPosition() >= runs[1].first;
    const int m = minutes ? (time_.minute() + by + 60) % 60 : time_.minute();
    const int h = minutes ? time_.hour() : (time_.hour() + by + 24) % 24;
    setTime(QTime(h, m));
    const QList<QPair<int, int>> now = digitRuns(text());
    const int part = minutes ? 1 : 0;
    if (now.size() > part) setSelection(now[part].first, now[part].second);
}

void TimeField::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        step(event->key() == Qt::Key_Up ? 1 : -1);
        return;
    }
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed[0].digitValue() >= 0 &&
                       !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    focusedByClick_ = false;
    if (digit) {
        // The digit in the language's own figures, as the time is written.
        const QString zero = locale_.zeroDigit();
        const QString written = zero.size() == 1 ? QString(QChar(zero[0].unicode() + typed[0].digitValue()))
                                                 : QString(QChar(u'0' + typed[0].digitValue()));
        if (hasSelectedText() || !typePartDigit(written)) insert(written);
        readText();
        return;
    }
    if (!digit) typedPart_ = -1;
    focusedByClick_ = false;
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- DateField

DateField::DateField(const QDate &date, QWidget *parent) : QLineEdit(parent), locale_(fieldLocale()) {
    setLayoutDirection(Qt::LeftToRight);
    setAccessibleName(translate(QStringLiteral("date")));
    setDate(date.isValid() ? date : QDate::currentDate());
    connect(this, &QLineEdit::textEdited, this, &DateField::readText);
}

QString DateField::written(const QDate &date, const QLocale &locale) {
    // The short form with the whole year ("12/20/2026"): a two-digit year
    // reads back in another century for days far from today.
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return locale.toString(date, format);
}

std::optional<QDate> DateField::parse(const QString &text, const QLocale &locale) {
    const QString t = text.simplified();
    if (t.isEmpty()) return std::nullopt;
    // Figures with any separator: ISO when the year comes first, otherwise
    // in the language's order of day, month and year.
    static const QRegularExpression figures(QStringLiteral("^(\\d{1,4})\\s*[./\\- ]\\s*(\\d{1,2})\\s*[./\\- ]\\s*(\\d{1,4})$"));
    const auto m = figures.match(asciiDigits(t));
    if (!m.hasMatch()) {
        // The language's own forms, with the month's name.
        for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat, QLocale::NarrowFormat}) {
            const QDate d = locale.toDate(t, locale.dateFormat(type));
            if (d.isValid()) return d;
        }
        return std::nullopt;
    }
    int day = 0, month = 0, year = 0;
    if (m.captured(1).size() == 4) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        const QString order = dayMonthYearOrder(locale);
        for (int i = 0; i < 3; ++i) {
            const QString part = m.captured(i + 1);
            const int value = part.toInt();
            if (order[i] == u'd') day = value;
            else if (order[i] == u'M') month = value;
            else year = part.size() <= 2 ? 2000 + value : value;
        }
    }
    const QDate d(year, month, day);
    if (!d.isValid()) return std::nullopt;
    return d;
}

void DateField::setRange(const QDate &first, const QDate &last) {
    first_ = first;
    last_ = last;
}

void DateField::setDate(const QDate &date) {
    acceptable_ = true;
    markUnreadable(this, false);
    setText(written(date, locale_));
    if (date == date_) return;
    date_ = date;
    emit dateChanged(date_);
}

void DateField::readText() {
    std::optional<QDate> d = parse(text(), locale_);
    if (d && ((first_.isValid() && *d < first_) || (last_.isValid() && *d > last_))) d.reset();
    acceptable_ = d.has_value();
    markUnreadable(this, !acceptable_);
    if (!d || *d == date_) return;
    date_ = *d;
    emit dateChanged(date_);
}

void DateField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    // A click that gave the focus (or came first once the window took it
    // back) selects all once it is released; the keys select at once.
    const Qt::FocusReason why = event->reason();
    focusedByClick_ = why == Qt::MouseFocusReason || why == Qt::ActiveWindowFocusReason || why == Qt::PopupFocusReason;
    if (!focusedByClick_) selectAll();
}

void DateField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) setDate(date_);
}

void DateField::mouseReleaseEvent(QMouseEvent *event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && focusedByClick_ && !hasSelectedText()) selectAll();
    focusedByClick_ = false;
}

// ---------------------------------------------------------------- DateTimeEntry

DateTimeEntry::DateTimeEntry(const QDateTime &value, const QDate &first, const QDate &last, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    calendar_ = new QCalendarWidget(this);
    calendar_->setGridVisible(false);
    calendar_->setLocale(fieldLocale());
    if (first.isValid() && last.isValid()) calendar_->setDateRange(first, last);
    calendar_->setSelectedDate(value.date());
    column->addWidget(calendar_);

    auto *typed = new QGridLayout;
    typed->setHorizontalSpacing(12);
    typed->setVerticalSpacing(4);
    auto *dateLabel = new QLabel(translate(QStringLiteral("date")), this);
    auto *timeLabel = new QLabel(translate(QStringLiteral("time")), this);
    date_ = new DateField(calendar_->selectedDate(), this);
    date_->setRange(calendar_->minimumDate(), calendar_->maximumDate());
    time_ = new TimeField(value.time(), this);
    dateLabel->setBuddy(date_);
    timeLabel->setBuddy(time_);
    typed->addWidget(dateLabel, 0, 0);
    typed->addWidget(timeLabel, 0, 1);
    typed->addWidget(date_, 1, 0);
    typed->addWidget(time_, 1, 1);
    column->addLayout(typed);
    setTabOrder(calendar_, date_);
    setTabOrder(date_, time_);

    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] {
        if (calendar_->selectedDate() != date_->date()) date_->setDate(calendar_->selectedDate());
    });
    connect(date_, &DateField::dateChanged, this, [this](const QDate &d) {
        if (d != calendar_->selectedDate()) calendar_->setSelectedDate(d);
    });
}

QDateTime DateTimeEntry::value() const {
    const QTime t = time_->time();
    return QDateTime(date_->date(), QTime(t.hour(), t.minute()));
}

QString writtenDateTime(const QDateTime &value) {
    const QLocale locale = fieldLocale();
    return DateField::written(value.date(), locale) + QLatin1Char(' ') + TimeField::written(value.time(), locale);
}

#include "moc_time_field.cpp"
