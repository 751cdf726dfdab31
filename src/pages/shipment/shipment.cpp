/*
 * Builds the shipment screen: a filter row with a status menu and a date button, a paged list of
 * shipment cards, and a status dialog for each card. Rows come from the ShipmentState's paged
 * loader; each appended signal makes addCards build one ShipmentCard per new row and place it as
 * the list's index widget. A badge click opens ShipmentStatusDialog, which sends the update
 * through the same state and closes only when it succeeds. The state is started on the first show,
 * re-renders the filter on every stateChanged, and is closed in the destructor.
 */
#include "pages/shipment/shipment.h"
#include "locale/my_localizations.h"
#include "platform/url_launcher.h"
#include "ui/message_bar.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/paged_list_view.h"
#include "ui/load_more_row.h"
#include "ui/screen_frame.h"
#include "ui/shown_text.h"
#include "ui/toast.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QColor &kShipmentText = AppTheme::roles().inkStrong, &kShipmentMuted = AppTheme::roles().inkMuted;

// Plain text format, so markup inside server values is shown literally rather than rendered; by
// default the label uses size 14, weight 400 and the strong ink colour.
QLabel *shipmentLabel(const QString &text, QWidget *parent, int size = 14, int weight = 400, const QColor &color = kShipmentText) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    AppTheme::setText(l, color, size, weight);
    // Names and addresses are mostly Latin: they still start on the reading side.
    // The right edge in a right-to-left window, whatever the label draws
    // with (a wrapped label lays its text out as a document, a single line
    // would mirror a plain "right" to the left).
    l->setAlignment((QApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft) |
                    Qt::AlignVCenter);
    return l;
}

// A number kept left to right inside any text ("+46 70 111 22 33").
QString isolated(const QString &text) { return QChar(0x2066) + text + QChar(0x2069); }

// The icon is drawn at 18 px and the parent's device pixel ratio, inside a fixed 20x20 box; the
// parent must be non-null because its ratio is read here.
QLabel *iconLabel(const QString &icon, QWidget *parent, const QColor &color = kShipmentMuted) {
    auto *l = new QLabel(parent);
    l->setPixmap(AppIcons::pixmap(icon, 18, color, parent->devicePixelRatioF()));
    l->setFixedSize(20, 20);
    return l;
}

// An icon and a text on one line, the text beside the icon in either direction.
QHBoxLayout *iconLine(const QString &icon, QLabel *text, QWidget *parent) {
    // The icon is aligned to the top so that a wrapped text (the address) keeps its icon beside
    // its first line; stretch 1 gives the text all the remaining width.
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(iconLabel(icon, parent), 0, Qt::AlignTop);
    row->addWidget(text, 1);
    return row;
}
}  // namespace

// ---------------------------------------------------------------- ShipmentCard

