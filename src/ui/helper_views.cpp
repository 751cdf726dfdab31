/*
 * Builds small views shared by the screens: the empty-state view, a centred loading card, a menu
 * button that opens call or chat links for a list of numbers, and a row of day toggles. Each is
 * built from layouts and widgets owned by the given parent. NoDataView swaps its network picture
 * for a local animation when the picture fails, and retranslates its text when the language
 * changes.
 */
#include "ui/helper_views.h"
#include "config.h"
#include "locale/my_localizations.h"
#include "platform/url_launcher.h"
#include "ui/app_icons.h"
#include "ui/card_shadow.h"
#include "ui/app_theme.h"
#include "ui/lottie_view.h"
#include "ui/network_image.h"
#include "ui/size_config.h"
#include "ui/spinner.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

NoDataView::NoDataView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noDataView"));
    auto *column = new QVBoxLayout(this);
    image_ = new NetworkImage(QUrl(Config().noDataImage), this);
    image_->setMinimumSize(120, 120);
    column->addWidget(image_, 5);
    label_ = new QLabel(translate(QStringLiteral("no_data")), this);
    label_->setObjectName(QStringLiteral("noDataText"));
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const ThemeData &t = AppTheme::lightTheme();
    AppTheme::getTextStyle(t.textTheme.headlineSmall, t.onSurface, std::nullopt, 600).applyTo(label_);
    column->addWidget(label_, 1);
    // A failed download is the only path to the animation; until then animation() stays null.
    connect(image_, &NetworkImage::failed, this, &NoDataView::showAnimation);
}

void NoDataView::showAnimation() {
    // Guards against a second failure signal building a second animation.
    if (animation_) return;
    auto *column = static_cast<QVBoxLayout *>(layout());
    animation_ = new LottieView(QStringLiteral(":/assets/lottie/empty.json"), this);
    animation_->setMinimumSize(120, 120);
    // The animation takes the picture's slot at index 0, so the stretch of 5 against the label's 1
    // is set again for it.
    column->replaceWidget(image_, animation_);
    column->setStretch(0, 5);
    image_->hide();
    animation_->show();
}

void NoDataView::changeEvent(QEvent *event) {
    // Re-reads "no_data" so the text follows a language change made while the view is shown.
    if (event->type() == QEvent::LanguageChange) label_->setText(translate(QStringLiteral("no_data")));
    QWidget::changeEvent(event);
}

namespace HelperViews {

// Returns the view as a plain QWidget for callers that only place it.
QWidget *noDataWidget(QWidget *parent) { return new NoDataView(parent); }

QWidget *loadingIndicator(QWidget *parent) {
    auto *holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("loadingIndicator"));
    auto *centre = new QVBoxLayout(holder);
    centre->setAlignment(Qt::AlignCenter);
    auto *card = new QWidget(holder);
    card->setObjectName(QStringLiteral("loadingCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#loadingCard { background: white; border-radius: %1px; }")
                            .arg(qRound(MySize::size8)));
    // Blur of at least 4 and drop of at least 1 px whatever the size scale, with the same rounded
    // radius as the card's border.
    CardShadow::under(card, {qMax(4.0, MySize::size10 * 1.5), {0, qMax(1.0, MySize::size10 / 3)},
                             AppTheme::lightTheme().cardShadow, qreal(qRound(MySize::size8))});
    auto *inner = new QVBoxLayout(card);
    const int m = qRound(MySize::size28);
    inner->setContentsMargins(m, m, m, m);
    inner->addWidget(new Spinner(card, 40));
    centre->addWidget(card, 0, Qt::AlignCenter);
    return holder;
}

QToolButton *callDropdown(QStringList &numbers, const QString &kind, QWidget *parent) {
    // Absent numbers (null or blank) go, as does the text "null" that an absent
    // number becomes on its way through JSON.
    numbers.removeIf([](const QString &n) { return n.trimmed().isEmpty() || n == QLatin1String("null"); });
    const bool call = kind == QLatin1String("call");
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("callDropdown"));
    button->setIcon(call ? AppIcons::icon(QStringLiteral("phone"), AppTheme::lightTheme().primary)
                         : AppIcons::icon(QStringLiteral("chat"), QColor(0x25, 0xA2, 0x44)));
    button->setIconSize({22, 22});
    button->setFixedHeight(qMax(24, qRound(MySize::size36)));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // InstantPopup opens the menu on any press; the style sheet below hides the arrow that would
    // mark it.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(button);
    menu->setStyleSheet(QStringLiteral("QMenu { background: white; } QMenu::item { color: black;"
                                       " min-height: 48px; max-height: 48px; padding: 0 24px; }"));
    for (const QString &number : numbers) {
        QAction *action = menu->addAction(number);
        // The number and kind are captured by value, so later changes to the caller's list do not
        // reach the slot.
        QObject::connect(action, &QAction::triggered, button, [number, kind] {
            std::optional<QUrl> link;
            if (kind == QLatin1String("call")) link = UrlLauncher::telLink(number);
            else if (kind == QLatin1String("whatsApp")) link = UrlLauncher::chatLink(number);
            if (link) UrlLauncher::launch(*link);
        });
    }
    button->setMenu(menu);
    return button;
}

}  // namespace HelperViews
QHBoxLayout *HelperViews::dayToggles(QWidget *parent, const QString &namePrefix,
                                     const std::function<void(int)> &pressed, QList<QPushButton *> &keys) {
    // The row has no parent: the caller puts it into its own layout.
    auto *toggles = new QHBoxLayout;
    toggles->setSpacing(0);
    const char *dayKeys[] = {"today", "tomorrow", "all"};
    for (int day = 0; day < 3; ++day) {
        auto *b = new QPushButton(translate(QString::fromLatin1(dayKeys[day])), parent);
        b->setObjectName(namePrefix + QString::number(day));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(38);
        AppTheme::setRole(b, "segment");
        toggles->addWidget(b);
        // Appended in day order, after whatever keys already holds.
        keys << b;
        // The parent is the connection's context, so clicks stop reaching pressed once the parent
        // is gone.
        QObject::connect(b, &QPushButton::clicked, parent, [pressed, day] { pressed(day); });
    }
    toggles->addStretch(1);
    return toggles;
}

#include "moc_helper_views.cpp"
