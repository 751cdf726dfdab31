/*
 * Provides the counter's selectors: a branch combo box, a customer search with a floating
 * suggestion list and a dialog for adding a customer, and a date-time button that opens a picker
 * dialog. The customer and date selectors work through a source struct of callbacks, either bound
 * to a PosScreenState or supplied by a form, so they can run without that state. None of them
 * listens to the state. Their owner calls render() to redraw them, and user actions go back as
 * calls such as chooseBranch, the picked callback, addCustomer and the changed callback.
 */
#include "pages/pos/pos_selectors.h"
#include "states/pos_screen_state.h"
#include "locale/my_localizations.h"
#include "ui/time_field.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/shown_text.h"
#include "ui/confirm_dialog.h"
#include "ui/input_filters.h"
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The shown text of a customer entry, used both as the field's hint and as its text.
QString customerText(const Json &c) { return ShownText::customer(c); }

// An error label that starts hidden; AddCustomerDialog::submit fills it and shows it.
QLabel *fieldError(QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    AppTheme::setRole(l, "error");
    l->hide();
    return l;
}

// A dialog key of at least 40 pixels high, coloured by AppTheme::setKey.
QPushButton *dialogButton(QWidget *parent, const char *name, const QString &text, const QColor &color) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    AppTheme::setKey(b, color);
    return b;
}
}  // namespace

// ---- branch

BranchSelector::BranchSelector(PosScreenState *state, QWidget *parent) : QWidget(parent), state_(state) {
    // The row holds a white map-pin icon, then the combo box stretched over the rest of the width.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("map_pin"), 20, Qt::white, devicePixelRatioF()));
    row->addWidget(icon);
    box_ = new ChoiceBox(this, ChoiceBox::Tone::OnPrimary);
    box_->setObjectName(QStringLiteral("branchChoice"));
    box_->setMinimumHeight(36);
    box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(box_, 1);
    // The branch already chosen changes nothing; another one asks first while the cart holds lines.
    connect(box_, &QComboBox::activated, this, [this](int index) { state_->chooseBranch(box_->itemData(index).toInt()); });
}

void BranchSelector::render() {
    // The box's signals are silenced while it is refilled and reselected, so the redraw never
    // reports a choice.
    const QSignalBlocker block(box_);
    const Json &branches = state_->branches();
    // The items are rebuilt only when the count or any id differs, position by position. Items
    // with ids 0, 3, 5 against branches 0, 3, 5 stay as they are; branches 0, 5 force a rebuild.
    bool same = box_->count() == int(branches.size());
    for (int i = 0; same && i < box_->count(); ++i)
        same = box_->itemData(i).toInt() == int(jsonInt(branches[size_t(i)], "id").value_or(0));
    if (!same) {
        box_->clear();
        for (const Json &b : branches) {
            const int id = int(jsonInt(b, "id").value_or(0));
            // An entry whose id is 0 or missing is shown as the "select_branch" prompt.
            box_->addItem(id == 0 ? translate(QStringLiteral("select_branch")) : Bidi::own(jsonText(b, "name")), id);
        }
    }
    box_->setPlaceholderText(translate(QStringLiteral("select_branch")));
    // With no location, or with an id missing from the list (findData gives -1), no item is
    // current and the placeholder shows.
    box_->setCurrentIndex(state_->locationId() ? box_->findData(*state_->locationId()) : -1);
}

// ---- customer

CustomerSelector::CustomerSelector(PosScreenState *state, QWidget *parent) : QWidget(parent), state_(state) {
    // Bound to the state, the selector searches and picks through it, and it is enabled only once
    // a branch is chosen.
    source_.search = [state](const QString &text) { return state->searchCustomers(text); };
    source_.picked = [state](const Json &entry) { state->onCustomerSelected(entry); };
    source_.selected = [state] { return state->selectedCustomer(); };
    source_.enabled = [state] { return state->isLocationSelected(); };
    build();
}

// A source-only selector hides the add-customer key.
CustomerSelector::CustomerSelector(CustomerSource source, QWidget *parent) : QWidget(parent), source_(std::move(source)) {
    build();
    add_->hide();
}

