/*
 * Provides the widget factories both visit forms share, the VisitFormPage base that frames them,
 * and ToastBatch, which groups a holder's messages. A derived form first calls VisitFormPage's
 * constructor, then adds its fields to form() inside content(), then calls finishForm. finishForm
 * wraps the content in a scroll area inside a ScreenFrame driven by the holder's status. The
 * holder's message signal feeds the ToastBatch. Its done signal flushes the pending toasts and
 * pops the page if it is the current one.
 */
#include "pages/field_force/visit_form_parts.h"
#include "ui/form_page.h"
#include "locale/my_localizations.h"
#include "states/visit_form_state.h"
#include "ui/app_bar.h"
#include "ui/app_theme.h"
#include "ui/message_bar.h"
#include "ui/navigator.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPointer>
#include <QTextBlock>
#include <QTimer>

namespace VisitFormParts {

QPlainTextEdit *textArea(const char *name, QWidget *parent) {
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setTabChangesFocus(true);
    AppTheme::setRole(edit, "field");
    const int lineHeight = edit->fontMetrics().lineSpacing();
    auto fit = [edit, lineHeight] {
        // Fits between two and six lines. For example, with a line spacing of 18, one line gives
        // 2*18+22 = 58 and ten lines give 6*18+22 = 130; past six lines the text scrolls.
        const int lines = qBound(2, edit->document()->lineCount(), 6);
        edit->setFixedHeight(lines * lineHeight + 22);
    };
    // Runs again on every text change. The edit is the context, so the connection ends with the
    // widget.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, fit);
    fit();
    return edit;
}

QLabel *heading(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    AppTheme::setRole(l, "heading");
    return l;
}

QLabel *label(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    AppTheme::setText(l, AppTheme::roles().inkSoft, 14, 600);
    return l;
}

QLabel *checkMessage(const char *name, QWidget *parent) {
    // Its room is kept while hidden: a check that fails moves no field.
    return makeCheckMessage(parent, QString::fromLatin1(name));
}

// An empty key clears and hides the message; any other key is translated and shown.
void showCheck(QLabel *message, const QString &key) {
    message->setText(key.isEmpty() ? QString() : translate(key));
    message->setVisible(!key.isEmpty());
}

void styleField(QLineEdit *edit) {
    AppTheme::setRole(edit, "field");
    edit->setMinimumHeight(36);
}

void styleSubmit(QPushButton *button) {
    AppTheme::setRole(button, "finish");
    button->setMinimumHeight(46);
}

QHBoxLayout *radioPair(QRadioButton *&first, const char *firstName, const QString &firstText, QRadioButton *&second,
                       const char *secondName, const QString &secondText, QWidget *parent) {
    auto *row = new QHBoxLayout;
    first = new QRadioButton(firstText, parent);
    first->setObjectName(QString::fromLatin1(firstName));
    second = new QRadioButton(secondText, parent);
    second->setObjectName(QString::fromLatin1(secondName));
    // The group is exclusive by default and is owned by parent, not by the row.
    auto *group = new QButtonGroup(parent);
    group->addButton(first);
    group->addButton(second);
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch(1);
    return row;
}

}  // namespace VisitFormParts

VisitFormPage::VisitFormPage(VisitFormHolder *holder, const QString &title, const char *name, QWidget *parent)
    : QWidget(parent), toasts_(new ToastBatch(this)), holder_(holder) {
    setObjectName(QString::fromLatin1(name));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(this);
    bar_->setTitle(title);
    column->addWidget(bar_);
    // Has no parent yet; finishForm hands it to the scroll area through setWidget.
    content_ = new QWidget;
    auto *centre = new QHBoxLayout(content_);
    form_ = new QVBoxLayout;
    form_->setSpacing(8);
    form_->addSpacing(12);
    centre->addStretch(1);
    // Side stretches of 1 and a column of 4 keep the form centred at four sixths of the width.
    centre->addLayout(form_, 4);
    centre->addStretch(1);
    connect(holder, &VisitFormHolder::message, toasts_, &ToastBatch::add);
    // Flushes first so that messages queued in this turn show on the window before the page goes.
    // The page pops only while it is on top, so a late done never pops another page.
    connect(holder, &VisitFormHolder::done, this, [this] {
        toasts_->flush();
        if (Navigator *nav = Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
    });
}

void VisitFormPage::finishForm() {
    form_->addStretch(1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content_);
    // frame_ stays null until this runs, and isShowingLoader checks for that.
    frame_ = new ScreenFrame(holder_->status(), scroll, this);
    layout()->addWidget(frame_);
    // The cast relies on the page's layout being the QVBoxLayout created in the constructor.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(frame_, 1);
}

bool VisitFormPage::isShowingLoader() const { return frame_ && frame_->shownPage() == QLatin1String("working"); }

ToastBatch::ToastBatch(QWidget *context) : QObject(context), context_(context) {}

// Bar notices and errors throw away any pending plain texts and show at once. For example, plain
// A, then plain B, then an error shows only the error. The first plain text of a turn schedules
// flush for the next turn, and later ones join it.
void ToastBatch::add(const Notice &notice) {
    if (notice.place == Notice::Place::Bar) {
        pending_.clear();
        showNotice(context_, notice);
        return;
    }
    if (notice.isError()) {
        pending_.clear();
        Toast::error(context_, notice.text);
        return;
    }
    if (pending_.isEmpty()) QTimer::singleShot(0, this, &ToastBatch::flush);
    pending_ << notice.text;
}

void ToastBatch::flush() {
    // Copies and clears first, so a flush with nothing pending shows nothing. The flush scheduled
    // after done's own flush is therefore a no-op.
    const QStringList texts = pending_;
    pending_.clear();
    if (!texts.isEmpty()) Toast::show(context_->window(), texts.join(QLatin1Char('\n')));
}

#include "moc_visit_form_parts.cpp"
