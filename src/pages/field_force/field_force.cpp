/*
 * Shows the signed-in user's visits as VisitCards set as index widgets in a PagedListView, with
 * day toggles, a status filter drawer and a floating add button. FieldForceState holds the day
 * selection, the status choice and the expanded row. Each change emits stateChanged, and render()
 * copies these back into the toggles, the combo box and the cards. New pages arrive through
 * PagedLoader::appended, and addCards turns each row into a card whose signals go back to the
 * state by row index. The add button sits outside any layout, so placeAddButton places it by hand
 * on every render and resize.
 */
#include "pages/field_force/field_force.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include "pages/field_force/add_visit.h"
#include "pages/field_force/forms.h"
#include "platform/url_launcher.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/helper_views.h"
#include "ui/navigator.h"
#include "ui/list_watch.h"
#include "ui/load_more_row.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/shown_text.h"
#include "ui/side_drawer.h"
#include "ui/spinner.h"
#include "ui/toast.h"
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Plain text keeps server strings from being read as rich text.
QLabel *visitLine(const QString &text, QWidget *parent, int size = 14, int weight = 400, const QColor &color = AppTheme::roles().ink) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    // At the reading start of the screen's direction, whatever script the text is in.
    l->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                    (parent->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    AppTheme::setText(l, color, size, weight);
    return l;
}

QToolButton *visitIconButton(const char *name, const QString &icon, const QColor &color, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(AppIcons::icon(icon, color));
    b->setIconSize({22, 22});
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Each entry of contact_numbers is taken as is when it is a string; any other JSON value uses its
// dump text, so the number 5551234 becomes "5551234".
QStringList contactNumbers(const Json &contact) {
    QStringList out;
    for (const Json &n : jsonMember(contact, "contact_numbers")) out << (n.is_string() ? qs(n.get<std::string>()) : qs(n.dump()));
    return out;
}

// One met-person line: "1. name, mobile, designation", only when all three are there.
QString metLine(const Json &visit, int n) {
    // The first person's keys carry no number and later ones end in the digit. For n=2 the keys
    // read are meet_with2, meet_with_mobile_no2 and meet_with_designation2.
    const QString suffix = n == 1 ? QString() : QString::number(n);
    const Json name = jsonMember(visit, ss(QStringLiteral("meet_with") + suffix).c_str());
    const Json mobile = jsonMember(visit, ss(QStringLiteral("meet_with_mobile_no") + suffix).c_str());
    const Json designation = jsonMember(visit, ss(QStringLiteral("meet_with_designation") + suffix).c_str());
    // If any of the three is missing, the whole line is dropped, so a partly filled person shows
    // nothing.
    if (name.is_null() || mobile.is_null() || designation.is_null()) return {};
    auto t = [](const Json &v) { return v.is_string() ? qs(v.get<std::string>()) : qs(v.dump()); };
    return QString::number(n) + QStringLiteral(". ") + t(name) + QStringLiteral(", ") + t(mobile) + QStringLiteral(", ") + t(designation);
}
}  // namespace

// ---- card

