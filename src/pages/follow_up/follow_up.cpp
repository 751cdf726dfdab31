/*
 * Shows a paged, permission-gated list of follow-ups for a chosen day, with status and type
 * filters in a side drawer. FollowUpState holds the data, the filters and which row is unfolded.
 * FollowUp passes day toggles, filter choices and card presses to it, then redraws on
 * stateChanged. Rows come from the state's PagedLoader, and each appended row gets a FollowUpCard
 * placed as the list's index widget. The list's size-hint role asks FollowUpCard::heightFor for
 * each row's height. When the unfolded row changes, render rebuilds the old and new cards.
 * Permission is requested once, on first show.
 */
#include "pages/follow_up/follow_up.h"
#include "locale/my_localizations.h"
#include "pages/follow_up/follow_up_form.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/helper_views.h"
#include "ui/load_more_row.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/shown_text.h"
#include "ui/side_drawer.h"
#include "ui/toast.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A text that is there and not blank (null and absent are not).
QString shown(const Json &record, const char *key) {
    // Trims only for the test; the returned text is untrimmed. Blank text and the literal "null"
    // both give an empty string.
    const QString v = jsonText(record, key);
    return v.trimmed().isEmpty() || v == QLatin1String("null") ? QString() : v;
}

// Plain text, so record contents are never read as rich text.
QLabel *followUpLine(const QString &text, QWidget *parent, int weight = 400, int size = 14, const QColor &color = AppTheme::roles().inkStrong) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    AppTheme::setText(l, color, size, weight);
    // At the reading side of the screen, whatever the script of the text.
    l->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (QApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    return l;
}

// Gives "translated key : value".
QString labelled(const char *key, const QString &value) { return translate(QString::fromLatin1(key)) + QStringLiteral(" : ") + value; }

// The card's text lines: above the labelled block, the labelled block, and
// the unfolded details.
struct CardLines {
    QString business, title, customer;
    QStringList labels;
    QStringList details;
};

// Used both by the card and by heightFor, so the height estimate counts the same lines the card
// draws.
CardLines linesOf(const Json &record) {
    CardLines c;
    const Json customer = jsonMember(record, "customer");
    c.business = Bidi::own(shown(customer, "supplier_business_name"));
    c.title = Bidi::own(jsonText(record, "title"));
    if (const QString name = shown(customer, "name"); !name.isEmpty())
        c.customer = translate(QStringLiteral("customer")) + QStringLiteral(" : ") + Bidi::own(name);
    // The type line and the status line are always added (an empty status shows "-"), so labels
    // always has at least two entries.
    c.labels << labelled("follow_up_type", ShownText::word(jsonText(record, "schedule_type")).toUpper());
    const QString status = jsonText(record, "status");
    c.labels << labelled("status", status.isEmpty() ? QStringLiteral("-") : ShownText::word(status).toUpper());
    const Json category = jsonMember(record, "followup_category");
    // The category line is added only when followup_category is a JSON object.
    if (category.is_object()) c.labels << labelled("follow_up_category", Bidi::own(jsonText(category, "name")));
    if (const QString s = shown(record, "start_datetime"); !s.isEmpty()) c.labels << labelled("start", ShownText::serverDate(s));
    if (const QString e = shown(record, "end_datetime"); !e.isEmpty()) c.labels << labelled("end", ShownText::serverDate(e));

    // Names, addresses and numbers keep their own order (brackets, dots
    // and signs where they were written) in a right-to-left card.
    for (const char *key : {"name", "supplier_business_name"})
        if (const QString v = shown(customer, key); !v.isEmpty()) c.details << Bidi::own(v);
    for (const char *key : {"address_line_1", "address_line_2"})
        if (const QString v = jsonText(customer, key); !v.isEmpty()) c.details << Bidi::own(v);
    QString place;
    // Each of the four fields is followed by a space, so this line is always added. For example,
    // city X and zip 123 alone give "X   123 ".
    for (const char *key : {"city", "state", "country", "zip_code"}) place += jsonText(customer, key) + QLatin1Char(' ');
    c.details << Bidi::own(place);
    if (const QString v = jsonText(customer, "email"); !v.isEmpty()) c.details << Bidi::ltr(v);
    // The numbers line appears only when a mobile number exists; the alternate and landline
    // numbers join it.
    if (!jsonText(customer, "mobile").isEmpty()) {
        QString numbers;
        for (const char *key : {"mobile", "alternate_number", "landline"}) numbers += jsonText(customer, key) + QLatin1Char(' ');
        c.details << Bidi::ltr(numbers);
    }
    return c;
}

