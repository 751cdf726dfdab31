/*
 * Builds the cart panel of the point-of-sale screen: a header with the line count and a delete-all
 * button, a scrolling list of line cards, and the tax, discount and total rows. Every figure comes
 * from the PosCart of the given PosScreenState. Controls call the cart's setters, and each
 * stateChanged signal of the cart triggers render, which rebuilds every line card and refreshes
 * the totals. Updates made in code to the choices and the discount field run under signal
 * blockers, so render never sends its own values back to the cart. Deletions wait on an
 * asynchronous confirmation and check that the panel still exists before touching the cart.
 */
#include "pages/pos/cart_summary.h"
#include "helpers/helper.h"
#include "states/pos_screen_state.h"
#include "locale/my_localizations.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/confirm_dialog.h"
#include "models/product_model.h"
#include "ui/input_filters.h"
#include "ui/shown_text.h"
#include "ui/toast.h"
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// References to the theme's role colours, bound once when the program starts.
const QColor &kSummaryRed = AppTheme::roles().remove, &kSummaryGreen = AppTheme::roles().cash,
             &kSummaryText = AppTheme::roles().ink, &kSummaryMuted = AppTheme::roles().inkMuted;

// The icon is 12 px smaller than the button: the default 30 px button gets an 18 px icon, and the
// 28 px line buttons get 16 px.
QToolButton *roundButton(QWidget *parent, const char *name, const QString &icon, const QColor &color, int size = 30) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(AppIcons::icon(icon, color));
    b->setIconSize(QSize(size - 12, size - 12));
    b->setFixedSize(size, size);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);  // reached by Tab; a click leaves the scanner's typing in the search field
    AppTheme::setTint(b, color);
    return b;
}

QLabel *text(QWidget *parent, const char *name, int px, int weight, const QColor &color) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);  // names and figures, never markup
    AppTheme::setText(l, color, px, weight);
    return l;
}

// Made as a ChoiceBox and returned as a QComboBox. StrongFocus lets both Tab and a click reach it.
QComboBox *summaryChoice(QWidget *parent, const char *name) {
    auto *box = new ChoiceBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setMinimumHeight(36);
    box->setCursor(Qt::PointingHandCursor);
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}
}  // namespace

CartSummary::CartSummary(PosScreenState *state, QWidget *parent)
    : QWidget(parent), state_(state), cart_(state->cart()) {
    setObjectName(QStringLiteral("cartSummary"));
    AppTheme::setRole(this, "card");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    title_ = text(this, "cartTitle", 17, 700, kSummaryText);
    head->addWidget(title_);
    head->addStretch(1);
    count_ = text(this, "cartCount", 14, 600, kSummaryMuted);
    head->addWidget(count_);
    deleteAll_ = roundButton(this, "deleteAllButton", QStringLiteral("delete"), kSummaryRed);
    head->addWidget(deleteAll_);
    column->addLayout(head);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the lines' own controls (and shows them)
    AppTheme::setRole(scroll_, "transparent");
    linesHost_ = new QWidget(scroll_);
    linesHost_->setObjectName(QStringLiteral("cartLines"));
    AppTheme::setRole(linesHost_, "transparent");
    lines_ = new QVBoxLayout(linesHost_);
    lines_->setContentsMargins(0, 0, 4, 0);
    lines_->setSpacing(6);
    // The stretch stays last; rebuildLines inserts the cards in front of it and removes everything
    // else.
    lines_->addStretch(1);
    scroll_->setWidget(linesHost_);
    column->addWidget(scroll_, 1);
    empty_ = text(this, "cartEmptyText", 15, 500, kSummaryMuted);
    empty_->setAlignment(Qt::AlignCenter);
    // The empty-cart text shares the space with the scroll area; render shows exactly one of the
    // two.
    column->addWidget(empty_, 1);

    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    AppTheme::setRole(line, "fillRule");
    column->addWidget(line);

    // Must run before the connections below, which use the tax choice, the discount-type choice
    // and the discount field that it makes.
    buildTotals(column);

    // Any change in the cart redraws the whole panel.
    connect(cart_, &PosCart::stateChanged, this, &CartSummary::render);
    connect(cart_, &PosCart::stockRefused, this, [this](const QString &message) { Toast::show(this, message); });
    // activated fires only on a user's choice. It passes the tax id stored as item data, not the
    // row index.
    connect(tax_, &QComboBox::activated, this, [this](int i) { cart_->setTaxId(tax_->itemData(i).toInt()); });
    connect(discountType_, &QComboBox::activated, this,
            [this](int i) { cart_->setDiscountType(discountType_->itemData(i).toString()); });
    // Every keystroke goes to the cart as the raw text.
    connect(discount_, &QLineEdit::textChanged, cart_, &PosCart::setDiscountText);
    connect(deleteAll_, &QToolButton::clicked, this, [this] { confirmDeleteAll(); });
    // retranslate ends with render, so the panel is filled with the cart's current contents before
    // it is first shown.
    retranslate();
}

