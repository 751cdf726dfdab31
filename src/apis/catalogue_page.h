#pragma once
// The pages of the server's variation list, read by one JSON parser kept for
// a whole download and handed record by record, value by value, to the
// writer of the rows: no tree of the page and no copy of its values.
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

// A value as it is bound to a column, kept as the JSON value arrived:
// numbers and texts as they are (the REAL and INTEGER columns turn numeric
// texts into numbers), true and false as 1 and 0, lists and maps as their
// JSON text. A text points into the reader's buffers and lasts until the
// writer's call that received it returns.
struct SqlValue {
    enum class Kind : unsigned char { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    long long integer = 0;
    double real = 0;
    std::string_view text;
};

// Takes the rows of a page in the order they are stored: for each record
// its product_locations rows (for the first record of a product on the
// page), its stock rows, then its variations row. A false return stops the
// page.
class CatalogueRowWriter {
public:
    // The columns of "variations" after its id, in the order they are bound.
    static constexpr int columnCount = 20;
    static const std::array<const char *, columnCount> &columnNames();

    virtual ~CatalogueRowWriter() = default;
    virtual bool location(const SqlValue &productId, const SqlValue &locationId) = 0;
    virtual bool stock(const SqlValue &productId, const SqlValue &variationId, const SqlValue &locationId,
                       double quantity) = 0;
    virtual bool variation(const std::array<SqlValue, columnCount> &columns) = 0;
};

class CataloguePageReader {
public:
    CataloguePageReader();
    ~CataloguePageReader();
    CataloguePageReader(const CataloguePageReader &) = delete;
    CataloguePageReader &operator=(const CataloguePageReader &) = delete;

    // Reads a reply's JSON text (UTF-8) and checks every record of its
    // "data" list. False when the text is not JSON or holds no "data" list.
    // A key given twice counts with its last value. The page is kept until
    // the next read.
    bool read(const QByteArray &utf8);
    // The same in two steps: the text read (its "links" and "meta" known,
    // the records not yet checked), then the records checked, so the pages
    // after it can be asked for in between.
    bool readWithoutChecks(const QByteArray &utf8);
    void checkRecords();

    // links.next and meta.last_page of a reply's text, by the rules of the
    // read, found by a pass over the text's structure that reads none of its
    // records: the pages after the first can be asked for before it is read
    // (the first read of a 3,000-record page takes 20 to 40 ms, most of it
    // the first touch of its memory; this pass a few). Nothing when the text
    // is not a JSON object. The read that follows gives the same paging.
    struct Paging {
        std::optional<QString> next;
        std::optional<int> lastPage;
        bool operator==(const Paging &) const = default;
    };
    std::optional<Paging> peekPaging(const QByteArray &utf8);

    // links.next of the page read, when it is a text.
    const std::optional<QString> &next() const;
    // meta.last_page of the page read, when it is a whole number from 1 on:
    // the number of pages the list had when the server made this page.
    std::optional<int> lastPage() const;
    // The first record that cannot be stored (counted from 1) and why; 0
    // when every record can (only then may the page be written).
    int rejectedRecord() const;
    const QString &problem() const;
    // Entries of product_locations that name no branch (no map, or no id),
    // over the records whose branches are written.
    int locationsWithoutId() const;

    // Hands the rows of the page read to the writer (a page without a
    // rejected record). False when the writer refused a row.
    bool write(CatalogueRowWriter &writer);

private:
    struct State;
    std::unique_ptr<State> d;
};
