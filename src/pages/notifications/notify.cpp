/*
 * Builds the notifications page: an app bar over a ScreenFrame that wraps a scroll area holding
 * one card per notification. The constructor looks up the shared NotificationsCubit, hands its
 * status to the frame, ties its stateChanged signal to redraw and retries a load that had failed.
 * The frame picks which page shows; redraw only rebuilds the cards, and only from a successful
 * state. shownState and cards read back what is displayed: the frame's "content" page is reported
 * as "list", and each card's markup is turned back into plain text. The cubit is held by QPointer,
 * so if the holder is deleted elsewhere the pointer turns null, and the constructor and redraw
 * check it.
 */
#include "pages/notifications/notify.h"
#include "locale/my_localizations.h"
#include "states/notifications_cubit.h"
#include "ui/app_bar.h"
#include "ui/app_theme.h"
#include "ui/elided_label.h"
#include "helpers/safe_rich_text.h"
#include "ui/screen_frame.h"
#include "ui/lottie_view.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Makes one card parented to the given widget: a 48 px bell animation, then the message and its
// creation time stacked beside it. The colours always come from the light theme. The caller puts
// the card into the layout.
QWidget *notificationCard(const NotificationModel &n, QWidget *parent) {
    const ThemeData &t = AppTheme::lightTheme();
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("notificationCard"));
    AppTheme::setRole(w, "card");
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(12, 10, 16, 10);
    row->setSpacing(14);
    auto *bell = new LottieView(QStringLiteral(":/assets/lottie/bell.json"), w);
    bell->setObjectName(QStringLiteral("notificationBell"));
    bell->setFixedSize(48, 48);
    row->addWidget(bell, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The server's markup: only plain emphasis and line breaks are drawn;
    // links and every other tag are left out, so nothing can be opened from here.
    auto *title = new QLabel(SafeRichText::fromHtml(n.msg), w);
    title->setObjectName(QStringLiteral("notificationMessage"));
    title->setWordWrap(true);
    // Rich text is needed so the bold, italic and line breaks kept by SafeRichText are drawn
    // rather than shown as tags.
    title->setTextFormat(Qt::RichText);
    // No link opens and no text can be selected or clicked, whatever the markup holds.
    title->setOpenExternalLinks(false);
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    AppTheme::getTextStyle(t.textTheme.titleSmall, t.onSurface, 15, 700, 0.1).applyTo(title);
    // The creation time is shown as plain text, so any markup in it appears literally.
    auto *subtitle = new QLabel(n.createdAt, w);
    subtitle->setObjectName(QStringLiteral("notificationCreated"));
    subtitle->setTextFormat(Qt::PlainText);
    AppTheme::getTextStyle(t.textTheme.bodySmall, AppTheme::roles().inkMuted, 13, 500, 0.1).applyTo(subtitle);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // Stretch factor 1 gives the text column all the width the fixed-size bell leaves.
    row->addLayout(texts, 1);
    return w;
}
}  // namespace

NotificationScreen::NotificationScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notificationScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    column->addWidget(bar_);

    // Made without a parent and handed to the ScreenFrame below, which places it.
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("notificationsList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // Transparent viewport and content, so the page background shows behind the cards.
    scroll_->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 16, 16, 16);
    auto *inner = new QWidget(content);
    // The list is never wider than 900 px, however wide the window.
    inner->setMaximumWidth(900);
    list_ = new QVBoxLayout(inner);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(10);
    // The stretch stays the last item: cards are inserted in front of it so they stack from the
    // top, and redraw never removes it.
    list_->addStretch(1);
    centre->addWidget(inner);
    scroll_->setWidget(content);

    // The first lookup makes the holder, which starts the one load; a load
    // that failed before is tried again.
    cubit_ = NotificationsCubit::shared();
    frame_ = new ScreenFrame(cubit_ ? cubit_->status() : nullptr, scroll_, this);
    column->addWidget(frame_, 1);
    if (cubit_) {
        connect(cubit_, &NotificationsCubit::stateChanged, this, &NotificationScreen::redraw);
        // A holder left in the failed state from an earlier visit loads again as soon as the page
        // is built.
        if (cubit_->is<NotificationGetDataFailure>()) cubit_->status()->retry();
    }
    bar_->setTitle(translate(QStringLiteral("notifications")));
    redraw();
}

QString NotificationScreen::shownState() const {
    const QString page = frame_->shownPage();
    // The frame's "content" page is the card list, so it is reported as "list"; every other page
    // name passes through unchanged.
    return page == QLatin1String("content") ? QStringLiteral("list") : page;
}

QList<QPair<QString, QString>> NotificationScreen::cards() const {
    QList<QPair<QString, QString>> out;
    // The trailing stretch has no widget and is skipped. The message label holds sanitised markup,
    // so it is converted back to the text a reader sees.
    for (int i = 0; i < list_->count(); ++i) {
        QWidget *w = list_->itemAt(i)->widget();
        if (!w) continue;
        auto *m = w->findChild<QLabel *>(QStringLiteral("notificationMessage"));
        auto *c = w->findChild<QLabel *>(QStringLiteral("notificationCreated"));
        if (m && c) out.append({SafeRichText::plainText(m->text()), c->text()});
    }
    return out;
}

void NotificationScreen::redraw() {
    // The frame follows the holder's status; the cards are made here.
    const auto *loaded = cubit_ ? std::get_if<NotificationGetDataSuccessful>(&cubit_->state()) : nullptr;
    // In any state other than success the old cards stay in place; the frame shows the matching
    // page instead.
    if (!loaded) return;
    // Removes every item but the last one (the stretch), always taking the front item, and deletes
    // both the card and its layout item.
    while (list_->count() > 1) {
        QLayoutItem *item = list_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    // The counter inserts the cards in list order ahead of the stretch: three notifications land
    // at 0, 1 and 2, with the stretch at 3.
    for (const NotificationModel &n : loaded->notifications) list_->insertWidget(at++, notificationCard(n, list_->parentWidget()));
}

void NotificationScreen::changeEvent(QEvent *event) {
    // Only the bar title is translated again; the cards hold server text and are left as they are.
    if (event->type() == QEvent::LanguageChange) bar_->setTitle(translate(QStringLiteral("notifications")));
    QWidget::changeEvent(event);
}
#include "moc_notify.cpp"