// Under the lines: the tax, the discount and the total.
void CartSummary::buildTotals(QVBoxLayout *column) {
    auto *taxRow = new QHBoxLayout;
    taxLabel_ = text(this, "taxLabel", 14, 600, kSummaryText);
    taxRow->addWidget(taxLabel_);
    tax_ = summaryChoice(this, "taxChoice");
    taxLabel_->setBuddy(tax_);  // a screen reader reads the choice as labelled "tax"
    taxRow->addWidget(tax_, 1);
    taxAmount_ = text(this, "cartTaxAmount", 14, 600, kSummaryText);
    taxAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    taxAmount_->setMinimumWidth(84);
    taxRow->addWidget(taxAmount_);
    column->addLayout(taxRow);

    auto *discountRow = new QHBoxLayout;
    discountLabel_ = text(this, "discountLabel", 14, 600, kSummaryText);
    discountRow->addWidget(discountLabel_);
    discountType_ = summaryChoice(this, "discountTypeChoice");
    // Labels the discount-type choice for screen readers, as with the tax choice.
    discountLabel_->setBuddy(discountType_);
    discountRow->addWidget(discountType_, 1);
    discount_ = new QLineEdit(this);
    discount_->setObjectName(QStringLiteral("discountField"));
    discount_->setPlaceholderText(QStringLiteral("0.00"));
    discount_->setMinimumHeight(36);
    discount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The starting amount filter; render replaces it with setDiscountFilter to match the discount
    // type.
    setAmountFilter(discount_);
    discountRow->addWidget(discount_, 1);
    discountAmount_ = text(this, "cartDiscountAmount", 14, 600, kSummaryText);
    discountAmount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    discountAmount_->setMinimumWidth(84);
    discountRow->addWidget(discountAmount_);
    column->addLayout(discountRow);

    auto *totalRow = new QHBoxLayout;
    totalLabel_ = text(this, "totalLabel", 17, 700, kSummaryText);
    totalRow->addWidget(totalLabel_);
    totalRow->addStretch(1);
    // A starting colour only; render recolours the total according to its sign.
    total_ = text(this, "cartTotal", 19, 800, theme().primary);
    totalRow->addWidget(total_);
    column->addLayout(totalRow);
}

void CartSummary::retranslate() {
    title_->setText(translate(QStringLiteral("cart")));
    empty_->setText(translate(QStringLiteral("add_item_to_cart")));
    taxLabel_->setText(translate(QStringLiteral("tax")));
    discountLabel_->setText(translate(QStringLiteral("discount")));
    totalLabel_->setText(translate(QStringLiteral("total")));
    deleteAll_->setToolTip(translate(QStringLiteral("delete_all")));
    discount_->setAccessibleName(translate(QStringLiteral("discount")));
    {
        const QSignalBlocker block(discountType_);
        // The two types are added again with translated texts. Their data stays "fixed" and
        // "percentage", which render matches with findData.
        discountType_->clear();
        discountType_->addItem(translate(QStringLiteral("fixed")), QStringLiteral("fixed"));
        discountType_->addItem(translate(QStringLiteral("percentage")), QStringLiteral("percentage"));
    }
    {
        const QSignalBlocker block(tax_);
        // Emptying the choice makes its count differ from the number of taxes, so render refills
        // it with the newly translated "no_tax". With no taxes at all it simply stays empty.
        tax_->clear();
    }
    render();
}

