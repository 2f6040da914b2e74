// The vehicle-service screens: the maintenance, oil-change and equipment tabs and their dialogs,
// driven through the main window with recorded message boxes and prepared dialog handlers.
#include "app/main_window.h"
#include "dashboard/overview_models.h"
#include "service/maintenance_dialog.h"
#include "service/oil_change_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

constexpr int kMaintenanceTab = 7;
constexpr int kOilChangesTab = 8;
constexpr int kEquipmentTab = 9;

qint64 add_vehicle(DatabaseManager& db, const QString& plate, qint64 current_mileage = 0)
{
    return db.add_record(
        "vehicles",
        {{"license_plate", plate}, {"brand", "КАМАЗ"}, {"model", "5490"}, {"current_mileage", current_mileage}});
}

void press(MainWindow& window, int tab, const QString& text)
{
    for (QPushButton* button : window.tab_widget->widget(tab)->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable("no button " + text));
}

QTableWidget* table_of(MainWindow& window, const char* name)
{
    return window.findChild<QTableWidget*>(name);
}

QStringList row_texts(QTableWidget* table, int row)
{
    QStringList out;
    for (int column = 1; column < table->columnCount(); ++column)
        out << table->item(row, column)->text();
    return out;
}

QStringList column_texts(QTableWidget* table, int column)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << table->item(row, column)->text();
    return out;
}

int row_with(QTableWidget* table, int column, const QString& text)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, column)->text() == text)
            return row;
    }
    return -1;
}

// The maintenance rows of the overview's recent operations, as "date | category | plate | amount".
QStringList overview_maintenance(MainWindow& window)
{
    const QAbstractItemModel* ops = window.operations_model;
    QStringList out;
    for (int row = 0; row < ops->rowCount(); ++row) {
        const auto text = [&](int column) { return ops->data(ops->index(row, column)).toString(); };
        if (text(1) == "Техобслуживание")
            out << QStringList {text(0), text(2), text(3), text(4)}.join(" | ");
    }
    return out;
}

QStringList twice(const QString& line)
{
    return {line, line};
}

template<typename T> T* field(QDialog& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(name);
    if (!widget)
        qFatal("no field %s", name);
    return widget;
}

} // namespace

class UiServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void maintenance_add_edit_delete();
    void deactivated_vehicle_opens_on_placeholder_data();
    void deactivated_vehicle_opens_on_placeholder();
    void oil_change_tab_colours();
    void oil_changes_of_one_day();
    void mileage_follows_the_vehicle();
    void oil_change_interval_field_data();
    void oil_change_interval_field();
    void equipment_tab_filters_and_actions();
    void equipment_keeps_stored_vehicle();
    void no_current_row_data();
    void no_current_row();
    void dialog_save_failure_keeps_dialog_open_data();
    void dialog_save_failure_keeps_dialog_open();
    void store_failures_are_reported_not_fatal();
};

