// The overview tab, the start-up notice of important events and the salary dialogs.
#include "app/main_window.h"
#include "dashboard/important_events.h"
#include "dashboard/overview_models.h"
#include "finance/salary_dialogs.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

// Pins "today" for the whole suite, because the expected texts hold literal dates. The default
// period 2025-02-10 to 2025-03-10 and the seven-day event window up to 2025-03-17 both follow from
// it, so moving this date means recalculating those literals.
const QDate kToday(2025, 3, 10);

// Adds a vehicle with the fields the tests need and returns its record id, which callers pass on
// as vehicle_id. The extra fields are set after the defaults, so a test can add deadlines such as
// osago_date without repeating the rest.
qint64 vehicle(DatabaseManager& db, const QString& plate, qint64 mileage, FieldMap extra = {})
{
    FieldMap f{{"license_plate", plate}, {"brand", "KAMAZ"}, {"model", "5490"}, {"current_mileage", mileage}};
    for (const auto& e : extra.entries())
        f.set(e.first, e.second);
    return db.add_record("vehicles", f);
}

// Records an oil change with an interval of 38000 km. The interval counts from the mileage of the
// change, so a change at 100000 km plans the next one for 138000 km; the oil texts expected below
// rest on that sum.
void oil(DatabaseManager& db, qint64 v, int mileage)
{
    db.add_record("oil_changes", {{"date", "2025-01-01"}, {"vehicle_id", v}, {"mileage", mileage}, {"next_change_km", 38000}});
}

// Reads a cell as text so that contents and colours can be compared alike. Brushes come back as
// upper-case "#RRGGBB", with "-" when the model gives no brush, which keeps "no colour" apart from
// black. An invalid value in another role becomes an empty string.
QString cell(const QAbstractItemModel* m, int row, int column, int role = Qt::DisplayRole)
{
    const QVariant v = m->data(m->index(row, column), role);
    if (role == Qt::ForegroundRole || role == Qt::BackgroundRole)
        return v.isValid() ? v.value<QBrush>().color().name().toUpper() : QString("-");
    return v.toString();
}

} // namespace

// Drives the real main window and dialogs against a fresh TestHome database per test. The usual
// order is to write records, build the window, then compare what it shows. Where messages or
// dialogs are expected, a MessageRecorder collects the former and a DialogDriver answers the
// latter from handlers queued beforehand, so these must be in place before the action that opens
// them.
class UiDashboardTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so the clock is
    // already fixed when a test builds its window.
    void init() { clock_seam::set_fixed_now(QDateTime(kToday, QTime(9, 0))); }
    // Runs after a failed test as well, so the fixed time does not leak past the test that needed
    // it.
    void cleanup() { clock_seam::use_real_clock(); }

    void overview_layout();
    void overview_figures_and_lists();
    void overview_recomputes_on_date_change();
    void event_colours_data();
    void event_colours();
    void important_events_text();
    void important_events_at_start();
    void long_notice_stays_on_the_screen();
    void salary_for_all_drivers();
    void salary_for_one_driver_needs_a_row();
    void salary_percentage_text();
    void failing_recompute_is_reported();
    void overview_follows_the_changes_that_count_data();
    void overview_follows_the_changes_that_count();
    void failing_overview_recompute_is_reported();
    void overview_follows_oil_changes_and_driver_dates();
    void overview_lists_show_whole_texts();
};