VisitCard::VisitCard(const Json &visit, bool editable, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("visitCard"));
    AppTheme::setRole(this, "card");
    const Json contact = jsonMember(visit, "contact");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 12, 6);
    column->setSpacing(4);
    // The business name heading appears only when the contact has one.
    if (!jsonMember(contact, "supplier_business_name").is_null())
        column->addWidget(visitLine(jsonText(contact, "supplier_business_name"), this, 18, 700));
    auto *head = new QHBoxLayout;
    auto *wide = new QVBoxLayout;
    wide->setSpacing(3);
    wide->addWidget(visitLine(jsonText(visit, "visit_id"), this, 15, 700, theme().primary));
    if (!jsonMember(visit, "contact_id").is_null())
        wide->addWidget(visitLine(QStringLiteral("Contact Id : ") + jsonText(visit, "contact_id"), this));
    if (!jsonMember(contact, "name").is_null())
        wide->addWidget(visitLine(translate(QStringLiteral("customer")) + QStringLiteral(" : ") + Bidi::own(jsonText(contact, "name")), this));
    wide->addWidget(visitLine(translate(QStringLiteral("assigned_to")) + QStringLiteral(" : ") +
                             Bidi::own(jsonText(jsonMember(visit, "user"), "name")), this));
    // A missing status shows "-"; otherwise the status word is shown upper-cased.
    const QString status =
        jsonMember(visit, "status").is_null() ? QStringLiteral("-") : ShownText::word(jsonText(visit, "status")).toUpper();
    wide->addWidget(visitLine(translate(QStringLiteral("status")) + QStringLiteral(" : ") + status, this, 14, 600));
    // Until visited_on is set, the planned visit_on time is shown. Once it is set, only the
    // visited time is shown.
    if (jsonMember(visit, "visited_on").is_null())
        wide->addWidget(visitLine(translate(QStringLiteral("visit_on")) + QStringLiteral(" : ") +
                                 ShownText::serverDate(jsonText(visit, "visit_on", QStringLiteral(" - "))), this));
    else
        wide->addWidget(visitLine(translate(QStringLiteral("visited_on")) + QStringLiteral(" : ") + ShownText::serverDate(jsonText(visit, "visited_on")), this));
    head->addLayout(wide, 5);
    auto *narrow = new QVBoxLayout;
    narrow->setSpacing(2);
    // For cards that are not editable, edit_ stays nullptr, so editButton() returns null.
    if (editable) {
        edit_ = visitIconButton("editVisit", QStringLiteral("edit"), theme().primary, this);
        edit_->setToolTip(translate(QStringLiteral("update")));
        narrow->addWidget(edit_, 0, Qt::AlignHCenter);
        connect(edit_, &QToolButton::clicked, this, &VisitCard::editPressed);
    }
    QStringList numbers = contactNumbers(contact);
    if (!numbers.isEmpty()) {
        QStringList chat = numbers, call = numbers;
        // The chat menu is added first and the call menu second, and the object names set below
        // rely on that order.
        menus_ << HelperViews::callDropdown(chat, QStringLiteral("whatsApp"), this)
               << HelperViews::callDropdown(call, QStringLiteral("call"), this);
        menus_[0]->setObjectName(QStringLiteral("chatMenu"));
        menus_[1]->setObjectName(QStringLiteral("callMenu"));
        for (QToolButton *m : menus_) narrow->addWidget(m, 0, Qt::AlignHCenter);
    }
    narrow->addStretch(1);
    head->addLayout(narrow, 1);
    column->addLayout(head);

    // buildDetails creates details_, which must exist before it is added here. It stays hidden
    // until the card is expanded.
    buildDetails(visit, contact, numbers);
    column->addWidget(details_);
    details_->hide();

    // The chevron only emits a signal. Whether the card opens is decided by the state and applied
    // through setExpanded.
    chevron_ = visitIconButton("visitChevron", QStringLiteral("chevron_down"), theme().onSurface, this);
    connect(chevron_, &QToolButton::clicked, this, &VisitCard::chevronPressed);
    column->addWidget(chevron_, 0, Qt::AlignHCenter);
}

// What an opened card shows more: the place, its map and whom the visit met.
void VisitCard::buildDetails(const Json &visit, const Json &contact, const QStringList &numbers) {
    details_ = new QWidget(this);
    details_->setObjectName(QStringLiteral("visitDetails"));
    auto *more = new QVBoxLayout(details_);
    more->setContentsMargins(0, 6, 0, 0);
    more->setSpacing(4);
    auto *place = new QHBoxLayout;
    auto *placeText = new QVBoxLayout;
    // Without a visited address the details show the contact's name, business, address, email and
    // numbers; with one, only that address shows.
    if (jsonMember(visit, "visited_address").is_null()) {
        if (!jsonMember(contact, "name").is_null()) more->addWidget(visitLine(jsonText(contact, "name"), details_, 15, 600));
        if (!jsonMember(contact, "supplier_business_name").is_null())
            more->addWidget(visitLine(jsonText(contact, "supplier_business_name"), details_));
        if (!jsonMember(contact, "address").is_null()) placeText->addWidget(visitLine(jsonText(contact, "address"), details_));
        if (jsonText(contact, "email") != QString() || !contact.contains("email"))
            placeText->addWidget(visitLine(jsonText(contact, "email"), details_, 13, 400, AppTheme::roles().inkMuted));
        if (!numbers.isEmpty()) placeText->addWidget(visitLine(numbers.join(QStringLiteral(", ")) + QLatin1Char(' '), details_));
    } else {
        placeText->addWidget(visitLine(jsonText(visit, "visited_address"), details_));
    }
    place->addLayout(placeText, 1);
    map_ = visitIconButton("mapButton", QStringLiteral("map"), theme().primary, details_);
    connect(map_, &QToolButton::clicked, this, &VisitCard::mapPressed);
    place->addWidget(map_, 0, Qt::AlignTop);
    more->addLayout(place);
    more->addWidget(visitLine(translate(QStringLiteral("meet_with")) + QStringLiteral(" : "), details_, 14, 600));
    // Up to three met persons are listed, and incomplete ones are skipped.
    for (int n = 1; n <= 3; ++n)
        if (const QString met = metLine(visit, n); !met.isEmpty()) more->addWidget(visitLine(met, details_));
}

// Activating the layout right away updates sizeHint, so the list's row height lambda reads the new
// height on the next relayout.
void VisitCard::setExpanded(bool expanded) {
    expanded_ = expanded;
    details_->setVisible(expanded);
    layout()->activate();
    chevron_->setIcon(AppIcons::icon(expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), theme().onSurface));
}