void UiServiceTest::maintenance_add_edit_delete()
{
    TestHome home;
    DatabaseManager& db = home.db();
    add_vehicle(db, "А111АА77");
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 10), QTime(12, 0, 0)));
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    QTableWidget* table = table_of(window, "maintenance_table");

    dialogs.then([&](QDialog& d) -> int {
        DCOMPARE(d.windowTitle(), QString("Добавить ТО"));
        auto* vehicle = field<QComboBox>(d, "maintenance_vehicle");
        DCOMPARE(vehicle->currentText(), QString("Выберите ТС *"));
        if (press_ok(d) != QDialog::Rejected)
            return int(QDialog::Accepted);
        vehicle->setCurrentIndex(1);
        DCOMPARE(vehicle->currentText(), QString("А111АА77 - КАМАЗ 5490"));
        if (press_ok(d) != QDialog::Rejected)
            return int(QDialog::Accepted);
        DCOMPARE(field<QSpinBox>(d, "maintenance_mileage")->text(), QString("Не указан"));
        type_text(field<QLineEdit>(d, "maintenance_work_type"), "  Замена масла  ");
        field<QDoubleSpinBox>(d, "maintenance_work_cost")->setValue(600);
        field<QDoubleSpinBox>(d, "maintenance_parts_cost")->setValue(400);
        return press_ok(d);
    });
    press(window, kMaintenanceTab, "➕ Добавить ТО");
    QCOMPARE(messages.lines(), (QStringList {"Ошибка: Выберите ТС", "Ошибка: Введите вид работ"}));
    QCOMPARE(window.status_bar->currentMessage(), QString("ТО добавлено"));
    QCOMPARE(table->rowCount(), 1);
    QVERIFY(table->isColumnHidden(0));
    QCOMPARE(row_texts(table, 0),
             (QStringList {"2025-03-10", "А111АА77", "", "Замена масла", "", "600,00 ₽", "400,00 ₽", ""}));
    // No mileage is stored as no value; blank texts as empty text.
    const Record stored = db.get_maintenance().first();
    QVERIFY(stored.is_null("mileage"));
    QVERIFY(!stored.is_null("executor") && !stored.is_null("notes"));
    // The overview picks the record up at once, as work plus parts.
    QCOMPARE(overview_maintenance(window),
             QStringList {"2025-03-10 | Замена масла | А111АА77 | 1 000,00 ₽"});

    table->setCurrentCell(0, 1);
    dialogs.then([&](QDialog& d) -> int {
        DCOMPARE(d.windowTitle(), QString("Редактировать ТО"));
        DCOMPARE(field<QComboBox>(d, "maintenance_vehicle")->currentIndex(), 1);
        DCOMPARE(field<QSpinBox>(d, "maintenance_mileage")->text(), QString("Не указан"));
        DCOMPARE(field<QLineEdit>(d, "maintenance_work_type")->text(), QString("Замена масла"));
        DCOMPARE(field<QDoubleSpinBox>(d, "maintenance_parts_cost")->value(), 400.0);
        field<QSpinBox>(d, "maintenance_mileage")->setValue(123456);
        field<QDoubleSpinBox>(d, "maintenance_work_cost")->setValue(700);
        return press_ok(d);
    });
    press(window, kMaintenanceTab, "✏️ Редактировать");
    QCOMPARE(window.status_bar->currentMessage(), QString("ТО обновлено"));
    QCOMPARE(table->item(0, 3)->text(), QString("123 456"));
    QCOMPARE(overview_maintenance(window),
             QStringList {"2025-03-10 | Замена масла | А111АА77 | 1 100,00 ₽"});

    table->setCurrentCell(0, 1);
    messages.clear();
    messages.answer_next(QMessageBox::No);
    press(window, kMaintenanceTab, "🗑️ Удалить");
    QCOMPARE(table->rowCount(), 1);
    press(window, kMaintenanceTab, "🗑️ Удалить");
    QCOMPARE(messages.lines(),
             twice("Подтверждение удаления: Вы уверены, что хотите удалить запись о техобслуживании?"));
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    QCOMPARE(messages.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(db.get_maintenance().isEmpty());
    QCOMPARE(window.status_bar->currentMessage(), QString("ТО удалено"));
    QCOMPARE(overview_maintenance(window), QStringList());
    QCOMPARE(dialogs.unexpected(), 0);
}

void UiServiceTest::deactivated_vehicle_opens_on_placeholder_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("picker");
    QTest::newRow("maintenance") << kMaintenanceTab << "maintenance_table"
                                 << "maintenance_vehicle";
    QTest::newRow("oil change") << kOilChangesTab << "oil_changes_table"
                                << "oil_change_vehicle";
}

