/*
 * Shows a gradient start screen with a spinner, then a welcome (badge, title, "login" and
 * "register" buttons) once a timer has run and the start-up hook reports it is ready. One 0-to-1
 * animation value drives the badge's scale and opacity and the fade of the title and buttons
 * through animate(). It starts at construction, so build() must run first. isLoading_ is the state
 * the parts share: it stays true until the reveal, and both button actions do nothing while it
 * holds. Sizes and fonts follow the widget's width and are reapplied on every show and resize.
 */
#include "pages/splash.h"
#include "config.h"
#include "locale/my_localizations.h"
#include "models/database.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "ui/app_hooks.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/size_config.h"
#include "ui/spinner.h"
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The round badge above the title; it grows from 0.8 to full size and fades in.
class SplashBadge : public QWidget {
public:
    explicit SplashBadge(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("splashBadge")); }
    // The widget is twice the icon's size, which leaves a margin of half an icon around it for the
    // ring. For example, 100 gives a 200×200 widget.
    void setIconSize(int s) {
        iconSize_ = s;
        setFixedSize(s * 2, s * 2);
        update();
    }
    void setScale(double s) { scale_ = s; update(); }
    void setOpacity(double o) { opacity_ = o; update(); }

protected:
    // Draws around the centre so the scale shrinks the ring and icon in place. With a width of
    // 200, r is 98, which keeps the 2-pixel pen inside the widget.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity_);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(scale_, scale_);
        const double r = width() / 2.0 - 2;
        p.setPen(QPen(QColor(255, 255, 255, 90), 2));
        p.setBrush(QColor(255, 255, 255, 38));
        p.drawEllipse(QPointF(0, 0), r, r);
        const QPixmap icon = AppIcons::pixmap(QStringLiteral("store"), iconSize_, Qt::white, devicePixelRatioF());
        p.drawPixmap(QPointF(-iconSize_ / 2.0, -iconSize_ / 2.0), icon);
    }

private:
    int iconSize_ = 100;
    // The starting values match animate() at t = 0: scale 0.8 and invisible, so nothing flashes
    // before the first animation step.
    double scale_ = 0.8;
    double opacity_ = 0;
};

Splash::Splash(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("splash"));
    build();
    // The entrance animation runs once, from the start of the screen.
    controller_.setParent(this);  // a child, so a look over the window finds it moving
    controller_.setStartValue(0.0);
    controller_.setEndValue(1.0);
    controller_.setDuration(animationMs);
    connect(&controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { animate(v.toDouble()); });
    controller_.start();
    // The simulated load: the welcome appears after 2 seconds (the timer dies with the screen).
    load_.setSingleShot(true);
    load_.setInterval(simulatedLoadMs);
    // The sign-in is offered once the start-up's keychain lookup is done too.
    connect(&load_, &QTimer::timeout, this, [this] {
        // The hook may keep this action until the keychain lookup ends, which can be after the
        // splash is destroyed. The QPointer turns that late call into a no-op.
        AppHooks::whenStartUpReady([self = QPointer<Splash>(this)] {
            if (!self) return;
            self->isLoading_ = false;
            self->spinner_->hide();
            self->content_->show();
            // If the entrance animation is still running, the content continues from its current
            // frame. Otherwise it is drawn fully shown.
            self->animate(self->controller_.state() == QAbstractAnimation::Running
                              ? self->controller_.currentValue().toDouble()
                              : 1.0);
        });
    });
    load_.start();
}

void Splash::build() {
    const ThemeData &t = AppTheme::lightTheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(this, 48, t.onPrimary);
    spinner_->setObjectName(QStringLiteral("splashSpinner"));
    // With a stretch of 1 and centre alignment, the spinner sits in the middle of the whole screen
    // while content_ is hidden.
    outer->addWidget(spinner_, 1, Qt::AlignCenter);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("splashContent"));
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(28);
    // The stretches above the badge and below the buttons centre the column vertically.
    column->addStretch(1);
    badge_ = new SplashBadge(content_);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    title_ = new QLabel(content_);
    title_->setObjectName(QStringLiteral("splashTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    // The effects are parented to the widgets they fade, and animate() sets their opacity on each
    // frame.
    titleFade_ = new QGraphicsOpacityEffect(title_);
    title_->setGraphicsEffect(titleFade_);
    column->addWidget(title_);

    buttons_ = new QWidget(content_);
    auto *row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 12, 0, 0);
    row->setSpacing(24);
    login_ = new QPushButton(buttons_);
    login_->setObjectName(QStringLiteral("loginButton"));
    register_ = new QPushButton(buttons_);
    register_->setObjectName(QStringLiteral("registerButton"));
    for (QPushButton *b : {login_, register_}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedWidth(220);
        b->setFocusPolicy(Qt::StrongFocus);
    }
    AppTheme::setRole(login_, "splashLogin");
    AppTheme::setRole(register_, "splashRegister");
    row->addStretch(1);
    row->addWidget(login_);
    row->addWidget(register_);
    row->addStretch(1);
    buttonsFade_ = new QGraphicsOpacityEffect(buttons_);
    buttons_->setGraphicsEffect(buttonsFade_);
    column->addWidget(buttons_);
    column->addStretch(1);
    outer->addWidget(content_, 1, Qt::AlignHCenter);
    // Hidden until the load ends; the constructor's timer callback shows it.
    content_->hide();

    connect(login_, &QPushButton::clicked, this, &Splash::login);
    connect(register_, &QPushButton::clicked, this, &Splash::registerBusiness);
    retranslate();
}