// isVisibleTo(this) leaves out the details labels while the card is collapsed, even when the card
// itself is not on screen. Order follows findChildren.
QString VisitCard::text() const {
    QStringList out;
    for (QLabel *l : findChildren<QLabel *>())
        if (l->isVisibleTo(this) && !l->text().isEmpty()) out << l->text();
    return out.join(QLatin1Char('\n'));
}

// ---- list

FieldForce::FieldForce(QWidget *parent) : QWidget(parent), state_(new FieldForceState(this)) {
    setObjectName(QStringLiteral("fieldForce"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(this);
    bar_->setTitle(translate(QStringLiteral("field_force_visits")));
    filter_ = bar_->addAction(QStringLiteral("filter"), translate(QStringLiteral("filter")));
    filter_->setObjectName(QStringLiteral("filterButton"));
    column->addWidget(bar_);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("fieldForceBody"));
    AppTheme::setRole(body, "page");
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(16, 12, 16, 8);
    inner->setSpacing(10);
    // Today, tomorrow or all: one of the three at a time.
    inner->addLayout(HelperViews::dayToggles(body, QStringLiteral("dayToggle"), [this](int i) { state_->pressDay(i); }, days_));
    // A QButtonGroup is exclusive by default, so at most one checkable toggle stays checked. Ids
    // are the positions that pressDay receives.
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < days_.size(); ++i) group->addButton(days_[i], i);
    // Each row is as tall as its card's sizeHint, or 150 until a card has been set for that row.
    // The other roles return nothing.
    list_ = new PagedListView(state_->visits(), [this](const Json &, int row, int role) -> QVariant {
        if (role != Qt::SizeHintRole) return {};
        auto *card = qobject_cast<VisitCard *>(list_->indexWidget(list_->model()->index(row, 0)));
        return QSize(0, card ? card->sizeHint().height() : 150);
    }, body);
    list_->setObjectName(QStringLiteral("visitList"));
    list_->setAccessibleName(translate(QStringLiteral("field_force_visits")));
    list_->setSpacing(5);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(false);  // a card opened is taller than the others
    AppTheme::setRole(list_, "page");
    // The frame chooses between the list and the status views according to the state's status.
    frame_ = new ScreenFrame(state_->status(), list_, body);
    inner->addWidget(frame_, 1);

    // The load-more row watches the same loader as the list.
    endIndicator_ = new LoadMoreRow(state_->visits(), body);
    inner->addWidget(endIndicator_);
    column->addWidget(body, 1);

    add_ = new QPushButton(QStringLiteral("+ ") + translate(QStringLiteral("add")), this);
    add_->setObjectName(QStringLiteral("addVisitButton"));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setMinimumHeight(48);
    AppTheme::setRole(add_, "pill");
    // The button is a child of the page, not of a layout, so it floats over the body. Raising it
    // keeps it above the list.
    add_->raise();

    // The drawer is created after the button so it stacks above it. placeAddButton raises it again
    // on every call.
    drawer_ = new SideDrawer(this);
    drawer_->setWidthFraction(0.75);
    drawer_->setContent(buildFilterPanel());

    connect(filter_, &QToolButton::clicked, drawer_, &SideDrawer::open);
    // Opening the drawer gives the status box keyboard focus.
    connect(drawer_, &SideDrawer::opened, statusBox_, qOverload<>(&QWidget::setFocus));
    // activated fires only for user choices, not for render's setCurrentIndex, so rendering does
    // not call chooseStatus again.
    connect(statusBox_, &QComboBox::activated, this, [this](int i) { state_->chooseStatus(statusBox_->itemData(i).toString()); });
    connect(add_, &QPushButton::clicked, this, [this] {
        // Outside a Navigator, Navigator::of yields nothing and the press does nothing.
        if (Navigator *nav = Navigator::of(this)) nav->pushPage(new NewVisitForm);
    });
    PagedLoader *loader = state_->visits();
    connect(loader, &PagedLoader::appended, this, &FieldForce::addCards);
    connect(state_, &FieldForceState::stateChanged, this, &FieldForce::render);
    connect(state_, &FieldForceState::message, this, [this](const Notice &n) { showNotice(this, n); });
    // The state starts only after its signals are connected, so the first results and messages are
    // caught. render() then draws the initial state.
    state_->start();
    render();
    // A visit scheduled or recorded meanwhile shows its new status when the list shows again.
    new ListWatch(this, ListChanges::List::Visits, [this] { state_->reread(); });
}

