/*
 * Builds the page that adds or edits a follow-up, and the button that picks a date and time for
 * it. FollowUpForm lays out the title, the status and type, the category, the start and end, and
 * the description inside a screen frame that swaps between the loading, failed and form views, and
 * it forwards each user edit to FollowUpFormState. The state answers through signals: stateChanged
 * reruns render to sync the choices and the submit button, filled writes loaded texts into the
 * fields, invalid shows messages under the fields, and saved closes the page. The state is started
 * on the first show and closed in the destructor. DateTimeField keeps a "yyyy-MM-dd HH:mm" string
 * and opens a modal picker to replace it.
 */
#include "pages/follow_up/follow_up_form.h"
#include "locale/my_localizations.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/form_page.h"
#include "ui/input_filters.h"
#include "ui/navigator.h"
#include "ui/overlay_dialog.h"
#include "ui/screen_frame.h"
#include "ui/shown_text.h"
#include "ui/time_field.h"
#include "ui/toast.h"
#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Both bounds are counted from the current moment each time pick runs, so the offered window moves
// with the clock.
constexpr qint64 kBackSecs = 31622400;   // 366 days
constexpr qint64 kAheadSecs = 15552000;  // 180 days

// Shared style for the small headings above the fields; callers add the trailing colon themselves.
QLabel *formHeading(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    AppTheme::setText(l, AppTheme::roles().inkSoft, 14, 600);
    return l;
}

}  // namespace

// ---------------------------------------------------------------- DateTimeField

DateTimeField::DateTimeField(QWidget *parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setIcon(AppIcons::icon(QStringLiteral("calendar"), theme().primary));
    setMinimumHeight(40);
    AppTheme::setRole(this, "pickerField");
    // Every click opens a new picker dialog seeded from the current value.
    connect(this, &QPushButton::clicked, this, &DateTimeField::pick);
    // An empty value shows the localised "please select" text instead of a blank button.
    setValue({});
}

// Tries the minute form first and then the form with seconds, both on the trimmed text, so a value
// with seconds fails the first format and parses by the second; any other shape gives an invalid
// QDateTime.
QDateTime DateTimeField::parse(const QString &value) {
    for (const char *format : {"yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss"}) {
        const QDateTime d = QDateTime::fromString(value.trimmed(), QString::fromLatin1(format));
        if (d.isValid()) return d;
    }
    return {};
}

// Text that does not parse is shown unchanged, so a value in an unexpected shape is still visible
// on the button.
QString DateTimeField::masked(const QString &value) {
    const QDateTime d = parse(value);
    if (!d.isValid()) return value;
    return writtenDateTime(d);
}

void DateTimeField::setValue(const QString &value) {
    // value_ keeps the raw string that value() returns; only the button text is localised.
    value_ = value;
    // Kept left to right in a right-to-left window (figures and their marks).
    const QString shown = value.isEmpty() ? translate(QStringLiteral("please_select")) : masked(value);
    // U+202A and U+202C are the Unicode left-to-right embedding and pop marks that wrap the shown
    // text.
    setText(QChar(0x202A) + shown + QChar(0x202C));
}

void DateTimeField::setLabel(const QString &label) {
    label_ = label;
    setAccessibleName(label);
}

void DateTimeField::pick() {
    const QDateTime now = QDateTime::currentDateTime();
    // An empty or unreadable value seeds the picker with now.
    QDateTime current = parse(value_);
    if (!current.isValid()) current = now;
    auto *dialog = new OverlayDialog(this);
    dialog->setObjectName(QStringLiteral("dateTimePicker"));
    dialog->setTitle(label_);
    // The calendar's range is given as dates only: now minus 366 days to now plus 180 days, taken
    // from the same now as the seed.
    auto *entry = new DateTimeEntry(current, now.addSecs(-kBackSecs).date(), now.addSecs(kAheadSecs).date(), dialog->card());
    entry->calendar()->setObjectName(QStringLiteral("pickerCalendar"));
    entry->dateField()->setObjectName(QStringLiteral("pickerDate"));
    entry->timeField()->setObjectName(QStringLiteral("pickerTime"));
    AppTheme::setRole(entry->dateField(), "field");
    AppTheme::setRole(entry->timeField(), "field");
    dialog->content()->addWidget(entry);
    dialog->addAction(translate(QStringLiteral("cancel")), OverlayDialog::dismissed, QStringLiteral("pickerCancel"));
    dialog->addAction(translate(QStringLiteral("ok")), 1, QStringLiteral("pickerOk"));
    // The dialog can outlive the field, so the handler checks the guarded pointer first; result 1
    // is the OK action, and cancel or dismissal leaves the value untouched.
    QPointer<DateTimeField> self(this);
    connect(dialog, &OverlayDialog::finished, this, [self, entry](int result) {
        if (!self || result != 1) return;
        const QDateTime at = entry->value();
        // Seconds are dropped, so a picked value is always in the minute form that parse tries
        // first.
        const QString value = at.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                              at.time().toString(QStringLiteral("HH:mm"));
        self->setValue(value);
        emit self->picked(value);
        // Focus returns to the field once the dialog has closed.
        self->setFocus();
    });
    dialog->open();
    // Focus goes into the calendar after open, so the keyboard can move between days at once.
    entry->calendar()->setFocus();
}