void UiServiceTest::deactivated_vehicle_opens_on_placeholder()
{
    QFETCH(int, tab);
    QFETCH(QString, table);
    QFETCH(QString, picker);
    TestHome home;
    DatabaseManager& db = home.db();
    add_vehicle(db, "А111АА77");
    const qint64 old_truck = add_vehicle(db, "В222ВВ77");
    db.add_maintenance({{"vehicle_id", old_truck}, {"date", "2025-01-15"}, {"work_type", "Шиномонтаж"}});
    db.add_oil_change({{"vehicle_id", old_truck}, {"date", "2025-01-15"}, {"mileage", 1000}, {"next_change_km", 1000}});
    run_sql(db.db_path(), "UPDATE vehicles SET is_active = 0 WHERE id = ?", {old_truck});

    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    QTableWidget* list = window.findChild<QTableWidget*>(table);
    QCOMPARE(list->rowCount(), 1); // still listed under "Все", with its plate
    QVERIFY(row_texts(list, 0).contains("В222ВВ77"));
    list->setCurrentCell(0, 1);

    dialogs.then([&](QDialog& d) -> int {
        auto* vehicle = d.findChild<QComboBox*>(picker);
        DCOMPARE(vehicle->currentIndex(), 0);
        DCOMPARE(vehicle->currentText(), QString("Выберите ТС *"));
        DCOMPARE(vehicle->count(), 2); // the active vehicle only
        const int refused = press_ok(d);
        if (refused != QDialog::Rejected)
            return refused;
        vehicle->setCurrentIndex(1);
        return press_ok(d);
    });
    press(window, tab, "✏️ Редактировать");
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Выберите ТС"});
    QCOMPARE(list->item(0, tab == kMaintenanceTab ? 2 : 1)->text(), QString("А111АА77"));
}

// Two changes of a vehicle on one day (a correction typed as a new record): the one recorded last is the
// vehicle's latest and carries the state; the other is replaced on that same day.
void UiServiceTest::oil_changes_of_one_day()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = add_vehicle(db, "К444КК77", 200000);
    db.add_oil_change({{"vehicle_id", v}, {"date", "2024-10-01"}, {"mileage", 190000}, {"next_change_km", 38000}});
    db.add_oil_change({{"vehicle_id", v}, {"date", "2024-10-01"}, {"mileage", 100000}, {"next_change_km", 38000}});
    MainWindow window;
    QTableWidget* table = table_of(window, "oil_changes_table");
    const int latest = row_with(table, 3, "100 000");
    const int replaced = row_with(table, 3, "190 000");
    QCOMPARE(table->item(latest, 4)->text(), QString("38 000"));
    QCOMPARE(table->item(latest, 1)->background().color(), QColor("#FFE5E5"));
    QCOMPARE(table->item(replaced, 4)->text(), QString("Заменено 01.10.2024"));
    QCOMPARE(table->item(replaced, 1)->foreground().color(), QColor("#808080"));
}

