/*
 * Builds the cart page and its line cards, and keeps them in step with CartCubit's state without
 * rebuilding what the cashier is typing in. The cubit's stateChanged signal drives render(), which
 * refreshes every text, the totals card and the customer bar. Its linesChanged signal drives
 * renderLines(), which matches cards to lines by id, creating, reordering and deleting cards
 * before it calls render(). Each card reports edits as signals carrying no index, and the page
 * turns the card's line id into the line's current index only when the signal arrives. Showing the
 * page, or closing the delete dialog, hands the route argument back to the cubit so it reads the
 * lines again.
 */
#include "pages/cart/cart_page.h"
#include "helpers/helper.h"
#include "models/sale_totals.h"
#include "locale/my_localizations.h"
#include "platform/barcode_scanner.h"
#include "ui/message_bar.h"
#include "ui/choice_box.h"
#include "ui/app_bar.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/confirm_dialog.h"
#include "ui/elements.h"
#include "ui/flip_card.h"
#include "ui/input_filters.h"
#include "ui/lottie_view.h"
#include "ui/screen_frame.h"
#include "ui/toast.h"
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include "ui/shown_text.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor kCartGreen(0x2E, 0x9E, 0x5B);
const QColor kCartRed(0xD6, 0x3B, 0x3B);

// The cubit argument is not used; the amount is formatted by the shared helper alone.
QString money(const CartCubit &, const Money &value) { return Helper::formatAmount(value); }

QString quantityText(const SaleCartLine &line) {
    // A trailing ".0" is stripped by the regular expression, so a text of "2.0" shows as "2" while
    // "2.5" stays; a missing quantity falls back to a default-made Decimal.
    return CartCubit::decimalText(line.quantity.value_or(Decimal{}).toDouble()).remove(QRegularExpression("\\.0$"));
}