// Checks the overview as it is built over an empty database: default period, card positions and
// styles, quick-access buttons and table headers.
void UiDashboardTest::overview_layout()
{
    TestHome home;
    MainWindow w;
    QCOMPARE(w.tab_widget->tabText(0), QString("📊 Обзор"));
    // With today at 2025-03-10 the period opens 28 days back, which is also the same day of the
    // previous month, and it ends today.
    QCOMPARE(w.overview_start_date->date(), QDate(2025, 2, 10));
    QCOMPARE(w.overview_end_date->date(), kToday);

    // Titles and field keys are parallel lists: entry i in both describes the same card, and i
    // also gives its place in the grid. A new card has to go into both lists at the same position.
    const QStringList titles = {"💰 Доходы", "💸 Расходы (без налогов)", "⛽ Дизельное топливо",
                                "🏢 Инфраструктура", "📈 Прибыль (с налогами)", "📊 Рентабельность",
                                "💼 Налоги", "🚚 Активных ТС", "⏰ Событий сегодня"};
    const QStringList fields = {"total_income", "total_expense", "diesel_expense", "total_infrastructure", "total_profit",
                                "rentability", "total_taxes", "active_vehicles", "events_today"};
    QCOMPARE(w.stat_cards.size(), 9);
    for (int i = 0; i < 9; ++i) {
        QLabel* value = w.stat_cards.value(fields[i]);
        // A failed check returns from the test here, so the parent lookups below never run on a
        // null label.
        QVERIFY2(value, qPrintable(fields[i]));
        // The lookup climbs from the value label to its frame and from there to the grid that lays
        // the frames out. Putting another widget between label and frame, or between frame and
        // grid, would break these casts.
        auto* frame = qobject_cast<QFrame*>(value->parentWidget());
        auto* grid = qobject_cast<QGridLayout*>(frame->parentWidget()->layout());
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(frame), &row, &column, &rs, &cs);
        // Cards fill three columns row by row. For example i = 5, the profitability card, belongs
        // in column 5 % 3 = 2 and row 5 / 3 = 1.
        QCOMPARE(QPoint(column, row), QPoint(i % 3, i / 3));
        // findChildren returns direct children in the order they were added, so the title label
        // has to be created before the value label.
        QCOMPARE(frame->findChildren<QLabel*>().first()->text(), titles[i]);
        QVERIFY(frame->styleSheet().endsWith("border-radius: 10px; padding: 5px;"));
    }
    // The loop compares just the shared end of the style, since the colours differ between cards;
    // this one card is compared in full.
    QCOMPARE(w.stat_cards.value("total_income")->parentWidget()->styleSheet(),
             QString("background-color: #E8F5E9; border: 2px solid #4CAF50; border-radius: 10px; padding: 5px;"));

    QStringList buttons;
    // The tooltip is appended in brackets only when there is one, so a button that gains or loses
    // its shortcut hint changes the list as surely as a renamed or reordered one.
    for (QPushButton* b : w.findChild<QGroupBox*>("overview_quick_access")->findChildren<QPushButton*>())
        buttons << b->text() + (b->toolTip().isEmpty() ? "" : " [" + b->toolTip() + "]");
    QCOMPARE(buttons, (QStringList{"➕ ТС [Горячая клавиша: Ctrl+N]", "👨 Водитель [Горячая клавиша: Ctrl+D]",
                                   "💰 Доход [Горячая клавиша: Ctrl+I]", "💸 Расход [Горячая клавиша: Ctrl+E]",
                                   "💼 Налог [Горячая клавиша: Ctrl+T]", "🏗️ Инфраструктура",
                                   "📅 Календарь [Горячая клавиша: Ctrl+L]", "🖩 Калькулятор [Горячая клавиша: Ctrl+K]",
                                   "⚙️ Настройки"}));
    QStringList headers;
    for (int c = 0; c < w.operations_model->columnCount(); ++c)
        headers << w.operations_model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Дата", "Тип", "Категория", "ТС", "Сумма"}));
    QCOMPARE(w.events_model->headerData(2, Qt::Horizontal).toString(), QString("ТС/Водитель"));
}

