// The office tools' store: the company's one row of requisites and the settings written together.
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"

#include <QtTest>

namespace {

void set_clock(const char* stamp)
{
    clock_seam::set_fixed_now(QDateTime::fromString(QString::fromLatin1(stamp), "yyyy-MM-dd HH:mm:ss"));
}

const QList<QPair<QString, QString>> kNewSettings = {
    {"theme", "dark"},
    {"salary_percentage", "20"},
    {"oil_change_interval", "40000"},
    {"income_categories", "Рейсы"},
    {"expense_categories", "Топливо"},
    {"tax_categories", "НДС"},
    {"enable_notifications", "0"},
    {"show_important_events_once", "1"},
};

} // namespace

class StoreOfficeTest : public QObject
{
    Q_OBJECT

private slots:
    void company_info_is_one_row();
    void company_info_failure_keeps_the_row();
    void settings_are_stored_together();
    void settings_failure_half_way_changes_none();
};

void StoreOfficeTest::company_info_is_one_row()
{
    TestHome home;
    auto& db = home.db();
    QVERIFY(db.get_company_info().isEmpty());

    set_clock("2025-03-01 14:05:09");
    db.save_company_info({{"short_name", "ООО «Рейс»"}, {"inn", "7701"}});
    QCOMPARE(count_rows(db.db_path(), "company_info"), 1);
    Record company = db.get_company_info();
    QCOMPARE(company.text("short_name"), QString("ООО «Рейс»"));
    QVERIFY(company.is_null("director")); // a column left out of the map is not written
    QCOMPARE(company.text("created_at"), QString("2025-03-01 14:05:09"));
    QCOMPARE(company.text("updated_at"), QString("2025-03-01 14:05:09"));

    // The second save updates that row: cleared fields become empty text, the creation stamp stays.
    set_clock("2025-04-02 09:00:00");
    db.save_company_info({{"short_name", ""}, {"inn", "770100000001"}, {"director", "Петров П. П."}});
    QCOMPARE(count_rows(db.db_path(), "company_info"), 1);
    company = db.get_company_info();
    QVERIFY(!company.is_null("short_name"));
    QCOMPARE(company.text("short_name"), QString());
    QCOMPARE(company.text("inn"), QString("770100000001"));
    QCOMPARE(company.text("director"), QString("Петров П. П."));
    QCOMPARE(company.text("created_at"), QString("2025-03-01 14:05:09"));
    QCOMPARE(company.text("updated_at"), QString("2025-04-02 09:00:00"));

    // A row added behind the program's back is never the one read or written.
    run_sql(db.db_path(), "INSERT INTO company_info (short_name) VALUES ('second')");
    db.save_company_info({{"short_name", "ООО «Рейс-2»"}});
    QCOMPARE(db.get_company_info().text("short_name"), QString("ООО «Рейс-2»"));
    Connection c(db.db_path());
    QCOMPARE(c.scalar("SELECT short_name FROM company_info WHERE short_name = 'second'").toString(), QString("second"));
}

void StoreOfficeTest::company_info_failure_keeps_the_row()
{
    TestHome home;
    auto& db = home.db();
    db.save_company_info({{"short_name", "ООО «Рейс»"}});
    run_sql(db.db_path(),
            "CREATE TRIGGER refuse BEFORE UPDATE ON company_info BEGIN SELECT RAISE(ABORT, 'запись запрещена'); END");
    try {
        db.save_company_info({{"short_name", "другое"}});
        QFAIL("the save should fail");
    } catch (const std::exception& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("запись запрещена"));
    }
    QCOMPARE(db.get_company_info().text("short_name"), QString("ООО «Рейс»"));
    QCOMPARE(count_rows(db.db_path(), "company_info"), 1);
}

void StoreOfficeTest::settings_are_stored_together()
{
    TestHome home;
    auto& db = home.db();
    run_sql(db.db_path(), "DELETE FROM settings WHERE key = 'tax_categories'");
    db.set_settings(kNewSettings);
    QMap<QString, QString> expected;
    for (const auto& pair : kNewSettings)
        expected.insert(pair.first, pair.second);
    QCOMPARE(all_settings(db), expected);
    // Empty text is a value, not a missing row.
    db.set_settings({{"income_categories", ""}});
    QCOMPARE(db.get_setting("income_categories", "fallback"), QString());
}

void StoreOfficeTest::settings_failure_half_way_changes_none()
{
    TestHome home;
    auto& db = home.db();
    const QMap<QString, QString> before = all_settings(db);
    QCOMPARE(before.size(), 8);
    // The fifth key of the dialog's order fails: the four written before it must not stay.
    run_sql(db.db_path(),
            "CREATE TRIGGER refuse_expenses BEFORE INSERT ON settings WHEN NEW.key = 'expense_categories' "
            "BEGIN SELECT RAISE(ABORT, 'запись запрещена'); END");
    try {
        db.set_settings(kNewSettings);
        QFAIL("the save should fail");
    } catch (const std::exception& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains("запись запрещена"));
    }
    QCOMPARE(all_settings(db), before);
    // The file is not left locked: a later write goes through.
    db.set_setting("theme", "dark");
    QCOMPARE(db.get_setting("theme", ""), QString("dark"));
}

QTEST_GUILESS_MAIN(StoreOfficeTest)
#include "store_office_test.moc"