// Both service dialogs open their mileage at the chosen vehicle's odometer and follow the picker until the
// user types a reading; a reading below the vehicle's last recorded one is saved only after a Yes.
void UiServiceTest::mileage_follows_the_vehicle()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А111АА77", 150000);
    const qint64 b = add_vehicle(db, "В222ВВ77", 80000);
    MessageRecorder messages;

    for (const bool oil : {true, false}) {
        std::unique_ptr<QDialog> dialog;
        if (oil)
            dialog = std::make_unique<OilChangeDialog>(&db, nullptr);
        else
            dialog = std::make_unique<MaintenanceDialog>(&db, nullptr);
        const QString prefix = oil ? "oil_change_" : "maintenance_";
        auto* picker = dialog->findChild<QComboBox*>(prefix + "vehicle");
        auto* mileage = dialog->findChild<QSpinBox*>(prefix + "mileage");
        QVERIFY(picker && mileage);
        if (!oil)
            dialog->findChild<QLineEdit*>("maintenance_work_type")->setText("Ремонт");

        picker->setCurrentIndex(picker->findData(a));
        QCOMPARE(mileage->value(), 150000);
        picker->setCurrentIndex(picker->findData(b));
        QCOMPARE(mileage->value(), 80000);
        // A typed reading stays when the vehicle changes.
        mileage->setValue(79000);
        picker->setCurrentIndex(picker->findData(a));
        QCOMPARE(mileage->value(), 79000);

        // Below A's 150 000 km: No (also the default) keeps the dialog open with nothing stored.
        messages.clear();
        messages.answer_next(QMessageBox::No);
        dialog->accept();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().title, QString("Проверка пробега"));
        QVERIFY(messages.last().text.startsWith("Пробег 79 000 км меньше последнего записанного пробега этого ТС "
                                                "(150 000 км)."));
        QCOMPARE(messages.last().default_button, QMessageBox::No);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(oil ? db.get_oil_changes().isEmpty() : db.get_maintenance().isEmpty());
        messages.answer_next(QMessageBox::Yes);
        dialog->accept();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }
    QCOMPARE(db.get_oil_changes().first().integer("mileage"), 79000);
    QCOMPARE(db.get_maintenance().first().integer("mileage"), 79000);

    // A stored reading below the odometer, edited but left as it was, is not asked about again; the picker
    // does not move it.
    messages.clear();
    OilChangeDialog edit(&db, nullptr, db.get_oil_changes().first().integer("id"));
    auto* mileage = edit.findChild<QSpinBox*>("oil_change_mileage");
    QCOMPARE(mileage->value(), 79000);
    edit.findChild<QLineEdit*>("oil_change_executor")->setText("Сервис");
    edit.accept();
    QCOMPARE(messages.count(), 0);
    QCOMPARE(edit.result(), int(QDialog::Accepted));

    // A maintenance record without a stated mileage is not asked about.
    MaintenanceDialog unstated(&db, nullptr);
    auto* picker = unstated.findChild<QComboBox*>("maintenance_vehicle");
    picker->setCurrentIndex(picker->findData(a));
    unstated.findChild<QSpinBox*>("maintenance_mileage")->setValue(0);
    unstated.findChild<QLineEdit*>("maintenance_work_type")->setText("Мойка");
    unstated.accept();
    QCOMPARE(messages.count(), 0);
    for (const Record& r : db.get_maintenance())
        QCOMPARE(r.is_null("mileage"), r.text("work_type") == "Мойка");
}