// ---------------------------------------------------------------- FollowUpForm

FollowUpForm::FollowUpForm(const Json &record, const Json &editFlag, QWidget *parent)
    : QWidget(parent), state_(new FollowUpFormState(record, editFlag, this)) {
    setObjectName(QStringLiteral("followUpForm"));
    setAutoFillBackground(true);
    const FormPage frame =
        makeFormPage(this, translate(state_->editing() ? QStringLiteral("edit_follow_up") : QStringLiteral("add_follow_up")), 6, 6);
    bar_ = frame.bar;
    QWidget *content = frame.content;
    QVBoxLayout *form = frame.form;

    // The call order fixes the vertical order of the fields; buildDescription also adds the submit
    // button and the closing stretch.
    buildTitle(content, form);
    buildChoices(content, form);
    buildDescription(content, form);
    // The form shows once the categories are in; a failed load shows the
    // failed view with its reason and "retry" in its place.
    auto *column = static_cast<QVBoxLayout *>(layout());
    // The screen frame takes the body's slot in the page column at the same index, with stretch 1,
    // and is given the body as its form view.
    const int at = column->indexOf(frame.body);
    frame_ = new ScreenFrame(state_->status(), frame.body, this);
    column->insertWidget(at, frame_, 1);
    // The title takes the focus when the form first shows.
    auto firstShown = std::make_shared<QMetaObject::Connection>();
    *firstShown = connect(frame_, &ScreenFrame::shownPageChanged, this, [this, firstShown] {
        if (frame_->shownPage() != QLatin1String("content")) return;
        title_->setFocus();
        disconnect(*firstShown);
    });

    connectTexts();
    // activated fires only on user choice, not on setCurrentIndex, so render's updates to the
    // boxes do not echo back into the state.
    connect(status_, &QComboBox::activated, this, [this](int i) { state_->setStatus(status_->itemData(i).toString()); });
    connect(type_, &QComboBox::activated, this, [this](int i) { state_->setScheduleType(type_->itemData(i).toString()); });
    connect(category_, &QComboBox::activated, this, [this](int i) { state_->chooseCategory(i); });
    // The state's retryCategories runs each time the category list is about to open.
    connect(category_, &ChoiceBox::aboutToOpen, state_, &FollowUpFormState::retryCategories);
    connect(start_, &DateTimeField::picked, state_, &FollowUpFormState::setStart);
    connect(end_, &DateTimeField::picked, state_, &FollowUpFormState::setEnd);
    connect(submit_, &QPushButton::clicked, this, [this] {
        // Earlier messages are hidden before each submit, so only the fields named by the next
        // invalid signal show one.
        for (QLabel *m : std::as_const(messages_)) m->hide();
        state_->onSubmit();
    });
    connect(state_, &FollowUpFormState::stateChanged, this, &FollowUpForm::render);
    connect(state_, &FollowUpFormState::filled, this, &FollowUpForm::fill);
    connect(state_, &FollowUpFormState::invalid, this, &FollowUpForm::showInvalid);
    connect(state_, &FollowUpFormState::message, this, [this](const Notice &n) { showNotice(this, n); });
    // Queued: closing the form deletes the holder that sends it.
    connect(state_, &FollowUpFormState::saved, this, &FollowUpForm::saved, Qt::QueuedConnection);
    // First render before any load, so the boxes reflect the state's initial values.
    render();
}

// The state is closed while the widgets still exist; as a child of this widget it is deleted
// afterwards by QObject.
FollowUpForm::~FollowUpForm() { state_->close(); }