QToolButton *cartIconButton(const QString &icon, const QColor &color, const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(AppIcons::icon(icon, color));
    b->setIconSize({22, 22});
    b->setFixedSize(36, 36);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// decimals: the currency's by default.
QLineEdit *amountField(const char *name, QWidget *parent, int decimals = -1) {
    auto *f = new QLineEdit(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->setMinimumHeight(38);
    // Passing -1 leaves the decimal count to the filter, which is the currency's by default.
    setAmountFilter(f, decimals);
    return f;
}

// Puts the text into a field unless the cashier is typing there (or it
// already holds the same number), so the caret and the typed text stay.
void setFieldText(QLineEdit *field, const QString &text) {
    if (field->hasFocus()) return;
    // Both texts go through the same validation before comparing, so a field already holding the
    // same number keeps its own spelling; an empty field is always refilled.
    if (Helper::validateInput(field->text()) == Helper::validateInput(text) && !field->text().isEmpty()) return;
    field->setText(text);
}

void fillTaxes(QComboBox *box, const QList<TaxEntry> &taxes, int value) {
    // Signals stay blocked while the box is refilled and reselected, so these programmatic changes
    // never reach the cubit as choices.
    const QSignalBlocker block(box);
    // The list is rebuilt only when its count, ids or names differ, so an unchanged tax list keeps
    // its items as they are.
    bool same = box->count() == taxes.size();
    for (int i = 0; same && i < taxes.size(); ++i) same = box->itemData(i).toInt() == taxes[i].id && box->itemText(i) == taxes[i].name;
    if (!same) {
        box->clear();
        for (const TaxEntry &t : taxes) box->addItem(t.name, t.id);
    }
    // A tax id that is not in the list falls back to the first item rather than leaving the box
    // with no selection.
    box->setCurrentIndex(qMax(0, box->findData(value)));
}

void fillDiscountTypes(QComboBox *box, const QString &value) {
    const QSignalBlocker block(box);
    // Comparing the first item's text with the current translation makes a language change rebuild
    // both items in the new language.
    if (box->count() != 2 || box->itemText(0) != translate("fixed")) {
        box->clear();
        box->addItem(translate("fixed"), QStringLiteral("fixed"));
        box->addItem(translate("percentage"), QStringLiteral("percentage"));
    }
    // An unknown or empty type gives -1 from findData, which leaves the box with no item selected.
    box->setCurrentIndex(box->findData(value));
}

QFrame *cartCard(QWidget *parent, const char *name) {
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    AppTheme::setRole(f, "card");
    return f;
}
}  // namespace

// ---- line card

CartLineCard::CartLineCard(qint64 lineId, QWidget *parent) : QWidget(parent), lineId_(lineId) {
    setObjectName(QStringLiteral("cartLine"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *frame = cartCard(this, "cartLineFrame");
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 8, 12);
    column->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    nameLabel = new QLabel(frame);
    nameLabel->setObjectName(QStringLiteral("lineName"));
    // Plain-text format keeps any markup-like characters in a server-supplied name from being
    // rendered.
    nameLabel->setTextFormat(Qt::PlainText);  // a name from the server, never markup
    AppTheme::getTextStyle(theme().textTheme.titleMedium, theme().onSurface, 18, 600).applyTo(nameLabel);
    nameLabel->setMinimumWidth(120);
    unitPriceLabel = new QLabel(frame);
    unitPriceLabel->setObjectName(QStringLiteral("lineUnitPrice"));
    AppTheme::getTextStyle(theme().textTheme.bodyMedium, theme().hint, 14, 500).applyTo(unitPriceLabel);
    totalLabel = new QLabel(frame);
    totalLabel->setObjectName(QStringLiteral("lineTotal"));
    AppTheme::getTextStyle(theme().textTheme.bodyMedium, theme().primary, 15, 600).applyTo(totalLabel);
    texts->addWidget(nameLabel);
    texts->addWidget(unitPriceLabel);
    texts->addWidget(totalLabel);
    top->addLayout(texts, 1);

    // The quantity block sits between the texts and the edit and delete buttons in the top row.
    top->addLayout(buildQuantity(frame));

    editButton = cartIconButton(QStringLiteral("edit"), theme().primary, "editButton", frame);
    deleteButton = cartIconButton(QStringLiteral("delete"), kCartRed, "deleteButton", frame);
    top->addWidget(editButton, 0, Qt::AlignTop);
    top->addWidget(deleteButton, 0, Qt::AlignTop);
    column->addLayout(top);

    column->addWidget(buildEditPanel(frame));

    connect(editButton, &QToolButton::clicked, this, &CartLineCard::editPressed);
    connect(deleteButton, &QToolButton::clicked, this, &CartLineCard::deletePressed);
    connect(plusButton, &QToolButton::clicked, this, &CartLineCard::plusPressed);
    connect(minusButton, &QToolButton::clicked, this, &CartLineCard::minusPressed);
    connect(quantityField, &QLineEdit::textEdited, this, &CartLineCard::quantityEdited);
    connect(unitPriceField, &QLineEdit::textEdited, this, &CartLineCard::unitPriceEdited);
    connect(discountField, &QLineEdit::textEdited, this, &CartLineCard::discountEdited);
    // activated fires only on a user choice, unlike currentIndexChanged, so the refills made in
    // update() never emit discountTypeChosen or taxChosen.
    connect(discountTypeChoice, &QComboBox::activated, this,
            [this](int i) { emit discountTypeChosen(discountTypeChoice->itemData(i).toString()); });
    connect(taxChoice, &QComboBox::activated, this, [this](int i) { emit taxChosen(taxChoice->itemData(i).toInt()); });
}

// The quantity: typed, or one more or one less.
QHBoxLayout *CartLineCard::buildQuantity(QFrame *frame) {
    auto *quantityBox = new QHBoxLayout;
    quantityBox->setSpacing(6);
    quantityLabel = new QLabel(frame);
    quantityLabel->setObjectName(QStringLiteral("lineQuantity"));
    AppTheme::getTextStyle(theme().textTheme.bodyLarge, theme().onSurface, 15, 500).applyTo(quantityLabel);
    quantityField = amountField("quantityField", frame);
    setQuantityFilter(quantityField);
    quantityField->setFixedWidth(110);
    quantityBox->addWidget(quantityLabel);
    quantityBox->addWidget(quantityField);
    auto *steps = new QVBoxLayout;
    steps->setSpacing(0);
    plusButton = cartIconButton(QStringLiteral("plus_circle"), kCartGreen, "plusButton", frame);
    minusButton = cartIconButton(QStringLiteral("minus_circle"), kCartRed, "minusButton", frame);
    steps->addWidget(plusButton);
    steps->addWidget(minusButton);
    quantityBox->addLayout(steps);
    return quantityBox;
}

// What the edit key opens: the unit price, the discount and the tax of the line.
QWidget *CartLineCard::buildEditPanel(QFrame *frame) {
    editPanel = new QWidget(frame);
    editPanel->setObjectName(QStringLiteral("editPanel"));
    auto *grid = new QGridLayout(editPanel);
    grid->setContentsMargins(0, 4, 8, 0);
    grid->setHorizontalSpacing(16);
    unitPriceField = amountField("unitPriceField", editPanel);
    discountTypeLabel = new QLabel(editPanel);
    discountTypeChoice = new ChoiceBox(editPanel);
    discountTypeChoice->setObjectName(QStringLiteral("lineDiscountType"));
    discountField = amountField("lineDiscountField", editPanel);
    taxLabel = new QLabel(editPanel);
    taxChoice = new ChoiceBox(editPanel);
    taxChoice->setObjectName(QStringLiteral("lineTax"));
    // Both drop-downs get the same height as the amount fields and a pointing cursor.
    for (QComboBox *box : {discountTypeChoice, taxChoice}) {
        box->setMinimumHeight(38);
        box->setCursor(Qt::PointingHandCursor);
    }
    grid->addWidget(unitPriceField, 0, 0);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(discountTypeLabel);
    typeRow->addWidget(discountTypeChoice, 1);
    grid->addLayout(typeRow, 0, 1);
    grid->addWidget(discountField, 1, 0);
    auto *taxRow = new QHBoxLayout;
    taxRow->addWidget(taxLabel);
    taxRow->addWidget(taxChoice, 1);
    grid->addLayout(taxRow, 1, 1);
    // Equal stretch gives the two grid columns half the width each.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return editPanel;
}

// Called from CartPage::render() for every line on each render, so everything here has to be safe
// to repeat on the same card.
void CartLineCard::update(const CartCubit &cubit, const SaleCartLine &line, bool selected) {
    const CartState &s = cubit.state();
    const QString &name = line.name;
    // A line without a unit price shows a zero amount carrying the stored-price decimal count.
    const Money price = line.unitPrice.value_or(Money::zero(SaleTotals::storedPriceDecimals()));
    const QString discountType = line.discountType.value_or(QString());
    nameLabel->setWordWrap(selected);
    // Only the selected line wraps its full name; the others elide to the label's width, but never
    // to less than 160 pixels.
    nameLabel->setText(selected ? name : nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, qMax(160, nameLabel->width())));
    nameLabel->setToolTip(ShownText::toolTip(name));
    unitPriceLabel->setText(money(cubit, price));
    totalLabel->setText(translate("total") + QStringLiteral(" : ") + money(cubit, cubit.lineAmount(line)));
    // An unselected line shows its quantity inside the label, because the quantity field is hidden
    // then.
    quantityLabel->setText(selected ? translate("quantity") : translate("quantity") + QStringLiteral(": ") + quantityText(line));
    quantityField->setVisible(selected);
    quantityField->setPlaceholderText(translate("quantity"));
    editButton->setToolTip(translate("edit"));
    // The quantity field is filled only while the line is selected and cleared otherwise, so it
    // opens with the current quantity each time.
    if (selected) setFieldText(quantityField, quantityText(line));
    else quantityField->clear();

    editPanel->setVisible(selected);
    // Price editing follows the cubit's permission flag, though the whole panel is still hidden
    // while the line is not selected.
    unitPriceField->setVisible(s.canEditPrice);
    unitPriceField->setPlaceholderText(translate("unit_price"));
    if (selected) {
        // the stored price exactly, with its own decimals
        setPriceFilter(unitPriceField);
        setFieldText(unitPriceField, priceFieldText(price));
    }
    discountTypeLabel->setVisible(s.canEditDiscount);
    discountTypeChoice->setVisible(s.canEditDiscount);
    discountField->setVisible(s.canEditDiscount);
    discountTypeLabel->setText(translate("discount_type") + QStringLiteral(" : "));
    fillDiscountTypes(discountTypeChoice, discountType);
    discountField->setPlaceholderText(translate("discount_amount"));
    // The discount filter follows the line's discount type, so fixed and percentage discounts each
    // accept their own kind of input.
    setDiscountFilter(discountField, discountType);
    if (selected) setFieldText(discountField, line.discountAmount ? line.discountAmount->toString() : QString());
    taxLabel->setText(translate("tax") + QStringLiteral(" : "));
    fillTaxes(taxChoice, s.taxList, int(line.taxRateId.value_or(0)));

    // The focus moves only when the line turns from unselected to selected; later renders of the
    // same selected line leave the caret where it is.
    if (selected && !wasSelected_) {
        // The cashier types the quantity next.
        QTimer::singleShot(0, quantityField, [f = quantityField] {
            f->setFocus(Qt::OtherFocusReason);
            f->selectAll();
        });
    }
    wasSelected_ = selected;
}

// ---- page

CartPage::CartPage(const RouteArgument &argument, QWidget *parent)
    : QWidget(parent), argument_(argument), cubit_(new CartCubit(this)) {
    setObjectName(QStringLiteral("cartPage"));
    build();
    // A lines change runs renderLines(), which ends by calling render() itself.
    connect(cubit_, &CartCubit::stateChanged, this, &CartPage::render);
    connect(cubit_, &CartCubit::linesChanged, this, &CartPage::renderLines);
    connect(cubit_, &CartCubit::message, this, [this](const Notice &n) { showNotice(this, n); });
    // The cubit's discount text is written into the order discount field only while the field
    // lacks focus, with its signals blocked so the write is not sent back as an edit.
    connect(cubit_, &CartCubit::discountTextSet, this, [this] {
        const QSignalBlocker block(discount_);
        if (!discount_->hasFocus()) discount_->setText(cubit_->state().discountText);
    });
    // The signals are connected before initState(), so every state change it makes reaches the
    // page; render() afterwards fills the texts even if none fired.
    cubit_->initState();
    render();
}

// The cubit is closed here, while the page and its widgets still exist.
CartPage::~CartPage() { cubit_->close(); }

void CartPage::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new AppBar(this);
    bar_->setTitleCentered(true);
    // The back arrow pops a new cart, and goes on to the products of an edited sale.
    disconnect(bar_->backButton(), &QToolButton::clicked, nullptr, nullptr);
    connect(bar_->backButton(), &QToolButton::clicked, this, &CartPage::back);
    scan_ = bar_->addAction(QStringLiteral("barcode"), QString());
    scan_->setObjectName(QStringLiteral("scanButton"));
    connect(scan_, &QToolButton::clicked, this, &CartPage::scan);
    column->addWidget(bar_);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("cartContent"));
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 12, 16, 16);
    auto *inner = new QVBoxLayout;
    inner->setSpacing(12);
    centre->addStretch(1);
    // A 1:12:1 stretch keeps the column centred, taking twelve fourteenths of the width.
    centre->addLayout(inner, 12);
    centre->addStretch(1);

    auto *areaHost = new QWidget(content);
    area_ = new QStackedLayout(areaHost);
    empty_ = new QWidget(areaHost);
    empty_->setObjectName(QStringLiteral("emptyCart"));
    auto *emptyColumn = new QVBoxLayout(empty_);
    auto *animation = new LottieView(QStringLiteral(":/assets/lottie/empty.json"), empty_);
    animation->setFixedSize(220, 220);
    emptyText_ = new QLabel(empty_);
    emptyText_->setObjectName(QStringLiteral("emptyText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    AppTheme::getTextStyle(theme().textTheme.titleMedium, theme().hint, 18, 600).applyTo(emptyText_);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(animation, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(1);
    linesHost_ = new QWidget(areaHost);
    linesLayout_ = new QVBoxLayout(linesHost_);
    linesLayout_->setContentsMargins(0, 0, 0, 0);
    linesLayout_->setSpacing(10);
    // The trailing stretch keeps the cards at the top; renderLines() inserts cards at positions
    // before it, so it stays last.
    linesLayout_->addStretch(1);
    area_->addWidget(empty_);
    area_->addWidget(linesHost_);
    inner->addWidget(areaHost, 1);

    auto *divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    AppTheme::setRole(divider, "rule");
    inner->addWidget(divider);

    // Both faces are built without a parent and handed straight to the flip card.
    flip_ = new FlipCard(buildFront(), buildBack(), content);
    flip_->setFixedHeight(200);
    inner->addWidget(flip_);
    scroll->setWidget(content);
    // The frame is given the cubit's status together with the scroll area that holds the whole
    // body.
    frame_ = new ScreenFrame(cubit_->status(), scroll, this);
    column->addWidget(frame_, 1);
}

QWidget *CartPage::buildFront() {
    QFrame *front = cartCard(nullptr, "totalsFront");
    auto *c = new QVBoxLayout(front);
    c->setContentsMargins(24, 20, 24, 20);
    subTotal_ = new QLabel(front);
    subTotal_->setObjectName(QStringLiteral("subTotal"));
    subTotal_->setAlignment(Qt::AlignCenter);
    AppTheme::getTextStyle(theme().textTheme.titleLarge, theme().onSurface, 22, 700).applyTo(subTotal_);
    continue_ = new QPushButton(QStringLiteral("استكمال"), front);
    continue_->setObjectName(QStringLiteral("flipButton"));
    continue_->setCursor(Qt::PointingHandCursor);
    continue_->setMinimumSize(180, 44);
    AppTheme::setRole(continue_, "primary");
    AppTheme::setText(continue_, theme().onPrimary, 16);
    // The continue button only turns the card to the back, where the order discount, tax and
    // customer step are.
    connect(continue_, &QPushButton::clicked, this, [this] { flip_->flip(); });
    c->addStretch(1);
    c->addWidget(subTotal_);
    c->addSpacing(12);
    c->addWidget(continue_, 0, Qt::AlignHCenter);
    c->addStretch(1);
    return front;
}

QWidget *CartPage::buildBack() {
    QFrame *back = cartCard(nullptr, "totalsBack");
    auto *c = new QVBoxLayout(back);
    c->setContentsMargins(20, 12, 20, 12);
    c->setSpacing(8);
    auto *row1 = new QHBoxLayout;
    discountTitle_ = new QLabel(back);
    discountType_ = new ChoiceBox(back);
    discountType_->setObjectName(QStringLiteral("orderDiscountType"));
    discountType_->setMinimumHeight(38);
    discount_ = amountField("orderDiscountField", back);
    row1->addWidget(discountTitle_);
    row1->addWidget(discountType_, 1);
    row1->addWidget(discount_, 1);
    auto *row2 = new QHBoxLayout;
    taxTitle_ = new QLabel(back);
    tax_ = new ChoiceBox(back);
    tax_->setObjectName(QStringLiteral("orderTax"));
    tax_->setMinimumHeight(38);
    totalTitle_ = new QLabel(back);
    total_ = new QLabel(back);
    total_->setObjectName(QStringLiteral("grandTotal"));
    AppTheme::getTextStyle(theme().textTheme.titleMedium, theme().primary, 18, 700).applyTo(total_);
    row2->addWidget(taxTitle_);
    row2->addWidget(tax_, 1);
    row2->addSpacing(16);
    row2->addWidget(totalTitle_);
    row2->addWidget(total_);
    barHost_ = new QWidget(back);
    auto *barRow = new QVBoxLayout(barHost_);
    barRow->setContentsMargins(0, 0, 0, 0);
    c->addLayout(row1);
    c->addLayout(row2);
    c->addWidget(barHost_);
    connect(discountType_, &QComboBox::activated, this,
            [this](int i) { cubit_->setOrderDiscountType(discountType_->itemData(i).toString()); });
    connect(discount_, &QLineEdit::textEdited, cubit_, &CartCubit::setOrderDiscountText);
    // Pressing Enter in the order discount field goes on to the customer step, when that button is
    // shown.
    connect(discount_, &QLineEdit::returnPressed, this, [this] {
        if (QPushButton *b = customerButton()) b->click();
    });
    connect(tax_, &QComboBox::activated, this, [this](int i) { cubit_->setOrderTax(tax_->itemData(i).toInt()); });
    return back;
}

QPushButton *CartPage::customerButton() const {
    // Null while no customer bar exists or it is hidden; otherwise the button is found by its
    // object name inside the bar.
    if (!customerBar_ || customerBar_->isHidden()) return nullptr;
    return customerBar_->findChild<QPushButton *>(QStringLiteral("bottomBarMenu"));
}

QList<CartLineCard *> CartPage::lineCards() const {
    QList<CartLineCard *> out;
    // The layout's trailing stretch has no widget, so its null item is not counted as a card.
    for (int i = 0; i < linesLayout_->count(); ++i)
        if (auto *c = qobject_cast<CartLineCard *>(linesLayout_->itemAt(i)->widget())) out << c;
    return out;
}

// A linear search of the current lines by id, giving -1 once the line has gone.
int CartPage::indexOf(qint64 lineId) const {
    const QList<SaleCartLine> &lines = cubit_->state().cartLines;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].id == lineId) return i;
    return -1;
}

