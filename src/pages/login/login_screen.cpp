/*
 * Builds the sign-in screen and mirrors a LoginCubit's state onto it. The fields write their text
 * into the cubit as it is typed. Pressing login asks the cubit's checkOnLogin to run, with a
 * callback that validates the fields and shows their messages. The cubit reports back through
 * stateChanged, handled by onState: it opens or closes a wait dialog, shows error toasts,
 * navigates to the layout route on success and otherwise redraws the password toggle. busyChanged
 * drives showBusy, which disables the login button and places a spinner inside it. The cubit is a
 * child of the screen, and any descendant can find it through cubitOf.
 */
#include "pages/login/login_screen.h"
#include "states/login_cubit.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/card_shadow.h"
#include "ui/app_theme.h"
#include "ui/lottie_view.h"
#include "ui/navigator.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// ---- wait dialog

LoginWaitDialog::LoginWaitDialog(QWidget *parent) : WaitDialog(parent) {
    setObjectName(QStringLiteral("loginWaitDialog"));
    // The loading animation is fixed at 200 by 200 and added to the dialog's own column.
    animation_ = new LottieView(QStringLiteral(":/assets/lottie/loading.json"), this);
    animation_->setFixedSize(200, 200);
    column()->addWidget(animation_);
}

// ---- screen

namespace {
QLabel *fieldMessage(QWidget *parent, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::getTextStyle(t.textTheme.bodySmall, t.error, 12, 500, 0.1).applyTo(label);
    // Hidden at first; showMessage shows the label only when validation returns a text.
    label->hide();
    return label;
}

// A button of the form: the click cursor, its height, text style and look.
QPushButton *formButton(QWidget *parent, const char *name, int height, const TextStyle &style, const char *role) {
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(height);
    b->setFont(style.font());
    AppTheme::setRole(b, role);
    return b;
}

void showMessage(QLabel *label, const std::optional<QString> &message) {
    // No message clears and hides the label; a present message, even an empty one, shows it.
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
}
}  // namespace

// The cubit is made in the initializer with this screen as its parent, so build() can already
// connect to it.
LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent), cubit_(new LoginCubit(this)) {
    setObjectName(QStringLiteral("loginScreen"));
    build();
    // Connected after build(), so onState never runs before the widgets exist.
    connect(cubit_, &LoginCubit::stateChanged, this, &LoginScreen::onState);
}

LoginScreen::~LoginScreen() {
    // The cubit and any open dialog are closed before the child widgets go; closeLoadingDialogue
    // does nothing when no dialog is open.
    cubit_->close();
    closeLoadingDialogue();
}

LoginCubit *LoginScreen::cubitOf(const QWidget *widget) {
    // Starts at the widget itself and walks up through its parents. Returns the nearest
    // LoginScreen's cubit, or null outside any screen.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *screen = qobject_cast<const LoginScreen *>(w)) return screen->cubit();
    return nullptr;
}

void LoginScreen::build() {
    const ThemeData &t = AppTheme::lightTheme();
    // Auto-fill paints the palette's Window colour, the scaffold background set just below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, t.scaffoldBackground);
    setPalette(p);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("loginScroll"));
    // With a resizable widget the area follows the viewport, so the two stretches centre the card
    // vertically, and scrolling starts only when the viewport is smaller than the card.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    AppTheme::setRole(scroll, "transparent");
    outer->addWidget(scroll);

    auto *area = new QWidget(scroll);
    area->setObjectName(QStringLiteral("loginArea"));
    AppTheme::setRole(area, "sheet");
    auto *centre = new QVBoxLayout(area);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->addStretch(1);

    card_ = new QFrame(area);
    card_->setObjectName(QStringLiteral("loginCard"));
    // This is the starting width; resizeEvent narrows it to fit the window.
    card_->setFixedWidth(600);
    AppTheme::setRole(card_, "raisedCard");
    CardShadow::under(card_, {24, {0, 4}, QColor(0, 0, 0, 40), 16});
    centre->addWidget(card_, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    scroll->setWidget(area);

    auto *form = new QVBoxLayout(card_);
    form->setContentsMargins(32, 28, 32, 28);
    form->setSpacing(10);

    welcome_ = new LottieView(QStringLiteral(":/assets/lottie/welcome.json"), card_);
    welcome_->setObjectName(QStringLiteral("welcomeAnimation"));
    welcome_->setFixedHeight(120);
    welcome_->setMinimumWidth(120);
    form->addWidget(welcome_);

    title_ = new QLabel(QStringLiteral("Tillvoro Desk"), card_);  // the product name, not translated
    title_->setObjectName(QStringLiteral("loginTitle"));
    title_->setAlignment(Qt::AlignCenter);
    AppTheme::setText(title_, t.primary, 36, 700);
    form->addWidget(title_);
    form->addSpacing(8);

    buildFields(form);
    buildButtons(form);
    // The texts go to the holder as typed; fields are validated only on "login".
    connect(username_, &QLineEdit::textChanged, this, [this](const QString &s) { cubit_->username = s; });
    connect(password_, &QLineEdit::textChanged, this, [this](const QString &s) { cubit_->password = s; });
    // Return in either field does the same as clicking login.
    connect(username_, &QLineEdit::returnPressed, this, &LoginScreen::pressLogin);
    connect(password_, &QLineEdit::returnPressed, this, &LoginScreen::pressLogin);
    // Only the cubit's flag is flipped here; redraw reads it to set the echo mode, icon and text.
    connect(eye_, &QAction::triggered, this, [this] { cubit_->setPasswordVisible(!cubit_->passwordVisible()); });
    connect(login_, &QPushButton::clicked, this, &LoginScreen::pressLogin);
    connect(register_, &QPushButton::clicked, this, [this] { cubit_->registerBusiness(); });
    connect(cubit_, &LoginCubit::busyChanged, this, &LoginScreen::showBusy);
    AppTheme::applyHintStyle(username_);
    AppTheme::applyHintStyle(password_);
    retranslate();
}