// Nominal line height for heightFor and for the customer line's cap. Half of kSpacing is used as
// the list's item spacing.
constexpr int kLine = 20;
constexpr int kSpacing = 8;

// Always three entries in the order mobile, alternate, landline; any of them may be empty.
QStringList followUpNumbers(const Json &record) {
    const Json customer = jsonMember(record, "customer");
    return {jsonText(customer, "mobile"), jsonText(customer, "alternate_number"), jsonText(customer, "landline")};
}
}  // namespace

// ---------------------------------------------------------------- FollowUpCard

FollowUpCard::FollowUpCard(const Json &record, bool expanded, QWidget *parent) : QFrame(parent), expanded_(expanded) {
    setObjectName(QStringLiteral("followUpCard"));
    AppTheme::setRole(this, "card");
    const CardLines c = linesOf(record);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 2);
    column->setSpacing(3);
    // lines_ collects the labels in drawing order so that text() can return the card's contents.
    if (!c.business.isEmpty()) lines_ << followUpLine(c.business, this, 700);
    lines_ << followUpLine(c.title, this, 700, 15, theme().primary);
    if (!c.customer.isEmpty()) {
        QLabel *l = followUpLine(c.customer, this);
        l->setWordWrap(true);
        // Wraps to at most three nominal lines (60 px).
        l->setMaximumHeight(3 * kLine);
        lines_ << l;
    }
    for (QLabel *l : std::as_const(lines_)) column->addWidget(l);

    auto *block = new QHBoxLayout;
    auto *labels = new QVBoxLayout;
    labels->setSpacing(3);
    for (const QString &text : c.labels) {
        QLabel *l = followUpLine(text, this, 400, 13, AppTheme::roles().inkSoft);
        lines_ << l;
        labels->addWidget(l);
    }
    block->addLayout(labels, 1);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(2);
    if (FollowUpState::canEdit(record)) {
        edit_ = new QToolButton(this);
        edit_->setObjectName(QStringLiteral("editFollowUp"));
        edit_->setIcon(AppIcons::icon(QStringLiteral("edit"), theme().primary));
        edit_->setIconSize({22, 22});
        edit_->setAutoRaise(true);
        edit_->setCursor(Qt::PointingHandCursor);
        edit_->setToolTip(translate(QStringLiteral("edit_follow_up")));
        actions->addWidget(edit_);
        connect(edit_, &QToolButton::clicked, this, &FollowUpCard::editPressed);
    }
    if (FollowUpState::canCall(record)) {
        QStringList chat = followUpNumbers(record), call = followUpNumbers(record);
        chat_ = HelperViews::callDropdown(chat, QStringLiteral("whatsApp"), this);
        chat_->setObjectName(QStringLiteral("chatMenu"));
        call_ = HelperViews::callDropdown(call, QStringLiteral("call"), this);
        call_->setObjectName(QStringLiteral("callMenu"));
        actions->addWidget(chat_);
        actions->addWidget(call_);
    }
    block->addLayout(actions);
    // Keeps the edit, chat and call buttons level with the bottom of the labelled block.
    block->setAlignment(actions, Qt::AlignBottom);
    column->addLayout(block);

    chevron_ = new QToolButton(this);
    chevron_->setObjectName(QStringLiteral("chevron"));
    // The chevron and the details depend on expanded, which is fixed at construction. A change of
    // unfolding therefore rebuilds the card through setCard.
    chevron_->setIcon(AppIcons::icon(expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), theme().onSurface));
    chevron_->setIconSize({22, 22});
    chevron_->setAutoRaise(true);
    chevron_->setCursor(Qt::PointingHandCursor);
    column->addWidget(chevron_, 0, Qt::AlignHCenter);
    connect(chevron_, &QToolButton::clicked, this, &FollowUpCard::chevronPressed);

    // A collapsed card builds no details widget at all.
    if (expanded) {
        auto *details = new QWidget(this);
        details->setObjectName(QStringLiteral("details"));
        auto *d = new QVBoxLayout(details);
        d->setContentsMargins(0, 0, 0, 8);
        d->setSpacing(3);
        for (const QString &text : c.details) {
            QLabel *l = followUpLine(text, details, 400, 13, AppTheme::roles().inkSoft);
            lines_ << l;
            d->addWidget(l);
        }
        column->addWidget(details);
    }
}

