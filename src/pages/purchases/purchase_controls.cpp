/*
 * Builds the controls the purchase screens share: a labelled text field and a labelled drop-down,
 * both laid out by fieldColumn as label, control and a hidden error line; a date-and-time wheel
 * popup; and the order table with its pinned "#" corner. The field and the drop-down read their
 * label and error texts from their keys in retranslate, which each constructor calls once. The
 * popup passes every wheel turn to its callback, except while setDateTime moves all the wheels at
 * once, and closing it deletes it. The table is refilled whole by setContent and re-measures its
 * rows and its corner on every resize.
 */
#include "pages/purchases/purchase_controls.h"
#include "ui/shown_text.h"
#include "locale/my_localizations.h"
#include "ui/shown_text.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include <QSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The ink colour shared by field labels and the wheel digits.
const QColor &kControlText = AppTheme::roles().ink;
const QColor kControlRed(0xB3, 0x26, 0x1E);

// A bold 14-point label in the control colour. Its text stays empty until the owner's retranslate
// sets it from the label key.
QLabel *fieldLabel(QWidget *parent) {
    auto *l = new QLabel(parent);
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::getTextStyle(t.textTheme.bodyMedium, kControlText, 14, 700, 0.1).applyTo(l);
    return l;
}

// The error line is named "notEmpty" and drawn in smaller red text. It starts hidden and is shown
// only through setError(true).
QLabel *errorLine(QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("notEmpty"));
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::getTextStyle(t.textTheme.bodySmall, kControlRed, 12, 600, 0.1).applyTo(l);
    l->hide();
    return l;
}

// A field's column: its label over the control over its error line.
struct FieldColumn {
    QLabel *label;
    QLabel *error;
};

// The column is laid out on the field widget itself with no margins. The caller's control becomes
// a child of that widget through the layout, and the two labels are returned so the owner can keep
// pointers to them.
FieldColumn fieldColumn(QWidget *field, QWidget *control) {
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    FieldColumn parts{fieldLabel(field), errorLine(field)};
    alignToStart(parts.label);
    alignToStart(parts.error);
    column->addWidget(parts.label);
    column->addWidget(control);
    column->addWidget(parts.error);
    return parts;
}
}  // namespace

// ---- text field

CustomTextField::CustomTextField(const QString &labelKey, const QString &hint, Keyboard keyboard, QWidget *parent)
    : QWidget(parent), labelKey_(labelKey) {
    // The line edit takes the label key as its object name, so each field can be found by its key.
    field_ = new QLineEdit(this);
    field_->setObjectName(labelKey);
    field_->setPlaceholderText(hint);
    field_->setMinimumHeight(44);
    // Only the phone keyboard filters input, to digits and "+" of any length; text and number
    // fields accept anything typed.
    if (keyboard == Keyboard::phone)
        field_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+]*")), field_));
    const FieldColumn parts = fieldColumn(this, field_);
    label_ = parts.label;
    error_ = parts.error;
    // Sets the label and error texts before the first language change arrives.
    retranslate();
}

// The field is made read-only so its text changes only through the action. The event filter then
// turns clicks and keys on the line edit into calls to that action.
void CustomTextField::setTapAction(std::function<void()> action) {
    tap_ = std::move(action);
    field_->setReadOnly(true);
    field_->setMinimumHeight(56);
    field_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(field_, "tapField");
    field_->installEventFilter(this);
}