// The customer's name and the title.
void FollowUpForm::buildTitle(QWidget *content, QVBoxLayout *form) {
    customer_ = new QLabel(translate(QStringLiteral("customer_name")) + QStringLiteral(":") + state_->customerName(), content);
    customer_->setObjectName(QStringLiteral("customerName"));
    // Plain text, so a customer name that contains markup is shown literally.
    customer_->setTextFormat(Qt::PlainText);
    customer_->setContentsMargins(0, 12, 0, 12);
    AppTheme::setText(customer_, AppTheme::roles().inkStrong, 16, 700);
    form->addWidget(customer_);

    form->addWidget(formHeading(translate(QStringLiteral("title")) + QStringLiteral(":"), content));
    title_ = new QLineEdit(content);
    title_->setObjectName(QStringLiteral("titleField"));
    title_->setPlaceholderText(translate(QStringLiteral("title")));
    title_->setMinimumHeight(40);
    AppTheme::setRole(title_, "field");
    AppTheme::setText(title_, AppTheme::roles().inkStrong, 15);
    form->addWidget(title_);
    // The key "title" must match the key the state uses in invalid for showInvalid to find this
    // label.
    form->addWidget(addMessage(QStringLiteral("title"), content));
}

// Status and type side by side, the category, the start and the end.
void FollowUpForm::buildChoices(QWidget *content, QVBoxLayout *form) {
    auto *choices = new QGridLayout;
    choices->setHorizontalSpacing(16);
    choices->setVerticalSpacing(4);
    choices->addWidget(formHeading(translate(QStringLiteral("status")) + QStringLiteral(":"), content), 0, 0);
    choices->addWidget(formHeading(translate(QStringLiteral("follow_up_type")) + QStringLiteral(":"), content), 0, 1);
    status_ = new ChoiceBox(content);
    status_->setObjectName(QStringLiteral("statusChoice"));
    // The server's words stay the items' data; the user reads them in their language.
    for (const QString &v : FollowUpFormState::statusValues()) status_->addItem(ShownText::word(v), v);
    type_ = new ChoiceBox(content);
    type_->setObjectName(QStringLiteral("typeChoice"));
    for (const QString &v : FollowUpFormState::typeValues()) type_->addItem(ShownText::word(v), v);
    // Shown while no type is selected, which render causes when the state's type is not one of
    // typeValues.
    type_->setPlaceholderText(translate(QStringLiteral("please_select")));
    choices->addWidget(status_, 1, 0);
    choices->addWidget(type_, 1, 1);
    // Each message sits in the row under its box; the keys are the same names the state reports.
    choices->addWidget(addMessage(QStringLiteral("status"), content), 2, 0);
    choices->addWidget(addMessage(QStringLiteral("follow_up_type"), content), 2, 1);
    form->addLayout(choices);

    form->addWidget(formHeading(translate(QStringLiteral("follow_up_category")) + QStringLiteral(":"), content));
    category_ = new ChoiceBox(content);
    category_->setObjectName(QStringLiteral("categoryChoice"));
    form->addWidget(category_);
    form->addWidget(addMessage(QStringLiteral("follow_up_category"), content));

    auto *dates = new QGridLayout;
    dates->setHorizontalSpacing(16);
    dates->setVerticalSpacing(4);
    dates->addWidget(formHeading(translate(QStringLiteral("start_datetime")) + QStringLiteral(":"), content), 0, 0);
    dates->addWidget(formHeading(translate(QStringLiteral("end_datetime")) + QStringLiteral(":"), content), 0, 1);
    start_ = new DateTimeField(content);
    start_->setObjectName(QStringLiteral("startField"));
    start_->setLabel(translate(QStringLiteral("start_datetime")));
    end_ = new DateTimeField(content);
    end_->setObjectName(QStringLiteral("endField"));
    end_->setLabel(translate(QStringLiteral("end_datetime")));
    dates->addWidget(start_, 1, 0);
    dates->addWidget(end_, 1, 1);
    dates->addWidget(addMessage(QStringLiteral("start_datetime"), content), 2, 0);
    dates->addWidget(addMessage(QStringLiteral("end_datetime"), content), 2, 1);
    form->addLayout(dates);
}

void FollowUpForm::buildDescription(QWidget *content, QVBoxLayout *form) {
    form->addWidget(formHeading(translate(QStringLiteral("description")) + QStringLiteral(":"), content));
    description_ = new QPlainTextEdit(content);
    description_->setObjectName(QStringLiteral("descriptionField"));
    description_->setPlaceholderText(translate(QStringLiteral("description")));
    // Tab moves focus on instead of inserting a tab character.
    description_->setTabChangesFocus(true);
    AppTheme::setRole(description_, "field");
    AppTheme::setText(description_, AppTheme::roles().inkStrong, 15);
    const int lineHeight = description_->fontMetrics().lineSpacing();
    // Height bounds in text lines plus 20 pixels of padding: with a 17-pixel line spacing the box
    // ranges from 54 to 122 pixels.
    description_->setMinimumHeight(2 * lineHeight + 20);
    description_->setMaximumHeight(6 * lineHeight + 20);
    form->addWidget(description_);

    submit_ = new QPushButton(translate(QStringLiteral("submit")), content);
    submit_->setObjectName(QStringLiteral("submitButton"));
    submit_->setCursor(Qt::PointingHandCursor);
    // With autoDefault, Enter on the focused button clicks it.
    submit_->setAutoDefault(true);
    AppTheme::setRole(submit_, "primary");
    AppTheme::setText(submit_, theme().onPrimary, 15);
    form->addSpacing(12);
    form->addWidget(submit_);
    form->addStretch(1);
}