// Keeps one card per line id: for lines with ids [5, 7] and cards {5, 7, 9}, card 5 stays at
// position 0, card 7 at position 1, and card 9 is deleted.
void CartPage::renderLines() {
    const CartState &s = cubit_->state();
    QSet<qint64> seen;
    int position = 0;
    for (const SaleCartLine &line : s.cartLines) {
        const qint64 id = line.id;
        seen.insert(id);
        CartLineCard *card = cards_.value(id);
        if (!card) {
            card = new CartLineCard(id, linesHost_);
            cards_.insert(id, card);
            // Each handler captures the line id rather than an index, so reordering or removing
            // other lines never sends an edit to the wrong line.
            connect(card, &CartLineCard::editPressed, this, [this, id] { cubit_->toggleSelection(indexOf(id)); });
            connect(card, &CartLineCard::deletePressed, this, [this, id] { askDelete(id); });
            connect(card, &CartLineCard::plusPressed, this, [this, id] { cubit_->increment(indexOf(id)); });
            connect(card, &CartLineCard::minusPressed, this, [this, id] { cubit_->decrement(indexOf(id)); });
            connect(card, &CartLineCard::quantityEdited, this, [this, id](const QString &t) { cubit_->setQuantityText(indexOf(id), t); });
            connect(card, &CartLineCard::unitPriceEdited, this, [this, id](const QString &t) { cubit_->setUnitPriceText(indexOf(id), t); });
            connect(card, &CartLineCard::discountEdited, this, [this, id](const QString &t) { cubit_->setLineDiscountText(indexOf(id), t); });
            connect(card, &CartLineCard::discountTypeChosen, this,
                    [this, id](const QString &t) { cubit_->setLineDiscountType(indexOf(id), t); });
            connect(card, &CartLineCard::taxChosen, this, [this, id](int t) { cubit_->setLineTax(indexOf(id), t); });
            // Enter in the quantity field turns the totals card to its back if needed and puts the
            // caret in the order discount field.
            connect(card->quantityField, &QLineEdit::returnPressed, this, [this] {
                flip_->showsFront() ? flip_->flip() : void();
                discount_->setFocus();
            });
        }
        // A card is moved only when it sits at the wrong position, so unchanged cards keep their
        // place and any focus inside them.
        if (linesLayout_->indexOf(card) != position) {
            linesLayout_->removeWidget(card);
            linesLayout_->insertWidget(position, card);
        }
        ++position;
    }
    // Cards whose id no longer appears in the lines are taken out of the layout and deleted once
    // control returns to the event loop.
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!seen.contains(it.key())) {
            it.value()->deleteLater();
            linesLayout_->removeWidget(it.value());
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }
    // The cards are updated only after the set matches the lines, so each one is rendered against
    // its current line and selection.
    render();
}