ShipmentCard::ShipmentCard(const Json &row, QWidget *parent) : QFrame(parent) {
    // lines_ gathers the labels in the order they are added, which is the order text() reports
    // them: number, customer, date, then the "-" placeholder or delivered-to, then the address.
    setObjectName(QStringLiteral("shipmentCard"));
    AppTheme::setRole(this, "card");
    const QColor primary = AppTheme::lightTheme().primary;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(4);
    auto *number = shipmentLabel(QStringLiteral("#") + jsonText(row, "invoice_no"), this, 15, 700);
    lines_ << number;
    column->addWidget(number);
    // The leading space keeps a gap between the icon and the text; the date and the other value
    // labels below use it too.
    auto *customer = shipmentLabel(QStringLiteral(" ") + Bidi::own(jsonText(row, "customerName")), this);
    lines_ << customer;
    column->addLayout(iconLine(QStringLiteral("person"), customer, this));
    auto *date = shipmentLabel(QStringLiteral(" ") + ShownText::serverDate(jsonText(row, "transaction_date")), this, 13, 400, kShipmentMuted);
    lines_ << date;
    column->addLayout(iconLine(QStringLiteral("calendar"), date, this));

    auto *middle = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    const QString mobile = jsonText(row, "contact_no");
    auto *phoneRow = new QHBoxLayout;
    phoneRow->setSpacing(4);
    phoneRow->addWidget(iconLabel(QStringLiteral("phone"), this, AppTheme::roles().settled));
    // A blank or whitespace-only contact gets a muted "-" label instead of a button, so phone_
    // stays null and phonePressed can never fire for that card.
    if (!mobile.trimmed().isEmpty()) {
        phone_ = new QPushButton(QStringLiteral(" ") + isolated(mobile), this);
        phone_->setObjectName(QStringLiteral("phoneLink"));
        phone_->setFlat(true);
        phone_->setCursor(Qt::PointingHandCursor);
        AppTheme::setRole(phone_, "phone");
        connect(phone_, &QPushButton::clicked, this, &ShipmentCard::phonePressed);
        phoneRow->addWidget(phone_);
    } else {
        auto *none = shipmentLabel(QStringLiteral(" -"), this, 14, 400, kShipmentMuted);
        lines_ << none;
        phoneRow->addWidget(none);
    }
    phoneRow->addStretch(1);
    left->addLayout(phoneRow);
    const QString delivered = jsonText(row, "delivered_to");
    // The delivered-to row exists only for a non-blank value; otherwise delivered_ stays null and
    // deliveredTo() returns null.
    if (!delivered.trimmed().isEmpty()) {
        delivered_ = shipmentLabel(QStringLiteral(" ") + delivered, this, 14, 700, primary);
        delivered_->setObjectName(QStringLiteral("deliveredTo"));
        lines_ << delivered_;
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(iconLabel(QStringLiteral("truck"), this, primary));
        line->addWidget(delivered_);
        line->addStretch(1);
        left->addLayout(line);
    }
    middle->addLayout(left, 1);
    // The badge shows the status word in upper case, and clicking it only emits badgePressed; the
    // screen decides what that opens.
    badge_ = new QPushButton(ShownText::word(jsonText(row, "shipping_status")).toUpper(), this);
    badge_->setObjectName(QStringLiteral("statusBadge"));
    badge_->setCursor(Qt::PointingHandCursor);
    AppTheme::setRole(badge_, "small");
    AppTheme::setText(badge_, primary, 12, 700);
    connect(badge_, &QPushButton::clicked, this, &ShipmentCard::badgePressed);
    middle->addWidget(badge_, 0, Qt::AlignTop);
    column->addLayout(middle);

    auto *address = shipmentLabel(jsonText(row, "shipping_address"), this, 13, 400, kShipmentText);
    address->setObjectName(QStringLiteral("shippingAddress"));
    address->setWordWrap(true);
    // Two line spacings plus 6 px cap the wrapped address at about two lines, and any longer text
    // is clipped.
    address->setMaximumHeight(address->fontMetrics().lineSpacing() * 2 + 6);
    lines_ << address;
    column->addLayout(iconLine(QStringLiteral("map_pin"), address, this));
    column->addStretch(1);
}

