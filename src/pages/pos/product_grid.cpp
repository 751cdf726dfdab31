/*
 * Builds the POS product card: a price-group choice, a search field and the branch's products as
 * paged tiles inside a ScreenFrame, which shows the tiles, a spinner, the empty view or the branch
 * prompt. Keys typed in the field go straight to the holder's search text, and the search itself
 * runs after the debouncer's delay. Enter skips that delay and submits at once. When several
 * products match, tilesWanted_ stays set until the loader reports a page, and then the first tile
 * takes the focus. render() keeps the field, the choice and the prompt in line with the holder and
 * runs on its stateChanged signal and on the loader's cleared and appended signals.
 */
#include "pages/pos/product_grid.h"
#include "helpers/debouncer.h"
#include "helpers/helper.h"
#include "states/pos_screen_state.h"
#include "locale/my_localizations.h"
#include "pages/products/product_views.h"
#include "ui/app_icons.h"
#include "ui/app_theme.h"
#include "ui/choice_box.h"
#include "ui/shown_text.h"
#include "models/product_model.h"
#include "ui/confirm_dialog.h"
#include "ui/key_help.h"
#include "ui/paged_list_view.h"
#include "ui/screen_frame.h"
#include "ui/size_config.h"
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Tiles per row. layoutTiles() splits the viewport width by it, with no cell narrower than 120
// pixels.
constexpr int kColumns = 3;
}  // namespace

ProductGrid::ProductGrid(ProductGridState *state, QWidget *parent)
    : QWidget(parent), state_(state), debouncer_(new Debouncer(ProductGridState::searchDelayMs, this)) {
    setObjectName(QStringLiteral("productGrid"));
    AppTheme::setRole(this, "card");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 6);
    column->setSpacing(10);

    priceGroup_ = new ChoiceBox(this);
    priceGroup_->setObjectName(QStringLiteral("priceGroupChoice"));
    priceGroup_->setMinimumHeight(38);
    priceGroup_->setFocusPolicy(Qt::StrongFocus);
    priceGroup_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(priceGroup_);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("posProductSearch"));
    search_->setMinimumHeight(44);
    search_->setClearButtonEnabled(true);
    search_->addAction(AppIcons::icon(QStringLiteral("search"), theme().hint), QLineEdit::LeadingPosition);
    search_->addAction(AppIcons::icon(QStringLiteral("barcode"), theme().hint), QLineEdit::TrailingPosition);
    AppTheme::setRole(search_, "search");
    AppTheme::setText(search_, theme().onSurface, 15);
    column->addWidget(search_);

    // Both must run before the frame is made, because the frame takes list_ and emptyView_, and
    // the filters below are installed on list_.
    buildEmptyView();
    buildTiles();
    // The tiles, the spinner of a branch's first page, the empty view, or
    // the prompt for a branch.
    frame_ = new ScreenFrame(state_->status(), list_, this);
    frame_->setObjectName(QStringLiteral("posGridFrame"));
    frame_->setEmptyView(emptyView_);
    column->addWidget(frame_, 1);
    // Three tiles a row whatever the width left by the scroll bar.
    list_->viewport()->installEventFilter(this);
    // Down goes from the field to the tiles, Up from their first row back.
    search_->installEventFilter(this);
    list_->installEventFilter(this);

    // textEdited comes only from the cashier's edits, so the setText and clear calls in render()
    // never start a search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Any further typing cancels the wait for tiles set by an earlier Enter.
        tilesWanted_ = false;  // typing on: the tiles of the last Enter are not awaited any more
        state_->setSearchText(text);
        debouncer_->call([this] { state_->search(); });
    });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The field emptied while the holder still has text. The check on the holder's text keeps
        // render()'s own clear, which happens only when the holder's text is already empty, from
        // searching again.
        if (text.isEmpty() && !state_->searchText().isEmpty()) {  // the clear button
            state_->setSearchText(text);
            debouncer_->call([this] { state_->search(); });
        }
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (!KeyHelp::screenHasKeyboard(this)) return;  // a question is open over the counter
        // A delayed search still pending would otherwise run after submit() and replace its
        // result.
        debouncer_->cancel();
        state_->setSearchText(search_->text());
        // Added, or matching nothing: the field is empty for the next scan.
        // Several matches: the cashier picks a tile once they are in.
        tilesWanted_ = true;  // the matches may be read before submit() returns
        const ProductGridState::Entry entry = state_->submit();
        // Only Choose keeps the flag set. Any other outcome leaves no tiles to wait for, and the
        // field is emptied only when the holder emptied its text as well.
        if (entry != ProductGridState::Entry::Choose) tilesWanted_ = false;
        if (entry != ProductGridState::Entry::Choose && state_->searchText().isEmpty()) search_->clear();
    });
    connect(state_->products(), &PagedLoader::pageRead, this, [this] {
        // Reads during a refresh or a holder load are not the Enter's matches, so the flag waits
        // for a later page.
        if (!tilesWanted_ || state_->products()->isRefreshing() || state_->isLoading()) return;
        tilesWanted_ = false;
        // The focus moves only if it is still in the field, so a cashier who has moved elsewhere
        // keeps their place.
        if (search_->hasFocus()) focusTiles();
    });
    connect(list_, &PagedListView::rowActivated, this, [this](int row) {
        state_->tap(row);
        // The next code or name goes to the search field, in place of what it holds.
        search_->setFocus(Qt::OtherFocusReason);
        search_->selectAll();
    });
    // activated fires only on the cashier's picks. render() sets the index under a signal blocker
    // anyway.
    connect(priceGroup_, &QComboBox::activated, this, [this](int index) { pickPriceGroup(index); });
    connect(state_, &ProductGridState::stateChanged, this, &ProductGrid::render);
    connect(state_->products(), &PagedLoader::cleared, this, &ProductGrid::render);
    connect(state_->products(), &PagedLoader::appended, this, &ProductGrid::render);
    // The holder awaits this hook, which answers from the confirm dialog in askReset().
    state_->ask = [this] { return askReset(); };
    retranslate();
}

