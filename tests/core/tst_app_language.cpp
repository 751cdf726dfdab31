// The chosen language: restored at start, stored at each change, listeners told.
#include "test_env.h"
#include "test_registry.h"
#include "locale/app_language.h"
#include "platform/preferences.h"
#include <QSignalSpy>
#include <QTest>

class AppLanguageTest : public QObject {
    Q_OBJECT
private slots:
    // QTest runs init before every test function, so each case begins from TestEnv::reset() and
    // none sees preferences written by an earlier one.
    void init() { TestEnv::reset(); }

    void firstStartStoresEnglish() {
        AppLanguage language;
        // The spy is attached before fetchLocale, so any emission during the restore would be
        // counted; zero means storing the English default at first start is not reported as a
        // change.
        QSignalSpy told(&language, &AppLanguage::changed);
        language.fetchLocale();
        QCOMPARE(language.appLocale(), QString("en"));
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("en"));
        QCOMPARE(told.count(), 0);
    }

    void storedLanguageIsRestored_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("ar") << "ar";
        // A code outside the known set is neither replaced nor rewritten: appLocale returns it and
        // the stored value stays "xx".
        QTest::newRow("unsupported stays as stored") << "xx";
    }
    void storedLanguageIsRestored() {
        QFETCH(QString, stored);
        Preferences::setString("language_code", stored);
        AppLanguage language;
        language.fetchLocale();
        QCOMPARE(language.appLocale(), stored);
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>(stored));
    }

    void changeStoresAndTells() {
        AppLanguage language;
        language.fetchLocale();
        // Attached after fetchLocale so that only the emission from changeLanguage is counted,
        // giving exactly one.
        QSignalSpy told(&language, &AppLanguage::changed);
        language.changeLanguage("fr", "fr");
        QCOMPARE(language.appLocale(), QString("fr"));
        QCOMPARE(told.count(), 1);
        QCOMPARE(Preferences::getString("language_code"), std::optional<QString>("fr"));
        QCOMPARE(Preferences::getString("countryCode"), std::optional<QString>(""));
        // a restart finds French again
        AppLanguage again;
        // A fresh instance has nothing but the stored preference to read from, so finding "fr"
        // here shows the change was written through.
        again.fetchLocale();
        QCOMPARE(again.appLocale(), QString("fr"));
    }

    void changeToCurrentDoesNothing() {
        Preferences::setString("language_code", "de");
        AppLanguage language;
        language.fetchLocale();
        QSignalSpy told(&language, &AppLanguage::changed);
        // Here countryCode stays unset, unlike the real change above, which wrote it as an empty
        // string; that shows the call returned before writing anything.
        language.changeLanguage("de");
        QCOMPARE(told.count(), 0);
        QCOMPARE(Preferences::getString("countryCode"), std::nullopt);  // nothing written
    }

    void direction_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("rtl");
        // isRightToLeft is static, so no instance or fetchLocale is needed; among these rows only
        // "ar" expects true.
        for (const char *c : {"en", "de", "fr", "es", "tr", "id", "my", "be", "ch", "it"}) QTest::newRow(c) << c << false;
        QTest::newRow("ar") << "ar" << true;
    }
    void direction() {
        QFETCH(QString, code);
        QFETCH(bool, rtl);
        QCOMPARE(AppLanguage::isRightToLeft(code), rtl);
    }
};

TILLVORO_TEST(AppLanguageTest, "app_language")
#include "tst_app_language.moc"
