// The "🚚 ТС" tab: the vehicle list and its add, edit and delete actions.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "registry/vehicle_dialog.h"
#include "store/database_manager.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

void MainWindow::setup_vehicles_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    connect_guarded(
        record_tab::add_button(buttons, QStringLiteral("➕ Добавить ТС"), QStringLiteral("Горячая клавиша: Ctrl+N")),
        &QPushButton::clicked, &MainWindow::add_vehicle);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_vehicle);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_vehicle);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_vehicles);
    buttons->addStretch();
    layout->addLayout(buttons);

    vehicles_table = record_tab::make_table({"ID", "Госномер", "VIN", "Марка", "Модель", "Год", "Категория", "Водитель",
                                             "Пробег", "ОСАГО до", "Техосмотр до", "Платон до", "Калибровка"},
                                            QStringLiteral("vehicles_table"), page);
    layout->addWidget(vehicles_table);
    tab_widget->addTab(page, QStringLiteral("🚚 ТС"));
    refresh_vehicles();
}

void MainWindow::refresh_vehicles()
{
    const QList<Record> vehicles = db->get_all_vehicles();
    vehicles_table->setRowCount(vehicles.size());
    for (int row = 0; row < vehicles.size(); ++row) {
        const Record& v = vehicles.at(row);
        const QString year = v.is_null("year") ? QString() : QString::number(v.integer("year"));
        const QStringList cells {QString::number(v.integer("id")),
                                 v.text("license_plate"),
                                 v.text("vin"),
                                 v.text("brand"),
                                 v.text("model"),
                                 year,
                                 v.text("category"),
                                 v.text("driver_name"),
                                 format_mileage(v.value("current_mileage")),
                                 v.text("osago_date"),
                                 v.text("inspection_date"),
                                 v.text("platon_device_date"),
                                 v.text("tachograph_date")};
        for (int column = 0; column < cells.size(); ++column)
            record_tab::set_cell(vehicles_table, row, column, cells.at(column));
    }
    record_tab::finish_fill(vehicles_table);
}

void MainWindow::reload_after_vehicle_change()
{
    refresh_vehicles();
    refresh_assignments();
    refresh_all_comboboxes();
    update_overview_stats();
}

void MainWindow::add_vehicle()
{
    VehicleDialog dialog(db, this);
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return;
    reload_after_vehicle_change();
    show_status(QStringLiteral("ТС добавлено"));
}

void MainWindow::edit_vehicle()
{
    const auto id = record_tab::current_id(vehicles_table);
    if (!id) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС для редактирования"));
        return;
    }
    VehicleDialog dialog(db, this, *id);
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return;
    reload_after_vehicle_change();
    show_status(QStringLiteral("ТС обновлено"));
}

void MainWindow::delete_vehicle()
{
    const auto id = record_tab::current_id(vehicles_table);
    if (!id) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС для удаления"));
        return;
    }
    const QString plate = record_tab::current_text(vehicles_table, 1);
    if (!record_tab::confirm_delete(this, QStringLiteral("Вы уверены, что хотите удалить ТС %1?").arg(plate)))
        return;
    db->delete_vehicle(*id);
    reload_after_vehicle_change();
    show_status(QStringLiteral("ТС удалено"));
}
