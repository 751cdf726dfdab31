#include "ui/confirm_dialog.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/dialog_wait.h"
#include "ui/scrim_overlay.h"
#include <QEvent>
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
const QColor kDanger(0xD6, 0x3B, 0x3B);
}  // namespace

void dressAsDialog(QDialog *dialog) {
    if (!dialog || dialog->findChild<QObject *>(QStringLiteral("dialogDress"), Qt::FindDirectChildrenOnly)) return;
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    const QString name = dialog->objectName();
    // A frame with a deeper lower edge, as a card lifted off the page.
    dialog->setStyleSheet(dialog->styleSheet() +
                          QStringLiteral("QDialog#%1 { background: white; border: 1px solid #A9B2BF;"
                                         " border-bottom: 3px solid #8A94A3; }")
                              .arg(name));
    auto *dress = new QuestionDress(dialog);
    dress->setObjectName(QStringLiteral("dialogDress"));
    dialog->installEventFilter(dress);
}

ConfirmDialog::ConfirmDialog(QWidget *parent, const QString &title, const QString &text, const QString &no,
                             const QString &yes)
    : QDialog(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(title);
    setMinimumWidth(380);
    const ThemeData &t = AppTheme::lightTheme();
    setStyleSheet(QStringLiteral("QDialog#confirmDialog { background: white; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.titleLarge, t.onSurface, 19, 700, 0.1).applyTo(heading);
    column->addWidget(heading);
    auto *body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    AppTheme::getTextStyle(t.textTheme.bodyLarge, t.onSurface, 15, 500, 0.1, true).applyTo(body);
    column->addWidget(body);
    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    no_ = new QPushButton(no, this);
    no_->setObjectName(QStringLiteral("confirmNo"));
    yes_ = new QPushButton(yes, this);
    yes_->setObjectName(QStringLiteral("confirmYes"));
    no_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1.5px solid %1;"
                                      " border-radius: 8px; padding: 8px 22px; font-weight: 600; }"
                                      "QPushButton:hover { background: #EEF1F8; }")
                           .arg(t.primary.name()));
    yes_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                       " border-radius: 8px; padding: 9px 24px; font-weight: 600; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(t.primary.name(), t.primary.darker(115).name()));
    for (QPushButton *b : {no_, yes_}) {
        b->setCursor(Qt::PointingHandCursor);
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
    const ThemeData &t = AppTheme::lightTheme();
    alert_ = new QLabel(this);
    alert_->setObjectName(QStringLiteral("confirmAlert"));
    alert_->setAlignment(Qt::AlignHCenter);
    alert_->setPixmap(AppIcons::pixmap(QStringLiteral("warning"), 44, kDanger, devicePixelRatioF()));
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
    yes_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                       " border-radius: 8px; padding: 9px 24px; font-weight: 600; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(kDanger.name(), kDanger.darker(115).name()));
    no_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1.5px solid #C9CFD8;"
                                      " border-radius: 8px; padding: 8px 22px; font-weight: 600; }"
                                      "QPushButton:hover { background: #F2F4F7; }")
                           .arg(t.onSurface.name()));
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