void CustomerSelector::build() {
    setObjectName(QStringLiteral("customerSelector"));
    AppTheme::setRole(this, "card");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("person"), 20, theme().primary, devicePixelRatioF()));
    head->addWidget(icon);
    title_ = new QLabel(this);
    AppTheme::setRole(title_, "label");
    head->addWidget(title_, 1);
    add_ = new QToolButton(this);
    add_->setObjectName(QStringLiteral("addCustomerButton"));
    add_->setIcon(AppIcons::icon(QStringLiteral("user_plus"), theme().primary));
    add_->setIconSize(QSize(22, 22));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setAutoRaise(true);
    head->addWidget(add_);
    column->addLayout(head);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("customerSearch"));
    search_->setMinimumHeight(40);
    search_->addAction(AppIcons::icon(QStringLiteral("search"), theme().hint), QLineEdit::LeadingPosition);
    AppTheme::setRole(search_, "search");
    // The hint names the customer chosen: drawn as a value, not greyed.
    QPalette chosen = search_->palette();
    chosen.setColor(QPalette::PlaceholderText, AppTheme::roles().ink);
    search_->setPalette(chosen);
    column->addWidget(search_);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("customerSuggestions"));
    // The Qt::ToolTip flag makes the list a floating top-level popup placed in global coordinates.
    // NoFocus keeps the typing in the search field.
    list_->setWindowFlags(Qt::ToolTip);
    list_->setFocusPolicy(Qt::NoFocus);
    AppTheme::setRole(list_, "list");
    list_->hide();
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textEdited, this, &CustomerSelector::showSuggestions);
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        // Enter picks the highlighted row, or row 0 when currentRow() is -1; with the list hidden,
        // Enter does nothing.
        if (list_->isVisible()) pick(qMax(0, list_->currentRow()));
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { pick(list_->row(item)); });
    connect(add_, &QToolButton::clicked, this, &CustomerSelector::openAddDialog);
    retranslate();
}

void CustomerSelector::retranslate() {
    title_->setText(translate(QStringLiteral("select_customer")));
    // The hint shows the customer chosen; the field is read by its title.
    search_->setAccessibleName(title_->text());
    add_->setToolTip(translate(QStringLiteral("create_contact")));
}