QList<QWidget *> CartSummary::lineCards() const {
    QList<QWidget *> out;
    // The stretch has no widget, so only the line cards are returned, in cart order.
    for (int i = 0; i < lines_->count(); ++i)
        if (QWidget *w = lines_->itemAt(i)->widget()) out << w;
    return out;
}

// The first and last controls of the panel in Tab order. They match the ends of the chain that
// rebuildLines sets up.
QWidget *CartSummary::firstControl() const { return deleteAll_; }

QWidget *CartSummary::lastControl() const { return discount_; }

// The index must be valid in the cart's lines. The handlers below capture the index, not the line,
// so they act on whatever line sits at that place. This holds because the cards are rebuilt on
// every change.
QWidget *CartSummary::lineCard(int index) {
    const SaleDraftLine &line = cart_->lines()[index];
    const QString symbol = state_->currencySymbol();
    auto *card = new QFrame(linesHost_);
    card->setObjectName(QStringLiteral("cartLine"));
    AppTheme::setRole(card, "inset");
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 6, 8, 6);
    row->setSpacing(8);
    auto *icon = new QLabel(card);
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("cart"), 20, theme().primary, devicePixelRatioF()));
    row->addWidget(icon);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *name = text(card, "lineName", 14, 600, kSummaryText);
    name->setMinimumWidth(60);
    // An ignored horizontal size keeps a long name from widening the card. The tooltip carries the
    // full name.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString full = Bidi::own(ProductModel::shownName(line.displayName));
    name->setText(full);
    name->setToolTip(ShownText::toolTip(full));
    names->addWidget(name);
    auto *price = text(card, "linePrice", 12, 500, kSummaryMuted);
    // A line without a unit price shows a zero amount.
    price->setText(symbol + Helper::formatCurrency(line.unitPrice.value_or(Money())));
    names->addWidget(price);
    row->addLayout(names, 1);
    auto *minus = roundButton(card, "lineMinus", QStringLiteral("minus"), kSummaryRed, 28);
    minus->setToolTip(translate(QStringLiteral("one_less")));
    // The quantity can be typed too (Enter or leaving the field takes it),
    // by the same stock rule as the buttons.
    auto *quantity = new QLineEdit(card);
    quantity->setObjectName(QStringLiteral("lineQuantity"));
    quantity->setAccessibleName(translate(QStringLiteral("quantity")));
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setFixedWidth(56);
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    AppTheme::setRole(quantity, "quantity");
    setQuantityFilter(quantity);
    // The field starts with the line's current quantity as the cart reckons it.
    quantity->setText(Helper::formatQuantity(PosCart::quantityOf(line)));
    auto *plus = roundButton(card, "linePlus", QStringLiteral("plus"), kSummaryGreen, 28);
    plus->setToolTip(translate(QStringLiteral("one_more")));
    auto *amount = text(card, "lineAmount", 14, 700, kSummaryText);
    amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amount->setMinimumWidth(84);
    amount->setText(symbol + Helper::formatCurrency(line.amount()));
    auto *remove = roundButton(card, "lineDelete", QStringLiteral("delete"), kSummaryRed, 28);
    remove->setToolTip(translate(QStringLiteral("delete")));
    // The line's controls say which product they are for.
    for (QWidget *w : std::initializer_list<QWidget *>{minus, quantity, plus, remove}) w->setAccessibleDescription(full);
    card->setAccessibleName(full);
    row->addWidget(minus);
    row->addWidget(quantity);
    row->addWidget(plus);
    row->addWidget(amount);
    row->addWidget(remove);
    connect(plus, &QToolButton::clicked, this, [this, index] { cart_->increment(index); });
    connect(minus, &QToolButton::clicked, this, [this, index] {
        // When the cart refuses to lower the quantity and it is at most 1, the minus button asks
        // to delete the line instead. At quantity 1, decrement fails, 1 ≤ 1, and the question
        // opens. A refusal at a higher quantity does nothing.
        if (!cart_->decrement(index) && cart_->quantityAt(index) <= 1) confirmDelete(index);
    });
    connect(remove, &QToolButton::clicked, this, [this, index] { confirmDelete(index); });
    // The QPointer covers a field already deleted by a rebuild, and the index check covers a cart
    // that has shrunk since the card was made.
    connect(quantity, &QLineEdit::editingFinished, this, [this, index, field = QPointer<QLineEdit>(quantity)] {
        if (!field || index >= cart_->count()) return;
        const double typed = Helper::validateInput(field->text());
        // An unchanged value returns early, so just leaving the field causes no rebuild.
        if (typed == cart_->quantityAt(index)) return;
        // If the cart refuses the typed value, the field shows the current quantity again. For
        // example, a refused 50 puts back the old 2.
        if (!cart_->setQuantity(index, typed)) field->setText(Helper::formatQuantity(cart_->quantityAt(index)));
    });
    return card;
}