// Follows one small set of records through the cards, the event list and the operations list, with
// amounts chosen so that each sum can be checked by hand.
void UiDashboardTest::overview_figures_and_lists()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Two deadlines fall today on the same vehicle. They give two rows in the event list, while
    // the card for today's events is expected to say 1.
    const qint64 v = vehicle(db, "А001АА77", 0, {{"osago_date", "2025-03-10"}, {"inspection_date", "2025-03-10"}});
    db.add_record("incomes", {{"date", "2025-03-01"}, {"income_type", "Наработка ТС"}, {"vehicle_id", v}, {"amount", 100000.0}});
    db.add_record("expenses", {{"date", "2025-03-02"}, {"category", "Дизельное топливо"}, {"amount", 25000.0}});
    db.add_record("expenses", {{"date", "2025-03-02"}, {"category", "Техобслуживание"}, {"amount", 15000.0}});
    db.add_record("taxes", {{"date", "2025-03-03"}, {"tax_type", "НДС"}, {"amount", 10000.0}});
    db.add_record("infrastructure_expenses", {{"date", "2025-03-10"}, {"category_id", 52}, {"amount", 5000.0}});
    // This cost appears among the operations but in none of the sums: the expense card stays at 25
    // 000 + 15 000 = 40 000 without these 20 000.
    db.add_record("maintenance", {{"date", "2025-03-04"}, {"vehicle_id", v}, {"work_type", "ТО"}, {"work_cost", 20000.0}});

    // Has to exist before the window, because the notice is already shown while the window is
    // being constructed.
    MessageRecorder messages; // the start-up notice lists today's deadlines
    MainWindow w;
    const auto value = [&](const char* f) { return w.stat_cards.value(f)->text(); };
    QCOMPARE(value("total_income"), QString("100 000,00 ₽"));
    QCOMPARE(value("total_expense"), QString("40 000,00 ₽"));
    QCOMPARE(value("diesel_expense"), QString("25 000,00 ₽"));
    QCOMPARE(value("total_infrastructure"), QString("5 000,00 ₽"));
    QCOMPARE(value("total_taxes"), QString("10 000,00 ₽"));
    // Profit takes off expenses, infrastructure and taxes: 100 000 - 40 000 - 5 000 - 10 000 = 45
    // 000. Divided by the income of 100 000 this gives the 45.0 % below.
    QCOMPARE(value("total_profit"), QString("45 000,00 ₽"));
    QCOMPARE(value("rentability"), QString("45.0 %"));
    QCOMPARE(value("active_vehicles"), QString("1"));
    QCOMPARE(value("events_today"), QString("1"));
    QCOMPARE(w.stat_cards.value("events_today")->styleSheet(), QString("color: #E91E63; font-weight: bold;"));

    // The testers check the models' structure and signals for consistency, and in QtTest mode a
    // violation counts as a failure of this test.
    QAbstractItemModelTester events_tester(w.events_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester ops_tester(w.operations_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(w.events_model->rowCount(), 2);
    QCOMPARE(cell(w.events_model, 0, 1), QString("ТС: ОСАГО"));
    QCOMPARE(cell(w.events_model, 0, 2), QString("А001АА77"));
    QCOMPARE(cell(w.events_model, 0, 3), QString(""));
    // The colour is read from column 0 here and from column 3 in the next row, to show that it
    // follows the event's description and not the column.
    QCOMPARE(cell(w.events_model, 0, 0, Qt::ForegroundRole), QString("#FF9800"));
    QCOMPARE(cell(w.events_model, 1, 3, Qt::ForegroundRole), QString("#F44336"));

    const auto* ops = w.operations_model;
    // The six operations are one income, two expenses, one tax, one infrastructure expense and one
    // maintenance job.
    QCOMPARE(w.operations_group->title(), QString("🔄 Последние операции (всего: 6)"));
    QStringList rows;
    // Joins the visible columns and the colour of the amount into one string per row, so a single
    // comparison covers the whole row.
    for (int r = 0; r < ops->rowCount(); ++r)
        rows << QStringList{cell(ops, r, 0), cell(ops, r, 1), cell(ops, r, 2), cell(ops, r, 3), cell(ops, r, 4),
                            cell(ops, r, 4, Qt::ForegroundRole)}
                    .join(" | ");
    // The newest operation comes first and the oldest last. The rows between are looked up with
    // contains, which leaves the order of the two expenses of the same day open.
    QCOMPARE(rows.first(), QString("2025-03-10 | Инфраструктура | Содержание |  | 5 000,00 ₽ | #9C27B0"));
    QVERIFY(rows.contains("2025-03-04 | Техобслуживание | ТО | А001АА77 | 20 000,00 ₽ | #2196F3"));
    QVERIFY(rows.contains("2025-03-02 | Расход | Техобслуживание |  | 15 000,00 ₽ | #F44336"));
    QCOMPARE(rows.last(), QString("2025-03-01 | Доход | Наработка ТС | А001АА77 | 100 000,00 ₽ | #4CAF50"));
    QCOMPARE(ops->data(ops->index(0, 4), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
}

// Changes nothing but the start date and expects cards, title and list to follow at once, without
// the refresh button.
void UiDashboardTest::overview_recomputes_on_date_change()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_record("incomes", {{"date", "2025-03-01"}, {"income_type", "Аренда ТС"}, {"amount", 1000.0}});
    db.add_record("expenses", {{"date", "2025-03-05"}, {"category", "Запчасти"}, {"amount", 1500.0}});
    MainWindow w;
    // A loss gives a negative ratio: (1000 - 1500) / 1000 = -50 %.
    QCOMPARE(w.stat_cards.value("rentability")->text(), QString("-50.0 %"));
    // With no event today the card turns grey; the test above expects pink for a count of 1.
    QCOMPARE(w.stat_cards.value("events_today")->styleSheet(), QString("color: #999;"));
    // No income in the period: profit with a minus, profitability 0.0 %.
    w.overview_start_date->setDate(QDate(2025, 3, 2));
    QCOMPARE(w.stat_cards.value("total_profit")->text(), QString("-1 500,00 ₽"));
    // The income of 1 March is now outside the period, so there is nothing to divide by; the card
    // must show zero instead of a division result.
    QCOMPARE(w.stat_cards.value("rentability")->text(), QString("0.0 %"));
    QCOMPARE(w.operations_group->title(), QString("🔄 Последние операции (всего: 1)"));
    // A start after the end: nothing in the period.
    w.overview_start_date->setDate(QDate(2025, 3, 11));
    // The end is still 10 March, so the period is reversed. That has to count as empty and must
    // not be swapped round or reported as an error.
    QCOMPARE(w.stat_cards.value("total_expense")->text(), QString("0,00 ₽"));
    QCOMPARE(w.operations_model->rowCount(), 0);
}

// Pairs a description with its text colour and background. An empty background means that the
// model sets none.
void UiDashboardTest::event_colours_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");
    QTest::newRow("insurance") << "ТС: ОСАГО" << "#FF9800" << "";
    // This text matches two rules at once. It fixes their order: insurance is decided before the
    // licence, so the result is orange and not green.
    QTest::newRow("insurance wins over licence") << "ОСАГО и ВУ" << "#FF9800" << "";
    QTest::newRow("inspection") << "ТС: Техосмотр" << "#F44336" << "";
    QTest::newRow("toll device") << "ТС: Платон" << "#2196F3" << "";
    QTest::newRow("tachograph") << "ТС: Калибровка тахографа" << "#9C27B0" << "";
    QTest::newRow("licence") << "Водитель: ВУ" << "#4CAF50" << "";
    QTest::newRow("medical") << "Водитель: Медсправка" << "#009688" << "";
    // The three oil states are the rows here that expect a background besides the text colour.
    QTest::newRow("oil due") << "⚠️ ТС: Требуется замена масла" << "#FF0000" << "#FFE5E5";
    QTest::newRow("oil soon") << "🔧 ТС: Скоро замена масла" << "#FFA500" << "#FFF3E0";
    QTest::newRow("oil fine") << "✅ ТС: Масло в норме" << "#00AA00" << "#E8F5E9";
    // A description that matches no rule falls back to black text without a background.
    QTest::newRow("other") << "что-то ещё" << "#000000" << "";
}

void UiDashboardTest::event_colours()
{
    QFETCH(QString, description);
    QFETCH(QString, text);
    QFETCH(QString, background);
    const auto colours = EventsModel::colours_for(description);
    QCOMPARE(colours.first.name().toUpper(), text);
    // An invalid background colour is turned into an empty string so that it can be compared with
    // the empty entry in the data table.
    QCOMPARE(colours.second.isValid() ? colours.second.name().toUpper() : QString(), background);
}

// Compares the whole notice, which fixes the order of its sections, the blank lines between them
// and the wording for each kind of event.
void UiDashboardTest::important_events_text()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // The plan is 100000 + 38000 = 138000 km. At 140000 km this vehicle is 2000 km over and
    // belongs in the urgent section.
    oil(db, vehicle(db, "А001АА77", 140000), 100000);
    // Same plan of 138000 km, but at 134000 km there are 4000 km left, which counts as due soon.
    oil(db, vehicle(db, "В002ВВ77", 134000), 100000);
    // The plan is 1000 + 38000 = 39000 km, so 19000 km remain. Oil in order has no section of its
    // own and is listed among the other events, after the dated ones.
    oil(db, vehicle(db, "Е003ЕЕ77", 20000), 1000);
    vehicle(db, "К004КК77", 0, {{"inspection_date", "2025-03-12"}});
    // 17 March is exactly seven days after today, so this record shows that the last day of the
    // window is included.
    db.add_record("drivers", {{"full_name", "Иванов И. И."}, {"medical_certificate_expiry", "2025-03-17"}});
    QCOMPARE(build_important_events_text(db.get_upcoming_events(7)),
             QString("⚠️ ВАЖНЫЕ СОБЫТИЯ\n"
                     "\n"
                     "🔴 СРОЧНАЯ ЗАМЕНА МАСЛА:\n"
                     "• А001АА77: Пробег: 140000 км, план: 138000 км, перепробег: 2000 км\n"
                     "\n"
                     "🟠 СКОРО ЗАМЕНА МАСЛА:\n"
                     "• В002ВВ77: Осталось 4000 км\n"
                     "\n"
                     "📅 ПРОЧИЕ СОБЫТИЯ (7 дней):\n"
                     "• 2025-03-12 - ТС: Техосмотр К004КК77\n"
                     "• 2025-03-17 - Водитель: Медсправка Иванов И. И.\n"
                     "• В норме - ✅ ТС: Масло в норме Е003ЕЕ77\n"));
    // Only documents: no oil sections at all.
    QCOMPARE(build_important_events_text({Record{{"description", "Водитель: ВУ"}, {"date", "2025-03-11"},
                                                 {"driver", "Петров"}, {"extra_info", QVariant()}}}),
             QString("⚠️ ВАЖНЫЕ СОБЫТИЯ\n\n📅 ПРОЧИЕ СОБЫТИЯ (7 дней):\n• 2025-03-11 - Водитель: ВУ Петров\n"));
}