// The filter acts only on the line edit and only once an action is set. Returning true swallows
// the release or key, so the line edit never handles it itself; every other event passes on
// unchanged.
bool CustomTextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && tap_) {
        if (event->type() == QEvent::MouseButtonRelease) {
            tap_();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                tap_();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Only shows or hides the line; its text comes from retranslate.
void CustomTextField::setError(bool shown) { error_->setVisible(shown); }

void CustomTextField::retranslate() {
    label_->setText(translate(labelKey_));
    error_->setText(translate(QStringLiteral("not_empty")));
}

// ---- drop-down

CustomDropDownButton::CustomDropDownButton(const QString &labelKey, QWidget *parent)
    : QWidget(parent), labelKey_(labelKey) {
    box_ = new ChoiceBox(this);
    box_->setObjectName(labelKey);
    box_->setMinimumHeight(44);
    box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const FieldColumn parts = fieldColumn(this, box_);
    label_ = parts.label;
    error_ = parts.error;
    // activated fires only on a user's choice, not when setEntries sets the index. So refilling
    // the list neither emits chosen nor clears the error. The signal carries the item's value, not
    // its shown text.
    connect(box_, &QComboBox::activated, this, [this](int index) {
        setError(false);
        emit chosen(box_->itemData(index).toString());
    });
    retranslate();
}

void CustomDropDownButton::setEntries(const QList<QPair<QString, QString>> &entries) {
    // The current value is read before clear() empties the box. For example, if "cash" was chosen
    // and is still in the new entries, findData selects it again; if it is gone, findData gives -1
    // and nothing is chosen. An empty value always leaves nothing chosen.
    const QString kept = value();
    box_->clear();
    // A Latin name keeps its own order in a right-to-left list (its final
    // dot stays at its end: "Stavby Novák s.r.o.").
    for (const auto &[value, text] : entries) box_->addItem(Bidi::own(text), value);
    box_->setCurrentIndex(kept.isEmpty() ? -1 : box_->findData(kept));
}

// With nothing chosen (index -1) the value is "", not the data of some item.
QString CustomDropDownButton::value() const { return box_->currentIndex() < 0 ? QString() : box_->currentData().toString(); }

void CustomDropDownButton::setError(bool shown) { error_->setVisible(shown); }

void CustomDropDownButton::retranslate() {
    label_->setText(translate(labelKey_));
    // The label key doubles as the placeholder, which shows while the index is -1.
    box_->setPlaceholderText(translate(labelKey_));
    error_->setText(translate(QStringLiteral("not_empty")));
}

// ---- date popup

namespace {
// One wheel of the popup: a number, two digits at least.
class WheelBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Pads to at least two digits, so 7 shows as "07"; a year such as 2030 keeps all four digits.
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};
}  // namespace

// The overlay is parented to the context's window. A null context leaves it without a parent, and
// open() then shows nothing.
DateWheelPopup::DateWheelPopup(QWidget *context, std::function<void(const QDateTime &)> changed)
    : ScrimOverlay(context ? context->window() : nullptr) {
    setObjectName(QStringLiteral("dateWheelPopup"));
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("dateWheelPanel"));
    AppTheme::setRole(panel_, "bottomSheet");
    panel_->setFixedHeight(300);
    setPanel(panel_);
    auto *column = new QVBoxLayout(panel_);
    column->setContentsMargins(24, 20, 24, 12);
    const ThemeData &t = AppTheme::lightTheme();
    auto *wheels = new QWidget(panel_);
    wheels->setObjectName(QStringLiteral("dateWheel"));
    AppTheme::setRole(wheels, "inset");
    wheels->setFixedHeight(230);
    // Digits read left to right in every language.
    wheels->setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(wheels);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(12);
    const QFont wheelFont = AppTheme::getTextStyle(t.textTheme.titleLarge, kControlText, 26, 600, 0.1).font();
    auto wheel = [&](const char *name, int min, int max, int digits) {
        auto *box = new WheelBox(wheels);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(min, max);
        // Wrapping lets a wheel run past its end: turning the minute up from 59 gives 0.
        box->setWrapping(true);
        box->setAlignment(Qt::AlignCenter);
        box->setFont(wheelFont);
        box->setFixedHeight(72);
        // The width grows with the digit count: the year wheel is 4*22+56 = 144 wide, the
        // two-digit wheels 2*22+56 = 100.
        box->setMinimumWidth(digits * 22 + 56);
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        AppTheme::setRole(box, "wheel");
        // Any wheel's change runs turned, which reports the whole date-time, not just that wheel's
        // value.
        connect(box, &QSpinBox::valueChanged, this, &DateWheelPopup::turned);
        return box;
    };
    // QSpinBox clamps a year outside 2000 to 2100 to the nearest end of that range.
    year_ = wheel("year", 2000, 2100, 4);
    month_ = wheel("month", 1, 12, 2);
    day_ = wheel("day", 1, 31, 2);
    hour_ = wheel("hour", 0, 23, 2);
    minute_ = wheel("minute", 0, 59, 2);
    auto separator = [&](const QString &text) {
        auto *l = new QLabel(text, wheels);
        l->setFont(wheelFont);
        return l;
    };
    row->addStretch(1);
    row->addWidget(year_);
    row->addWidget(separator(QStringLiteral("-")));
    row->addWidget(month_);
    row->addWidget(separator(QStringLiteral("-")));
    row->addWidget(day_);
    row->addSpacing(28);
    row->addWidget(hour_);
    row->addWidget(separator(QStringLiteral(":")));
    row->addWidget(minute_);
    row->addStretch(1);
    setDateTime(QDateTime::currentDateTime());
    // The initial setDateTime already called turned, but changed_ was still empty at that point,
    // so setting the callback afterwards keeps the first report from firing.
    changed_ = std::move(changed);  // opening alone writes nothing
    column->addWidget(wheels);
    auto *buttons = new QHBoxLayout;
    auto button = [&](const QString &key) {
        auto *b = new QPushButton(translate(key), panel_);
        b->setObjectName(key);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(AppTheme::getTextStyle(t.textTheme.labelLarge, t.primary, 16, 700, 0.2).font());
        AppTheme::setRole(b, "text");
        // Neither button reports a value, since each turn was already handed on when it happened.
        connect(b, &QPushButton::clicked, this, &DateWheelPopup::close);
        return b;
    };
    cancel_ = button(QStringLiteral("cancel"));
    ok_ = button(QStringLiteral("ok"));
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// The panel is placed by hostResized before show, so it never appears out of place. Focus goes to
// the day wheel with its text selected, so typed digits replace it.
void DateWheelPopup::open() {
    if (!parentWidget()) return;
    cover();
    hostResized();
    show();
    day_->setFocus();
    day_->selectAll();
}

// The day is clamped to the month's length without moving the day wheel. For example, year 2023,
// month 2, day 31 gives daysInMonth 28, so the result is 28 February. Day 1 always exists because
// the month wheel stays in 1 to 12.
QDateTime DateWheelPopup::dateTime() const {
    const QDate month(year_->value(), month_->value(), 1);
    const QDate date(year_->value(), month_->value(), qMin(day_->value(), month.daysInMonth()));
    return QDateTime(date, QTime(hour_->value(), minute_->value()));
}

// setting_ blocks turned during the five setValue calls, so the callback never sees a half-set mix
// such as a new year with the old month. The final turned() then reports the result once.
void DateWheelPopup::setDateTime(const QDateTime &local) {
    setting_ = true;
    year_->setValue(local.date().year());
    month_->setValue(local.date().month());
    day_->setValue(local.date().day());
    hour_->setValue(local.time().hour());
    minute_->setValue(local.time().minute());
    setting_ = false;
    turned();
}

void DateWheelPopup::turned() {
    if (setting_) return;
    if (changed_) changed_(dateTime());
}

// The panel spans the full width and sits on the overlay's bottom edge at its fixed 300 height.
void DateWheelPopup::hostResized() { panel_->setGeometry(0, height() - panel_->height(), width(), panel_->height()); }

// The popup is used only once: after close it is deleted when control returns to the event loop,
// so callers must not keep its pointer.
void DateWheelPopup::close() {
    uncover();
    hide();
    deleteLater();
}

// ---- order table

FixedHeaderDataTableWidget::FixedHeaderDataTableWidget(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("orderTable"));
    AppTheme::setFill(this, AppTheme::roles().tableFrame, Qt::black, 12);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("orderCells"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setFrameShape(QFrame::NoFrame);
    // The header is 50 high and every column is at least 70 wide.
    table_->horizontalHeader()->setFixedHeight(50);
    table_->horizontalHeader()->setDefaultSectionSize(70);
    table_->horizontalHeader()->setMinimumSectionSize(70);
    // The product's name is never cut: its column takes the width the
    // figures leave, and a long name wraps onto more lines of its row.
    table_->horizontalHeader()->setStretchLastSection(false);
    // Every column sizes to its contents until setContent switches column 0 to Stretch.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setWordWrap(true);
    table_->setTextElideMode(Qt::ElideNone);
    table_->verticalHeader()->setFixedWidth(50);
    // A row is one line of text high; only a name longer than its column
    // takes a second line.
    const int line = table_->fontMetrics().lineSpacing() + 14;
    table_->verticalHeader()->setDefaultSectionSize(line);
    table_->verticalHeader()->setMinimumSectionSize(line);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table_->setCornerButtonEnabled(false);
    const ThemeData &t = AppTheme::lightTheme();
    const QFont headFont = AppTheme::getTextStyle(t.textTheme.titleSmall, Qt::black, 16, 600, 0.1).font();
    table_->horizontalHeader()->setFont(headFont);
    table_->verticalHeader()->setFont(headFont);
    AppTheme::setRole(table_, "orderTable");
    // The corner is a child of the table named "orderCorner", which is how placeCorner finds it.
    // Its 50 by 50 size matches the header height and the row-number width.
    auto *corner = new QLabel(QStringLiteral("#"), table_);
    corner->setObjectName(QStringLiteral("orderCorner"));
    corner->setAlignment(Qt::AlignCenter);
    corner->setFont(headFont);
    AppTheme::setFill(corner, AppTheme::roles().tableHead, Qt::black, 0);
    corner->setGeometry(0, 0, 50, 50);
    column->addWidget(table_);
}

// setContent rebuilds the whole table: clear() drops every item and header, then the counts,
// titles and row numbers 1 to n are set. Cells past the column count are dropped and short rows
// leave empty cells. For example, with 2 columns the row ["Pipe","3","12.5"] fills only "Pipe" and
// "3". The first column aligns to the line's start; the other columns are centred.
void FixedHeaderDataTableWidget::setContent(const QStringList &columns, const QList<QStringList> &rows, bool leftToRight) {
    setLayoutDirection(leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    table_->clear();
    table_->setColumnCount(int(columns.size()));
    table_->setRowCount(int(rows.size()));
    table_->setHorizontalHeaderLabels(columns);
    QStringList numbers;
    for (int i = 0; i < rows.size(); ++i) numbers << QString::number(i + 1);
    table_->setVerticalHeaderLabels(numbers);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < columns.size(); ++c) {
            auto *item = new QTableWidgetItem(rows[r][c]);
            item->setTextAlignment(c == 0 ? (Qt::AlignLeading | Qt::AlignVCenter) : Qt::Alignment(Qt::AlignCenter));
            item->setToolTip(ShownText::toolTip(rows[r][c]));
            table_->setItem(r, c, item);
        }
    // With no columns there is no section 0 to stretch, so the call is skipped.
    if (!columns.isEmpty()) table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    placeCorner();
}

void FixedHeaderDataTableWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The rows' heights follow the widths the columns have now (measured
    // at a narrower width, a name took several lines).
    table_->resizeRowsToContents();
    placeCorner();
}