// Joins the texts in the order they were added: business, title, customer, labels, then details
// when unfolded.
QString FollowUpCard::text() const {
    QStringList out;
    for (QLabel *l : lines_) out << l->text();
    return out.join(QLatin1Char('\n'));
}

// Estimates the height without building the card. The title, the business line and each label
// count as one line each. The customer line wraps to between 1 and 3 lines against a room of
// width-40 (at least 80). For example, at width 400 the room is 360, and customer text 500 px wide
// gives (500+359)/360 = 2 lines. With a business line and 3 labels that is 7 lines: 12+7*23+34 =
// 207. Unfolded with 4 details it adds 4*21+10, giving 301.
int FollowUpCard::heightFor(const Json &record, bool expanded, int width) {
    const CardLines c = linesOf(record);
    int lines = 1 + (c.business.isEmpty() ? 0 : 1) + int(c.labels.size());
    if (!c.customer.isEmpty()) {
        const int room = qMax(80, width - 40);
        lines += qBound(1, (QFontMetrics(QFont()).horizontalAdvance(c.customer) + room - 1) / room, 3);
    }
    int h = 12 + lines * (kLine + 3) + 34;
    if (expanded) h += int(c.details.size()) * (kLine + 1) + 10;
    return h;
}

// ---------------------------------------------------------------- FollowUp

FollowUp::FollowUp(const RouteArgument &, QWidget *parent) : QWidget(parent), state_(new FollowUpState(this)) {
    setObjectName(QStringLiteral("followUpScreen"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(this);
    bar_->setTitle(translate(QStringLiteral("follow_ups")));
    filter_ = bar_->addAction(QStringLiteral("filter"), translate(QStringLiteral("filter")));
    filter_->setObjectName(QStringLiteral("filterButton"));
    column->addWidget(bar_);

    body_ = new QStackedWidget(this);
    // Page 0 is the unauthorised notice and page 1 is the list; render chooses between them by
    // permission.
    unauthorised_ = new QLabel(translate(QStringLiteral("unauthorised")), body_);
    unauthorised_->setObjectName(QStringLiteral("unauthorised"));
    unauthorised_->setAlignment(Qt::AlignCenter);
    AppTheme::setRole(unauthorised_, "notice");
    body_->addWidget(unauthorised_);

    auto *page = new QWidget(body_);
    auto *inner = new QVBoxLayout(page);
    inner->setContentsMargins(16, 12, 16, 8);
    inner->setSpacing(8);
    // dayToggles fills days_ with the three day buttons, which render and showEvent index from 0
    // to 2.
    inner->addLayout(HelperViews::dayToggles(page, QStringLiteral("day"), [this](int day) { state_->chooseDay(day); }, days_));
    list_ = new PagedListView(
        state_->list(),
        [this](const Json &row, int index, int role) -> QVariant {
            // Only the size hint is served. Its height follows heightFor and whether the row is
            // the unfolded one. A width of 600 is used while list_ is still null.
            if (role != Qt::SizeHintRole) return {};
            return QSize(0, FollowUpCard::heightFor(row, index == state_->expanded(), list_ ? list_->viewport()->width() : 600));
        },
        page);
    list_->setObjectName(QStringLiteral("followUpList"));
    list_->setAccessibleName(translate(QStringLiteral("follow_ups")));
    // Cards differ in height, so each row's own size hint is used.
    list_->setUniformItemSizes(false);
    list_->setResizeMode(QListView::Adjust);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setSpacing(kSpacing / 2);
    AppTheme::setRole(list_, "page");
    frame_ = new ScreenFrame(state_->status(), list_, page);
    inner->addWidget(frame_, 1);
    end_ = new LoadMoreRow(state_->list(), page);
    inner->addWidget(end_);
    body_->addWidget(page);
    column->addWidget(body_, 1);

    drawer_ = new SideDrawer(this);
    drawer_->setWidthFraction(0.75);
    drawer_->setContent(buildFilterPanel());

    connect(filter_, &QToolButton::clicked, drawer_, &SideDrawer::open);
    connect(drawer_, &SideDrawer::opened, this, [this] { status_->setFocus(); });
    PagedLoader *loader = state_->list();
    // New rows get their cards first, then render syncs the unfolded card and the filters.
    connect(loader, &PagedLoader::appended, this, [this](int first, int count) {
        addCards(first, count);
        render();
    });
    connect(loader, &PagedLoader::cleared, this, [this] {
        // -1 makes the next render treat the state's unfolded row as changed and rebuild that
        // card. setCard ignores -1.
        expandedShown_ = -1;
        render();
    });
    connect(state_, &FollowUpState::stateChanged, this, &FollowUp::render);
    connect(state_, &FollowUpState::message, this, [this](const Notice &n) { showNotice(this, n); });
    connect(state_, &FollowUpState::openForm, this, &FollowUp::openForm);
    render();
}

FollowUp::~FollowUp() { state_->close(); }

void FollowUp::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Runs once: returning to this page later fetches the permission again only if a new screen is
    // built.
    if (started_) return;
    started_ = true;
    state_->getPermission();
    // Puts focus on the toggle of the current day.
    days_[state_->dayIndex()]->setFocus();
}

QWidget *FollowUp::buildFilterPanel() {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("followUpFilter"));
    AppTheme::setRole(panel, "sheet");
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(12);
    auto *heading = followUpLine(translate(QStringLiteral("filter")), panel, 700, 18);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto divider = [panel, column] {
        auto *rule = new QFrame(panel);
        rule->setFrameShape(QFrame::HLine);
        AppTheme::setRole(rule, "rule");
        column->addWidget(rule);
    };
    // Builds one labelled ChoiceBox row in the panel and returns the box so it can be connected.
    auto choice = [&](const char *label, const QStringList &items, const QString &name) {
        auto *row = new QHBoxLayout;
        row->addWidget(followUpLine(translate(QString::fromLatin1(label)) + QStringLiteral(" : "), panel, 600));
        auto *box = new ChoiceBox(panel);
        box->setObjectName(name);
        box->addItems(items);
        box->setMinimumWidth(150);
        row->addWidget(box, 1);
        column->addLayout(row);
        return box;
    };
    divider();
    status_ = choice("follow_up_status", FollowUpState::statusLabels(), QStringLiteral("statusChoice"));
    divider();
    type_ = choice("follow_up_type", FollowUpState::typeLabels(), QStringLiteral("typeChoice"));
    divider();
    column->addStretch(1);
    // activated fires only when the user chooses, not when render calls setCurrentText, so
    // redrawing never feeds back into the state.
    connect(status_, &QComboBox::activated, this, [this](int i) { state_->chooseStatus(status_->itemText(i)); });
    connect(type_, &QComboBox::activated, this, [this](int i) { state_->chooseType(type_->itemText(i)); });
    return panel;
}