// Covers the notice over the life of a window: none without events, one at start-up, and repeats
// on request until the setting stops them.
void UiDashboardTest::important_events_at_start()
{
    TestHome home;
    DatabaseManager& db = home.db();
    {
        MessageRecorder messages;
        MainWindow empty;
        QCOMPARE(messages.count(), 0); // nothing upcoming: no notice
        QCOMPARE(empty.important_events_shown, false);
    }
    // Oil that is in order still counts as an event, so this harmless record is enough to bring up
    // the notice.
    oil(db, vehicle(db, "А001АА77", 20000), 1000);
    MessageRecorder messages;
    MainWindow w;
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, ui::MessageKind::Information);
    QCOMPARE(messages.last().title, QString("Важные события"));
    QVERIFY(messages.last().text.contains("• В норме - ✅ ТС: Масло в норме А001АА77"));
    QCOMPARE(w.important_events_shown, true);
    // Called again: shown again, unless the setting limits it to once per run.
    w.show_important_events();
    QCOMPARE(messages.count(), 2);
    // The window is already open when the setting is written, so it has to be read at the moment
    // of the call. Since the notice has been shown in this run, the next call adds no message.
    db.set_setting("show_important_events_once", "1");
    w.show_important_events();
    QCOMPARE(messages.count(), 2);
}