// The user name and the password, each with its message.
void LoginScreen::buildFields(QVBoxLayout *form) {
    const ThemeData &t = AppTheme::lightTheme();
    username_ = new QLineEdit(card_);
    username_->setObjectName(QStringLiteral("usernameField"));
    // The field refuses typing past the cap.
    username_->setMaxLength(maxUsernameLength);
    username_->addAction(AppIcons::icon(QStringLiteral("person"), t.hint), QLineEdit::LeadingPosition);
    username_->setMinimumHeight(44);
    form->addWidget(username_);
    usernameMessage_ = fieldMessage(card_, "usernameMessage");
    form->addWidget(usernameMessage_);

    password_ = new QLineEdit(card_);
    password_->setObjectName(QStringLiteral("passwordField"));
    password_->setMaxLength(maxPasswordLength);
    password_->addAction(AppIcons::icon(QStringLiteral("lock"), t.hint), QLineEdit::LeadingPosition);
    // The eye starts without an icon; the retranslate at the end of build() calls redraw, which
    // sets its icon and text.
    eye_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("passwordEye"));
    password_->setMinimumHeight(44);
    form->addWidget(password_);
    passwordMessage_ = fieldMessage(card_, "passwordMessage");
    form->addWidget(passwordMessage_);
    form->addSpacing(8);
}

// "Login" with its spinner, and "register".
void LoginScreen::buildButtons(QVBoxLayout *form) {
    const ThemeData &t = AppTheme::lightTheme();
    login_ = formButton(card_, "loginButton", 46,
                        AppTheme::getTextStyle(t.textTheme.titleMedium, t.onPrimary, 16, 700, 0.2),
                        "primary");
    form->addWidget(login_);
    // Shown inside the button while the sign-in request runs.
    busySpinner_ = new Spinner(login_, 20, t.onPrimary);
    busySpinner_->setObjectName(QStringLiteral("loginBusy"));
    busySpinner_->hide();

    noAccount_ = new QLabel(card_);
    noAccount_->setObjectName(QStringLiteral("noAccount"));
    noAccount_->setAlignment(Qt::AlignCenter);
    AppTheme::getTextStyle(t.textTheme.bodyMedium, t.onSurface, 14, 500, 0.15, true).applyTo(noAccount_);
    form->addSpacing(6);
    form->addWidget(noAccount_);

    register_ = formButton(card_, "registerButton", 44,
                           AppTheme::getTextStyle(t.textTheme.titleMedium, t.primary, 15, 600, 0.2),
                           "outline");
    form->addWidget(register_);
}

void LoginScreen::showBusy(bool busy) {
    // The card's shadow is drawn by blurring the whole card again at every
    // change inside it: with the spinner turning that took most of the
    // processor from the sign-in set-up. The window is dimmed meanwhile, so
    // the card goes without its shadow until the wait ends.
    if (QGraphicsEffect *shadow = card_->graphicsEffect()) shadow->setEnabled(!busy);
    login_->setEnabled(!busy);
    // The text changes first, so the spinner is then placed against the new text's width.
    login_->setText(translate(busy ? QStringLiteral("signing_in") : QStringLiteral("login")));
    busySpinner_->setVisible(busy);
    placeBusySpinner();
}