bool CustomerSelector::eventFilter(QObject *watched, QEvent *event) {
    if (watched == search_) {
        // Up and Down move the highlight, clamped to the list: in 3 rows, Down on row 2 stays on
        // row 2. The handled keys return true, so the line edit never sees them.
        if (event->type() == QEvent::KeyPress && list_->isVisible()) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
                const int step = key->key() == Qt::Key_Down ? 1 : -1;
                list_->setCurrentRow(qBound(0, list_->currentRow() + step, list_->count() - 1));
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                list_->hide();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The hide waits 150 ms and is skipped if the field has focus again by then. The
            // QPointers skip it if either widget is gone.
            QTimer::singleShot(150, list_, [l = QPointer<QListWidget>(list_), s = QPointer<QLineEdit>(search_)] {
                if (l && s && !s->hasFocus()) l->hide();
            });
        } else if (event->type() == QEvent::MouseButtonPress && search_->isEnabled()) {
            // A click in an enabled field reopens the suggestions for its current text.
            showSuggestions();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomerSelector::showSuggestions() {
    // Without a search callback the list is empty and stays hidden.
    shown_ = source_.search ? source_.search(search_->text()) : Json::array();
    list_->clear();
    const int limit = 50;  // a long customer file: the first matches, refined by typing
    for (size_t i = 0; i < shown_.size() && int(i) < limit; ++i)
        list_->addItem(jsonText(shown_[i], "name") + QStringLiteral("\n") + jsonText(shown_[i], "mobile"));
    if (list_->count() == 0) {
        list_->hide();
        return;
    }
    list_->setCurrentRow(0);
    const QPoint below = search_->mapToGlobal(QPoint(0, search_->height() + 2));
    // 46 pixels per row plus 6, capped at 280: 3 rows give 144, 10 rows give 466 and are capped at
    // 280.
    list_->setGeometry(below.x(), below.y(), search_->width(), qMin(280, list_->count() * 46 + 6));
    list_->show();
}

void CustomerSelector::openSearch() {
    // Used when a credit sale needs a customer; the text is selected, so typing replaces it.
    if (!search_->isEnabled()) return;
    search_->setFocus(Qt::OtherFocusReason);
    search_->selectAll();
    showSuggestions();
}

void CustomerSelector::pick(int row) {
    // The row is checked against shown_, since pick takes rows from Enter and from clicks.
    if (row < 0 || row >= int(shown_.size())) return;
    const Json entry = shown_[size_t(row)];
    list_->hide();
    // lastCustomer_ is set before the callback, so a redraw that the callback triggers sees this
    // customer as already shown and does not clear the field.
    lastCustomer_ = entry;
    if (source_.picked) source_.picked(entry);
    search_->setText(customerText(entry));
}

void CustomerSelector::openAddDialog() {
    if (!state_) return;
    // The dialog deletes itself on close and is opened without blocking. On acceptance its added
    // entry becomes the shown customer.
    auto *dialog = new AddCustomerDialog(state_, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        lastCustomer_ = dialog->added();
        search_->setText(customerText(dialog->added()));
    });
    dialog->open();
}

void CustomerSelector::render() {
    // A missing enabled callback means enabled, and a missing selected callback means a null
    // customer.
    const bool enabled = !source_.enabled || source_.enabled();
    search_->setEnabled(enabled);
    add_->setEnabled(enabled);
    const Json chosen = source_.selected ? source_.selected() : Json(nullptr);
    search_->setPlaceholderText(customerText(chosen));
    // Text the cashier typed survives redraws; it is cleared only when the chosen customer differs
    // from the last one seen.
    if (chosen != lastCustomer_) {
        // Chosen elsewhere (the reset after a sale): shown as a hint only.
        lastCustomer_ = chosen;
        search_->clear();
    }
}

// ---- add customer

AddCustomerDialog::AddCustomerDialog(PosScreenState *state, QWidget *parent) : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("addCustomerDialog"));
    setWindowTitle(translate(QStringLiteral("create_contact")));
    setModal(true);
    setMinimumWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);
    auto *title = new QLabel(translate(QStringLiteral("create_contact")), this);
    AppTheme::setRole(title, "title");
    column->addWidget(title);
    column->addSpacing(8);
    // Makes one line edit, stores it through the reference, sets its translated hint and adds it
    // to the column.
    auto field = [&](QLineEdit *&edit, const char *name, const QString &key) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(translate(key));
        edit->setMinimumHeight(40);
        column->addWidget(edit);
    };
    field(name_, "firstNameField", QStringLiteral("first_name"));
    nameError_ = fieldError(this, "firstNameError");
    column->addWidget(nameError_);
    field(phone_, "phoneField", QStringLiteral("phone"));
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    phoneError_ = fieldError(this, "phoneError");
    column->addWidget(phoneError_);
    formError_ = fieldError(this, "addCustomerError");
    formError_->setWordWrap(true);
    column->addWidget(formError_);
    column->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = dialogButton(this, "cancelButton", translate(QStringLiteral("cancel")), AppTheme::roles().neutralKey);
    add_ = dialogButton(this, "addToContactButton", translate(QStringLiteral("add_to_contact")), theme().primary);
    add_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(add_, &QPushButton::clicked, this, [this] { submit(); });
    // Enter in the name moves to the phone field, Enter in the phone field submits, and Add is the
    // default key.
    connect(name_, &QLineEdit::returnPressed, phone_, qOverload<>(&QWidget::setFocus));
    connect(phone_, &QLineEdit::returnPressed, this, [this] { submit(); });
    name_->setFocus();
}

QCoro::Task<> AddCustomerDialog::submit() {
    // busy_ drops a second submit while addCustomer is pending.
    if (busy_) co_return;
    const QString name = name_->text().trimmed(), phone = phone_->text().trimmed();
    nameError_->setText(translate(QStringLiteral("please_enter_first_name")));
    // Both field errors are recomputed on every try, so a field that has been filled in loses its
    // error.
    nameError_->setVisible(name.isEmpty());
    phoneError_->setText(translate(QStringLiteral("please_enter_contact_number")));
    phoneError_->setVisible(phone.isEmpty());
    formError_->hide();
    if (name.isEmpty() || phone.isEmpty()) co_return;
    busy_ = true;
    add_->setEnabled(false);
    QPointer<AddCustomerDialog> self(this);
    // The add key stays disabled during the await; self guards a dialog that was closed meanwhile.
    const PosScreenState::AddCustomerResult result = co_await state_->addCustomer(name, phone);
    if (!self) co_return;
    busy_ = false;
    add_->setEnabled(true);
    if (!result.ok) {
        // The add key's text switches to "check_with_server" when the result is awaiting a check.
        // The error is translated only when it is a key.
        if (result.awaitingCheck) add_->setText(translate(QStringLiteral("check_with_server")));
        formError_->setText(result.errorIsKey ? translate(result.error) : result.error);
        formError_->show();
        co_return;
    }
    // added_ is stored before accept(), because the accepted handler in openAddDialog reads it.
    added_ = result.entry;
    accept();
}