void CartSummary::rebuildLines() {
    // A control of a line with the keyboard's focus: the same control of the
    // line at that place has it again once the lines are made anew.
    int focusedLine = -1;
    QString focusedName;
    // The focused widget is looked up in the whole window, since focus may lie outside this panel;
    // the loop below checks whether one of the cards holds it.
    QWidget *focused = window()->focusWidget();
    const QList<QWidget *> before = lineCards();
    for (int i = 0; focused && i < before.size(); ++i)
        if (before[i]->isAncestorOf(focused)) {
            focusedLine = i;
            // The card's index and the control's object name are kept, because the widget itself
            // is about to be deleted.
            focusedName = focused->objectName();
        }
    while (lines_->count() > 1) {
        QLayoutItem *item = lines_->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();  // out of the Tab order now
            // deleteLater rather than delete: render often runs from a click on a button inside
            // one of these cards, and that button must outlive the signal it is emitting.
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < cart_->count(); ++i) {
        QWidget *card = lineCard(i);
        lines_->insertWidget(i, card);
        card->show();  // in the Tab order now, not once the layout gets to it
    }
    // Tab goes from the header through the lines in cart order to the tax.
    QWidget *previous = deleteAll_;
    for (QWidget *card : lineCards())
        for (const char *name : {"lineMinus", "lineQuantity", "linePlus", "lineDelete"})
            if (QWidget *w = card->findChild<QWidget *>(QLatin1String(name))) {
                setTabOrder(previous, w);
                previous = w;
            }
    // The chain continues past the last line to the tax, the discount type and the discount field,
    // ending at lastControl.
    for (QWidget *next : {static_cast<QWidget *>(tax_), static_cast<QWidget *>(discountType_), static_cast<QWidget *>(discount_)}) {
        setTabOrder(previous, next);
        previous = next;
    }
    // If no line control had focus, the focus is left where it was.
    if (focusedLine < 0) return;
    const QList<QWidget *> after = lineCards();
    if (after.isEmpty()) {
        tax_->setFocus(Qt::OtherFocusReason);  // the last line went: the next control of the panel
        return;
    }
    QWidget *card = after[qMin(focusedLine, int(after.size()) - 1)];
    QWidget *again = card->findChild<QWidget *>(focusedName);
    (again ? again : card->findChild<QWidget *>(QStringLiteral("lineQuantity")))->setFocus(Qt::OtherFocusReason);
}