// Builds a notice far too long for the screen and checks that the box stays usable, then that a
// short text does not get the scrolling layout.
void UiDashboardTest::long_notice_stays_on_the_screen()
{
    TestHome home;
    DatabaseManager& db = home.db();
    for (int i = 0; i < 40; ++i)
        oil(db, vehicle(db, QString("А%1АА77").arg(i, 3, 10, QChar('0')), 100000 + 1000 * i), 100000);
    const QString text = build_important_events_text(db.get_upcoming_events(7));

    const auto box = ui::make_message_box(ui::MessageKind::Information, nullptr, "Важные события", text);
    box->show();
    // Sizes and scroll ranges are settled once the window is on screen, so the geometry checks
    // must come after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The same box, title, icon, single OK and whole text; the text scrolls inside it.
    QCOMPARE(box->windowTitle(), QString("Важные события"));
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
    auto* scroll = box->findChild<QScrollArea*>("message_scroll");
    QVERIFY(scroll);
    // A scroll range above zero proves that the text really is longer than the visible area;
    // otherwise the size checks below would show nothing.
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Never taller than the screen, and its button on it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // frameGeometry includes the title bar and borders, and 50 pixels of the screen height must
    // stay free besides.
    QVERIFY2(box->frameGeometry().height() <= screen.height() - 50, qPrintable(QString::number(box->height())));
    QPushButton* ok = qobject_cast<QPushButton*>(box->buttons().first());
    QVERIFY(ok->isVisible());
    // The button may be nested inside the box, so its rectangle is mapped to the box's coordinates
    // before testing that it lies wholly inside.
    QVERIFY(box->rect().contains(QRect(ok->mapTo(box.get(), QPoint(0, 0)), ok->size())));

    // A short notice keeps the plain box.
    const auto plain = ui::make_message_box(ui::MessageKind::Information, nullptr, "Важные события",
                                            "⚠️ ВАЖНЫЕ СОБЫТИЯ\n\n");
    QVERIFY(!plain->findChild<QScrollArea*>());
}

// Runs the calculation for all drivers from the menu entry through both dialogs, then opens the
// dialogs for a single driver directly.
void UiDashboardTest::salary_for_all_drivers()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = vehicle(db, "А001АА77", 0);
    const qint64 d = db.add_record("drivers", {{"full_name", "Иванов И. И."}});
    // This driver has no vehicle and no income, yet he is counted and gets a block. Added second
    // but expected first, he also shows that the blocks are sorted by name.
    db.add_record("drivers", {{"full_name", "Агеев А. А."}});
    db.add_record("driver_vehicle_assignment", {{"driver_id", d}, {"vehicle_id", v}, {"assignment_date", "2025-01-01"}});
    db.add_record("incomes", {{"date", "2025-03-01"}, {"income_type", "Наработка ТС"}, {"vehicle_id", v}, {"amount", 10000.0}});

    MainWindow w;
    MessageRecorder messages;
    DialogDriver dialogs;
    QStringList result_labels;
    QStringList period_seen;
    QString result_title;
    QStringList blocks;
    // Starts as true so that the later check passes only if the second handler ran and found no
    // detail table.
    bool has_details = true;
    // Handlers are used up in order, one for each dialog opened. The cast is to a reference, so a
    // dialog of another type throws instead of being silently accepted.
    dialogs.then([&](QDialog& d) {
        auto& period = dynamic_cast<SalaryPeriodDialog&>(d);
        period_seen << period.windowTitle() << QString::number(period.width()) + "x" + QString::number(period.height())
                    << period.get_dates().text("start_date");
        period.start_date->setDate(QDate(2025, 3, 1));
        return press_ok(d);
    });
    dialogs.then([&](QDialog& d) {
        result_title = d.windowTitle();
        for (QLabel* l : d.findChild<QGroupBox*>("salary_summary")->findChildren<QLabel*>())
            result_labels << l->text();
        for (QGroupBox* b : d.findChildren<QGroupBox*>("salary_driver_block"))
            blocks << b->title();
        has_details = d.findChild<QTableWidget*>("salary_details_table") != nullptr;
        // The result dialog has nothing to confirm, so it is simply dismissed.
        return int(QDialog::Rejected);
    });
    // Goes through the menus by text, so the test also proves that the entry exists and is
    // connected. trigger returns after both dialogs have been answered, which is why the collected
    // values can be compared straight afterwards.
    for (QAction* m : w.menuBar()->actions()) {
        for (QAction* a : m->menu()->actions()) {
            if (a->text() == "💰 Расчет зарплаты всех водителей")
                a->trigger();
        }
    }
    // Checked first: a handler left over means that a dialog never opened, and the comparisons
    // below would then fail for a less obvious reason.
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(period_seen, (QStringList{"Расчет зарплаты", "300x150", "2025-02-10"}));
    QCOMPARE(result_title, QString("Результаты расчета зарплаты"));
    QCOMPARE(blocks, (QStringList{"Агеев А. А.", "Иванов И. И."}));
    QVERIFY(!has_details);
    // No percentage is set in this test, so the default of 15 applies: 10 000 * 15 % = 1 500.
    QCOMPARE(result_labels, (QStringList{"<b>Всего водителей:</b> 2",
                                         "<b>Общий доход:</b> <span style='color: #4CAF50;'>10 000,00 ₽</span>",
                                         "<b>Процент:</b> 15.0%",
                                         "<b>Общая зарплата:</b> <span style='color: #2196F3; font-size: 14px;'>1 "
                                         "500,00 ₽</span>"}));
    QCOMPARE(messages.count(), 0);

    // One driver's result holds the detail table with its total row.
    Record one = db.calculate_driver_salary(d, "2025-03-01", "2025-03-31");
    // The name is added to the calculated record by hand before the record goes to the dialog.
    one.set("driver_name", "Иванов И. И.");
    SalaryResultDialog dialog(one, "Иванов И. И.");
    QCOMPARE(dialog.windowTitle(), QString("Результаты расчета зарплаты - Иванов И. И."));
    auto* table = dialog.findChild<QTableWidget*>("salary_details_table");
    QVERIFY(table);
    // One income gives one row, and the total row follows it, so the total stands at index 1.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 0)->text(), QString("2025-03-01"));
    QCOMPARE(table->item(0, 1)->text(), QString("А001АА77"));
    QCOMPARE(table->item(1, 1)->text(), QString("ИТОГО:"));
    QCOMPARE(table->item(1, 2)->text(), QString("10 000,00 ₽"));
    QVERIFY(table->item(1, 2)->font().bold());

    // A title that carries a long name fits the title bar: the dialogs are wider than the bold title.
    const QString name = "Константинопольский Константин Константинович";
    SalaryPeriodDialog period(nullptr, name);
    SalaryResultDialog result(one, name);
    QFont bold = QApplication::font();
    bold.setBold(true);
    for (QDialog* d : {static_cast<QDialog*>(&period), static_cast<QDialog*>(&result)}) {
        d->show();
        // The title is measured in bold, with 100 pixels added for the other parts of the title
        // bar.
        QVERIFY2(d->width() >= QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + 100,
                 qPrintable(d->windowTitle()));
    }
    QCOMPARE(period.minimumSize(), period.maximumSize()); // still of a fixed size
}

