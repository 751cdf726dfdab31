/*
 * Builds the failed view and the frame that switches a screen's body between six pages stacked in
 * one QStackedLayout. The frame follows one LoadStatus at a time. follow() reads the prompt text
 * and the status to pick the page, and every change of status, prompt or followed status goes
 * through it. On a switch, follow also moves the keyboard focus: to retry on failure, unless the
 * user is typing in a field outside the frame, and back to the widget that started some work when
 * that work ends on the content. The failed view builds its texts from the last failure it was
 * given and rebuilds them on a language change.
 */
#include "ui/screen_frame.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/helper_views.h"
#include "ui/message_bar.h"
#include "ui/spinner.h"
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

// ---- failed view

FailedView::FailedView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("failedView"));
    const ThemeData &t = AppTheme::lightTheme();
    // A column of at most 560 pixels, centred; the texts wrap inside it.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto *inner = new QWidget(this);
    inner->setMaximumWidth(560);
    outer->addWidget(inner);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // With stretch 1 here and 2 at the bottom, the spare height splits 1:2, so the block sits one
    // third of the way down rather than centred.
    column->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("failedIcon"));
    // The pixmap is drawn for the widget's device pixel ratio.
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("error"), 56, QColor(0xB3, 0x26, 0x1E), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    // Each label is plain text, so words from the server are never read as markup. Labels join the
    // column in call order, which stacks title, reason and detail in that order above the button.
    auto label = [&](const char *name, int size, int weight, const QColor &color) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignCenter);
        AppTheme::getTextStyle(t.textTheme.bodyLarge, color, size, weight, 0.1).applyTo(l);
        column->addWidget(l);
        return l;
    };
    title_ = label("failedTitle", 18, 700, t.onSurface);
    reason_ = label("failedReason", 15, 500, QColor(0x4B, 0x51, 0x60));
    detail_ = label("failedDetail", 13, 500, QColor(0x6B, 0x72, 0x80));
    retry_ = new QPushButton(this);
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setIcon(AppIcons::icon(QStringLiteral("refresh"), Qt::white));
    retry_->setCursor(Qt::PointingHandCursor);
    retry_->setDefault(true);
    retry_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " padding: 8px 22px; font-weight: 600; } QPushButton:focus { border: 2px solid #1B1F3B; }")
                              .arg(t.primary.name()));
    column->addSpacing(6);
    column->addWidget(retry_, 0, Qt::AlignCenter);
    column->addStretch(2);
    connect(retry_, &QPushButton::clicked, this, &FailedView::retryPressed);
    // Fills the texts once with no failure set, so the view reads sensibly even before the first
    // showFailure.
    retranslate();
}

void FailedView::showFailure(const LoadFailure &failure) {
    // The copy is kept so retranslate can rebuild the texts when the language changes.
    failure_ = failure;
    retranslate();
}

void FailedView::retranslate() {
    title_->setText(safeTranslate(QStringLiteral("load_failed_title"), QStringLiteral("This could not be loaded")));
    // Before any failure has been given, a default LoadFailure supplies the reason key and the
    // detail.
    const LoadFailure f = failure_.value_or(LoadFailure{});
    reason_->setText(safeTranslate(f.reasonKey(), QStringLiteral("The server's reply could not be read.")));
    const QString detail = f.shownDetail();
    // The server's words and the status read in their own direction.
    detail_->setText(detail.isEmpty() ? QString() : QChar(0x2068) + detail + QChar(0x2069));
    // An empty detail hides its label so it leaves no blank line in the column.
    detail_->setVisible(!detail.isEmpty());
    retry_->setText(safeTranslate(QStringLiteral("retry"), QStringLiteral("Retry")));
}

QString FailedView::text() const {
    QStringList out{title_->text(), reason_->text()};
    // mid(1, size - 2) strips the isolate marks that retranslate wrapped around the detail, so the
    // text reads as the server's words alone.
    if (!detail_->text().isEmpty()) out << detail_->text().mid(1, detail_->text().size() - 2);
    return out.join(QLatin1Char('\n'));
}