ProductGrid::~ProductGrid() { debouncer_->cancel(); }

void ProductGrid::retranslate() {
    search_->setPlaceholderText(translate(QStringLiteral("search_products")));
    list_->setAccessibleName(translate(QStringLiteral("products")));
    emptyText_->setText(translate(QStringLiteral("no_products_found")));
    {
        // Emptying the combo makes its count differ from the items, so render() refills it with
        // newly translated labels. With no items the count stays 0 and nothing is refilled.
        const QSignalBlocker block(priceGroup_);
        priceGroup_->clear();
    }
    render();
}

void ProductGrid::render() {
    const bool located = state_->isLocationSelected();
    search_->setEnabled(located);
    // While the field has focus it is left as typed, so render() never overwrites text mid-edit.
    if (search_->text() != state_->searchText() && !search_->hasFocus()) search_->setText(state_->searchText());
    // A pending debounced search means the text was just typed, so it is kept until that search
    // runs.
    if (state_->searchText().isEmpty() && !search_->text().isEmpty() && !debouncer_->isPending()) search_->clear();
    priceGroup_->setVisible(state_->showsPriceGroupChoice());
    {
        const QSignalBlocker block(priceGroup_);
        const auto &items = state_->priceGroupItems();
        // The combo is refilled only when the item count changes. Labels that change at the same
        // count rely on retranslate() having emptied it.
        if (priceGroup_->count() != items.size()) {
            priceGroup_->clear();
            for (const auto &e : items) priceGroup_->addItem(translate(e.label), e.value);
        }
        // findData gives -1 when no entry holds the holder's value, which leaves the combo with no
        // current entry.
        priceGroup_->setCurrentIndex(priceGroup_->findData(state_->usePriceGroup()));
    }
    // Without a branch the grid asks for one; with one the frame follows
    // the holder (its first page, the tiles, or nothing in stock).
    const QString prompt = located ? QString() : translate(QStringLiteral("pos_choose_branch"));
    // The prompt is set only when it changes, so an unchanged frame is not reset on every render.
    if (frame_->prompt() != prompt) frame_->setPrompt(prompt, QStringLiteral("map_pin"));
    // Every tile's text is asked for again from the role callback below.
    list_->pagedModel()->refreshAll();
}

// What the grid shows when the search matches no product.
void ProductGrid::buildEmptyView() {
    emptyView_ = new QWidget(this);
    auto *emptyColumn = new QVBoxLayout(emptyView_);
    emptyColumn->addStretch(1);
    emptyIcon_ = new QLabel(emptyView_);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    // The pixmap is drawn once, at the device pixel ratio in effect when the grid is built.
    emptyIcon_->setPixmap(AppIcons::pixmap(QStringLiteral("hourglass"), 48, AppTheme::roles().emptyIcon, devicePixelRatioF()));
    emptyText_ = new QLabel(emptyView_);
    emptyText_->setObjectName(QStringLiteral("noProductsText"));
    emptyText_->setAlignment(Qt::AlignCenter);
    AppTheme::setText(emptyText_, AppTheme::roles().emptyText, 16, 600);
    emptyColumn->addWidget(emptyIcon_);
    emptyColumn->addWidget(emptyText_);
    emptyColumn->addStretch(2);
}

