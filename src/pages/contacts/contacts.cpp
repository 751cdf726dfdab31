/*
 * Builds the contacts screen: a tab bar over a stack of three paged lists, one per tab, whose rows
 * are filled with ContactCard widgets each time the tab's PagedLoader appends a batch. A side
 * drawer holds the search field and sort controls; they push every change into ContactsState, and
 * its stateChanged signal redraws the controls through renderFilter, which also moves the tab bar
 * to the state's current tab. ContactCard lays out only the fields a record has, and heightFor
 * rebuilds that layout's height from the record alone, so the list can size rows before any card
 * exists. The lists are started on the first show, not in the constructor, and the floating button
 * is placed by hand on each show and resize.
 */
#include "pages/contacts/contacts.h"
#include "locale/my_localizations.h"
#include "pages/customer/customer_page.h"
#include "pages/follow_up/follow_up_form.h"
#include "states/customer_cubit.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/helper_views.h"
#include "ui/load_more_row.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/shown_text.h"
#include "ui/side_drawer.h"
#include "ui/toast.h"
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// A value counts as present when it is there and not null.
QString present(const Json &record, const char *key) { return jsonText(record, key); }

// Plain text, so markup in server values is shown as typed. The size 14 and the weights 700/400
// must stay in step with lineFont, or heightFor measures a font the card does not use and rows
// come out too short or too tall.
QLabel *cardLine(const QString &text, QWidget *parent, bool bold = false) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    AppTheme::setText(l, AppTheme::roles().inkStrong, 14, bold ? 700 : 400);
    // At the reading side of the screen, whatever the script of the text.
    l->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (QApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
    return l;
}

// The font cardLine asks for, built without a widget so heightFor can measure text for a record
// that has no card yet.
QFont lineFont(bool bold) {
    QFont f;
    f.setPixelSize(14);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

// Empty when the name is missing or only blanks, so the card and heightFor both skip the line;
// otherwise the translated "customer" label, " : ", then the name wrapped by Bidi::own.
QString nameLine(const Json &record) {
    const QString name = present(record, "name");
    if (name.trimmed().isEmpty()) return {};
    return translate(QStringLiteral("customer")) + QStringLiteral(" : ") + Bidi::own(name);
}

// Same rule as nameLine: a blank value gives no line. The label is a translation key and the value
// goes through ShownText::serverDate.
QString followUpLine(const Json &record, const char *key, const QString &label) {
    const QString value = present(record, key);
    if (value.trimmed().isEmpty()) return {};
    return translate(label) + QStringLiteral(" : ") + ShownText::serverDate(value);
}

// Shared by the card's layout and heightFor: heightFor counts 2 * kCardPadding - 4 for the
// margins, kActionRow for the call and follow-up row, and one kLineGap per text line.
constexpr int kCardPadding = 14;
constexpr int kLineGap = 4;
constexpr int kActionRow = 40;
constexpr int kCardSpacing = 8;
}  // namespace

// ---------------------------------------------------------------- ContactCard

