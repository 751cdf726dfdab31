/*
 * Builds the expense entry screen and keeps it in step with an ExpenseState that holds every
 * value, list and check message. The form is two columns in a scroll area: a details card on the
 * left, and payment and summary cards on the right. The submit button sits in a fixed row below
 * the scroll area, and a ScreenFrame around both switches between spinner, failed view and form by
 * the state's status. Edits go into the state (choose, setExpenseAmount, setNote), and each
 * stateChanged runs redraw(), which copies the state back into the widgets. Submitting runs the
 * state's onSubmit as a coroutine; when the form is invalid, focus moves to the first field
 * showing a message.
 */
#include "pages/expenses/expense.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/form_page.h"
#include "ui/helper_views.h"
#include "ui/input_filters.h"
#include "ui/screen_frame.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
using Field = ExpenseState::Field;

// Gives the widget an object name and the "card" role; its look comes from the theme's styling for
// that role.
QWidget *expenseCard(QWidget *parent, const QString &name) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    AppTheme::setRole(w, "card");
    return w;
}

// The title style is taken from the light theme on each call, at 18 px and weight 800.
QLabel *cardTitle(QWidget *parent, const char *name) {
    const ThemeData &t = AppTheme::lightTheme();
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    AppTheme::getTextStyle(t.textTheme.titleMedium, t.onSurface, 18, 800, 0.1).applyTo(l);
    return l;
}

// A card with its title on top, and the column to fill under it.
struct TitledCard {
    QWidget *card;
    QVBoxLayout *column;
    QLabel *title;
};
// Margins are 18 at the sides and bottom and 14 on top. The title is added first, so anything the
// caller adds to the returned column lands below it.
TitledCard titledCard(QWidget *parent, const QString &name, const char *titleName, int spacing) {
    QWidget *w = expenseCard(parent, name);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(18, 14, 18, 18);
    column->setSpacing(spacing);
    QLabel *title = cardTitle(w, titleName);
    column->addWidget(title);
    return {w, column, title};
}

}  // namespace

// state_ is parented to the page, so it is destroyed with the page.
Expense::Expense(QWidget *parent) : QWidget(parent), state_(new ExpenseState(this)) {
    setObjectName(QStringLiteral("expense"));
    build();
    // Each state change redraws the whole form. redraw() compares before it writes, so repeated
    // calls leave unchanged widgets alone.
    connect(state_, &ExpenseState::stateChanged, this, &Expense::redraw);
    connect(state_, &ExpenseState::message, this, [this](const Notice &n) { showNotice(this, n, 16); });
    connect(state_, &ExpenseState::done, this, [this] {
        // The page is popped only while it is the top page, so a late done signal cannot pop a
        // page opened above it.
        if (Navigator *n = Navigator::of(this); n && n->currentPage() == this) n->pop();
    });
    // The first redraw shows the state's initial status and values before any data arrives.
    redraw();
    // Loading is deferred to the event loop, so the constructor returns first and the signals it
    // emits reach a page that is fully built and connected.
    QTimer::singleShot(0, this, [this] { state_->_initializeData(); });
}

Expense::~Expense() = default;

// The box is stored under int(field); redraw() and retranslate() walk choices_ to fill and label
// every box. activated fires only on a user's pick, not on setCurrentIndex, so redraw's own index
// changes do not feed back into choose().
ChoiceBox *Expense::makeChoice(Field field, QWidget *parent) {
    auto *box = new ChoiceBox(parent);
    box->setMinimumHeight(42);
    box->setArrowColor(AppTheme::lightTheme().primary);
    connect(box, &QComboBox::activated, this, [this, field](int index) { state_->choose(field, index); });
    choices_.insert(int(field), box);
    return box;
}

QLineEdit *Expense::makeAmount(QWidget *parent) {
    auto *f = new QLineEdit(parent);
    f->setMinimumHeight(42);
    f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setAmountFilter(f);
    AppTheme::setRole(f, "field");
    // Enter in either amount field submits, the same as the button.
    connect(f, &QLineEdit::returnPressed, this, &Expense::submit);
    return f;
}