void CartSummary::render() {
    const QString symbol = state_->currencySymbol();
    rebuildLines();
    const bool empty = cart_->isEmpty();
    scroll_->setVisible(!empty);
    empty_->setVisible(empty);
    deleteAll_->setVisible(!empty);
    // Reads, for example, "products : 3 ", with a trailing space.
    count_->setText(translate(QStringLiteral("products")) + QStringLiteral(" : ") + QString::number(cart_->count()) + " ");
    // the tax choice: "no_tax" translated, the rates by their stored names
    {
        const QSignalBlocker block(tax_);
        const Json &taxes = cart_->taxes();
        // The list is refilled only when its count differs from the number of taxes; retranslate
        // empties it to force a refill. Otherwise only the selection below is updated.
        if (tax_->count() != int(taxes.size())) {
            tax_->clear();
            for (const Json &t : taxes) {
                const QString name = jsonText(t, "name");
                // The stored "no_tax" name is translated and other rate names are shown as stored.
                // A tax without an id gets 0.
                tax_->addItem(name == QLatin1String("no_tax") ? translate(name) : name, int(jsonInt(t, "id").value_or(0)));
            }
        }
        // An id that is not in the list gives -1, which clears the selection.
        tax_->setCurrentIndex(tax_->findData(cart_->taxId()));
    }
    {
        const QSignalBlocker block(discountType_);
        discountType_->setCurrentIndex(discountType_->findData(cart_->discountType()));
    }
    // The text is set only when it differs, so the cursor is not reset while the user types. The
    // blocker keeps setText from sending the text back through setDiscountText.
    if (discount_->text() != cart_->discountText()) {
        const QSignalBlocker block(discount_);
        discount_->setText(cart_->discountText());
    }
    // A fixed discount shows the currency symbol as its prefix; any other type shows "% ".
    const QString prefix = cart_->discountType() == QLatin1String("fixed") ? symbol : QStringLiteral("% ");
    setDiscountFilter(discount_, cart_->discountType());
    discount_->setPlaceholderText(prefix + QStringLiteral("0.00"));
    // The figures as the total is made of them, each as shown: the lines,
    // the discount off them, the tax on the rest.
    const Money discountValue = cart_->discountValue(), taxValue = cart_->taxValue();
    discountAmount_->setText(QStringLiteral("(-) ") + Helper::formatCurrency(discountValue) + " " + symbol);
    // A zero discount or zero tax hides its figure.
    discountAmount_->setVisible(!discountValue.isZero());
    taxAmount_->setText(QStringLiteral("(+) ") + Helper::formatCurrency(taxValue) + " " + symbol);
    taxAmount_->setVisible(!taxValue.isZero());
    const Money total = cart_->total();
    total_->setText(Helper::formatCurrency(total) + " " + symbol);
    // A negative total is drawn in the theme's error colour.
    AppTheme::setText(total_, total.isNegative() ? theme().error : theme().primary, 19, 800);
}

QCoro::Task<bool> CartSummary::askDelete() {
    const QString title = translate(QStringLiteral("confirm")), body = translate(QStringLiteral("are_you_sure_delete"));
    const QString no = translate(QStringLiteral("no")), yes = translate(QStringLiteral("yes"));
    const std::optional<bool> answer = co_await ConfirmDialog::askDelete(window(), title, body, no, yes);
    // A dismissed dialog gives no answer, which counts as "no".
    co_return answer.value_or(false);
}

QCoro::Task<> CartSummary::confirmDelete(int index) {
    QPointer<CartSummary> self(this);
    // The line is copied before waiting, because the index may point at another line by the time
    // the answer comes.
    const SaleDraftLine line = cart_->lines()[index];
    const bool yes = co_await askDelete();
    // The panel may have been destroyed while the dialog was open.
    if (!self || !yes) co_return;
    // The cart may have changed while the question was open: remove that line.
    for (int i = 0; i < cart_->count(); ++i)
        if (cart_->lines()[i] == line) {
            cart_->removeAt(i);
            break;
        }
}

QCoro::Task<> CartSummary::confirmDeleteAll() {
    QPointer<CartSummary> self(this);
    const bool yes = co_await askDelete();
    // Clears the cart only if the panel still exists and the user said yes.
    if (self && yes) cart_->clear();
}
#include "moc_cart_summary.cpp"