ContactCard::ContactCard(const Json &record, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("contactCard"));
    AppTheme::setRole(this, "card");
    auto *column = new QVBoxLayout(this);
    // Top margin 10, bottom margin 4: the action row sits close to the card's lower edge.
    column->setContentsMargins(kCardPadding, kCardPadding - 4, kCardPadding, 4);
    column->setSpacing(kLineGap);
    const QString business = present(record, "supplier_business_name");
    // Checked for emptiness without trimming, unlike the name and dates, matching the same test in
    // heightFor.
    if (!business.isEmpty()) lines_ << cardLine(Bidi::own(business), this, true);
    if (const QString name = nameLine(record); !name.isEmpty()) {
        auto *l = cardLine(name, this);
        l->setWordWrap(true);
        // At most three lines plus 2 px, the same cap heightFor applies through qBound(…, 3) and
        // its "+ 2".
        l->setMaximumHeight(QFontMetrics(lineFont(false)).lineSpacing() * 3 + 2);
        lines_ << l;
    }
    // Last follow-up first, then upcoming; each label key is translated inside followUpLine.
    for (const auto &[key, label] : {std::pair{"last_follow_up", "last"}, std::pair{"upcoming_follow_up", "upcoming"}})
        if (const QString line = followUpLine(record, key, QString::fromLatin1(label)); !line.isEmpty())
            lines_ << cardLine(line, this);
    // lines_ keeps the labels in display order so text() reads them back top to bottom.
    for (QLabel *l : std::as_const(lines_)) column->addWidget(l);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    // Passed in this order: mobile, alternate number, landline.
    QStringList numbers{present(record, "mobile"), present(record, "alternate_number"), present(record, "landline")};
    call_ = HelperViews::callDropdown(numbers, QStringLiteral("call"), this);
    call_->setToolTip(translate(QStringLiteral("call")));
    actions->addWidget(call_);
    actions->addStretch(1);
    add_ = new QPushButton(AppIcons::icon(QStringLiteral("plus"), theme().primary), translate(QStringLiteral("add_follow_up")), this);
    add_->setObjectName(QStringLiteral("addFollowUp"));
    add_->setCursor(Qt::PointingHandCursor);
    add_->setFlat(true);
    AppTheme::setRole(add_, "link");
    actions->addWidget(add_);
    column->addLayout(actions);
    // The card only re-emits the click; Contacts::addCards connects it to a follow-up form for the
    // card's record.
    connect(add_, &QPushButton::clicked, this, &ContactCard::addFollowUp);
}

// Only the text lines: the call menu and the follow-up button are not part of it.
QString ContactCard::text() const {
    QStringList out;
    for (QLabel *l : lines_) out << l->text();
    return out.join(QLatin1Char('\n'));
}

// Adds up the same parts the constructor lays out, without creating widgets. Example at width 400
// with a business name and a name measuring 500 px: room = max(80, 400 - 28 - 8) = 364, wrapped =
// ceil(500 / 364) = 2, so h = 24 + 40 + bold spacing + 2 × plain spacing + 2, with 2 lines adding
// 2 × 4 = 8.
int ContactCard::heightFor(const Json &record, int width) {
    const QFontMetrics plain(lineFont(false)), bold(lineFont(true));
    int h = 2 * kCardPadding - 4 + kActionRow;
    int lines = 0;
    if (!present(record, "supplier_business_name").isEmpty()) {
        h += bold.lineSpacing();
        ++lines;
    }
    if (const QString name = nameLine(record); !name.isEmpty()) {
        // The floor of 80 keeps the divisor positive on very narrow viewports.
        const int room = qMax(80, width - 2 * kCardPadding - 8);
        const int wrapped = qBound(1, int(std::ceil(double(plain.horizontalAdvance(name)) / room)), 3);
        h += plain.lineSpacing() * wrapped + 2;
        ++lines;
    }
    for (const char *key : {"last_follow_up", "upcoming_follow_up"})
        if (!present(record, key).trimmed().isEmpty()) {
            h += plain.lineSpacing();
            ++lines;
        }
    // The layout puts one gap after each text line, the last one falling before the action row, so
    // n lines give n gaps.
    return h + lines * kLineGap;
}

// ---------------------------------------------------------------- Contacts

