/*
 * Holds the purchase product picker's state for one location. Products arrive a page at a time
 * through a PagedLoader whose reader is readPage. readPage drops products that cannot be bought
 * and passes on the raw JSON rows it keeps. onAppended parses each appended row into records_, so
 * a record's index is the loader's row index. The chosen quantities are keyed by that same index
 * in selection_, which is why getProducts clears both before reading again. Every state change
 * goes through emitState, which ignores it once the holder is closed.
 */
#include "states/product_selection_cubit.h"
#include "apis/products_service.h"
#include "helpers/helper.h"
#include "locale/my_localizations.h"
#include <QDebug>
#include <QPointer>

namespace {
// Sets the loader's page size. readPage also uses it to guess whether more pages follow when the
// reply has no "meta".
constexpr int kPageSize = 10;

// The first variation of the first product variation, when there is one.
const product_list::Variations *firstVariation(const product_list::Data &p) {
    // Returns a pointer into p itself, so the pointer is only usable while that product record
    // lives.
    if (!p.productVariations || p.productVariations->isEmpty()) return nullptr;
    const auto &variations = p.productVariations->first().variations;
    if (!variations || variations->isEmpty()) return nullptr;
    return &variations->first();
}

bool isNumber(const std::optional<QString> &text) {
    // Surrounding whitespace is ignored: " 12.5 " counts as a number, while an absent value or
    // "abc" does not.
    if (!text) return false;
    bool ok = false;
    text->trimmed().toDouble(&ok);
    return ok;
}
}  // namespace

ProductSelectionCubit::ProductSelectionCubit(int locationId, QObject *parent)
    : StateHolder(parent), locationId_(locationId),
      loader_(PagedLoader::numbered(kPageSize, [this](const PagedLoader::Request &r) { return readPage(r); }, this)) {
    // The status frame mirrors the loader. Its retry starts over from the first page through
    // getProducts, which also drops the current choices.
    status()->follow(loader_);
    status()->setRetry([this] { getProducts(); });
    connect(loader_, &PagedLoader::appended, this, &ProductSelectionCubit::onAppended);
    connect(loader_, &PagedLoader::failed, this, [this](const QString &message) {
        // A next page number above 1 marks the failure as one on a further page, so the rows read
        // before stay shown.
        emitState(ProductsGetDataFailedState{message, loader_->nextPage() > 1});
    });
    connect(loader_, &PagedLoader::pageRead, this, [this](int added) {
        emitState(ProductsGetDataSuccessState{});
        // A page whose products were all left out shows nothing to scroll
        // past: the next one is read at once.
        if (added == 0 && hasMore()) loader_->loadMore();
    });
}

ProductSelectionCubit::~ProductSelectionCubit() { close(); }

void ProductSelectionCubit::close() {
    // The holder is closed before the loader, so any state the loader's shutdown might trigger is
    // dropped by emitState.
    StateHolder::close();
    loader_->close();
}

void ProductSelectionCubit::emitState(ProductSelectionState state) {
    if (isClosed()) return;
    state_ = std::move(state);
    publish();
}

void ProductSelectionCubit::getProducts() {
    records_.clear();
    // The choices are kept by row index, so once the rows are read again the old indices would
    // point at other products.
    selection_.clear();
    emitState(ProductsGetDataLoadingState{});
    loader_->reload();
}

bool ProductSelectionCubit::hasMore() const { return loader_->isStarted() && !loader_->atEnd(); }

QCoro::Task<PagedLoader::Page> ProductSelectionCubit::readPage(PagedLoader::Request request) {
    ProductsService service;
    const ApiResponse response = co_await service.getProducts(locationId_, request.page);
    // A request that was superseded while the reply was awaited is not read any further.
    if (request.stale()) co_return PagedLoader::Page::failed(QString());
    const ProductsService::Page read = ProductsService::readPage(response);
    if (!read.page) {
        qWarning().noquote() << "Product page" << request.page << "of location" << locationId_
                             << "not read:" << read.error;
        // A 200 reply that could not be parsed is a broken reply carrying the parser's error, and
        // the user sees the translated "unreadable" text. Any other failure keeps the transport
        // failure, and the user sees the reader's error.
        const bool answered = response.response && response.response->status == 200;
        // The reason goes to the frame (a first page) and to the notice.
        PagedLoader::Page failed =
            PagedLoader::Page::failed(answered ? LoadFailure::brokenReply(read.error) : response.loadFailure());
        failed.error = answered ? translate(QStringLiteral("server_reply_unreadable")) : read.error;
        co_return failed;
    }
    // The raw "data" array is indexed in step with the parsed list, so each kept row is the
    // server's own JSON entry at the same position.
    const Json sent = jsonMember(response.data(), "data");
    Json rows = Json::array();
    const auto &products = read.page->data;
    for (qsizetype i = 0; products && i < products->size(); ++i) {
        const product_list::Data &p = products->at(i);
        const product_list::Variations *v = firstVariation(p);
        if (!v || !isNumber(v->defaultPurchasePrice)) {
            qWarning().noquote() << "Product" << (p.id ? QString::number(*p.id) : QStringLiteral("without id"))
                                 << "left out of the picker: no first variation or no purchase price";
            continue;
        }
        rows.push_back(sent[size_t(i)]);
    }
    PagedLoader::Page page = PagedLoader::Page::of(std::move(rows));
    // The reply's "meta" tells whether more follow; without it a full page may have more.
    page.more = PagedLoader::Page::moreByMeta(jsonMember(response.data(), "meta"))
                    .value_or(products && products->size() >= kPageSize);
    co_return page;
}