void LoginScreen::placeBusySpinner() {
    // Before the label, whichever way the text runs.
    const int gap = 12, size = busySpinner_->sizeHint().width();
    const int label = login_->fontMetrics().horizontalAdvance(login_->text());
    // Example: a 400-wide button with a 100-wide label and a 20-wide spinner gives 150 - 12 - 20 =
    // 118, never less than 8. In right-to-left text, x is 400 - 118 - 20 = 262.
    const int start = qMax(8, (login_->width() - label) / 2 - gap - size);
    const int x = layoutDirection() == Qt::RightToLeft ? login_->width() - start - size : start;
    // Centred vertically in the button.
    busySpinner_->setGeometry(x, (login_->height() - size) / 2, size, size);
}

void LoginScreen::retranslate() {
    username_->setPlaceholderText(translate(QStringLiteral("username")));
    password_->setPlaceholderText(translate(QStringLiteral("password")));
    // Reads the cubit's busy flag, so a language change during sign-in keeps the "signing_in"
    // text.
    login_->setText(translate(cubit_->isBusy() ? QStringLiteral("signing_in") : QStringLiteral("login")));
    noAccount_->setText(translate(QStringLiteral("no_account")));
    // redraw sets the password toggle's icon, text and tooltip in the new language.
    redraw();
    register_->setText(translate(QStringLiteral("register")));
}

void LoginScreen::redraw() {
    const ThemeData &t = AppTheme::lightTheme();
    const bool visible = cubit_->passwordVisible();
    password_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    eye_->setIcon(AppIcons::icon(visible ? QStringLiteral("eye") : QStringLiteral("eye_off"), t.hint));
    // Named by what a press does: show the hidden password, or hide it again.
    const QString action = translate(visible ? QStringLiteral("hide_password") : QStringLiteral("show_password"));
    eye_->setText(action);
    eye_->setToolTip(action);
}

bool LoginScreen::validateForm() {
    // Both fields are validated even when the first fails, so both messages update together.
    const auto user = LoginCubit::validateUsername(username_->text());
    const auto secret = LoginCubit::validatePassword(password_->text());
    showMessage(usernameMessage_, user);
    showMessage(passwordMessage_, secret);
    // Valid only when neither check returned a message.
    return !user && !secret;
}

void LoginScreen::pressLogin() {
    // The holder ignores a press while a sign-in runs.
    cubit_->checkOnLogin([this] { return validateForm(); });
}

void LoginScreen::onState() {
    const LoginState &state = cubit_->state();
    if (std::holds_alternative<LoginShowLoadingDialogue>(state)) {
        showLoadingDialogue();
    } else if (std::holds_alternative<LoginFailed>(state)) {
        // The form keeps its texts; the server's own error text is not shown.
        Toast::error(this, translate(QStringLiteral("invalid_credentials")), 18);
    } else if (const auto *error = std::get_if<LoginError>(&state)) {
        // The dialog closes first, then the message carried by the state is shown.
        closeLoadingDialogue();
        Toast::error(this, error->message, 18);
    } else if (std::holds_alternative<LoginSuccessfully>(state)) {
        // Returns without redrawing, since the screen is being replaced.
        navigateToHome();
        return;
    }
    // Every other state, including the loading state, ends here, so the password toggle follows
    // the cubit's flag.
    redraw();
}

void LoginScreen::showLoadingDialogue() {
    // Repeated loading states do not open a second dialog.
    if (dialog_) return;
    // The window dims behind the dialog while the set-up runs.
    dialog_ = new LoginWaitDialog(window());
    dialog_->showOver(this);
}

void LoginScreen::closeLoadingDialogue() {
    if (!dialog_) return;
    // dialog_ is cleared before finish(), so a call that reaches here again during finish() finds
    // nothing to close.
    LoginWaitDialog *d = dialog_;
    dialog_ = nullptr;
    d->finish();  // deleted on close
}

void LoginScreen::navigateToHome() {
    closeLoadingDialogue();
    // Without a navigator above the screen, nothing happens after the dialog closes.
    if (Navigator *navigator = Navigator::of(this)) navigator->pushReplacementNamed(QStringLiteral("/layout"));
}

void LoginScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void LoginScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // As wide as the window allows, at most 600.
    card_->setFixedWidth(qBound(280, width() - 48, 600));
    // The card width can change the button's width, so the spinner is placed again.
    placeBusySpinner();
}

void LoginScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only the first show moves focus to the user name.
    if (focused_) return;
    focused_ = true;
    // Deferred until the show has been handled. The call is tied to the field, and the pointer is
    // checked before focusing it.
    QTimer::singleShot(0, username_, [field = QPointer<QLineEdit>(username_)] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}
#include "moc_login_screen.cpp"