void UiServiceTest::oil_change_tab_colours()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 passed = add_vehicle(db, "А111АА77", 150000);
    const qint64 nearly = add_vehicle(db, "Е333ЕЕ77", 133000);
    const qint64 retired = add_vehicle(db, "В222ВВ77", 999999);
    db.add_oil_change({{"vehicle_id", passed}, {"date", "2024-06-01"}, {"mileage", 100000}, {"next_change_km", 38000}});
    db.add_oil_change({{"vehicle_id", passed}, {"date", "2025-01-10"}, {"mileage", 138000}, {"next_change_km", 38000}});
    db.add_oil_change({{"vehicle_id", nearly}, {"date", "2024-09-01"}, {"mileage", 100000}, {"next_change_km", 38000}});
    db.add_oil_change({{"vehicle_id", retired}, {"date", "2024-01-01"}, {"mileage", 1000}, {"next_change_km", 1000}});
    run_sql(db.db_path(), "UPDATE vehicles SET is_active = 0 WHERE id = ?", {retired});

    MainWindow window;
    QTableWidget* table = table_of(window, "oil_changes_table");
    QCOMPARE(column_texts(table, 2), (QStringList {"2025-01-10", "2024-09-01", "2024-06-01", "2024-01-01"}));
    QCOMPARE(row_texts(table, 0), (QStringList {"А111АА77", "2025-01-10", "138 000", "38 000", "", ""}));
    // The older change names the day it was replaced instead of its interval.
    QCOMPARE(row_texts(table, row_with(table, 2, "2024-06-01")),
             (QStringList {"А111АА77", "2024-06-01", "100 000", "Заменено 10.01.2025", "", ""}));

    struct Expected
    {
        QString date;
        QColor background; // invalid: the table's own colours
        QColor text;
    };
    const Expected rows[] = {
        {"2024-06-01", QColor(), QColor("#808080")}, // the older change, done with: grey, whatever its mileage
        {"2025-01-10", QColor(), QColor()}, // the newer one, 26 000 km left
        {"2024-09-01", QColor("#FFF3E0"), QColor("#FFA500")}, // exactly 5 000 km left
        {"2024-01-01", QColor(), QColor()}, // a deactivated vehicle is never judged
    };
    for (const Expected& e : rows) {
        const int row = row_with(table, 2, e.date);
        for (int column = 0; column < table->columnCount(); ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            if (e.background.isValid()) {
                QCOMPARE(item->background().color(), e.background);
                QCOMPARE(item->foreground().color(), e.text);
            } else if (e.text.isValid()) {
                QCOMPARE(item->background().style(), Qt::NoBrush);
                QCOMPARE(item->foreground().color(), e.text);
            } else {
                QCOMPARE(item->background().style(), Qt::NoBrush);
                QCOMPARE(item->foreground().style(), Qt::NoBrush);
            }
        }
    }

    // Only active vehicles in the filter; choosing one lists its changes only.
    auto* filter = window.findChild<QComboBox*>("oil_changes_vehicle_filter");
    QCOMPARE(filter->count(), 3);
    filter->setCurrentIndex(filter->findText("А111АА77"));
    press(window, kOilChangesTab, "Применить");
    QCOMPARE(column_texts(table, 1), (QStringList {"А111АА77", "А111АА77"}));
    press(window, kOilChangesTab, "Очистить");
    QCOMPARE(filter->currentText(), QString("Все"));
    QCOMPARE(table->rowCount(), 4);
}

void UiServiceTest::oil_change_interval_field_data()
{
    QTest::addColumn<QString>("setting"); // "-" removes the setting row
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("shown");
    QTest::newRow("default setting") << "38000" << false << 38000;
    QTest::newRow("setting changed") << "45000" << false << 45000;
    QTest::newRow("below the range") << "500" << false << 1000;
    QTest::newRow("setting missing") << "-" << false << 38000;
    QTest::newRow("not a number") << "много" << false << 38000;
    QTest::newRow("stored record keeps its own") << "500" << true << 60000;
}

void UiServiceTest::oil_change_interval_field()
{
    QFETCH(QString, setting);
    QFETCH(bool, existing);
    QFETCH(int, shown);
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 truck = add_vehicle(db, "А111АА77", 90000);
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 10), QTime(12, 0, 0)));
    if (existing)
        db.add_oil_change(
            {{"vehicle_id", truck}, {"date", "2025-01-10"}, {"mileage", 80000}, {"next_change_km", 60000}});
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    if (setting == "-")
        run_sql(db.db_path(), "DELETE FROM settings WHERE key = 'oil_change_interval'");
    else
        db.set_setting("oil_change_interval", setting);

    dialogs.then([&](QDialog& d) -> int {
        DCOMPARE(field<QSpinBox>(d, "oil_change_interval")->value(), shown);
        if (existing)
            return int(QDialog::Rejected);
        DCOMPARE(field<QSpinBox>(d, "oil_change_mileage")->value(), 1);
        field<QComboBox>(d, "oil_change_vehicle")->setCurrentIndex(1);
        field<QSpinBox>(d, "oil_change_mileage")->setValue(95000);
        type_text(field<QLineEdit>(d, "oil_change_executor"), " Сервис ");
        return press_ok(d);
    });
    if (existing) {
        table_of(window, "oil_changes_table")->setCurrentCell(0, 1);
        press(window, kOilChangesTab, "✏️ Редактировать");
        return;
    }
    press(window, kOilChangesTab, "➕ Добавить замену моторного масла");
    QCOMPARE(messages.count(), 0);
    QCOMPARE(window.status_bar->currentMessage(), QString("Замена масла добавлена"));
    const Record stored = db.get_oil_changes().first();
    QCOMPARE(stored.integer("mileage"), qint64(95000));
    QCOMPARE(stored.integer("next_change_km"), qint64(shown));
    QCOMPARE(stored.text("executor"), QString("Сервис"));
    QCOMPARE(stored.text("date"), QString("2025-03-10"));
    // Recording a change does not touch the odometer of the vehicle.
    QCOMPARE(db.get_all_vehicles().first().integer("current_mileage"), qint64(90000));
}