// Clicks the button first without and then with a chosen driver, so the warning and the normal
// path are checked on the same window.
void UiDashboardTest::salary_for_one_driver_needs_a_row()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = vehicle(db, "А001АА77", 0);
    const qint64 d = db.add_record("drivers", {{"full_name", "Иванов И. И."}});
    // The assignment starts on the very day of the income, and the income still counts for the
    // driver: the first day of an assignment is included.
    db.add_record("driver_vehicle_assignment", {{"driver_id", d}, {"vehicle_id", v}, {"assignment_date", "2025-03-01"}});
    db.add_record("incomes", {{"date", "2025-03-01"}, {"income_type", "Наработка ТС"}, {"vehicle_id", v}, {"amount", 10000.0}});
    MainWindow w;
    MessageRecorder messages;
    DialogDriver dialogs;
    auto* button = w.findChild<QPushButton*>("driver_salary_button");
    auto* drivers = w.findChild<QTableWidget*>("drivers_table");
    QVERIFY(button && drivers);
    // Clears the current cell explicitly, so the warning does not depend on what the table selects
    // when it is filled.
    drivers->setCurrentCell(-1, -1);
    button->click();
    QCOMPARE(messages.lines(), QStringList{"Ошибка: Выберите водителя для расчета зарплаты"});
    QCOMPARE(dialogs.titles(), QStringList());

    // With a driver chosen: the period dialog names him, the result holds his incomes.
    QString total;
    dialogs.then([](QDialog& dialog) { return press_ok(dialog); });
    dialogs.then([&](QDialog& dialog) {
        // Row 1 is the total row below the single income, and column 2 holds the amounts.
        total = dialog.findChild<QTableWidget*>("salary_details_table")->item(1, 2)->text();
        return int(QDialog::Rejected);
    });
    drivers->setCurrentCell(0, 1);
    button->click();
    QCOMPARE(dialogs.titles(), (QStringList{"Расчет зарплаты - Иванов И. И.",
                                            "Результаты расчета зарплаты - Иванов И. И."}));
    QCOMPARE(total, QString("10 000,00 ₽"));
    // The one message is the warning from the first click; the successful run adds none.
    QCOMPARE(messages.count(), 1);
}

// Whole numbers keep one decimal, while further decimals are neither rounded nor cut: 15 becomes
// 15.0% but 7.25 stays 7.25%.
void UiDashboardTest::salary_percentage_text()
{
    QCOMPARE(format_percentage(15), QString("15.0%"));
    QCOMPARE(format_percentage(12.5), QString("12.5%"));
    QCOMPARE(format_percentage(7.25), QString("7.25%"));
}

// Stores a word where the salary percentage should be a number and expects a readable error that
// quotes the word, not a calculation with some fallback value.
void UiDashboardTest::failing_recompute_is_reported()
{
    TestHome home;
    home.db().set_setting("salary_percentage", "много");
    MainWindow w;
    MessageRecorder messages;
    DialogDriver dialogs;
    dialogs.then([](QDialog& d) { return press_ok(d); });
    // The calculation is called directly and not through the menu, so it is wrapped in guarded,
    // which is what turns the failure into a message.
    w.guarded([&] { w.calculate_all_salary(); });
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QVERIFY(messages.last().text.startsWith("Процент зарплаты в настройках не является числом: «много»"));
}