// The tiles: three a row, each the product's picture, name, price and stock.
void ProductGrid::buildTiles() {
    list_ = new PagedListView(
        state_->products(),
        [this](const Json &row, int, int role) -> QVariant {
            const auto name = [&] { return Bidi::own(ProductModel::shownName(jsonText(row, "display_name"))); };
            // A missing or unreadable unit_price shows as a formatted empty Money.
            const auto price = [&] { return Helper::formatAmount(jsonMember(row, "unit_price")).value_or(Helper::formatAmount(Money())); };
            const auto stock = [&] {
                // "-" appears only when enable_stock reads exactly 0. A missing stock_available
                // shows as "0".
                if (jsonInt(row, "enable_stock") == std::optional<qint64>(0)) return QStringLiteral("-");
                return Helper::formatQuantity(jsonMember(row, "stock_available")).value_or(QStringLiteral("0"));
            };
            switch (role) {
            case ProductRoles::Name: return name();
            case ProductRoles::PriceText: return price();
            case ProductRoles::StockText: return stock();
            case ProductRoles::ImageUrl: return jsonText(row, "product_image_url");
            // Grid tiles never show the added mark.
            case ProductRoles::Added: return false;
            case Qt::AccessibleTextRole:  // what the tile shows
                // The tile's three texts in one line, for example "name, price, stock: count",
                // with the stock label translated.
                return name() + QStringLiteral(", ") + price() + QStringLiteral(", ") + translate(QStringLiteral("stock")) +
                       QStringLiteral(": ") + stock();
            default: return {};
            }
        },
        this);
    list_->setObjectName(QStringLiteral("posProductList"));
    list_->setFrameShape(QFrame::NoFrame);
    // The tiles flow left to right and wrap, stay in place, and are laid out again when the
    // viewport resizes. Nothing is selectable, but the current index still tracks the keyboard.
    list_->setViewMode(QListView::IconMode);
    list_->setFlow(QListView::LeftToRight);
    list_->setWrapping(true);
    list_->setMovement(QListView::Static);
    list_->setResizeMode(QListView::Adjust);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::StrongFocus);
    AppTheme::setRole(list_, "transparent");
    list_->viewport()->setAutoFillBackground(false);
    delegate_ = new ProductItemDelegate(list_);
    // Grid mode. The tile size is pushed to the delegate by layoutTiles().
    delegate_->setGrid(true);
    list_->setItemDelegate(delegate_);
}

QCoro::Task<> ProductGrid::pickPriceGroup(int index) {
    // A negative index carries no entry. The items' data are booleans, which is why toBool() reads
    // the group choice.
    if (index < 0) co_return;
    const bool value = priceGroup_->itemData(index).toBool();
    co_await state_->choosePriceGroup(value);
}

QCoro::Task<std::optional<bool>> ProductGrid::askReset() {
    const QString title = translate(QStringLiteral("change_selling_price_group"));
    const QString body = translate(QStringLiteral("all_items_in_cart_will_be_remove"));
    const QString no = translate(QStringLiteral("no")), yes = translate(QStringLiteral("yes"));
    // The dialog's answer is handed back to the holder unchanged.
    const std::optional<bool> answer = co_await ConfirmDialog::ask(window(), title, body, no, yes);
    co_return answer;
}

void ProductGrid::layoutTiles() {
    // For a 400-pixel viewport: (400 - 1) / 3 = 133. For 300 pixels the result is 99, which is
    // raised to 120, so only two tiles fit per row.
    const int cell = qMax(120, (list_->viewport()->width() - 1) / kColumns);
    const int imageH = int(MySize::size120);
    // The height is the larger of the width divided by 1.3 (133 gives 102) and the image height
    // plus 96 for the texts below it.
    const QSize tile(cell, qMax(int(cell / 1.3), imageH + 96));
    delegate_->setTileSize(tile);
    // The grid size is set only when it changes, so a resize that keeps the same tile leaves the
    // layout alone.
    if (list_->gridSize() != tile) list_->setGridSize(tile);
}

bool ProductGrid::focusTiles() {
    QAbstractItemModel *model = list_->model();
    // An empty model, or a frame showing the spinner, the empty view or the prompt, leaves the
    // focus where it is.
    if (model->rowCount() == 0 || !list_->isVisible()) return false;
    list_->setCurrentIndex(model->index(0, 0));
    list_->scrollTo(model->index(0, 0));
    list_->setFocus(Qt::TabFocusReason);
    return true;
}

bool ProductGrid::eventFilter(QObject *watched, QEvent *event) {
    // The resize event is not consumed, so the view still handles it.
    if (watched == list_->viewport() && event->type() == QEvent::Resize) layoutTiles();
    if (event->type() == QEvent::KeyPress && (watched == search_ || watched == list_)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // With no tile to focus, focusTiles() returns false and the Down key goes on to the field.
        if (watched == search_ && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) return focusTiles();
        if (watched == list_ && key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier && search_->isEnabled()) {
            const QModelIndex current = list_->currentIndex();
            // Up returns to the field when there is no current tile or the current one sits on the
            // first row, judged by its top edge against the first tile's top. Otherwise the view
            // moves up a row as usual.
            if (!current.isValid() || list_->visualRect(current).top() <= list_->visualRect(list_->model()->index(0, 0)).top()) {
                search_->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProductGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The layout is deferred to the event loop, so it reads the viewport width after the layouts
    // have settled.
    QTimer::singleShot(0, this, &ProductGrid::layoutTiles);
}
#include "moc_product_grid.cpp"