void UiServiceTest::equipment_tab_filters_and_actions()
{
    TestHome home;
    DatabaseManager& db = home.db();
    add_vehicle(db, "А111АА77");
    for (const char* name : {"Шина 315/70 R22.5", "Шина 385/65 R22.5", "Аккумулятор 190 Ач"})
        db.add_equipment({{"item_name", QString::fromUtf8(name)}, {"priority", 2}, {"price", 12500.5}});
    db.add_equipment({{"item_name", "Фильтр"}, {"priority", 7}});
    db.add_equipment({{"item_name", "Ремень"}, {"priority", 2.5}});

    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    QTableWidget* table = table_of(window, "equipment_table");
    auto* category = window.findChild<QComboBox*>("equipment_category_filter");
    QStringList categories;
    for (int i = 0; i < category->count(); ++i)
        categories << category->itemText(i);
    QCOMPARE(categories, (QStringList {"Все категории", "Аккумулятор", "Ремень", "Фильтр", "Шина"}));
    // A priority outside 1 to 3 shows as low; no price shows as zero roubles.
    const int odd = row_with(table, 1, "Фильтр");
    QCOMPARE(row_texts(table, odd), (QStringList {"Фильтр", "", "Требуется", "Низкий", "0,00 ₽", ""}));
    QCOMPARE(table->item(row_with(table, 1, "Ремень"), 4)->text(), QString("Низкий"));
    QCOMPARE(table->item(row_with(table, 1, "Аккумулятор 190 Ач"), 5)->text(), QString("12 500,50 ₽"));

    category->setCurrentText("Шина");
    press(window, kEquipmentTab, "Применить фильтры");
    QCOMPARE(column_texts(table, 1).size(), 2);

    // A new item opens as high priority; after saving, the chosen category stays chosen.
    dialogs.then([&](QDialog& d) -> int {
        DCOMPARE(d.windowTitle(), QString("Добавить оборудование"));
        DCOMPARE(field<QComboBox>(d, "equipment_priority")->currentText(), QString("Высокий"));
        DCOMPARE(field<QComboBox>(d, "equipment_status")->currentText(), QString("Требуется"));
        DCOMPARE(field<QComboBox>(d, "equipment_vehicle")->currentText(), QString("Не указано"));
        if (press_ok(d) != QDialog::Rejected)
            return int(QDialog::Accepted);
        type_text(field<QLineEdit>(d, "equipment_name"), "Шина 295/80 R22.5 ");
        field<QComboBox>(d, "equipment_vehicle")->setCurrentIndex(1);
        return press_ok(d);
    });
    press(window, kEquipmentTab, "➕ Требуется приобрести");
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Введите наименование оборудования"});
    QCOMPARE(window.status_bar->currentMessage(), QString("Оборудование добавлено"));
    QCOMPARE(category->currentText(), QString("Шина"));
    QCOMPARE(row_texts(table, 0),
             (QStringList {"Шина 295/80 R22.5", "А111АА77", "Требуется", "Высокий", "0,00 ₽", ""}));

    // A stored priority that is none of the three (7, or 2.5 between two of them) opens on "Высокий".
    press(window, kEquipmentTab, "Очистить фильтры");
    QCOMPARE(category->currentText(), QString("Все категории"));
    for (const QString& name : {QString("Фильтр"), QString("Ремень")}) {
        table->setCurrentCell(row_with(table, 1, name), 1);
        dialogs.then([&](QDialog& d) -> int {
            DCOMPARE(d.windowTitle(), QString("Редактировать оборудование"));
            DCOMPARE(field<QComboBox>(d, "equipment_priority")->currentText(), QString("Высокий"));
            return int(QDialog::Rejected);
        });
        press(window, kEquipmentTab, "✏️ Редактировать");
    }

    // Deleting names the item in single quotes; No keeps it.
    messages.clear();
    table->setCurrentCell(row_with(table, 1, "Аккумулятор 190 Ач"), 1);
    messages.answer_next(QMessageBox::No);
    press(window, kEquipmentTab, "🗑️ Удалить");
    QCOMPARE(table->rowCount(), 6);
    category->setCurrentText("Аккумулятор");
    press(window, kEquipmentTab, "🗑️ Удалить");
    QCOMPARE(messages.lines(), twice("Подтверждение удаления: Вы уверены, что хотите удалить 'Аккумулятор 190 Ач'?"));
    QCOMPARE(window.status_bar->currentMessage(), QString("Оборудование удалено"));
    // The category is gone, so the filter is back on "Все категории".
    QCOMPARE(category->currentText(), QString("Все категории"));
    QCOMPARE(category->findText("Аккумулятор"), -1);
    QCOMPARE(dialogs.unexpected(), 0);
}