void UiDashboardTest::overview_follows_the_changes_that_count_data()
{
    // The record kind deleted through its tab, that tab's table and delete action, and whether the
    // overview is recomputed afterwards (vehicles, drivers, ledgers, maintenance and oil changes feed it;
    // assignments and equipment do not).
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    // The action is the name of a window method that is called by that name at run time, so
    // renaming the method breaks the row when the test runs and not when it compiles.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("recomputes");
    QTest::newRow("vehicle") << "vehicles" << "vehicles_table" << "delete_vehicle" << true;
    QTest::newRow("income") << "incomes" << "incomes_table" << "delete_income" << true;
    QTest::newRow("expense") << "expenses" << "expenses_table" << "delete_expense" << true;
    QTest::newRow("tax") << "taxes" << "taxes_table" << "delete_tax" << true;
    QTest::newRow("infrastructure") << "infrastructure_expenses" << "infrastructure_table"
                                    << "delete_infrastructure_expense" << true;
    QTest::newRow("maintenance") << "maintenance" << "maintenance_table" << "delete_maintenance" << true;
    QTest::newRow("driver") << "drivers"
                            << "drivers_table"
                            << "delete_driver" << true;
    QTest::newRow("assignment") << "driver_vehicle_assignment" << "assignments_table" << "delete_assignment" << false;
    QTest::newRow("oil change") << "oil_changes"
                                << "oil_changes_table"
                                << "delete_oil_change" << true;
    QTest::newRow("equipment") << "equipment" << "equipment_table" << "delete_equipment" << false;
}

// Deletes one record of the given kind and uses an income the window has not seen as the sign of a
// recompute.
void UiDashboardTest::overview_follows_the_changes_that_count()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QString, action);
    QFETCH(bool, recomputes);
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = vehicle(db, "А001АА77", 0);
    // One minimal record for each kind except vehicles and assignments. The vehicle already exists
    // at this point, and an assignment needs the id of a driver that is created first.
    const QMap<QString, FieldMap> records = {
        {"incomes", {{"date", "2025-03-01"}, {"income_type", "Наработка ТС"}, {"amount", 1.0}}},
        {"expenses", {{"date", "2025-03-01"}, {"category", "Запчасти"}, {"amount", 1.0}}},
        {"taxes", {{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 1.0}}},
        {"infrastructure_expenses", {{"date", "2025-03-01"}, {"category_id", 52}, {"amount", 1.0}}},
        {"maintenance", {{"date", "2025-03-01"}, {"vehicle_id", v}, {"work_type", "ТО"}, {"work_cost", 1.0}}},
        {"drivers", {{"full_name", "Иванов И. И."}}},
        {"oil_changes", {{"date", "2025-03-01"}, {"vehicle_id", v}, {"mileage", 0}, {"next_change_km", 38000}}},
        {"equipment", {{"item_name", "Огнетушитель"}}},
    };
    if (kind == "driver_vehicle_assignment")
        db.add_record(kind, {{"driver_id", db.add_record("drivers", records["drivers"])}, {"vehicle_id", v},
                             {"assignment_date", "2025-03-01"}});
    else if (kind != "vehicles")
        db.add_record(kind, records[kind]);

    // Records what appears during start-up too, such as the notice for the oil change row, and is
    // then cleared so that the count below starts from zero.
    MessageRecorder messages;
    MainWindow w;
    messages.clear();
    // An income written behind the window's back shows only when the overview is recomputed.
    db.add_record("incomes", {{"date", "2025-03-05"}, {"income_type", "Аренда ТС"}, {"amount", 1000.0}});
    auto* list = w.findChild<QTableWidget*>(table);
    QVERIFY(list);
    // The delete action works on the current row, and each table holds just the one record made
    // above.
    list->setCurrentCell(0, 1);
    // The call returns false if the window has no such invokable method. It runs directly in this
    // thread, so the deletion and any recompute are finished when the next line is reached.
    QVERIFY(QMetaObject::invokeMethod(&w, action.toLatin1().constData()));
    QCOMPARE(messages.count(), 1); // the confirmation, nothing else
    QCOMPARE(messages.last().title, QString("Подтверждение удаления"));
    // The unseen income makes 1 000,00 after a recompute. In the income row the first record of
    // 1,00 is gone by then, so the same sum holds. Without a recompute the card still shows the
    // 0,00 from start-up.
    QCOMPARE(w.stat_cards.value("total_income")->text(), QString(recomputes ? "1 000,00 ₽" : "0,00 ₽"));
}

// Breaks the database under an open window to show that a failed recompute is reported and leaves
// the figures already shown in place.
void UiDashboardTest::failing_overview_recompute_is_reported()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_record("taxes", {{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 10.0}});
    // The window must be built before the table is dropped, so that it starts normally and has a
    // tax figure to keep.
    MainWindow w;
    db.with_connection([](Connection& c) {
        c.exec("DROP TABLE taxes");
        c.commit();
    });
    // From the button and from a date change alike: "Ошибка" with the database's reason, and the window goes on.
    MessageRecorder messages;
    w.findChild<QPushButton*>("overview_refresh_button")->click();
    w.overview_start_date->setDate(QDate(2025, 3, 2));
    // One message per attempt: the click and the date change each report once.
    QCOMPARE(messages.count(), 2);
    for (const ui::ShownMessage& m : messages.messages()) {
        QCOMPARE(m.title, QString("Ошибка"));
        QVERIFY2(m.text.contains("no such table: taxes"), qPrintable(m.text));
    }
    // The card keeps its last good value; a failed recompute must not blank it or set it to zero.
    QCOMPARE(w.stat_cards.value("total_taxes")->text(), QString("10,00 ₽"));
}