// The corner follows the row-number header's position. It falls back to 50 wide while that header
// has no width yet, and raise keeps it above the header.
void FixedHeaderDataTableWidget::placeCorner() {
    // Over the corner where the row numbers meet the column titles.
    if (QLabel *corner = table_->findChild<QLabel *>(QStringLiteral("orderCorner"))) {
        const QRect header = table_->verticalHeader()->geometry();
        corner->setGeometry(header.left(), 0, header.width() > 0 ? header.width() : 50, 50);
        corner->raise();
    }
}

// A missing item, whether unset or out of range, reads as "".
QString FixedHeaderDataTableWidget::cell(int row, int column) const {
    const QTableWidgetItem *item = table_->item(row, column);
    return item ? item->text() : QString();
}

// ---- a load that failed

QPushButton *purchaseButton(const QString &key, QWidget *parent) {
    // Named by its key so tests and styles can find it: white 17-point bold text in the "finish"
    // role, at least 48 high.
    const ThemeData &t = AppTheme::lightTheme();
    auto *b = new QPushButton(translate(key), parent);
    b->setObjectName(key);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    b->setFont(AppTheme::getTextStyle(t.textTheme.labelLarge, Qt::white, 17, 700, 0.2).font());
    AppTheme::setRole(b, "finish");
    return b;
}

// AlignAbsolute stops Qt from mirroring left and right, so the side is chosen here from the
// label's direction at call time. Later direction changes do not move the text.
void alignToStart(QLabel *label) {
    const bool rtl = label->layoutDirection() == Qt::RightToLeft;
    label->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}
#include "moc_purchase_controls.cpp"