void FollowUp::addCards(int first, int count) {
    for (int i = first; i < first + count; ++i) setCard(i);
}

void FollowUp::setCard(int row) {
    PagedLoader *loader = state_->list();
    // Ignores rows outside the loaded range, such as -1 from a cleared list.
    if (row < 0 || row >= loader->count()) return;
    const Json record = loader->rowAt(row);
    // The card is a new widget each time. setIndexWidget deletes the card that held that index
    // before.
    auto *card = new FollowUpCard(record, row == state_->expanded());
    // The record is captured by value, so edit receives that row's data even after the list
    // changes.
    connect(card, &FollowUpCard::editPressed, this, [this, record] { state_->edit(record); });
    // Queued: the card that sent it is replaced by the redraw.
    connect(card, &FollowUpCard::chevronPressed, this, [this, row] { state_->toggleExpanded(row); }, Qt::QueuedConnection);
    list_->setIndexWidget(list_->model()->index(row, 0), card);
}

QWidget *FollowUp::emptyView() const { return frame_->emptyView(); }

QList<FollowUpCard *> FollowUp::cards() const { return list_->rowWidgets<FollowUpCard>(); }

void FollowUp::render() {
    // The filter button works only while the list page is shown.
    body_->setCurrentIndex(state_->permitted() ? 1 : 0);
    filter_->setEnabled(state_->permitted());
    for (int day = 0; day < 3; ++day) days_[day]->setChecked(day == state_->dayIndex());
    // The filter texts must match item labels for the boxes to show them.
    status_->setCurrentText(state_->statusFilter());
    type_->setCurrentText(state_->typeFilter());
    // The unfolded card moved: both cards are drawn again at their new height.
    if (expandedShown_ != state_->expanded()) {
        const int before = expandedShown_;
        expandedShown_ = state_->expanded();
        setCard(before);
        setCard(expandedShown_);
        list_->doItemsLayout();
    }
}

void FollowUp::openForm(const Json &map) {
    Navigator *nav = Navigator::of(this);
    // Without a navigator above this page, no form is opened.
    if (!nav) return;
    nav->pushPage(new FollowUpForm(map, Json(true)));
}
#include "moc_follow_up.cpp"