void FailedView::changeEvent(QEvent *event) {
    // The texts are rebuilt before the base class handles the event.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// ---- frame

ScreenFrame::ScreenFrame(LoadStatus *status, QWidget *content, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("screenFrame"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The bar sits in its own margins above the pages and stays whichever page is shown.
    bar_ = new MessageBar(this);
    auto *barRow = new QVBoxLayout;
    barRow->setContentsMargins(12, 8, 12, 4);
    barRow->addWidget(bar_);
    outer->addLayout(barRow);
    auto *pagesHost = new QWidget(this);
    // Stretch 1 gives the pages all of the spare height below the bar.
    outer->addWidget(pagesHost, 1);
    pages_ = new QStackedLayout(pagesHost);
    loading_ = HelperViews::loadingIndicator(this);
    working_ = new QWidget(this);
    working_->setObjectName(QStringLiteral("frameWorking"));
    auto *workingColumn = new QVBoxLayout(working_);
    workingColumn->setAlignment(Qt::AlignCenter);
    workingColumn->setSpacing(14);
    workingColumn->addWidget(new Spinner(working_, 44), 0, Qt::AlignHCenter);
    workingText_ = new QLabel(working_);
    workingText_->setObjectName(QStringLiteral("workingText"));
    workingText_->setTextFormat(Qt::PlainText);
    workingText_->setAlignment(Qt::AlignCenter);
    workingText_->setWordWrap(true);
    AppTheme::workingTextStyle().applyTo(workingText_);
    workingColumn->addWidget(workingText_, 0, Qt::AlignHCenter);
    empty_ = HelperViews::noDataWidget(this);
    failed_ = new FailedView(this);
    // A null content gets an empty placeholder, so the content page exists for setContent to
    // replace.
    content_ = content ? content : new QWidget(this);
    prompt_ = new QWidget(this);
    prompt_->setObjectName(QStringLiteral("framePrompt"));
    auto *promptColumn = new QVBoxLayout(prompt_);
    promptColumn->setContentsMargins(24, 24, 24, 24);
    promptColumn->setSpacing(12);
    promptColumn->addStretch(1);
    promptIcon_ = new QLabel(prompt_);
    promptIcon_->setAlignment(Qt::AlignCenter);
    promptIcon_->hide();
    promptText_ = new QLabel(prompt_);
    promptText_->setObjectName(QStringLiteral("promptText"));
    promptText_->setTextFormat(Qt::PlainText);
    promptText_->setAlignment(Qt::AlignCenter);
    promptText_->setWordWrap(true);
    AppTheme::getTextStyle(AppTheme::lightTheme().textTheme.titleMedium, QColor(0x22, 0x2B, 0x38), 16, 600, 0.1)
        .applyTo(promptText_);
    promptColumn->addWidget(promptIcon_);
    promptColumn->addWidget(promptText_);
    promptColumn->addStretch(2);
    // The insertion order fixes the indices: loading 0, empty 1, failed 2, content 3, prompt 4,
    // working 5. setEmptyView and setContent put their widgets back at 1 and 3. Loading, added
    // first, is the page on show until follow picks another.
    for (QWidget *w : {loading_, empty_, static_cast<QWidget *>(failed_), content_, prompt_, working_}) pages_->addWidget(w);
    connect(failed_, &FailedView::retryPressed, this, [this] {
        // status_ is a QPointer, so a status deleted in the meantime turns retry into a no-op.
        if (status_) status_->retry();
    });
    setStatus(status);
}

void ScreenFrame::setStatus(LoadStatus *status) {
    // Drops the link to the previous status so its changes no longer move this frame.
    disconnect(watch_);
    status_ = status;
    // A null status gets no connection; follow then shows loading unless a prompt is set.
    if (status_) watch_ = connect(status_, &LoadStatus::changed, this, &ScreenFrame::follow);
    // Runs now so the page matches the new status at once instead of waiting for its next change.
    follow();
}

void ScreenFrame::setEmptyView(QWidget *view) {
    // Remembers whether the old view was on show, so the new one takes its place on screen.
    const bool shown = pages_->currentWidget() == empty_;
    pages_->removeWidget(empty_);
    // The old view is deleted; a caller must not keep using it.
    delete empty_;
    empty_ = view;
    // Put back at index 1, the empty page's place in the stack.
    pages_->insertWidget(1, empty_);
    if (shown) pages_->setCurrentWidget(empty_);
}

void ScreenFrame::setContent(QWidget *content) {
    const bool shown = pages_->currentWidget() == content_;
    pages_->removeWidget(content_);
    delete content_;
    content_ = content;
    // Put back at index 3, the content page's place in the stack.
    pages_->insertWidget(3, content_);
    if (shown) pages_->setCurrentWidget(content_);
}

void ScreenFrame::setPrompt(const QString &text, const QString &icon) {
    promptText_->setText(text);
    // The icon pixmap is replaced only when an icon is named; without one, the label is hidden and
    // keeps its old pixmap.
    if (!icon.isEmpty())
        promptIcon_->setPixmap(AppIcons::pixmap(icon, 48, QColor(0x9A, 0xA5, 0xB4), devicePixelRatioF()));
    promptIcon_->setVisible(!icon.isEmpty());
    // Setting a prompt switches to it at once; an empty text hands the page back to the status.
    follow();
}

QString ScreenFrame::prompt() const { return promptText_->text(); }

QString ScreenFrame::shownPage() const {
    QWidget *w = pages_->currentWidget();
    if (w == empty_) return QStringLiteral("empty");
    if (w == failed_) return QStringLiteral("failed");
    if (w == content_) return QStringLiteral("content");
    if (w == prompt_) return QStringLiteral("prompt");
    if (w == working_) return QStringLiteral("working");
    // Any other widget, the loading page among them, reads as "loading".
    return QStringLiteral("loading");
}

ScreenFrame *ScreenFrame::around(QWidget *widget) {
    // First walks up from the widget itself, so the nearest enclosing frame wins.
    for (QWidget *w = widget; w; w = w->parentWidget())
        if (auto *frame = qobject_cast<ScreenFrame *>(w)) return frame;
    if (!widget) return nullptr;
    // With no enclosing frame, it searches the descendants in findChildren order and skips frames
    // hidden relative to the widget. For the first visible one, it climbs to the outermost frame
    // below the widget, so a frame nested in another reports the outer one.
    for (ScreenFrame *frame : widget->findChildren<ScreenFrame *>()) {
        if (!frame->isVisibleTo(widget)) continue;
        ScreenFrame *outer = frame;
        for (QWidget *w = frame->parentWidget(); w && w != widget; w = w->parentWidget())
            if (auto *f = qobject_cast<ScreenFrame *>(w)) outer = f;
        return outer;
    }
    return nullptr;
}

void ScreenFrame::follow() {
    QWidget *before = pages_->currentWidget();
    // Loading is the fallback when there is neither a prompt nor a status.
    QWidget *next = loading_;
    // Precedence: a prompt beats working, and working beats the status phase.
    if (!promptText_->text().isEmpty()) {
        next = prompt_;
    } else if (status_ && status_->isWorking()) {
        // The working text is refreshed on every call, even when the page stays the same.
        workingText_->setText(status_->working());
        next = working_;
    } else if (status_) {
        switch (status_->phase()) {
        case LoadStatus::Phase::Loading: next = loading_; break;
        case LoadStatus::Phase::Empty: next = empty_; break;
        case LoadStatus::Phase::Content: next = content_; break;
        case LoadStatus::Phase::Failed:
            // Refreshed before the early return below, so a new failure updates the texts even
            // while the failed page is already on show.
            failed_->showFailure(status_->failure().value_or(LoadFailure{}));
            next = failed_;
            break;
        }
    }
    // When the page stays, nothing else runs: no focus moves, no bar dismissal and no signal.
    if (next == before) return;
    // Read before the switch, because hiding the old page can move or drop the focus.
    QWidget *focus = QApplication::focusWidget();
    // The user asked again: what the bar said of the last try is over.
    if (next == working_) bar_->dismiss();
    pages_->setCurrentWidget(next);
    // "retry" is where the user acts next, unless the user is typing elsewhere.
    const bool typing = focus && focus->isVisible() && !isAncestorOf(focus) &&
                        (qobject_cast<QLineEdit *>(focus) || qobject_cast<QAbstractSpinBox *>(focus) ||
                         qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus));
    if (next == failed_ && !typing) failed_->retryButton()->setFocus();
    // The field or button the user worked from takes the focus back after the work.
    if (next == working_ && focus && isAncestorOf(focus)) focusBeforeWork_ = focus;
    // The focus is given back only on a direct step from working to content, when the widget is
    // still visible and nothing else has focus.
    if (before == working_ && next == content_ && focusBeforeWork_ && focusBeforeWork_->isVisible() &&
        !QApplication::focusWidget())
        focusBeforeWork_->setFocus();
    // Any page other than working ends the memory, so the next piece of work records a fresh
    // widget.
    if (next != working_) focusBeforeWork_.clear();
    emit shownPageChanged();
}
#include "moc_screen_frame.cpp"
