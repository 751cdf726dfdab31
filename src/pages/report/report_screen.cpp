/*
 * Builds the reports hub page: an app bar with a filter button, a heading and subheading, and a
 * two-column grid of ReportCard tiles. Each card is an icon in a tinted circle over an elided
 * title and a description limited to two lines. Cards get their texts after construction through
 * setTexts, which retranslate calls once from the constructor and again on every language change.
 * Activating a card pushes its named route through the nearest Navigator, while the filter button
 * only shows a toast. The first card takes focus the first time the screen is shown.
 */
#include "pages/report/report_screen.h"
#include "locale/my_localizations.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/aspect_grid.h"
#include "ui/elided_label.h"
#include "ui/navigator.h"
#include "ui/toast.h"
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------- ReportCard

ReportCard::ReportCard(const QString &icon, const QColor &accent, QWidget *parent) : HoverCard(parent) {
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(10);
    auto *circle = new QLabel(body());
    circle->setObjectName(QStringLiteral("reportIcon"));
    circle->setFixedSize(64, 64);
    circle->setAlignment(Qt::AlignCenter);
    QColor tint = accent;
    // An alpha of 36 out of 255 makes the circle a faint wash of the accent, while the icon is
    // drawn in the full accent.
    tint.setAlpha(36);
    AppTheme::setFill(circle, tint, accent, 32);
    circle->setPixmap(AppIcons::pixmap(icon, 32, accent, devicePixelRatioF()));
    column->addStretch(1);
    column->addWidget(circle, 0, Qt::AlignHCenter);
    title_ = new ElidedLabel(body());
    title_->setObjectName(QStringLiteral("reportTitle"));
    title_->setAlignment(Qt::AlignCenter);
    AppTheme::setText(title_, AppTheme::roles().inkStrong, 19, 700);
    column->addWidget(title_);
    description_ = new QLabel(body());
    description_->setObjectName(QStringLiteral("reportDescription"));
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    AppTheme::setRole(description_, "caption");
    // The height cap is two lines plus 4 px, so a longer word-wrapped description is cut off. For
    // example, a line spacing of 16 px gives a maximum of 36 px.
    description_->setMaximumHeight(description_->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(description_);
    column->addStretch(1);
}

void ReportCard::setTexts(const QString &title, const QString &description) {
    title_->setText(title);
    // The accessible name follows the title, so assistive tools announce each card by its current
    // translated title.
    title_->setToolTip(title);
    description_->setText(description);
    setAccessibleName(title);
}

QString ReportCard::title() const { return title_->text(); }
QString ReportCard::description() const { return description_->text(); }

// ---------------------------------------------------------------- ReportScreen

QString ReportScreen::safeTranslate(const QString &key, const QString &fallback) {
    return AppLocalizations::of().translate(key, fallback);
}

// The theme is kept by value; the heading colour and both card accents are taken from it.
ReportScreen::ReportScreen(const ThemeData &theme, QWidget *parent) : QWidget(parent), theme_(theme) {
    setObjectName(QStringLiteral("reportScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    filter_ = bar_->addAction(QStringLiteral("filter"), QString());
    filter_->setObjectName(QStringLiteral("filterButton"));
    bar_->addSpacing(8);
    column->addWidget(bar_);

    auto *body = new QWidget(this);
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(32, 28, 32, 28);
    inner->setSpacing(6);
    heading_ = new QLabel(body);
    heading_->setObjectName(QStringLiteral("heading"));
    AppTheme::setText(heading_, theme_.primary, 26, 700);
    subheading_ = new QLabel(body);
    subheading_->setObjectName(QStringLiteral("subheading"));
    AppTheme::setText(subheading_, AppTheme::roles().inkMuted, 15);
    inner->addWidget(heading_);
    inner->addWidget(subheading_);
    inner->addSpacing(18);
    auto *grid = new AspectGrid(2, 1.5, 20, body);
    grid->setMaximumWidth(860);
    profitLoss_ = new ReportCard(QStringLiteral("line_chart"), theme_.primary);
    profitLoss_->setObjectName(QStringLiteral("profitLossCard"));
    stock_ = new ReportCard(QStringLiteral("boxes"), theme_.secondary);
    stock_->setObjectName(QStringLiteral("stockCard"));
    grid->addWidget(profitLoss_);
    grid->addWidget(stock_);
    // Leading and top alignment keep the width-capped grid at the start edge of the page (left in
    // left-to-right layouts, right in right-to-left) instead of centring it.
    inner->addWidget(grid, 0, Qt::AlignLeading | Qt::AlignTop);
    inner->addStretch(1);
    column->addWidget(body, 1);
    // Tab moves from the profit and loss card to the stock card. Through the focus proxy, giving
    // the screen focus focuses the first card.
    setTabOrder(profitLoss_, stock_);
    setFocusProxy(profitLoss_);

    connect(filter_, &QToolButton::clicked, this,
            [this] { Toast::show(this, safeTranslate(QStringLiteral("coming_soon"), QStringLiteral("Coming soon!"))); });
    connect(profitLoss_, &HoverCard::activated, this, [this] { open(QStringLiteral("/ProfitLossReport")); });
    connect(stock_, &HoverCard::activated, this, [this] { open(QStringLiteral("/ProductStockReport")); });
    // Filling the texts here means nothing is blank before the first show; changeEvent calls this
    // again whenever the language changes.
    retranslate();
}

void ReportScreen::open(const QString &route) {
    // When no Navigator is found for this widget, the activation is silently ignored.
    if (Navigator *nav = Navigator::of(this)) nav->pushNamed(route);
}

void ReportScreen::retranslate() {
    bar_->setTitle(safeTranslate(QStringLiteral("reports"), QStringLiteral("Reports")));
    filter_->setToolTip(safeTranslate(QStringLiteral("filter"), QStringLiteral("Filter")));
    heading_->setText(safeTranslate(QStringLiteral("overview_reports"), QStringLiteral("Overview Reports")));
    subheading_->setText(safeTranslate(QStringLiteral("select_report_to_view"), QStringLiteral("Select a report to view details")));
    profitLoss_->setTexts(safeTranslate(QStringLiteral("profit_and_loss"), QStringLiteral("Profit and Loss")),
                          safeTranslate(QStringLiteral("view_financial_performance"), QStringLiteral("View financial performance")));
    stock_->setTexts(safeTranslate(QStringLiteral("products_stock"), QStringLiteral("Products Stock")),
                     safeTranslate(QStringLiteral("track_inventory_levels"), QStringLiteral("Track inventory levels")));
}

void ReportScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The flag limits the initial focus to the first show only. Later show events leave focus
    // wherever the user put it.
    if (focused_) return;
    focused_ = true;
    profitLoss_->setFocus();
}

void ReportScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Every visible text is rebuilt from translation keys, so the page follows a language switch
    // without being rebuilt.
    if (event->type() == QEvent::LanguageChange) retranslate();
}
#include "moc_report_screen.cpp"