// The labels come first and the phone and badge texts are appended after them. With a phone and a
// delivered-to value the order is: number, customer, date, delivered-to, address, phone, badge.
QString ShipmentCard::text() const {
    QStringList out;
    for (QLabel *l : lines_) out << l->text();
    if (phone_) out << phone_->text();
    out << badge_->text();
    return out.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- ShipmentStatusDialog

ShipmentStatusDialog::ShipmentStatusDialog(ShipmentState *state, const Json &row, QWidget *context)
    : OverlayDialog(context), state_(state), saleId_(jsonInt(row, "id").value_or(0)) {
    // saleId_ is 0 when the row has no integer "id", and that 0 is what submit sends.
    setObjectName(QStringLiteral("shipmentStatusDialog"));
    setTitle(jsonText(row, "invoice_no"));
    dialogStatus_ = jsonText(row, "shipping_status");
    const QColor muted = kShipmentMuted;
    // Each block is a bold translated key followed by " : ", then the muted, wrapped value, named
    // so it can be found by object name.
    auto addBlock = [&](const QString &key, const QString &value, const QString &name) {
        content()->addWidget(shipmentLabel(translate(key) + QStringLiteral(" : "), card(), 14, 700));
        auto *v = shipmentLabel(value, card(), 14, 400, muted);
        v->setObjectName(name);
        v->setWordWrap(true);
        content()->addWidget(v);
    };
    addBlock(QStringLiteral("shipping_details"), jsonText(row, "shipping_details"), QStringLiteral("shippingDetails"));
    addBlock(QStringLiteral("shipping_address"), jsonText(row, "shipping_address"), QStringLiteral("shippingAddress"));
    status_ = new ChoiceBox(card());
    status_->setObjectName(QStringLiteral("dialogStatus"));
    // Each item shows the display word but carries the raw status as its data; dialogStatus_
    // always holds such raw data and is what gets sent.
    for (const QString &s : state_->statuses()) status_->addItem(ShownText::word(s), s);
    // A status the menu does not list (another letter case) is shown as it came.
    int at = int(state_->statuses().indexOf(dialogStatus_));
    if (at < 0) {
        for (int i = 0; i < state_->statuses().size(); ++i)
            if (state_->statuses().at(i).compare(dialogStatus_, Qt::CaseInsensitive) == 0) at = i;
    }
    if (at < 0 && !dialogStatus_.isEmpty()) {
        status_->addItem(dialogStatus_, dialogStatus_);
        at = status_->count() - 1;
    }
    // An empty row status leaves at at -1, so the first item is selected, and the next line adopts
    // that item's data as the status to send.
    status_->setCurrentIndex(qMax(0, at));
    if (dialogStatus_.isEmpty()) dialogStatus_ = status_->currentData().toString();
    // activated fires only on user choices, so the setCurrentIndex call above does not overwrite
    // dialogStatus_.
    connect(status_, &QComboBox::activated, this, [this](int i) { dialogStatus_ = status_->itemData(i).toString(); });
    content()->addWidget(status_);
    content()->addWidget(shipmentLabel(translate(QStringLiteral("delivered_to")), card(), 13, 600, muted));
    delivered_ = new QLineEdit(card());
    delivered_->setObjectName(QStringLiteral("deliveredToField"));
    delivered_->setPlaceholderText(translate(QStringLiteral("delivered_to")));
    delivered_->setText(jsonText(row, "delivered_to"));
    content()->addWidget(delivered_);
    // The error label stays hidden until a failed submit gives it a message.
    error_ = shipmentLabel(QString(), card(), 13, 600, theme().error);
    error_->setObjectName(QStringLiteral("formError"));
    error_->setWordWrap(true);
    error_->hide();
    content()->addWidget(error_);

    cancel_ = addAction(translate(QStringLiteral("cancel")), Cancelled, QStringLiteral("cancelButton"), DialogButton::Other);
    save_ = addAction(translate(QStringLiteral("save")), Saved, QStringLiteral("saveButton"));
    // "save" closes only once the server has confirmed.
    disconnect(save_, &QPushButton::clicked, this, nullptr);
    connect(save_, &QPushButton::clicked, this, [this] { submit(); });
    // Pressing Enter in the delivered-to field submits just like "save".
    connect(delivered_, &QLineEdit::returnPressed, this, [this] { submit(); });
}

// The QPointer guards against the dialog being destroyed during the await. The early return blocks
// a second send, for example Enter pressed while a click is already sending, and also blocks a
// send once the dialog has closed.
QCoro::Task<> ShipmentStatusDialog::submit() {
    QPointer<ShipmentStatusDialog> self(this);
    if (state_->isSending() || !isOpen()) co_return;
    error_->hide();
    save_->setEnabled(false);
    const ShipmentState::UpdateResult result = co_await state_->updateShipment(saleId_, dialogStatus_, delivered_->text());
    if (!self) co_return;
    save_->setEnabled(true);
    if (result.ok) {
        done(Saved);
        co_return;
    }
    // A failure with no message leaves the form unchanged and shows no error.
    if (result.message.isEmpty()) co_return;
    error_->setText(result.message);
    error_->show();
    delivered_->setFocus();
}

// ---------------------------------------------------------------- Shipment

Shipment::Shipment(QWidget *parent) : QWidget(parent), state_(new ShipmentState(this)) {
    setObjectName(QStringLiteral("shipmentScreen"));
    QVBoxLayout *column = AppTheme::pageColumn(this);
    bar_ = new AppBar(this);
    bar_->setTitle(translate(QStringLiteral("shipment")));
    column->addWidget(bar_);

    auto *filter = new QWidget(this);
    filter->setObjectName(QStringLiteral("filterRow"));
    auto *row = new QHBoxLayout(filter);
    row->setContentsMargins(16, 10, 16, 6);
    status_ = new ChoiceBox(filter);
    status_->setObjectName(QStringLiteral("statusChoice"));
    status_->setMinimumWidth(200);
    date_ = new QPushButton(filter);
    date_->setObjectName(QStringLiteral("dateButton"));
    date_->setIcon(AppIcons::icon(QStringLiteral("calendar"), AppTheme::lightTheme().primary));
    date_->setCursor(Qt::PointingHandCursor);
    date_->setMinimumWidth(200);
    AppTheme::setRole(date_, "outline");
    row->addStretch(1);
    row->addWidget(status_);
    row->addStretch(1);
    row->addWidget(date_);
    row->addStretch(1);
    column->addWidget(filter);

    // The row callback only supplies a fixed cardHeight size hint for every row; the visible
    // content is the card widget that addCards sets on each index.
    list_ = new PagedListView(state_->shipments(), [](const Json &, int, int role) -> QVariant {
        if (role == Qt::SizeHintRole) return QSize(0, cardHeight);
        return {};
    }, this);
    list_->setObjectName(QStringLiteral("shipmentList"));
    list_->setAccessibleName(translate(QStringLiteral("shipment")));
    list_->setSpacing(5);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    AppTheme::setRole(list_, "paddedPage");
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // ScreenFrame wraps the list and is driven by the state's status object.
    frame_ = new ScreenFrame(state_->status(), list_, this);
    column->addWidget(frame_, 1);
    endRow_ = new LoadMoreRow(state_->shipments(), this);
    column->addWidget(endRow_);

    // The raw status carried as item data, not the display word, is passed to the state.
    connect(status_, &QComboBox::activated, this, [this](int i) { state_->chooseStatus(status_->itemData(i).toString()); });
    connect(date_, &QPushButton::clicked, this, &Shipment::openDatePicker);
    // Any state change re-renders the filter row, so the menu and the date text follow the state
    // rather than the widgets.
    connect(state_, &ShipmentState::stateChanged, this, &Shipment::renderFilter);
    connect(state_, &ShipmentState::message, this, [this](const Notice &n) { showNotice(this, n, 16); });
    PagedLoader *loader = state_->shipments();
    // The loader reports new rows as (first, count), which are exactly addCards' arguments.
    connect(loader, &PagedLoader::appended, this, &Shipment::addCards);
    // The status menu has the focus when the screen comes up.
    setFocusProxy(status_);
    // The first render happens before start(), showing whatever statuses and date the new state
    // already has.
    renderFilter();
}

// The state is closed explicitly when the screen goes away.
Shipment::~Shipment() { state_->close(); }

void Shipment::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // started_ makes start() run only on the first show; later shows, such as returning to the
    // screen, do not restart it.
    if (started_) return;
    started_ = true;
    state_->start();
    status_->setFocus();
}