// Uses the add and edit dialogs to show that oil changes and licence dates reach the event list
// without a manual refresh.
void UiDashboardTest::overview_follows_oil_changes_and_driver_dates()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = vehicle(db, "А001АА77", 140000);
    // Due at 138000 km and driven to 140000 km, so the vehicle starts out as urgent.
    oil(db, v, 100000);
    db.add_record(
        "drivers",
        {{"full_name", "Иванов И. И."}, {"driver_license", "99 00 123456"}, {"license_expiry_date", "2025-03-12"}});
    MessageRecorder messages;
    MainWindow w;
    messages.clear(); // the start-up notice
    // Reads the model anew at each call, so the same helper gives the list before and after a
    // change. Dated events are expected ahead of the oil states.
    const auto events = [&w] {
        QStringList out;
        for (int r = 0; r < w.events_model->rowCount(); ++r)
            out << cell(w.events_model, r, 0) + " " + cell(w.events_model, r, 1) + " " + cell(w.events_model, r, 2);
        return out;
    };
    QCOMPARE(events(),
             (QStringList {"2025-03-12 Водитель: ВУ Иванов И. И.",
                           "СРОЧНО ⚠️ ТС: Требуется замена масла А001АА77"}));

    // The oil change recorded at today's mileage: the vehicle's row turns to "В норме" at once.
    DialogDriver dialogs;
    dialogs.then([](QDialog& d) {
        // Index 1 picks the one vehicle in the database.
        d.findChild<QComboBox*>("oil_change_vehicle")->setCurrentIndex(1);
        d.findChild<QSpinBox*>("oil_change_mileage")->setValue(140000);
        return press_ok(d);
    });
    w.add_oil_change();
    QCOMPARE(dialogs.pending(), 0);
    QCOMPARE(events().last(), QString("В норме ✅ ТС: Масло в норме А001АА77"));

    // A driver's licence date corrected: the old date leaves the week's events, the new one is listed.
    auto* drivers = w.findChild<QTableWidget*>("drivers_table");
    drivers->setCurrentCell(0, 1);
    dialogs.then([](QDialog& d) {
        // 15 March is still within the seven days up to 17 March, so the event moves to the new
        // date and does not disappear.
        d.findChild<QDateEdit*>("license_expiry_date")->setDate(QDate(2025, 3, 15));
        return press_ok(d);
    });
    w.edit_driver();
    QCOMPARE(events().first(), QString("2025-03-15 Водитель: ВУ Иванов И. И."));
    dialogs.then([](QDialog& d) {
        // A year later is outside the window, so the licence row goes and the oil row is all that
        // remains.
        d.findChild<QDateEdit*>("license_expiry_date")->setDate(QDate(2026, 3, 15));
        return press_ok(d);
    });
    // The driver is not selected again after the first edit, so the table has to keep its current
    // row when it is refreshed.
    w.edit_driver();
    QCOMPARE(events(), QStringList {"В норме ✅ ТС: Масло в норме А001АА77"});
    QCOMPARE(messages.lines(), QStringList());
}

// Checks the column widths of the event list with a long name and a long oil text, in a wide and
// in a narrow window.
void UiDashboardTest::overview_lists_show_whole_texts()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Seven-digit mileages lengthen the details text: the plan is 1038000 km, so the vehicle is
    // 102000 km over.
    oil(db, vehicle(db, "А001АА77", 1140000), 1000000);
    db.add_record(
        "drivers",
        {{"full_name", "Константинопольский Константин Константинович"}, {"license_expiry_date", "2025-03-12"}});
    MessageRecorder messages;
    MainWindow w;
    // A maximised window might not take the sizes set below, so it is put into its normal state
    // first.
    w.showNormal();
    // QTableView makes sizeHintForColumn protected, while it is public in QAbstractItemView; going
    // through the base class makes the call possible.
    auto* events = static_cast<QAbstractItemView*>(w.events_table);
    QHeaderView* header = w.events_table->horizontalHeader();
    // Wide, the last column stretches; narrowed, the details keep their whole width and the list scrolls.
    for (const int width : {2600, 1200}) {
        w.resize(width, 900);
        // Lets the event loop apply the new size before the columns are measured.
        QTest::qWait(20);
        for (int c = 0; c < 4; ++c)
            QVERIFY2(header->sectionSize(c) >= events->sizeHintForColumn(c),
                     qPrintable(QString("%1: column %2").arg(width).arg(c)));
        // The right edge of the last column, in viewport coordinates. Beyond the viewport the list
        // has to scroll sideways; exactly at its edge the column has stretched to fill the space.
        const int right = header->sectionViewportPosition(3) + header->sectionSize(3);
        if (width == 1200)
            QVERIFY(right > w.events_table->viewport()->width());
        else
            QCOMPARE(right, w.events_table->viewport()->width());
    }
}

// Supplies main with an application object and runs the private slots as tests. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(UiDashboardTest)
#include "ui_dashboard_test.moc"