// ---- date

DateTimeSelector::DateTimeSelector(PosScreenState *state, QWidget *parent) : QWidget(parent) {
    const QDateTime now = QDateTime::currentDateTime();
    source_.value = [state] { return state->transactionDate(); };
    source_.changed = [state](const QDateTime &at) { state->onDateTimeChanged(at); };
    source_.fixed = [state] { return state->isDateChosen(); };
    // The picker allows dates from 1780 days before to 1780 days after the moment the selector was
    // built.
    source_.first = now.addDays(-1780);
    source_.last = now.addDays(1780);
    build(false);
}

DateTimeSelector::DateTimeSelector(DateTimeSource source, QWidget *parent) : QWidget(parent), source_(std::move(source)) {
    // The source-driven selector is drawn in the form style.
    build(true);
}

void DateTimeSelector::build(bool onForm) {
    onForm_ = onForm;
    // The range is copied once here; later changes to the source bounds are not read.
    start_ = source_.first;
    end_ = source_.last;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("dateButton"));
    button_->setCursor(Qt::PointingHandCursor);
    button_->setIcon(AppIcons::icon(QStringLiteral("calendar"), onForm ? theme().primary : QColor(Qt::white)));
    button_->setMinimumHeight(36);
    // On a form a field's edge; on the app bar a light pill.
    AppTheme::setRole(button_, onForm ? "fieldButton" : "barPill");
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, &DateTimeSelector::pick);
    // Until a date is picked the value follows the clock: show it going.
    if (source_.fixed) {
        // Created only when a fixed callback exists, and redraws every 5 seconds while no date is
        // picked.
        auto *tick = new QTimer(this);
        tick->setInterval(5000);
        connect(tick, &QTimer::timeout, this, [this] {
            if (!source_.fixed()) render();
        });
        tick->start();
    }
    render();
}

void DateTimeSelector::render() {
    // A form shows the day and time as the language writes them.
    button_->setText(onForm_ ? writtenDateTime(source_.value())
                             : source_.value().toString(QStringLiteral("yyyy-MM-dd  HH:mm")));
}

void DateTimeSelector::pick() {
    // A new dialog is built for each pick and deleted on close; the entry's dates are bounded by
    // the start and end of the range.
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("dateTimePicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    auto *column = new QVBoxLayout(dialog);
    const QDateTime current = source_.value();
    auto *entry = new DateTimeEntry(current, start_.date(), end_.date(), dialog);
    QCalendarWidget *calendar = entry->calendar();
    calendar->setObjectName(QStringLiteral("datePicker"));
    // Qt's calendar names neither itself nor its month buttons.
    calendar->setAccessibleName(translate(QStringLiteral("date")));
    // Each lookup of Qt's internal child names is skipped when the child is not found.
    if (auto *days = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview")))
        days->setAccessibleName(translate(QStringLiteral("date")));
    if (auto *back = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_prevmonth")))
        back->setToolTip(translate(QStringLiteral("previous_month")));
    if (auto *on = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_nextmonth")))
        on->setToolTip(translate(QStringLiteral("next_month")));
    entry->dateField()->setObjectName(QStringLiteral("dateTyped"));
    entry->timeField()->setObjectName(QStringLiteral("timePicker"));
    column->addWidget(entry);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = dialogButton(dialog, "confirmNo", translate(QStringLiteral("cancel")), AppTheme::roles().neutralKey);
    auto *ok = dialogButton(dialog, "confirmYes", translate(QStringLiteral("ok")), theme().primary);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Only OK reports a value; the entry is a child of the dialog, so it still exists when
    // accepted fires. Cancel changes nothing.
    connect(dialog, &QDialog::accepted, this, [this, entry] { source_.changed(entry->value()); });
    // The dialog opens without blocking, and the calendar takes the first focus.
    dialog->open();
    // The month first: the arrows move the day; Tab leads to the typed day and time.
    calendar->setFocus();
}
#include "moc_pos_selectors.cpp"