Contacts::Contacts(const RouteArgument &, QWidget *parent) : QWidget(parent), state_(new ContactsState(this)) {
    setObjectName(QStringLiteral("contactsScreen"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(this);
    bar_->setTitle(translate(QStringLiteral("contacts")));
    // The bar's filter action opens the side drawer (connected below).
    filter_ = bar_->addAction(QStringLiteral("filter"), translate(QStringLiteral("filter")));
    filter_->setObjectName(QStringLiteral("filterButton"));
    column->addWidget(bar_);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("contactTabs"));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);
    tabs_->setIconSize({20, 20});
    const QColor primary = theme().primary;
    // Tab index i, the page from buildTab(i) and the state's list(i) all refer to the same list,
    // so this order must match the state's tab order.
    tabs_->addTab(AppIcons::icon(QStringLiteral("people"), primary), translate(QStringLiteral("leads")));
    tabs_->addTab(AppIcons::icon(QStringLiteral("person"), primary), translate(QStringLiteral("customer")));
    tabs_->addTab(AppIcons::icon(QStringLiteral("store"), primary), translate(QStringLiteral("suppliers")));
    AppTheme::setRole(tabs_, "tabs");
    column->addWidget(tabs_);

    pages_ = new QStackedWidget(this);
    for (int tab = 0; tab < ContactsState::tabCount; ++tab) pages_->addWidget(buildTab(tab));
    column->addWidget(pages_, 1);

    // A child of the screen but outside the layout; placeFab positions it over the lists.
    fab_ = new QToolButton(this);
    fab_->setObjectName(QStringLiteral("addCustomerButton"));
    fab_->setIcon(AppIcons::icon(QStringLiteral("user_plus"), Qt::white));
    fab_->setIconSize({26, 26});
    fab_->setFixedSize(56, 56);
    fab_->setCursor(Qt::PointingHandCursor);
    fab_->setToolTip(translate(QStringLiteral("create_contact")));
    AppTheme::setRole(fab_, "fab");
    fab_->raise();

    drawer_ = new SideDrawer(this);
    drawer_->setWidthFraction(0.75);
    drawer_->setContent(buildFilterPanel());

    // Clicks go to the state rather than switching pages directly; tabBarClicked gives -1 when the
    // click misses every tab. The state then reports its tab, and renderFilter moves the bar.
    connect(tabs_, &QTabBar::tabBarClicked, this, [this](int tab) {
        if (tab < 0) return;
        state_->tapTab(tab);
    });
    // Pages follow the bar, so a tab change runs state → renderFilter → bar → stack.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    connect(filter_, &QToolButton::clicked, drawer_, &SideDrawer::open);
    connect(drawer_, &SideDrawer::opened, this, [this] { search_->setFocus(); });
    connect(fab_, &QToolButton::clicked, this, [this] { openNewCustomer(); });
    connect(state_, &ContactsState::stateChanged, this, &Contacts::renderFilter);
    connect(state_, &ContactsState::message, this, [this](const Notice &n) { showNotice(this, n); });
    // The new customer form's messages (it is shown over this screen).
    connect(state_->newCustomer(), &NewCustomerDraft::message, this, [this](const Notice &n) { showNotice(this, n); });
    // Brings the drawer controls and tab in line with the state before any change arrives.
    renderFilter();
}

Contacts::~Contacts() { state_->close(); }

// The button is replaced on every show, since the size may have changed while hidden. started_
// makes setAllList run only on the first show, so returning from a pushed form does not start the
// lists again.
void Contacts::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeFab();
    if (started_) return;
    started_ = true;
    state_->setAllList();
}

void Contacts::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFab();
}

void Contacts::placeFab() {
    const int margin = 24;
    // Mirrored for right-to-left: the left edge instead of the right, 24 px in.
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - fab_->width() - margin;
    fab_->move(x, height() - fab_->height() - margin);
    fab_->raise();
    // The last card scrolls up clear of the button ("Add follow-up" stays reachable).
    for (PagedListView *list : lists_)
        if (list) list->setEndRoom(fab_->height() + margin);
    // The fab_->raise() above would otherwise put the button on top of an open drawer.
    if (drawer_ && drawer_->isOpen()) drawer_->raise();
}