// The title and the description start each sentence with a capital as typed.
void FollowUpForm::connectTexts() {
    // textEdited fires only for typing, not for setText, so rewriting the text here does not loop;
    // the cursor is restored because setText moves it to the end.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString shown = sentenceCase(text);
        if (shown != text) {
            const int at = title_->cursorPosition();
            title_->setText(shown);
            title_->setCursorPosition(at);
        }
        // The state always receives the capitalised text, not what was typed.
        state_->setTitle(shown);
    });
    // The completion key only takes the focus away.
    connect(title_, &QLineEdit::returnPressed, title_, [this] { title_->clearFocus(); });
    // textChanged also fires on setPlainText, so rendering_ stops this handler from reacting to
    // its own rewrite or to fill.
    connect(description_, &QPlainTextEdit::textChanged, this, [this] {
        if (rendering_) return;
        const QString text = sentenceCase(description_->toPlainText());
        if (text != description_->toPlainText()) {
            QTextCursor cursor = description_->textCursor();
            const int at = cursor.position();
            rendering_ = true;
            description_->setPlainText(text);
            cursor = description_->textCursor();
            // The old cursor position is clamped to the new length.
            cursor.setPosition(qMin(at, int(text.size())));
            description_->setTextCursor(cursor);
            rendering_ = false;
        }
        state_->setDescription(text);
    });
}

void FollowUpForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show starts the state; later shows change nothing.
    if (started_) return;
    started_ = true;
    state_->start();
    // The zero-delay timer sets the focus after the show has finished.
    QTimer::singleShot(0, title_, [this] { title_->setFocus(); });
}

QLabel *FollowUpForm::addMessage(const QString &key, QWidget *parent) {
    // The label's object name is the key plus "Message", such as "titleMessage"; a repeated key
    // would replace the earlier label in the hash.
    QLabel *m = makeCheckMessage(parent, key + QStringLiteral("Message"));
    messages_.insert(key, m);
    return m;
}

void FollowUpForm::render() {
    // After a save without a confirmation the button checks with the server first.
    submit_->setText(translate(state_->awaitingCheck() ? QStringLiteral("check_with_server") : QStringLiteral("submit")));
    rendering_ = true;
    // indexOf gives -1 for a value that is not listed or is empty, which clears the box's
    // selection.
    const int status = FollowUpFormState::statusValues().indexOf(state_->followUpStatus());
    status_->setCurrentIndex(status);
    const int type = FollowUpFormState::typeValues().indexOf(state_->scheduleType());
    type_->setCurrentIndex(type);
    const Json &categories = state_->categories();
    // The items are rebuilt only when their count differs from the state's list; otherwise the
    // existing items stay and only the selection moves.
    if (category_->count() != int(categories.size())) {
        category_->clear();
        // The placeholder (no category chosen, id 0) in the user's language.
        for (const Json &c : categories)
            category_->addItem(jsonInt(c, "id").value_or(-1) == 0 ? translate(QStringLiteral("please_select"))
                                                                  : Bidi::own(jsonText(c, "name")));
    }
    category_->setCurrentIndex(state_->shownCategoryIndex());
    // Submit stays disabled while the state is sending.
    submit_->setEnabled(!state_->isSending());
    rendering_ = false;
}

void FollowUpForm::fill() {
    // rendering_ keeps the description's textChanged handler from rewriting the text and sending
    // it back to the state; setText on the title does not fire textEdited.
    rendering_ = true;
    title_->setText(state_->title());
    start_->setValue(state_->startText());
    end_->setValue(state_->endText());
    description_->setPlainText(state_->description());
    rendering_ = false;
    // The choices and the button are synced after the texts.
    render();
}

void FollowUpForm::showInvalid(const QMap<QString, QString> &messages) {
    // Keys with no registered label are skipped; labels not named keep their current state.
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        if (QLabel *m = messages_.value(it.key())) {
            m->setText(it.value());
            m->show();
        }
    // Focus goes to the title only when the title has a message.
    if (messages.contains(QStringLiteral("title"))) title_->setFocus();
}

void FollowUpForm::saved(const QString &route) {
    Navigator *nav = Navigator::of(this);
    // Without a navigator the page stays open.
    if (!nav) return;
    // The form closes; the screen that opened it is built anew.
    nav->pop();
    nav->pushReplacementNamed(route);
}
#include "moc_follow_up_form.cpp"