void ProductSelectionCubit::onAppended(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        // A row that fails to parse still appends an empty record, so records_ stays aligned with
        // the loader's rows.
        std::optional<product_list::Data> p = product_list::Data::fromJson(loader_->rowAt(i));
        records_.append(p ? std::move(*p) : product_list::Data{});
    }
}

QString ProductSelectionCubit::name(int row) const { return product(row).name.value_or(QString()); }

QString ProductSelectionCubit::priceText(int row) const {
    const product_list::Variations *v = firstVariation(product(row));
    const QString price = v ? v->defaultPurchasePrice.value_or(QString()) : QString();
    // An amount the helper cannot format is shown as the raw text, and an empty one when there is
    // no price.
    return Helper::formatAmount(Json(price.toStdString())).value_or(price);
}

QString ProductSelectionCubit::stockText(int row) const {
    const product_list::Variations *v = firstVariation(product(row));
    // A product with no location details shows a stock of 0.
    QString stock = QStringLiteral("0");
    if (v && v->variationLocationDetails && !v->variationLocationDetails->isEmpty())
        stock = v->variationLocationDetails->first().qtyAvailable.value_or(QStringLiteral("0"));
    return Helper::formatQuantity(stock).value_or(stock);
}

QString ProductSelectionCubit::imageUrl(int row) const { return product(row).imageUrl.value_or(QString()); }

// The stock text is read the same way as in stockText. For example, "7.6" gives 7 and a text that
// is no number gives no limit.
std::optional<qint64> ProductSelectionCubit::stockLimit(int row) const {
    const product_list::Variations *v = firstVariation(product(row));
    QString stock = QStringLiteral("0");
    if (v && v->variationLocationDetails && !v->variationLocationDetails->isEmpty())
        stock = v->variationLocationDetails->first().qtyAvailable.value_or(QStringLiteral("0"));
    bool ok = false;
    const double value = stock.trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
    // A part unit in stock cannot be bought whole: the whole units count.
    return qint64(std::floor(value));
}

void ProductSelectionCubit::increaseProductQuantity(int row) {
    // Rows outside the loaded records are ignored. The stock limit is not checked here.
    if (row < 0 || row >= count()) return;
    bool found = false;
    for (auto &entry : selection_)
        if (entry.first == row) {
            ++entry.second;
            found = true;
        }
    // Entries are only added when the row is not found, so each row appears at most once and keeps
    // its first-chosen place.
    if (!found) selection_.append({row, 1});
    emitState(ProductsIncreaseQuantityState{});
}

void ProductSelectionCubit::decreaseProductQuantity(int row) {
    for (qsizetype i = 0; i < selection_.size(); ++i)
        if (selection_[i].first == row) {
            // A quantity that drops to 0 removes the entry. Decreasing a row that was never chosen
            // changes nothing and emits no state.
            if (--selection_[i].second <= 0) selection_.removeAt(i);
            emitState(ProductsDecreaseQuantityState{});
            return;
        }
}

int ProductSelectionCubit::selectedProductQuantity(int row) const {
    for (const auto &entry : selection_)
        if (entry.first == row) return entry.second;
    return 0;
}

PurchasesParameters::Products ProductSelectionCubit::selection() const {
    PurchasesParameters::Products out;
    // This relies on every chosen row still existing in records_, which holds because getProducts
    // clears both lists together.
    for (const auto &[row, quantity] : selection_) out.append({product(row), quantity});
    return out;
}
#include "moc_product_selection_cubit.cpp"