void UiServiceTest::equipment_keeps_stored_vehicle()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 active = add_vehicle(db, "А111АА77");
    const qint64 retired = add_vehicle(db, "В222ВВ77");
    db.add_equipment({{"item_name", "Тент"}, {"vehicle_id", retired}, {"priority", 1}});
    db.add_equipment({{"item_name", "Аптечка"}, {"vehicle_id", active}, {"priority", 2}});
    run_sql(db.db_path(), "UPDATE vehicles SET is_active = 0 WHERE id = ?", {retired});

    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    QTableWidget* table = table_of(window, "equipment_table");
    QCOMPARE(column_texts(table, 2), (QStringList {"В222ВВ77", "А111АА77"}));

    // Opening on "Не указано" (a deactivated vehicle) and saving leaves the stored vehicle; choosing
    // "Не указано" for an item with an active vehicle unlinks it.
    for (const QString& name : {QString("Тент"), QString("Аптечка")}) {
        table->setCurrentCell(row_with(table, 1, name), 1);
        dialogs.then([&](QDialog& d) -> int {
            auto* vehicle = field<QComboBox>(d, "equipment_vehicle");
            DCOMPARE(vehicle->currentText(), name == "Тент" ? QString("Не указано") : QString("А111АА77 - КАМАЗ 5490"));
            vehicle->setCurrentIndex(0);
            return press_ok(d);
        });
        press(window, kEquipmentTab, "✏️ Редактировать");
        QCOMPARE(window.status_bar->currentMessage(), QString("Оборудование обновлено"));
    }
    QCOMPARE(db.get_equipment_by_id(1)->integer("vehicle_id"), retired);
    QVERIFY(db.get_equipment_by_id(2)->is_null("vehicle_id"));
    QCOMPARE(column_texts(table, 2), (QStringList {"В222ВВ77", ""}));
    QCOMPARE(messages.count(), 0);
}

void UiServiceTest::no_current_row_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    QTest::newRow("edit maintenance") << kMaintenanceTab << "✏️ Редактировать"
                                      << "Выберите ТО для редактирования";
    QTest::newRow("delete maintenance") << kMaintenanceTab << "🗑️ Удалить"
                                        << "Выберите ТО для удаления";
    QTest::newRow("edit oil change") << kOilChangesTab << "✏️ Редактировать"
                                     << "Выберите замену масла для редактирования";
    QTest::newRow("delete oil change") << kOilChangesTab << "🗑️ Удалить"
                                       << "Выберите замену масла для удаления";
    QTest::newRow("edit equipment") << kEquipmentTab << "✏️ Редактировать"
                                    << "Выберите оборудование для редактирования";
    QTest::newRow("delete equipment") << kEquipmentTab << "🗑️ Удалить"
                                      << "Выберите оборудование для удаления";
}