void CartPage::render() {
    const CartState &s = cubit_->state();
    bar_->setTitle(translate("cart"));
    scan_->setToolTip(translate("barcode"));
    emptyText_->setText(translate("add_item_to_cart"));
    // The stack shows the empty-cart animation when there are no lines, and the cards otherwise.
    area_->setCurrentWidget(s.cartLines.isEmpty() ? empty_ : linesHost_);
    for (int i = 0; i < s.cartLines.size(); ++i)
        if (CartLineCard *card = cards_.value(s.cartLines[i].id)) card->update(*cubit_, s.cartLines[i], s.selectedIndex == i);
    subTotal_->setText(translate("sub_total") + QStringLiteral(" : ") + money(*cubit_, cubit_->calculateSubTotal()));
    discountTitle_->setText(translate("discount") + QStringLiteral(" : "));
    fillDiscountTypes(discountType_, s.discountType);
    discount_->setPlaceholderText(translate("discount_amount"));
    // The currency stands in front of a fixed amount only.
    discount_->setTextMargins(0, 0, 0, 0);
    // The tooltip gives the trimmed currency symbol for a fixed discount and "%" for any other
    // type.
    discount_->setToolTip(s.discountType == QLatin1String("fixed") ? s.currencySymbol.trimmed() : QStringLiteral("%"));
    setDiscountFilter(discount_, s.discountType);
    taxTitle_->setText(translate("tax") + QStringLiteral(" : "));
    fillTaxes(tax_, s.taxList, s.taxId);
    totalTitle_->setText(translate("total") + QStringLiteral(" : "));
    total_->setText(money(*cubit_, cubit_->grandTotal()));

    // The customer bar carries the arguments of the moment: rebuilt when they change.
    const bool show = cubit_->showCustomerButton();
    // The customer arguments are compared as JSON text; while the button is hidden they count as
    // an empty string.
    const QString arguments = show ? dumpJson(cubit_->customerArguments()) : QString();
    // The bar is rebuilt when the arguments change, or when it should show but the guarded pointer
    // has gone null because the bar was deleted.
    if (arguments != barArguments_ || (show && !customerBar_)) {
        // The old bar is deleted later rather than now, as this can run inside a signal from one
        // of its own widgets.
        if (customerBar_) customerBar_->deleteLater();
        customerBar_ = nullptr;
        if (show) {
            customerBar_ = cartBottomBar(QStringLiteral("/customer"), translate("customer"), this,
                                         RouteArgument(cubit_->customerArguments()));
            // The new bar is moved into the host on the back of the totals card and added to its
            // layout.
            customerBar_->setParent(barHost_);
            barHost_->layout()->addWidget(customerBar_);
        }
        barArguments_ = arguments;
    }
}

