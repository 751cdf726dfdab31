// Every amount a back-office screen shows is in the business's one form:
// its currency's symbol on its side, one blank, the figures grouped with
// exactly the business's decimals; no other currency's sign. Read from what
// the screens show, for two currencies at three precisions.
#include "screen_driver.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "test_registry.h"
#include "apis/system.h"
#include "helpers/helper.h"
#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace {
// The labels of the page that show an amount (they hold the symbol).
QStringList amountTexts(QWidget *page, const QString &symbol) {
    QStringList out;
    if (!page) return out;
    for (QLabel *l : page->findChildren<QLabel *>()) {
        QString text = l->text();
        text.remove(QRegularExpression(QStringLiteral("[\u2066-\u2069\u202A-\u202E]")));
        // (the symbol alone beside an amount field is no amount)
        if (l->isVisible() && text.contains(symbol) && text.trimmed() != symbol) out << text;
    }
    return out;
}

// Where the text holds the symbol, the one form of an amount is there.
QString wrongForm(const QString &text, const QString &symbol, bool after, int precision) {
    const QString figures = QStringLiteral("-?\\d{1,3}(?:,\\d{3})*") +
                            (precision > 0 ? QStringLiteral("\\.\\d{%1}").arg(precision) : QString());
    const QString sym = QRegularExpression::escape(symbol);
    const QRegularExpression form(after ? QStringLiteral("(?<![\\d.,])") + figures + QStringLiteral(" ") + sym
                                        : sym + QStringLiteral(" ") + figures + QStringLiteral("(?![\\d.,]\\d)"));
    const int symbols = int(text.count(symbol));
    int found = 0;
    for (auto it = form.globalMatch(text); it.hasNext(); it.next()) ++found;
    return found == symbols ? QString() : text;
}
}  // namespace

class AmountFormTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ScreenFixture::finish(); }

    void everyScreen_data() {
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("placement");
        for (int precision : {0, 2, 3}) {
            QTest::addRow("%d euro before", precision) << precision << QString::fromUtf8("€") << "before";
            QTest::addRow("%d koruna after", precision) << precision << QString::fromUtf8("Kč") << "after";
        }
    }
    void everyScreen() {
        QFETCH(int, precision);
        QFETCH(QString, symbol);
        QFETCH(QString, placement);
        QVERIFY(ScreenFixture::start(ScreenFixture::UserAndCatalogue));
        Json &business = TestEnv::backend().data("business");
        business["currency_precision"] = precision;
        business["currency_symbol_placement"] = placement.toStdString();
        business["currency"]["symbol"] = symbol.toStdString();
        QVERIFY(QCoro::waitFor(SystemApi::store()).ok);
        Helper::currencyPrecisionSetting = precision;
        QCOMPARE(Helper::currencyForm().symbol, symbol);
        const bool after = placement == "after";
        // Each screen with the amounts it shows at least: the dashboard's
        // three amount tiles, a purchase's total, the stock value, the
        // expense summary's four lines, the report's figures.
        const QList<QPair<const char *, int>> screens = {
            {"/layout", 3}, {"/purchases", 1}, {"/ProductStockReport", 1}, {"/expense", 4}, {"/ProfitLossReport", 3}};
        for (const auto &[route, least] : screens) {
            ScreenDriver d;
            QVERIFY(d.open(route));
            QWidget *page = d.navigator()->currentPage();
            QTRY_VERIFY2_WITH_TIMEOUT(amountTexts(page, symbol).size() >= least,
                                      qPrintable(QString(route) + ": " + amountTexts(page, symbol).join(" | ")), 15000);
            QVERIFY(TestEnv::settle());
            const QStringList shown = amountTexts(page, symbol);
            for (const QString &text : shown)
                QVERIFY2(wrongForm(text, symbol, after, precision).isEmpty(), qPrintable(QString(route) + ": " + text));
            for (QLabel *l : page->findChildren<QLabel *>())
                QVERIFY2(!l->text().contains('$'), qPrintable(QString(route) + ": " + l->text()));
        }
    }
};

TILLVORO_TEST(AmountFormTest, "amount_form")
#include "tst_amount_form.moc"