QWidget *Contacts::buildTab(int tab) {
    auto *page = new QWidget(pages_);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 10, 16, 8);
    column->setSpacing(6);
    PagedLoader *loader = state_->list(tab);
    auto *list = new PagedListView(
        loader,
        [this, tab](const Json &row, int, int role) -> QVariant {
            if (role != Qt::SizeHintRole) return {};
            const PagedListView *view = lists_[size_t(tab)];
            const int width = view ? view->viewport()->width() : 600;
            return QSize(0, ContactCard::heightFor(row, width));
        },
        page);
    list->setObjectName(QStringLiteral("contactList%1").arg(tab));
    list->setAccessibleName(translate(tab == 0 ? QStringLiteral("leads") : QStringLiteral("customer")));
    // Cards differ in height, so each row uses its own size hint.
    list->setUniformItemSizes(false);
    list->setResizeMode(QListView::Adjust);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setSpacing(kCardSpacing / 2);
    AppTheme::setRole(list, "page");
    // The frame shows the tab's loading, failure or empty state in place of the list, driven by
    // state_->status(tab).
    auto *frame = new ScreenFrame(state_->status(tab), list, page);
    column->addWidget(frame, 1);
    auto *end = new LoadMoreRow(loader, page);
    column->addWidget(end);
    frames_[size_t(tab)] = frame;
    lists_[size_t(tab)] = list;
    ends_[size_t(tab)] = end;

    // Each batch the loader adds gets its cards; rows first to first + count - 1.
    connect(loader, &PagedLoader::appended, this, [this, tab](int first, int count) {
        addCards(tab, first, count);
    });
    return page;
}

// Rows from first through first + count - 1 each get a new card, set as that row's index widget,
// which hands it to the view. The record is captured by value, so the follow-up form opens with
// the row's data as it was loaded.
void Contacts::addCards(int tab, int first, int count) {
    PagedListView *list = lists_[size_t(tab)];
    auto *model = list->model();
    PagedLoader *loader = state_->list(tab);
    for (int i = first; i < first + count; ++i) {
        const Json record = loader->rowAt(i);
        auto *card = new ContactCard(record);
        connect(card, &ContactCard::addFollowUp, this, [this, record] { openFollowUp(record); });
        list->setIndexWidget(model->index(i, 0), card);
    }
}

// The ContactCard widgets currently attached to the tab's rows.
QList<ContactCard *> Contacts::cards(int tab) const { return lists_.at(size_t(tab))->rowWidgets<ContactCard>(); }

