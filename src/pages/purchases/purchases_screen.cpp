/*
 * Shows the purchases as cards, one PurchaseWidget each, in a scroll area held by a ScreenFrame
 * that switches between loading, failed and list pages by the cubit's status. Every stateChanged
 * runs onState, which rebuilds all the cards only on a successful load; any other state leaves the
 * cards as they were. A floating add button opens "/add_purchases". It is repositioned on every
 * resize and direction change, and the card margins widen on its side so no card sits under it.
 * The list is fetched on construction and again whenever a ListWatch reports a change to the
 * purchases list.
 */
#include "pages/purchases/purchases_screen.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "pages/purchases/purchase_controls.h"
#include "ui/list_watch.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/navigator.h"
#include "ui/screen_frame.h"
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kPurchasesText(0x22, 0x2B, 0x38);
const QColor kPurchasesMuted(0x6B, 0x74, 0x80);
// The badge colours for paid and for due purchases, taken from theme roles.
const QColor &kLightGreen = AppTheme::roles().purchasePaid;
const QColor &kOrangeAccent = AppTheme::roles().purchaseDue;
}  // namespace

// ---- one card

PurchaseWidget::PurchaseWidget(const PurchaseWidgetParameters &parameters, QWidget *parent)
    : QFrame(parent), parameters_(parameters) {
    setObjectName(QStringLiteral("purchaseCard"));
    AppTheme::setRole(this, "shadowCard");
    setMinimumHeight(84);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(16, 24, 40, 40));
    setGraphicsEffect(shadow);
    const ThemeData &t = AppTheme::lightTheme();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 26, 18, 12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Plain text, so characters that look like markup in a name or reference show as written.
    title_ = new QLabel(parameters.addedBy, this);
    title_->setTextFormat(Qt::PlainText);
    AppTheme::getTextStyle(t.textTheme.titleMedium, kPurchasesText, 16, 700, 0.1).applyTo(title_);
    subtitle_ = new QLabel(parameters.refNo, this);
    subtitle_->setTextFormat(Qt::PlainText);
    AppTheme::getTextStyle(t.textTheme.bodyMedium, kPurchasesMuted, 14, 500, 0.1).applyTo(subtitle_);
    alignToStart(title_);
    alignToStart(subtitle_);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // The server's total in the business's form (as written when it is no figure).
    total_ = new QLabel(Helper::formatAmount(Json(parameters.finalTotal.toStdString()))
                            .value_or(parameters.finalTotal), this);
    total_->setObjectName(QStringLiteral("purchaseTotal"));
    total_->setTextFormat(Qt::PlainText);
    AppTheme::getTextStyle(t.textTheme.titleMedium, kPurchasesText, 16, 700, 0.1).applyTo(total_);
    row->addWidget(total_);
    badge_ = new QLabel(translate(parameters.paymentStatus), this);
    badge_->setObjectName(QStringLiteral("paymentBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFixedSize(80, 22);
    badge_->setFont(AppTheme::getTextStyle(t.textTheme.labelLarge, Qt::white, 16, 600, 0.1).font());
    // Only the exact status "paid" is green; any other status, empty included, is orange.
    const QColor colour = parameters.paymentStatus == QStringLiteral("paid") ? kLightGreen : kOrangeAccent;
    AppTheme::setFill(badge_, colour, theme().onPrimary, 10);
    badge_->setProperty("badgeColor", colour);
    placeBadge();  // in its corner before the first resize, too
}

void PurchaseWidget::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    placeBadge();
}

void PurchaseWidget::placeBadge() {
    // The badge's corner follows the language, not the layout direction.
    const int x = parameters_.isEnglish ? width() - 5 - badge_->width() : 5;
    badge_->move(x, 4);
    badge_->raise();
}

// ---- the screen

