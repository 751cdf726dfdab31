/*
 * Builds the profit and loss screen and its metric cards. A QStackedWidget first shows a spinner
 * page; after the first show, prepare() reloads the translation table, switches to the real page
 * and asks the ProfitLossReportScreenState for the report. Every stateChanged from the state calls
 * render(), which rebuilds the card grid for the current page and updates the pager, while the
 * search field, rows choice, pager buttons, refresh and retry only forward input to the state.
 * retranslate() and render() do nothing until ready_ is set in prepare().
 */
#include "pages/profit_loss_report/profit_loss_report_screen.h"
#include "helpers/decimal_figure.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/aspect_grid.h"
#include "ui/choice_box.h"
#include "ui/elided_label.h"
#include "ui/screen_frame.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Theme roles are bound by reference, so labels made here use whatever colours the theme roles
// hold at the time each label is built.
const QColor &kProfitText = AppTheme::roles().inkStrong, &kProfitMuted = AppTheme::roles().inkMuted;

// Plain text format keeps server strings from being read as rich text markup.
QLabel *profitLabel(const QString &text, QWidget *parent, int size = 14, int weight = 400, const QColor &color = kProfitText) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    AppTheme::setText(l, color, size, weight);
    return l;
}

// Wraps one widget in its own page, centred both ways; used for the spinner page shown before the
// translations are ready.
QWidget *centred(QWidget *child, QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addWidget(child, 0, Qt::AlignCenter);
    return page;
}
}  // namespace

// ---------------------------------------------------------------- MetricCard

MetricCard::MetricCard(const Json &metric, bool darker, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("metricCard"));
    AppTheme::setRole(this, darker ? "stripeCard" : "card");
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    // The title takes the room the figure leaves and wraps onto more lines
    // rather than being cut.
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("metricTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setText(ProfitLossReportScreenState::title(metric));
    AppTheme::setText(title, AppTheme::roles().inkSoft, 14, 600);
    title_ = title;
    // The server's figure as every amount is written (a dash when it gave none).
    const QString figures = ProfitLossReportScreenState::formatNumber(jsonText(metric, "data"));
    // The currency symbol is added only when the raw figure parses as a decimal; otherwise the
    // formatted text (for example a dash) is shown bare.
    const bool figure = DecimalFigure::parse(jsonText(metric, "data")).has_value();
    const QString shown = figure ? Helper::withSymbol(figures) : figures;
    value_ = profitLabel(shown, this, 17, 700);
    value_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // A fixed horizontal policy keeps the figure at its natural width, so the title's stretch of 1
    // takes the rest of the row.
    value_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    row->addWidget(value_, 0);
}

QString MetricCard::title() const { return title_->text(); }
QString MetricCard::value() const { return value_->text(); }

// ---------------------------------------------------------------- ProfitLossReportScreen