void UiServiceTest::no_current_row()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(QString, message);
    TestHome home;
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    press(window, tab, button);
    QCOMPARE(messages.lines(), QStringList {"Ошибка: " + message});
    QCOMPARE(dialogs.titles(), QStringList());
}

void UiServiceTest::dialog_save_failure_keeps_dialog_open_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("message");
    QTest::newRow("maintenance") << kMaintenanceTab << "➕ Добавить ТО"
                                 << "maintenance"
                                 << "Не удалось сохранить ТО: no such table: maintenance";
    QTest::newRow("oil change") << kOilChangesTab << "➕ Добавить замену моторного масла"
                                << "oil_changes"
                                << "Не удалось сохранить замену масла: no such table: oil_changes";
    QTest::newRow("equipment") << kEquipmentTab << "➕ Требуется приобрести"
                               << "equipment"
                               << "Не удалось сохранить оборудование: no such table: equipment";
}

void UiServiceTest::dialog_save_failure_keeps_dialog_open()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(QString, table);
    QFETCH(QString, message);
    TestHome home;
    DatabaseManager& db = home.db();
    add_vehicle(db, "А111АА77");
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    dialogs.then([&](QDialog& d) -> int {
        for (QComboBox* combo : d.findChildren<QComboBox*>()) {
            if (combo->objectName().endsWith("_vehicle"))
                combo->setCurrentIndex(1);
        }
        for (QLineEdit* edit : d.findChildren<QLineEdit*>()) {
            if (edit->objectName() == "maintenance_work_type" || edit->objectName() == "equipment_name")
                type_text(edit, "Ремень");
        }
        run_sql(db.db_path(), "DROP TABLE " + table);
        const int result = press_ok(d);
        DCOMPARE(result, int(QDialog::Rejected));
        DVERIFY(d.isEnabled());
        return result;
    });
    press(window, tab, button);
    QCOMPARE(messages.lines(), QStringList {"Ошибка: " + message});
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

void UiServiceTest::store_failures_are_reported_not_fatal()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 truck = add_vehicle(db, "А111АА77");
    db.add_maintenance({{"vehicle_id", truck}, {"date", "2025-01-15"}, {"work_type", "Шиномонтаж"}});
    db.add_oil_change({{"vehicle_id", truck}, {"date", "2025-01-15"}, {"mileage", 1000}, {"next_change_km", 1000}});
    db.add_equipment({{"item_name", "Тент"}});
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    for (const char* name : {"maintenance_table", "oil_changes_table", "equipment_table"})
        table_of(window, name)->setCurrentCell(0, 1);
    run_sql(db.db_path(), "DROP TABLE maintenance");
    run_sql(db.db_path(), "DROP TABLE oil_changes");
    run_sql(db.db_path(), "DROP TABLE equipment");

    press(window, kMaintenanceTab, "🔄 Обновить");
    press(window, kMaintenanceTab, "✏️ Редактировать"); // the dialog cannot read its record
    press(window, kOilChangesTab, "🗑️ Удалить");
    press(window, kEquipmentTab, "Обновить категории");
    QCOMPARE(messages.lines(),
             (QStringList {"Ошибка: no such table: maintenance", "Ошибка: no such table: maintenance",
                           "Подтверждение удаления: Вы уверены, что хотите удалить запись о замене масла?",
                           "Ошибка: no such table: oil_changes", "Ошибка: no such table: equipment"}));
    QCOMPARE(dialogs.titles(), QStringList());
}

QTEST_MAIN(UiServiceTest)
#include "ui_service_test.moc"