PurchasesScreen::PurchasesScreen(QWidget *parent) : QWidget(parent), cubit_(new PurchasesCubit(this)) {
    setObjectName(QStringLiteral("purchasesScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this, AppTheme::roles().formPage);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    column->addWidget(bar_);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("purchaseList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is kept so cards() searches only the list's widgets.
    listPage_ = scroll;
    auto *inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("purchaseListInner"));
    AppTheme::setRole(inner, "formPage");
    cards_ = new QVBoxLayout(inner);
    // The 88 bottom margin leaves the last card clear of the 56-high button and its 24 margin.
    cards_->setContentsMargins(16, 12, 16, 88);
    cards_->setSpacing(12);
    // The trailing stretch keeps the cards at the top; cards are always inserted before it.
    cards_->addStretch(1);
    scroll->setWidget(inner);
    // The frame watches the cubit's status and shows the scroll area as its content.
    frame_ = new ScreenFrame(cubit_->status(), scroll, this);
    column->addWidget(frame_, 1);

    add_ = new QToolButton(this);
    add_->setObjectName(QStringLiteral("addPurchase"));
    add_->setFixedSize(56, 56);
    add_->setCursor(Qt::PointingHandCursor);
    add_->setIcon(AppIcons::icon(QStringLiteral("plus"), Qt::white));
    add_->setIconSize(QSize(26, 26));
    AppTheme::setRole(add_, "fab");
    auto *shadow = new QGraphicsDropShadowEffect(add_);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    add_->setGraphicsEffect(shadow);
    // The route is pushed only when a Navigator is found above this widget.
    connect(add_, &QToolButton::clicked, this, [this] {
        if (Navigator *n = Navigator::of(this)) n->pushNamed(QStringLiteral("/add_purchases"));
    });
    connect(cubit_, &PurchasesCubit::stateChanged, this, &PurchasesScreen::onState);
    bar_->setTitle(translate(QStringLiteral("purchases")));
    add_->setToolTip(translate(QStringLiteral("add_purchase")));
    add_->setAccessibleName(add_->toolTip());
    // Draws the current state before the fetch starts.
    onState();
    cubit_->getPurchases();
    // A purchase made meanwhile is in the list when it shows again.
    new ListWatch(this, ListChanges::List::Purchases, [this] { cubit_->getPurchases(); });
}

PurchasesScreen::~PurchasesScreen() { cubit_->close(); }

QList<PurchaseWidget *> PurchasesScreen::cards() const { return listPage_->findChildren<PurchaseWidget *>(); }

FailedView *PurchasesScreen::failedView() const { return frame_->failedView(); }

// The frame's "content" page is reported as "list"; every other page name passes through
// unchanged.
QString PurchasesScreen::shownPage() const {
    const QString shown = frame_->shownPage();
    return shown == QLatin1String("content") ? QStringLiteral("list") : shown;
}

void PurchasesScreen::onState() {
    const PurchasesState &state = cubit_->state();
    // The frame shows the spinner, the failed view or the list; the cards are drawn here.
    if (const auto *loaded = std::get_if<PurchasesGetDataSuccessful>(&state)) {
        // All old cards are deleted before new ones are inserted at 0, 1 and so on. This keeps the
        // order of makeParameters and keeps every card ahead of the stretch.
        for (PurchaseWidget *card : cards()) delete card;
        int at = 0;
        for (const PurchaseWidgetParameters &p : PurchasesCubit::makeParameters(loaded->purchases))
            cards_->insertWidget(at++, new PurchaseWidget(p, cards_->parentWidget()));
    }
    // Raising the button after new cards are added keeps it on top of them.
    add_->raise();
}

void PurchasesScreen::placeAddButton() {
    const int margin = 24;
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // For example, on a screen 400 wide the left-to-right x is 400-24-56 = 320, and y always sits
    // 80 above the bottom.
    const int x = rightToLeft ? margin : width() - margin - add_->width();
    add_->move(x, height() - margin - add_->height());
    add_->raise();
    // The cards keep clear of the button's column: it never covers a
    // card's total or badge, wherever the list is scrolled.
    const int gutter = margin + add_->width() + 8;
    // The gutter is 24+56+8 = 88, on the button's side only; the other side keeps 16.
    cards_->setContentsMargins(rightToLeft ? gutter : 16, 12, rightToLeft ? 16 : gutter, 88);
}

void PurchasesScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeAddButton();
}

void PurchasesScreen::changeEvent(QEvent *event) {
    // Only the title is retranslated here; the add button's tooltip and accessible name keep the
    // text set in the constructor.
    if (event->type() == QEvent::LanguageChange) {
        bar_->setTitle(translate(QStringLiteral("purchases")));
    }
    if (event->type() == QEvent::LayoutDirectionChange) placeAddButton();
    QWidget::changeEvent(event);
}
#include "moc_purchases_screen.cpp"
