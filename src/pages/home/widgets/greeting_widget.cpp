/*
 * Shows a themed card with a person icon and a single elided line of the translated "welcome"
 * followed by the user's name. The widget slides in once when it is created and has a fixed
 * height. setName() and language changes both rebuild the text through retranslate(). A click
 * released inside the card shows a short welcome toast.
 */
#include "pages/home/widgets/greeting_widget.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/elided_label.h"
#include "ui/slide_in.h"
#include "ui/toast.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {
// The card itself; a click on it greets the user.
class GreetingCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Greets only when the button is released inside the card, so a press dragged off the card
        // does nothing.
        if (rect().contains(event->position().toPoint())) {
            Toast::Style style;
            // The toast stays up for 2000 ms.
            style.durationMs = 2000;
            Toast::show(this, translate(QStringLiteral("welcome_message")), style);
        }
    }
};
}  // namespace

GreetingWidget::GreetingWidget(const QString &name, QWidget *parent) : QWidget(parent), name_(name) {
    setObjectName(QStringLiteral("greetingWidget"));
    const ThemeData &t = AppTheme::lightTheme();
    card_ = new GreetingCard(this);
    card_->setObjectName(QStringLiteral("greetingCard"));
    card_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(card_, "card");
    auto *row = new QHBoxLayout(card_);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(12);
    auto *icon = new QLabel(card_);
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    // The icon is rendered at the widget's device pixel ratio so it stays sharp on high-density
    // screens.
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("person"), 20, t.onPrimary, devicePixelRatioF()));
    AppTheme::setFill(icon, t.primary, t.onPrimary, 16);
    row->addWidget(icon);
    label_ = new ElidedLabel(card_);
    label_->setObjectName(QStringLiteral("greetingText"));
    AppTheme::getTextStyle(t.textTheme.titleMedium, t.onSurface, 17, 700, 0.1).applyTo(label_);
    row->addWidget(label_, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card_);
    SlideIn::attach(this, QPointF(0, -0.5), 1000, true);
    setFixedHeight(preferredHeight);
    retranslate();
}

void GreetingWidget::setName(const QString &name) {
    name_ = name;
    retranslate();
}

// The name is joined after a space; an empty name leaves the translated word followed by a
// trailing space.
void GreetingWidget::retranslate() { label_->setText(translate(QStringLiteral("welcome")) + QLatin1Char(' ') + name_); }

void GreetingWidget::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
#include "moc_greeting_widget.cpp"
