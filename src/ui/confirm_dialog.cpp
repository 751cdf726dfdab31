#include "ui/confirm_dialog.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/dialog_wait.h"
#include "ui/scrim_overlay.h"
#include "ui/platform/window_service.h"
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The dimmed layer over the window below a question while it shows.
class QuestionScrim : public ScrimOverlay {
public:
    QuestionScrim(QWidget *host, QDialog *dialog) : ScrimOverlay(host), dialog_(dialog) {
        setObjectName(QStringLiteral("dialogScrim"));
        setFocusPolicy(Qt::NoFocus);
        // The window keeps its keyboard focus for after the question.
        QPointer<QWidget> before = host->focusWidget();
        cover();
        if (before) before->setFocus(Qt::OtherFocusReason);
    }
    ~QuestionScrim() override { uncover(); }

protected:
    void dismiss() override {
        if (dialog_) dialog_->reject();
    }

private:
    QPointer<QDialog> dialog_;
};

// Shows the scrim with the dialog and takes it away when the dialog hides.
class QuestionDress : public QObject {
public:
    explicit QuestionDress(QDialog *dialog) : QObject(dialog), dialog_(dialog) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A window with see-through corners paints no background of its own:
        // the card of the style sheet is drawn here, under its children.
        if (watched == dialog_ && event->type() == QEvent::Paint && dialog_->testAttribute(Qt::WA_TranslucentBackground)) {
            QStyleOption option;
            option.initFrom(dialog_);
            QPainter painter(dialog_);
            dialog_->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, dialog_);
        }
        if (watched == dialog_) {
            if (event->type() == QEvent::Show && !scrim_ && dialog_->parentWidget())
                scrim_ = new QuestionScrim(dialog_->parentWidget()->window(), dialog_);
            else if (event->type() == QEvent::Hide && scrim_)
                delete scrim_.data();
        }
        return QObject::eventFilter(watched, event);
    }
    ~QuestionDress() override { delete scrim_.data(); }

private:
    QDialog *dialog_;
    QPointer<QuestionScrim> scrim_;
};

constexpr int kYes = 2;  // QDialog::Accepted is 1; "no" gives QDialog::Rejected (0) via done(kNo)
constexpr int kNo = 3;
}  // namespace

void dressAsDialog(QDialog *dialog) {
    if (!dialog || dialog->findChild<QObject *>(QStringLiteral("dialogDress"), Qt::FindDirectChildrenOnly)) return;
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // The card of every dialog of the program (the in-window ones too):
    // white, framed all round, round corners where the desktop shows them.
    const bool round = WindowService::composited();
    if (round) dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(dialog, round ? "dialogCard" : "dialogSquare");
    auto *dress = new QuestionDress(dialog);
    dress->setObjectName(QStringLiteral("dialogDress"));
    dialog->installEventFilter(dress);
}

void styleDialogTitle(QLabel *title) {
    const ThemeData &t = AppTheme::lightTheme();
    title->setTextFormat(Qt::PlainText);  // a title may name a record of the server (an invoice number)
    title->setWordWrap(true);
    // On the reading side whatever the title's own script (an invoice
    // number in an Arabic window starts at the right too).
    title->setAlignment((QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute
                                                                                : Qt::AlignLeft) |
                        Qt::AlignVCenter);
    AppTheme::getTextStyle(t.textTheme.titleLarge, t.onSurface, 19, 700, 0.1).applyTo(title);
}

void styleDialogButton(QPushButton *button, DialogButton kind) {
    button->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(button, kind == DialogButton::Main ? "primary" : kind == DialogButton::Danger ? "danger" : "outline");
}

ConfirmDialog::ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &no,
                             const QString &yes)
    : QDialog(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(title);
    setMinimumWidth(380);
    const ThemeData &t = AppTheme::lightTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(dialogMargins());
    column->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    styleDialogTitle(heading);
    column->addWidget(heading);
    auto *body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, 15, 500, 0.1, true).applyTo(body);
    column->addWidget(body);
    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    no_ = new QPushButton(no, this);
    no_->setObjectName(QStringLiteral("confirmNo"));
    yes_ = new QPushButton(yes, this);
    yes_->setObjectName(QStringLiteral("confirmYes"));
    styleDialogButton(no_, DialogButton::Other);
    styleDialogButton(yes_, DialogButton::Main);
    for (QPushButton *b : {no_, yes_}) {
        b->setAutoDefault(true);  // Enter presses the button with the focus
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(no_, &QPushButton::clicked, this, [this] { done(kNo); });
    connect(yes_, &QPushButton::clicked, this, [this] { done(kYes); });
    yes_->setFocus();
    dressAsDialog(this);
}

void ConfirmDialog::setDestructive() {
    if (destructive_) return;
    destructive_ = true;
    alert_ = new QLabel(this);
    alert_->setObjectName(QStringLiteral("confirmAlert"));
    alert_->setAlignment(Qt::AlignHCenter);
    alert_->setPixmap(AppIcons::pixmap(QStringLiteral("warning"), 44, AppTheme::roles().danger, devicePixelRatioF()));
    if (auto *column = qobject_cast<QVBoxLayout *>(layout())) column->insertWidget(0, alert_);
    // An empty title leaves the icon alone at the head; the text is centred under it.
    if (auto *heading = findChild<QLabel *>(QStringLiteral("confirmTitle"))) {
        heading->setVisible(!heading->text().isEmpty());
        heading->setAlignment(Qt::AlignHCenter);
    }
    if (auto *body = findChild<QLabel *>(QStringLiteral("confirmText"))) {
        body->setAlignment(Qt::AlignHCenter);
        body->setVisible(!body->text().isEmpty());
    }
    styleDialogButton(yes_, DialogButton::Danger);
}

QCoro::Task<std::optional<bool>> ConfirmDialog::askDelete(QWidget *parent, const QString &title, const QString &text,
                                                          const QString &no, const QString &yes) {
    auto *dialog = new ConfirmDialog(parent, title, text, no, yes);
    dialog->setDestructive();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (result == kYes) co_return true;
    if (result == kNo) co_return false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ConfirmDialog::ask(QWidget *parent, const QString &title, const QString &text,
                                                    const QString &no, const QString &yes) {
    auto *dialog = new ConfirmDialog(parent, title, text, no, yes);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (result == kYes) co_return true;
    if (result == kNo) co_return false;
    co_return std::nullopt;
}
#include "moc_confirm_dialog.cpp"