void Shipment::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Only the app bar title is retranslated on a language change.
    if (event->type() == QEvent::LanguageChange) bar_->setTitle(translate(QStringLiteral("shipment")));
}

// The items are rebuilt only when their count differs from the state's status list. The selection
// is the index of the current filter, or the first item when the filter is not listed, because
// indexOf's -1 is raised to 0.
void Shipment::renderFilter() {
    if (status_->count() != state_->statuses().size()) {
        status_->clear();
        for (const QString &s : state_->statuses()) status_->addItem(ShownText::word(s), s);
    }
    status_->setCurrentIndex(qMax(0, int(state_->statuses().indexOf(state_->statusFilter()))));
    date_->setText(state_->dateText());
}

QList<ShipmentCard *> Shipment::cards() const { return list_->rowWidgets<ShipmentCard>(); }

// Cards are created without a parent; setIndexWidget reparents them into the list.
void Shipment::addCards(int first, int count) {
    auto *model = list_->model();
    for (int i = first; i < first + count; ++i) {
        const Json row = state_->shipments()->rowAt(i);
        auto *card = new ShipmentCard(row);
        // The badge handler remembers the loader generation at creation time, so a card left over
        // from an earlier load (for example after a filter change) cannot open the dialog for row
        // i of a newer list.
        const int generation = state_->shipments()->generation();
        connect(card, &ShipmentCard::badgePressed, this, [this, i, generation] {
            if (state_->shipments()->generation() == generation) shippingDialog(i);
        });
        // The row is captured by value so the phone handler does not depend on the loader. Nothing
        // is launched when telLink yields no link.
        connect(card, &ShipmentCard::phonePressed, this, [row] {
            if (auto link = UrlLauncher::telLink(jsonText(row, "contact_no"))) UrlLauncher::launch(*link);
        });
        list_->setIndexWidget(model->index(i, 0), card);
    }
}

