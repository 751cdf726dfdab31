/*
 * An inline notice bar, plus the function that chooses where a notice goes. showNotice() rebuilds
 * the action buttons for each notice, recolours the bar by the notice's kind, and remembers the
 * widget that had the focus outside the bar. dismiss() hides the bar, gives that focus back if the
 * focus was inside the bar, and emits dismissed. The free showNotice() sends a notice to the bar
 * of the surrounding ScreenFrame, to the corner snackbars, or to a toast.
 */
#include "ui/message_bar.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/custom_snackbar.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

MessageBar::MessageBar(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("messageBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("messageBarIcon"));
    row->addWidget(icon_, 0, Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("messageBarText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text_, 1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(6);
    row->addLayout(actions_);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("messageBarClose"));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    row->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QToolButton::clicked, this, &MessageBar::dismiss);
    hide();
    retranslate();
}

void MessageBar::showNotice(const Notice &notice) {
    // Where the user was when the bar came (not a button of the bar itself).
    if (QWidget *focus = QApplication::focusWidget(); focus && !isAncestorOf(focus)) focusBefore_ = focus;
    notice_ = notice;
    qDeleteAll(buttons_);
    buttons_.clear();
    const AppTheme::NoticeColors colors = AppTheme::noticeColors(notice.kind);
    setStyleSheet(AppTheme::messageBarStyle(colors));
    icon_->setPixmap(AppIcons::pixmap(AppTheme::noticeIcon(notice.kind), 20, colors.accent, devicePixelRatioF()));
    text_->setText(notice.text);
    setAccessibleName(notice.text);
    for (const NoticeAction &action : notice.actions) {
        auto *button = new QPushButton(action.text, this);
        button->setObjectName(action.name.isEmpty() ? QStringLiteral("messageBarAction") : action.name);
        button->setAccessibleName(action.text);
        button->setCursor(Qt::PointingHandCursor);
        actions_->addWidget(button);
        buttons_ << button;
        // The action's function is copied into the slot, so the button keeps working after notice_
        // is replaced.
        const std::function<void()> run = action.run;
        connect(button, &QPushButton::clicked, this, [this, run] {
            // Hiding comes first. A run that shows a new notice is then not hidden by this click
            // afterwards, and the focus is back before run starts.
            dismiss();
            if (run) run();
        });
    }
    show();
    // The first action is where the user acts next, unless typing elsewhere.
    QWidget *focus = QApplication::focusWidget();
    const bool typing = focus && focus->inherits("QLineEdit");
    // The focus stays in a line edit, so a notice never interrupts typing.
    if (!buttons_.isEmpty() && !typing) buttons_.first()->setFocus();
}

void MessageBar::dismiss() {
    if (isHidden()) return;
    // Focus elsewhere means the user moved on. Only focus from inside the bar is handed back, and
    // only to a widget that is still visible and enabled.
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    hide();
    if (hadFocus && focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled()) focusBefore_->setFocus();
    focusBefore_.clear();
    emit dismissed();
}

// Empty while the bar is hidden, even though the label keeps the last text.
QString MessageBar::text() const { return isHidden() ? QString() : text_->text(); }

void MessageBar::retranslate() {
    const QString close = safeTranslate(QStringLiteral("close"), QStringLiteral("Close"));
    close_->setIcon(AppIcons::icon(QStringLiteral("close"), AppTheme::noticeColors(notice_.kind).text));
    close_->setToolTip(close);
    close_->setAccessibleName(close);
}

void MessageBar::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QFrame::changeEvent(event);
}

void showNotice(QWidget *context, const Notice &notice, double errorFontSize) {
    if (!context) return;
    switch (notice.place) {
    case Notice::Place::Bar: {
        ScreenFrame *frame = ScreenFrame::around(context);
        if (frame) {
            frame->messageBar()->showNotice(notice);
            return;
        }
        // A Bar notice with no ScreenFrame around the context falls through to the toast below.
        break;  // no frame: a toast
    }
    case Notice::Place::Corner:
        CustomSnackbarManager::show(context, notice);
        return;
    case Notice::Place::Toast: break;
    }
    if (notice.isError()) Toast::error(context, notice.text, errorFontSize);
    else Toast::show(context, notice.text, notice.kind);
}
#include "moc_message_bar.cpp"