void Splash::animate(double t) {
    // Worked example for t = 0.5: OutCubic gives 1 − 0.5³ = 0.875, so the scale is 0.975, while
    // InQuad gives 0.25 for the fade. The badge reaches nearly full size early and fades in late.
    const double scale = 0.8 + 0.2 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const double fade = QEasingCurve(QEasingCurve::InQuad).valueForProgress(t);
    badge_->setScale(scale);
    badge_->setOpacity(fade);
    titleFade_->setOpacity(fade);
    buttonsFade_->setOpacity(fade);
    // Fully shown: draw without the fade layers.
    titleFade_->setEnabled(fade < 1.0);
    buttonsFade_->setEnabled(fade < 1.0);
}

void Splash::applySizes() {
    const int available = width();
    // "Wide" means strictly more than 800 pixels. At 1000 the content is 900 wide; at 1500 it is
    // capped at 1200; at 800 it is not wide and gets 720.
    const bool wide = available > 800;
    content_->setFixedWidth(available > 1200 ? 1200 : qRound(available * 0.9));
    badge_->setIconSize(wide ? 100 : 80);
    const ThemeData &t = AppTheme::lightTheme();
    // Bold (700); the style builder's table would turn 700 into 600.
    TextStyle title = AppTheme::getTextStyle(t.textTheme.headlineMedium, t.onPrimary, wide ? 44 : 36, 700, 0);
    title.fontWeight = 700;
    title.applyTo(title_);
    const TextStyle label = AppTheme::getTextStyle(t.textTheme.titleLarge, std::nullopt, wide ? 18 : 16, 700, 0.15);
    const int icon = wide ? 24 : 20;
    login_->setFont(label.font());
    register_->setFont(label.font());
    // Login has a primary-coloured icon and register an onPrimary one, to suit the two button
    // roles set in build().
    login_->setIcon(AppIcons::byCodePoint(0xF2F6, t.primary));
    register_->setIcon(AppIcons::byCodePoint(0xF234, t.onPrimary));
    login_->setIconSize({icon, icon});
    register_->setIconSize({icon, icon});
    login_->setFixedHeight(52);
    register_->setFixedHeight(52);
}

void Splash::retranslate() {
    title_->setText(translate(QStringLiteral("welcome")));
    // The two leading spaces keep the text apart from the button's icon.
    login_->setText(QStringLiteral("  ") + translate(QStringLiteral("login")));
    register_->setText(QStringLiteral("  ") + translate(QStringLiteral("register")));
}

void Splash::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const ThemeData &t = AppTheme::lightTheme();
    // The gradient runs diagonally from primary at the top left to secondary at the bottom right,
    // covering the whole widget on every paint.
    QLinearGradient g(rect().topLeft(), rect().bottomRight());
    g.setColorAt(0, t.primary);
    g.setColorAt(1, t.secondary);
    p.fillRect(rect(), g);
}

void Splash::resizeEvent(QResizeEvent *) {
    // The same steps run on show and on resize, so the first layout and every later width change
    // both pick the narrow or wide sizes.
    MySize::init(this);
    applySizes();
}

void Splash::showEvent(QShowEvent *) {
    MySize::init(this);
    applySizes();
}

void Splash::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void Splash::login() {
    // Clicks made before the reveal are ignored.
    if (isLoading_) return;
    Navigator *navigator = Navigator::of(this);
    const std::optional<int> userId = Preferences::getInt(QStringLiteral("userId"));
    // With no stored user, the login screen replaces the splash. If there is no navigator, nothing
    // happens at all.
    if (!userId) {
        if (navigator) navigator->pushReplacementNamed(QStringLiteral("/login"));
        return;
    }
    // A stored user is made current and the periodic job starts before the layout opens. Without a
    // navigator, these two steps still happen but no screen changes.
    setCurrentUserId(*userId);
    AppHooks::startPeriodicJob();
    if (navigator) navigator->pushReplacementNamed(QStringLiteral("/layout"));
}

void Splash::registerBusiness() {
    // While loading, nothing is launched. After that, the registration page under Config::baseUrl
    // opens through UrlLauncher.
    if (isLoading_) return;
    UrlLauncher::launch(QUrl(Config::baseUrl + QStringLiteral("/business/register")));
}
#include "moc_splash.cpp"