// The label is stored in labels_ under labelKey, so retranslate() sets its text. Only when
// messageKey is non-empty are the message and the input stored under that key, so that redraw()
// can fill the message and submit() can focus the input.
QWidget *Expense::fieldBlock(QWidget *parent, const QString &icon, const QString &labelKey, QWidget *input,
                             const QString &messageKey) {
    const ThemeData &t = AppTheme::lightTheme();
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *mark = new QLabel(w);
    mark->setPixmap(AppIcons::pixmap(icon, 22, t.primary, devicePixelRatioF()));
    mark->setFixedWidth(28);
    row->addWidget(mark, 0, Qt::AlignTop | Qt::AlignHCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *label = new QLabel(w);
    label->setObjectName(labelKey + QStringLiteral("Label"));
    AppTheme::getTextStyle(t.textTheme.labelLarge, t.onSurface, 13, 700, 0.2).applyTo(label);
    // The buddy is the input passed in; for an amount row that is the row widget, which hands
    // focus on to its edit through its focus proxy.
    label->setBuddy(input);
    labels_.insert(labelKey, label);
    column->addWidget(label);
    column->addWidget(input);
    if (!messageKey.isEmpty()) {
        // Its room is kept while hidden: a check that fails moves no field.
        QLabel *message = makeCheckMessage(w, messageKey + QStringLiteral("Message"));
        messages_.insert(messageKey, message);
        inputs_.insert(messageKey, input);
        column->addWidget(message);
    } else {
        // The same room under a field that has no check: even gaps on the grid.
        column->addWidget(makeCheckMessage(w, labelKey + QStringLiteral("Room")));
    }
    row->addLayout(column, 1);
    return w;
}

// Order matters: submit_ is created inside buildPaymentColumn(), so it can only be moved into the
// action row after both columns are built.
void Expense::build() {
    QVBoxLayout *page = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    clear_ = bar_->addAction(QStringLiteral("refresh"), QString());
    clear_->setObjectName(QStringLiteral("clearFormButton"));
    connect(clear_, &QToolButton::clicked, state_, &ExpenseState::resetForm);
    page->addWidget(bar_);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("expenseForm"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *columns = new QHBoxLayout(content);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);

    columns->addWidget(buildDetails(content), 1);
    columns->addLayout(buildPaymentColumn(content), 1);

    scroll->setWidget(content);
    // The form scrolls; its primary button stays in sight below it at any
    // window height.
    auto *body = new QWidget(this);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addWidget(scroll, 1);
    auto *actions = new QWidget(body);
    actions->setObjectName(QStringLiteral("expenseActions"));
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(16, 8, 16, 12);
    actionRow->addStretch(1);
    // The button is re-parented out of the summary card, so it stays visible below the scroll area
    // instead of scrolling with the form.
    submit_->setParent(actions);
    submit_->setMinimumWidth(240);
    actionRow->addWidget(submit_);
    bodyColumn->addWidget(actions);
    // The frame: the spinner while the choices load, the failed view when
    // they cannot be had, else the form ("Saving…" in its place while it is sent).
    frame_ = new ScreenFrame(state_->status(), body, this);
    page->addWidget(frame_, 1);
    // Runs last because retranslate() touches every title, label and box and then calls redraw().
    retranslate();
}

// An amount field beside the currency's symbol.
QWidget *Expense::amountRow(QWidget *parent, QLineEdit *edit) {
    // A field row with the currency symbol on the side given by Helper's currency form.
    const ThemeData &t = AppTheme::lightTheme();
    auto *w = new QWidget(parent);
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(6);
    auto *prefix = new QLabel(w);
    prefix->setObjectName(QStringLiteral("currencyPrefix"));
    AppTheme::getTextStyle(t.textTheme.bodyLarge, t.primary, 16, 800, 0.1).applyTo(prefix);
    // Every symbol label is kept, so redraw() can set the symbol on both amount rows.
    prefixes_ << prefix;
    // The symbol on the side the business writes it.
    const bool after = Helper::currencyForm().symbolAfter;
    // With symbolAfter false the row reads symbol then field; with it true, field then symbol.
    if (!after) r->addWidget(prefix);
    r->addWidget(edit, 1);
    if (after) r->addWidget(prefix);
    // Focus given to the row, such as through the label's buddy, goes on to the edit.
    w->setFocusProxy(edit);
    return w;
}

// Left: the expense details.
QWidget *Expense::buildDetails(QWidget *content) {
    const TitledCard detailsCard = titledCard(content, QStringLiteral("expenseDetailsCard"), "expenseDetailsTitle", 12);
    QWidget *details = detailsCard.card;
    QVBoxLayout *left = detailsCard.column;
    expenseTitle_ = detailsCard.title;
    left->addWidget(fieldBlock(details, QStringLiteral("store"), QStringLiteral("location"), makeChoice(Field::Location, details),
                               QStringLiteral("location")));
    left->addWidget(fieldBlock(details, QStringLiteral("tag"), QStringLiteral("tax"), makeChoice(Field::Tax, details)));
    left->addWidget(fieldBlock(details, QStringLiteral("categories"), QStringLiteral("expense_categories"),
                               makeChoice(Field::Category, details), QStringLiteral("category")));
    left->addWidget(fieldBlock(details, QStringLiteral("categories"), QStringLiteral("sub_categories"),
                               makeChoice(Field::SubCategory, details)));
    expenseAmount_ = makeAmount(details);
    expenseAmount_->setObjectName(QStringLiteral("expenseAmountField"));
    expenseAmount_->setAccessibleName(translate(QStringLiteral("expense_amount")));
    // Each keystroke updates the state's expense amount.
    connect(expenseAmount_, &QLineEdit::textChanged, state_, &ExpenseState::setExpenseAmount);
    left->addWidget(fieldBlock(details, QStringLiteral("banknote"), QStringLiteral("expense_amount"),
                               amountRow(details, expenseAmount_), QStringLiteral("expense_amount")));
    note_ = new QPlainTextEdit(details);
    note_->setObjectName(QStringLiteral("expenseNoteField"));
    note_->setTabChangesFocus(true);
    AppTheme::setRole(note_, "field");
    // Three text lines tall plus 22 px of padding, at the field's own font.
    note_->setFixedHeight(note_->fontMetrics().lineSpacing() * 3 + 22);
    // setPlainText in redraw() also fires textChanged, which passes the same text back to the
    // state.
    connect(note_, &QPlainTextEdit::textChanged, this, [this] { state_->setNote(note_->toPlainText()); });
    left->addWidget(fieldBlock(details, QStringLiteral("note"), QStringLiteral("expense_note"), note_));
    left->addStretch(1);
    return details;
}

// Right: the payment, then the summary.
QVBoxLayout *Expense::buildPaymentColumn(QWidget *content) {
    const ThemeData &t = AppTheme::lightTheme();
    auto *right = new QVBoxLayout;
    right->setSpacing(16);
    const TitledCard paymentCard = titledCard(content, QStringLiteral("paymentDetailsCard"), "paymentDetailsTitle", 12);
    QWidget *payment = paymentCard.card;
    QVBoxLayout *pay = paymentCard.column;
    paymentTitle_ = paymentCard.title;
    paymentAmount_ = makeAmount(payment);
    paymentAmount_->setObjectName(QStringLiteral("paymentAmountField"));
    paymentAmount_->setAccessibleName(translate(QStringLiteral("payment_amount")));
    connect(paymentAmount_, &QLineEdit::textChanged, state_, &ExpenseState::setPaymentAmount);
    pay->addWidget(fieldBlock(payment, QStringLiteral("banknote"), QStringLiteral("payment_amount"),
                              amountRow(payment, paymentAmount_), QStringLiteral("payment_amount")));
    pay->addWidget(fieldBlock(payment, QStringLiteral("card"), QStringLiteral("payment_method"),
                              makeChoice(Field::Method, payment), QStringLiteral("payment_method")));
    pay->addWidget(fieldBlock(payment, QStringLiteral("wallet"), QStringLiteral("payment_account"),
                              makeChoice(Field::Account, payment)));
    right->addWidget(payment);

    const TitledCard summaryCard = titledCard(content, QStringLiteral("expenseSummaryCard"), "expenseSummaryTitle", 10);
    QWidget *summary = summaryCard.card;
    QVBoxLayout *sum = summaryCard.column;
    summaryTitle_ = summaryCard.title;
    summaryRows_ = new QVBoxLayout;
    summaryRows_->setSpacing(8);
    // Four fixed summary rows. Only the third (i == 2) is bold and in the primary colour. redraw()
    // fills as many rows as the state returns, up to four.
    for (int i = 0; i < 4; ++i) {
        auto *line = new QWidget(summary);
        line->setObjectName(QStringLiteral("summaryRow"));
        auto *r = new QHBoxLayout(line);
        r->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(line);
        label->setObjectName(QStringLiteral("summaryLabel"));
        auto *value = new QLabel(line);
        value->setObjectName(QStringLiteral("summaryValue"));
        const bool bold = i == 2;
        AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, 16, bold ? 800 : 500, 0.1).applyTo(label);
        AppTheme::getTextStyle(t.textTheme.bodyLarge, bold ? t.primary : t.onSurface, 16, bold ? 800 : 600, 0.1).applyTo(value);
        r->addWidget(label, 1);
        r->addWidget(value);
        summaryRows_->addWidget(line);
    }
    sum->addLayout(summaryRows_);
    // Placed below the scrolling form by build().
    submit_ = new QPushButton(summary);
    submit_->setObjectName(QStringLiteral("submitButton"));
    submit_->setMinimumHeight(46);
    submit_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(submit_, "finish");
    connect(submit_, &QPushButton::clicked, this, &Expense::submit);
    right->addWidget(summary);
    right->addStretch(1);
    return right;
}