// Created without a parent and handed to the drawer in the constructor. It creates search_ and the
// sort controls, so it must run before renderFilter and before the drawer's opened signal can
// fire.
QWidget *Contacts::buildFilterPanel() {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("contactsFilter"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 24, 20, 24);
    column->setSpacing(12);
    search_ = new QLineEdit(panel);
    search_->setObjectName(QStringLiteral("contactSearch"));
    search_->setPlaceholderText(translate(QStringLiteral("search")));
    search_->addAction(AppIcons::icon(QStringLiteral("search"), theme().hint), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    search_->setMinimumHeight(40);
    AppTheme::setRole(search_, "search");
    AppTheme::setText(search_, theme().onSurface, 15);
    column->addWidget(search_);
    auto divider = [panel, column] {
        auto *line = new QFrame(panel);
        line->setFrameShape(QFrame::HLine);
        AppTheme::setRole(line, "rule");
        column->addWidget(line);
    };
    divider();
    auto *sortRow = new QHBoxLayout;
    sort_ = new QPushButton(panel);
    sort_->setObjectName(QStringLiteral("sortSwitch"));
    sort_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(sort_, "drawerLink");
    direction_ = new QPushButton(panel);
    direction_->setObjectName(QStringLiteral("directionButton"));
    direction_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(direction_, "drawerLink");
    sortRow->addWidget(sort_);
    sortRow->addStretch(1);
    sortRow->addWidget(direction_);
    column->addLayout(sortRow);
    sortKeys_ = new QWidget(panel);
    auto *keys = new QVBoxLayout(sortKeys_);
    keys->setContentsMargins(4, 0, 0, 0);
    byName_ = new QRadioButton(translate(QStringLiteral("name")), sortKeys_);
    byName_->setObjectName(QStringLiteral("orderByName"));
    byBusiness_ = new QRadioButton(translate(QStringLiteral("business_name")), sortKeys_);
    byBusiness_->setObjectName(QStringLiteral("orderByBusinessName"));
    auto *group = new QButtonGroup(sortKeys_);
    group->addButton(byName_);
    group->addButton(byBusiness_);
    keys->addWidget(byName_, 0, Qt::AlignLeading);
    keys->addWidget(byBusiness_, 0, Qt::AlignLeading);
    column->addWidget(sortKeys_);
    divider();
    column->addStretch(1);

    // textEdited fires only on user input, so the setText in renderFilter does not feed back into
    // the state.
    connect(search_, &QLineEdit::textEdited, state_, &ContactsState::setSearchText);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty()) state_->setSearchText(text);  // the clear button
    });
    // Enter sends the full current text, submits the search, then drops focus so the field stops
    // taking keys.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        state_->setSearchText(search_->text());
        state_->submitSearch();
        search_->clearFocus();
    });
    connect(sort_, &QPushButton::clicked, state_, &ContactsState::toggleSort);
    connect(direction_, &QPushButton::clicked, state_, &ContactsState::toggleDirection);
    // The keys "name" and "supplier_business_name" are the ones renderFilter compares orderBy
    // against to check the radio buttons.
    connect(byName_, &QRadioButton::clicked, this, [this] { state_->setOrderBy(QStringLiteral("name")); });
    connect(byBusiness_, &QRadioButton::clicked, this, [this] { state_->setOrderBy(QStringLiteral("supplier_business_name")); });
    return panel;
}

void Contacts::renderFilter() {
    // Only set when different: setting it on every render would reset the cursor while the user
    // types.
    if (search_->text() != state_->searchText()) search_->setText(state_->searchText());
    const QColor primary = theme().primary;
    const bool on = state_->sortOn();
    // With sorting off only "tap_for_order_by" shows; with it on, the direction button and the two
    // order keys appear as well.
    sort_->setText(on ? translate(QStringLiteral("order_by")) + QStringLiteral(" :") : translate(QStringLiteral("tap_for_order_by")));
    sort_->setIcon(AppIcons::icon(on ? QStringLiteral("arrow_up") : QStringLiteral("arrow_down"), primary));
    direction_->setVisible(on);
    direction_->setText(state_->direction().toUpper());
    direction_->setIcon(AppIcons::icon(state_->ascending() ? QStringLiteral("arrow_up_circle") : QStringLiteral("arrow_down_circle"), primary));
    sortKeys_->setVisible(on);
    byName_->setChecked(state_->orderBy() == QLatin1String("name"));
    byBusiness_->setChecked(state_->orderBy() == QLatin1String("supplier_business_name"));
    // setCurrentIndex emits currentChanged, which switches the page stack too.
    if (tabs_->currentIndex() != state_->currentTab()) tabs_->setCurrentIndex(state_->currentTab());
}

// Returns nullptr when the screen has no Navigator. The form edits the state's own
// NewCustomerDraft, whose messages this screen shows.
NewCustomerForm *Contacts::openNewCustomer() {
    Navigator *nav = Navigator::of(this);
    if (!nav) return nullptr;
    auto *form = new NewCustomerForm(state_->newCustomer());
    nav->pushPage(form);
    return form;
}

// Each call pushes a new form for the given record; the empty Json marks a new follow-up.
void Contacts::openFollowUp(const Json &record) {
    Navigator *nav = Navigator::of(this);
    if (!nav) return;
    // A new follow-up for this contact: no edit flag.
    nav->pushPage(new FollowUpForm(record, Json()));
}
#include "moc_contacts.cpp"