void CartPage::back() {
    Navigator *n = Navigator::of(this);
    if (!n) return;
    // When the cubit has back arguments the cart is replaced by the products route with them;
    // otherwise the page simply pops.
    if (auto arguments = cubit_->backArguments()) n->pushReplacementNamed(QStringLiteral("/products"), RouteArgument(*arguments));
    else n->pop();
}

// The task is started and not awaited; scanTask() checks itself whether the page still exists
// afterwards.
void CartPage::scan() { scanTask(); }

QCoro::Task<> CartPage::scanTask() {
    // The guarded pointer turns null if the page is deleted while the scanner is open, so nothing
    // runs on a dead page.
    QPointer<CartPage> self(this);
    const QString code = co_await BarcodeScanner::barcodeScan();
    // An empty code leaves the cart as it is.
    if (!self || code.isEmpty()) co_return;
    cubit_->getScannedProduct(code);
}

void CartPage::askDelete(qint64 lineId) {
    // A second delete press while a dialog is open does nothing.
    if (dialogOpen_) return;
    dialogOpen_ = true;
    // The question names the line it removes.
    const int index = indexOf(lineId);
    const QString name = index >= 0 ? cubit_->state().cartLines[index].name : QString();
    auto *dialog = new ConfirmDialog(this, translate("delete_item_message"), Bidi::own(name), translate("no"), translate("yes"));
    // The dialog deletes itself when closed, so the page keeps no pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDestructive();
    // The index is looked up again from the id at the moment "yes" is clicked, since the lines can
    // change while the dialog is open.
    connect(dialog->yesButton(), &QPushButton::clicked, this, [this, lineId] { cubit_->deleteLine(indexOf(lineId)); });
    connect(dialog, &QDialog::finished, this, [this] {
        dialogOpen_ = false;
        // A dialog closing over the page reads the lines again.
        cubit_->didChangeDependencies(argument_.json() ? *argument_.json() : Json::object());
    });
    dialog->open();
}

void CartPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events coming from the window system are skipped; only the page being shown
    // by the application makes the cubit read the lines again.
    if (event->spontaneous()) return;
    cubit_->didChangeDependencies(argument_.json() ? *argument_.json() : Json::object());
}

void CartPage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // A language change re-renders, which also rebuilds the discount-type items in the new
    // language.
    if (event->type() == QEvent::LanguageChange) render();
}
#include "moc_cart_page.cpp"