// The filter drawer's content: the visit status.
QWidget *FieldForce::buildFilterPanel() {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("filterPanel"));
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(20, 20, 20, 20);
    panelColumn->setSpacing(12);
    auto *title = visitLine(translate(QStringLiteral("filter")), panel, 18, 700);
    title->setAlignment(Qt::AlignCenter);
    panelColumn->addWidget(title);
    auto divider = [panel] {
        auto *d = new QFrame(panel);
        d->setFrameShape(QFrame::HLine);
        AppTheme::setRole(d, "rule");
        return d;
    };
    panelColumn->addWidget(divider());
    panelColumn->addWidget(visitLine(translate(QStringLiteral("visit_status")) + QStringLiteral(" : "), panel, 15, 600));
    statusBox_ = new ChoiceBox(panel);
    statusBox_->setObjectName(QStringLiteral("statusChoice"));
    statusBox_->setMinimumHeight(40);
    // The item text is the shown word and the item data is the raw key, so findData in render can
    // match statusChoice().
    for (const Json &s : FieldForceState::statusList())
        statusBox_->addItem(ShownText::word(jsonText(s, "key")), jsonText(s, "key"));
    panelColumn->addWidget(statusBox_);
    panelColumn->addWidget(divider());
    panelColumn->addStretch(1);
    return panel;
}

FieldForce::~FieldForce() { state_->close(); }

QList<VisitCard *> FieldForce::cards() const { return list_->rowWidgets<VisitCard>(); }

// Builds a card for each row from first to first+count-1, for example rows 10 to 19 when first=10
// and count=10. The card is polished and its layout activated before setIndexWidget, so its
// sizeHint is ready when the rows are laid out.
void FieldForce::addCards(int first, int count) {
    auto *model = list_->model();
    PagedLoader *loader = state_->visits();
    for (int i = first; i < first + count; ++i) {
        const Json visit = loader->rowAt(i);
        auto *card = new VisitCard(visit, FieldForceState::canRecordOutcome(visit), list_->viewport());
        card->ensurePolished();
        card->layout()->activate();
        // Each card keeps its row index, so toggles and opens go to the state by that row.
        connect(card, &VisitCard::chevronPressed, this, [this, i] { state_->toggleExpanded(i); });
        // The visit is captured by value, so the lambda keeps its own copy of the row.
        connect(card, &VisitCard::editPressed, this, [this, visit] { openOutcomeForm(visit); });
        connect(card, &VisitCard::mapPressed, this, [visit] { UrlLauncher::launch(FieldForceState::mapLink(visit)); });
        list_->setIndexWidget(model->index(i, 0), card);
    }
    relayout();  // the rows take their cards' heights
    render();
}

// Outside a Navigator the edit press does nothing.
void FieldForce::openOutcomeForm(const Json &visit) {
    if (Navigator *nav = Navigator::of(this)) nav->pushPage(new VisitForm(visit));
}

QWidget *FieldForce::emptyView() const { return frame_->emptyView(); }

void FieldForce::relayout() { list_->doItemsLayout(); }

// render runs on every state change and after each page of cards, so each step only sets values.
void FieldForce::render() {
    const QList<bool> selection = state_->daySelection();
    for (int i = 0; i < days_.size(); ++i) days_[i]->setChecked(selection.value(i));
    // findData gives -1 for a status that is not listed, and qMax then falls back to the first
    // item.
    statusBox_->setCurrentIndex(qMax(0, statusBox_->findData(state_->statusChoice())));
    const QList<VisitCard *> all = cards();
    bool moved = false;
    for (int i = 0; i < all.size(); ++i) {
        // Only the card whose row equals expanded() is open. Other rows never match, so at most
        // one card is open at a time.
        const bool open = state_->expanded() == i;
        if (all[i]->isExpanded() != open) {
            all[i]->setExpanded(open);
            moved = true;
        }
    }
    // Row heights are recomputed only when some card actually opened or closed.
    if (moved) relayout();
    // The row after the visits: while more pages may follow.
    endIndicator_->refresh();
    placeAddButton();
}

// The button's position comes from the page size. For example, with a page 400 wide and a button
// 100 wide, x = 400 - 100 - 24 = 276, while in right-to-left mode x = 24. It rises by the end
// indicator's height while that row shows.
void FieldForce::placeAddButton() {
    add_->adjustSize();
    const int margin = 24;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? margin : width() - add_->width() - margin;
    add_->move(x, height() - add_->height() - margin - (endIndicator_->isVisible() ? endIndicator_->height() : 0));
    add_->raise();
    // The last card scrolls up clear of the button.
    list_->setEndRoom(add_->height() + margin);
    // The drawer is raised last, so while it is open it covers the button.
    drawer_->raise();
}

void FieldForce::resizeEvent(QResizeEvent *event) {
    // Every resize moves the button to follow the new page size.
    QWidget::resizeEvent(event);
    placeAddButton();
}
#include "moc_field_force.cpp"