ProfitLossReportScreen::ProfitLossReportScreen(QWidget *parent)
    : QWidget(parent), state_(new ProfitLossReportScreenState(this)) {
    setObjectName(QStringLiteral("profitLossReportScreen"));
    QVBoxLayout *outer = AppTheme::pageColumn(this);
    frame_ = new QStackedWidget(this);
    outer->addWidget(frame_);
    // Until the translations are read again: a bare page with a spinner.
    frame_->addWidget(centred(new Spinner(nullptr, 44), frame_));

    auto *page = new QWidget(frame_);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(page);
    export_ = bar_->addAction(QStringLiteral("download"), QString());
    export_->setObjectName(QStringLiteral("exportButton"));
    refresh_ = bar_->addAction(QStringLiteral("refresh"), QString());
    refresh_->setObjectName(QStringLiteral("refreshButton"));
    bar_->addSpacing(8);
    column->addWidget(bar_);

    content_ = new QWidget;
    auto *inner = new QVBoxLayout(content_);
    inner->setContentsMargins(20, 14, 20, 12);
    inner->setSpacing(12);
    auto *tools = new QHBoxLayout;
    search_ = new QLineEdit(content_);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setClearButtonEnabled(true);
    search_->addAction(AppIcons::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    rows_ = new ChoiceBox(content_);
    rows_->setObjectName(QStringLiteral("rowsChoice"));
    tools->addWidget(search_, 1);
    tools->addWidget(rows_);
    inner->addLayout(tools);
    auto *scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("metricScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    gridHolder_ = new QWidget(scroll);
    gridHolder_->setObjectName(QStringLiteral("gridHolder"));
    AppTheme::setRole(gridHolder_, "page");
    auto *gridColumn = new QVBoxLayout(gridHolder_);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    // Cells are capped at 500 pixels wide.
    grid_ = new AspectGrid(1, 4.0, 20, gridHolder_);
    grid_->setMaxCellWidth(500);
    gridColumn->addWidget(grid_);
    // The stretch below the grid keeps a few cards at the top of the scroll area instead of
    // spreading them over its height.
    gridColumn->addStretch(1);
    scroll->setWidget(gridHolder_);
    inner->addWidget(scroll, 1);

    inner->addWidget(buildPager());
    // The ScreenFrame follows the state's status and chooses between the content widget, the empty
    // view and its other views; bodyState() reports which one is shown.
    body_ = new ScreenFrame(state_->status(), content_, page);

    body_->setEmptyView(buildEmptyState());
    column->addWidget(body_, 1);
    frame_->addWidget(page);

    // Refresh and retry both fetch the whole report again.
    connect(refresh_, &QToolButton::clicked, this, [this] { state_->getProfitLossReport(); });
    connect(retry_, &QPushButton::clicked, this, [this] { state_->getProfitLossReport(); });
    connect(export_, &QToolButton::clicked, this, &ProfitLossReportScreen::exportCsv);
    // Filtering runs on every keystroke, including the clear button's empty text.
    connect(search_, &QLineEdit::textChanged, state_, &ProfitLossReportScreenState::filterReports);
    connect(rows_, &QComboBox::activated, this, [this](int i) {
        // The combo index maps to the state's rows choices; an index outside that list falls back
        // to 8 rows.
        state_->setRowsPerPage(ProfitLossReportScreenState::rowsChoices().value(i, 8));
    });
    connect(back_, &QToolButton::clicked, state_, &ProfitLossReportScreenState::previousPage);
    connect(forward_, &QToolButton::clicked, state_, &ProfitLossReportScreenState::nextPage);
    connect(state_, &ProfitLossReportScreenState::stateChanged, this, &ProfitLossReportScreen::render);
    connect(state_, &ProfitLossReportScreenState::message, this, [this](const Notice &n) { showNotice(this, n, 16); });
}

// Under the figures: where the page is, back, its number and forward.
QWidget *ProfitLossReportScreen::buildPager() {
    pager_ = new QWidget(content_);
    pager_->setObjectName(QStringLiteral("pager"));
    auto *pagerRow = new QHBoxLayout(pager_);
    pagerRow->setContentsMargins(0, 0, 0, 0);
    pagerText_ = profitLabel(QString(), pager_, 14, 500, kProfitMuted);
    pagerText_->setObjectName(QStringLiteral("pagerText"));
    back_ = new QToolButton(pager_);
    back_->setObjectName(QStringLiteral("pageBack"));
    back_->setToolTip(translate(QStringLiteral("previous_page")));
    back_->setAutoRaise(true);
    forward_ = new QToolButton(pager_);
    forward_->setObjectName(QStringLiteral("pageForward"));
    forward_->setToolTip(translate(QStringLiteral("next_page")));
    forward_->setAutoRaise(true);
    badge_ = profitLabel(QString(), pager_, 14, 700, Qt::white);
    badge_->setObjectName(QStringLiteral("pageBadge"));
    AppTheme::setFill(badge_, AppTheme::lightTheme().primary, Qt::white, 10, QStringLiteral("3px 12px"));
    pagerRow->addWidget(pagerText_);
    pagerRow->addStretch(1);
    pagerRow->addWidget(back_);
    pagerRow->addWidget(badge_);
    pagerRow->addWidget(forward_);
    return pager_;
}

// The empty state offers "retry" too: the server may have figures later.
QWidget *ProfitLossReportScreen::buildEmptyState() {
    empty_ = new QWidget;
    empty_->setObjectName(QStringLiteral("emptyState"));
    auto *emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    auto *icon = new QLabel(empty_);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("error"), 56, kProfitMuted, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(icon);
    emptyText_ = profitLabel(QString(), empty_, 18, 600, kProfitMuted);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText_);
    retry_ = new QPushButton(empty_);
    retry_->setObjectName(QStringLiteral("retryButton"));
    retry_->setIcon(AppIcons::icon(QStringLiteral("refresh"), Qt::white));
    retry_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(retry_, "primary");
    emptyColumn->addWidget(retry_, 0, Qt::AlignCenter);
    emptyColumn->addStretch(2);
    return empty_;
}

// The state is a child of this widget, so it is closed here, before Qt deletes the children.
ProfitLossReportScreen::~ProfitLossReportScreen() { state_->close(); }

void ProfitLossReportScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // The bare page is drawn first; then the translations are read again.
    QPointer<ProfitLossReportScreen> self(this);
    // A zero-delay timer lets the spinner page paint before the translations are loaded; the
    // QPointer skips prepare() if the screen is gone by then.
    QTimer::singleShot(0, this, [self] {
        if (self) self->prepare();
    });
}

void ProfitLossReportScreen::prepare() {
    const auto current = AppLocalizations::current();
    // Without a current table the English table is loaded.
    const QString code = current ? current->languageCode() : QStringLiteral("en");
    auto table = std::make_shared<AppLocalizations>(code);
    QString error;
    // If loading fails the old table stays current and the screen still goes on with it.
    if (table->load(&error)) AppLocalizations::setCurrent(table);
    else qDebug().noquote() << "Translations of" << code << "not read again:" << error;
    ready_ = true;
    retranslate();
    // Index 1 is the real page; index 0 is the spinner page added first in the constructor.
    frame_->setCurrentIndex(1);
    state_->getProfitLossReport();
    search_->setFocus();
}

void ProfitLossReportScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Language changes before prepare() are ignored; prepare() calls retranslate() itself.
    if (event->type() == QEvent::LanguageChange && ready_) retranslate();
}

void ProfitLossReportScreen::retranslate() {
    bar_->setTitle(text(QStringLiteral("profit_and_loss"), QStringLiteral("Profit & Loss Report")));
    export_->setToolTip(text(QStringLiteral("export_csv"), QStringLiteral("Export to CSV")));
    refresh_->setToolTip(text(QStringLiteral("refresh"), QStringLiteral("Refresh")));
    search_->setPlaceholderText(text(QStringLiteral("search"), QStringLiteral("Search reports...")));
    emptyText_->setText(text(QStringLiteral("no_data_available"), QStringLiteral("No Data Available")));
    retry_->setText(text(QStringLiteral("retry"), QStringLiteral("Retry")));
    const int current = rows_->currentIndex();
    // The rows combo is refilled so its labels use the new language.
    rows_->clear();
    for (int n : ProfitLossReportScreenState::rowsChoices())
        rows_->addItem(QString::number(n) + QLatin1Char(' ') + text(QStringLiteral("rows_per_page"), QStringLiteral("rows")));
    // indexOf gives -1 when the state's rows count is not among the choices; qMax turns that into
    // the first entry.
    rows_->setCurrentIndex(qMax(0, int(ProfitLossReportScreenState::rowsChoices().indexOf(state_->rowsPerPage()))));
    Q_UNUSED(current);
    render();
}

QString ProfitLossReportScreen::bodyState() const {
    if (!ready_) return QStringLiteral("translations");
    return body_->shownPage();
}

void ProfitLossReportScreen::render() {
    if (!ready_) return;
    const QString shown = bodyState();
    // Export is enabled whenever metrics are shown, even while the body is not on the content
    // page.
    export_->setEnabled(!state_->shownMetrics().empty());
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    // In right-to-left layouts the chevrons swap, so back still points the way the pages go back.
    back_->setIcon(AppIcons::icon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left")));
    forward_->setIcon(AppIcons::icon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right")));
    // The grid and pager change only while the content page is shown.
    if (shown != QLatin1String("content")) return;
    // The grid is rebuilt from scratch on every state change, so cards never carry state between
    // renders.
    grid_->clear();
    const Json metrics = state_->pageMetrics();
    int at = 0;
    for (const Json &m : metrics) {
        // Odd positions get the darker stripe: cards 0, 2, 4 plain and 1, 3, 5 darker.
        grid_->addWidget(new MetricCard(m, at % 2 == 1));
        ++at;
    }
    const int pages = state_->pages();
    // With one page or none the pager is hidden.
    pager_->setVisible(pages > 1);
    // For example, first() 8, last() 16 and count() 20 give "Showing 9-16 of 20".
    pagerText_->setText(text(QStringLiteral("showing"), QStringLiteral("Showing")) + QLatin1Char(' ') +
                        QString::number(state_->first() + 1) + QLatin1Char('-') + QString::number(state_->last()) +
                        QLatin1Char(' ') + text(QStringLiteral("of"), QStringLiteral("of")) + QLatin1Char(' ') +
                        QString::number(state_->count()));
    // "1 / 3" reads left to right in every language
    badge_->setText(QChar(0x2066) + QString::number(state_->page() + 1) + QStringLiteral(" / ") + QString::number(pages) +
                    QChar(0x2069));
    // Back works from the second page on; forward stops at the last, so page index 2 of 3 pages
    // disables forward.
    back_->setEnabled(state_->page() >= 1);
    forward_->setEnabled(state_->page() < pages - 1);
}

QList<MetricCard *> ProfitLossReportScreen::cards() const {
    QList<MetricCard *> out;
    // Outside the content page no cards are reported, even if the grid still holds some.
    if (bodyState() != QLatin1String("content")) return out;
    for (QWidget *w : grid_->cells())
        if (auto *c = qobject_cast<MetricCard *>(w)) out << c;
    return out;
}

void ProfitLossReportScreen::exportCsv() {
    // Same guard as the button's enabled state, so a direct call with nothing shown does nothing.
    if (state_->shownMetrics().empty()) return;
    const ProfitLossReportScreenState::Export result = state_->exportToCsv();
    // The export runs synchronously; the toast is shown only if the screen is still visible when
    // it returns.
    if (!isVisible()) return;  // the screen was closed meanwhile: no notice
    Toast::show(this,
                result.ok ? text(QStringLiteral("export_success"), QStringLiteral("Export Successful"))
                          : text(QStringLiteral("export_failed"), QStringLiteral("Export Failed")),
                result.ok ? Notice::Kind::Success : Notice::Kind::Error);
}
#include "moc_profit_loss_report_screen.cpp"