void Expense::retranslate() {
    bar_->setTitle(ExpenseState::text(QStringLiteral("expenses")));
    clear_->setToolTip(ExpenseState::text(QStringLiteral("clear_form")));
    expenseTitle_->setText(ExpenseState::text(QStringLiteral("expense_details")));
    paymentTitle_->setText(ExpenseState::text(QStringLiteral("payment_details")));
    summaryTitle_->setText(ExpenseState::text(QStringLiteral("expense_summary")));
    // Label texts are looked up by the same key each label was stored under in fieldBlock().
    for (auto it = labels_.begin(); it != labels_.end(); ++it) it.value()->setText(ExpenseState::text(it.key()));
    for (ChoiceBox *box : std::as_const(choices_)) box->setPlaceholderText(ExpenseState::text(QStringLiteral("no_options")));
    // Clearing the cache makes the next redraw() rebuild every box's items in the new language.
    shownEntries_.clear();  // the placeholders' texts change with the language
    redraw();
}

void Expense::redraw() {
    // busy covers both loading the choices and sending the expense.
    const bool busy = state_->loading() || state_->submitting();
    // After a send without a confirmation the button checks with the server first.
    submit_->setText(ExpenseState::text(state_->awaitingCheck() ? QStringLiteral("check_with_server") : QStringLiteral("submit")));
    // focused_ never resets, so the location box gets focus only the first time the form shows
    // idle content.
    if (!busy && !focused_ && state_->status()->is(LoadStatus::Phase::Content)) {
        // The cashier starts with the branch.
        focused_ = true;
        // Deferred so focus is set after the frame has switched to the form.
        QTimer::singleShot(0, this, [this] { choices_.value(int(Field::Location))->setFocus(); });
    }
    for (auto it = choices_.begin(); it != choices_.end(); ++it) {
        const Field field = Field(it.key());
        ChoiceBox *box = it.value();
        const Json entries = state_->entries(field);
        // Blocks the box's signals while its items and index change, so clearing and refilling it
        // reach no slot.
        const QSignalBlocker block(box);
        // The entries' JSON text is the cache key. The box is cleared and refilled only when that
        // text changes, so most redraws only set the current index.
        const QString key = QString::fromStdString(entries.dump());
        if (shownEntries_.value(it.key()) != key) {
            box->clear();
            for (const Json &e : entries) box->addItem(ExpenseState::entryText(field, e));
            shownEntries_.insert(it.key(), key);
        }
        // An empty list sets index -1, which shows the "no_options" placeholder.
        box->setCurrentIndex(entries.empty() ? -1 : state_->shownIndex(field));
    }
    for (QLabel *p : std::as_const(prefixes_)) {
        p->setText(state_->currencySymbol());
        p->setVisible(!state_->currencySymbol().isEmpty());
    }
    // Clear Form empties the inputs in the holder; the fields follow.
    if (expenseAmount_->text() != state_->expenseAmount()) expenseAmount_->setText(state_->expenseAmount());
    if (paymentAmount_->text() != state_->paymentAmount()) paymentAmount_->setText(state_->paymentAmount());
    // Clear Form and an expense offered again set the note in the holder.
    if (note_->toPlainText() != state_->note()) note_->setPlainText(state_->note());

    const QList<ExpenseState::SummaryRow> rows = state_->summary();
    // The bound on both sizes means fewer rows from the state leave the remaining labels as they
    // were.
    for (int i = 0; i < summaryRows_->count() && i < rows.size(); ++i) {
        QWidget *line = summaryRows_->itemAt(i)->widget();
        line->findChild<QLabel *>(QStringLiteral("summaryLabel"))->setText(rows[i].label);
        line->findChild<QLabel *>(QStringLiteral("summaryValue"))->setText(rows[i].value);
    }
    const QHash<QString, QString> &messages = state_->messages();
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        QString text = messages.value(it.key());
        // The category check shows the load failure only when the state has no validation message
        // for it.
        if (text.isEmpty() && it.key() == QLatin1String("category") && state_->categoriesFailed())
            text = ExpenseState::text(QStringLiteral("expense_categories_failed"));
        it.value()->setText(text);
        it.value()->setVisible(!text.isEmpty());
    }
}