void Shipment::shippingDialog(int row) {
    // Only one status dialog is open at a time: dialog_ is a QPointer that becomes null once the
    // dialog is deleted. Out-of-range rows are ignored.
    if (dialog_ || row < 0 || row >= state_->shipments()->count()) return;
    dialog_ = new ShipmentStatusDialog(state_, state_->shipments()->rowAt(row), this);
    dialog_->open();
    dialog_->deliveredField()->setFocus();
}

void Shipment::openDatePicker() {
    // A picker that is already open blocks a second one.
    if (picker_) return;
    auto *picker = new OverlayDialog(this);
    picker->setObjectName(QStringLiteral("shipmentDatePicker"));
    picker_ = picker;
    auto *calendar = new QCalendarWidget(picker->card());
    calendar->setObjectName(QStringLiteral("calendar"));
    // The calendar is limited to the state's first and last dates and starts on the currently
    // selected date.
    calendar->setMinimumDate(ShipmentState::firstDate());
    calendar->setMaximumDate(ShipmentState::lastDate());
    calendar->setSelectedDate(state_->selectedDate().date());
    calendar->setGridVisible(false);
    picker->content()->addWidget(calendar);
    picker->addAction(translate(QStringLiteral("cancel")), 0, QStringLiteral("cancelButton"), DialogButton::Other);
    QPushButton *ok = picker->addAction(translate(QStringLiteral("ok")), 1, QStringLiteral("okButton"));
    Q_UNUSED(ok);
    // Activating a date, by double-click or Enter, finishes the picker with 1, the same result as
    // "ok".
    connect(calendar, &QCalendarWidget::activated, picker, [picker] { picker->done(1); });
    QPointer<Shipment> self(this);
    // Only result 1 applies the date; cancel or any other result leaves the state untouched. The
    // self guard skips the call if the screen is already gone.
    connect(picker, &OverlayDialog::finished, this, [self, calendar](int result) {
        if (!self || result != 1) return;
        self->state_->pickDate(calendar->selectedDate());
    });
    picker->open();
    calendar->setFocus();
}
#include "moc_shipment.cpp"