void Expense::submit() {
    // A press while loading or sending does nothing, so one expense is not sent twice.
    if (state_->loading() || state_->submitting()) return;
    // The guarded pointer tells the coroutine whether the page was destroyed while onSubmit was
    // pending.
    QPointer<Expense> self(this);
    // The lambda captures nothing: the page arrives as an argument, so the coroutine frame holds
    // its own copy of the pointer and no reference to a destroyed closure. The lambda is called at
    // once.
    [](QPointer<Expense> page) -> QCoro::Task<> {
        const ExpenseState::SubmitEnd end = co_await page->state_->onSubmit();
        // Focus moves only when the end is Invalid; any other end leaves focus as it is.
        if (!page || end != ExpenseState::SubmitEnd::Invalid) co_return;
        // The first field with a message takes the focus.
        for (const char *key : {"location", "category", "expense_amount", "payment_amount", "payment_method"}) {
            QLabel *m = page->messages_.value(QString::fromLatin1(key));
            if (!m || m->isHidden()) continue;
            if (QWidget *input = page->inputs_.value(QString::fromLatin1(key))) input->setFocus();
            break;
        }
    }(self);
}

// A hidden message reads as empty even if its label still holds old text.
QString Expense::message(const QString &field) const {
    QLabel *m = messages_.value(field);
    return m && !m->isHidden() ? m->text() : QString();
}

// Returns each summary row as a label and value pair, in display order.
QList<QPair<QString, QString>> Expense::summaryLines() const {
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < summaryRows_->count(); ++i) {
        QWidget *line = summaryRows_->itemAt(i)->widget();
        out.append({line->findChild<QLabel *>(QStringLiteral("summaryLabel"))->text(),
                    line->findChild<QLabel *>(QStringLiteral("summaryValue"))->text()});
    }
    return out;
}

// True only while the frame shows its "content" page.
bool Expense::formShown() const { return frame_->shownPage() == QLatin1String("content"); }

void Expense::changeEvent(QEvent *event) {
    // Runs retranslate() on each language change, which also redraws the form.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_expense.cpp"
