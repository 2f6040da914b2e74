// The "📋 Назначения" tab: every assignment of a driver to a vehicle, newest start first.
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "registry/assignment_dialog.h"
#include "store/database_manager.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

void MainWindow::setup_assignments_tab()
{
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);
    auto* buttons = new QHBoxLayout;
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("➕ Добавить назначение")), &QPushButton::clicked,
                    &MainWindow::add_assignment);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("✏️ Редактировать")),
                    &QPushButton::clicked, &MainWindow::edit_assignment);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить")), &QPushButton::clicked,
                    &MainWindow::delete_assignment);
    connect_guarded(record_tab::add_button(buttons, QStringLiteral("🔄 Обновить")), &QPushButton::clicked,
                    &MainWindow::refresh_assignments);
    buttons->addStretch();
    layout->addLayout(buttons);

    assignments_table = record_tab::make_table({"ID", "Водитель", "ТС", "Дата назначения", "Дата снятия", "Примечания"},
                                               QStringLiteral("assignments_table"), page);
    layout->addWidget(assignments_table);
    tab_widget->addTab(page, QStringLiteral("📋 Назначения"));
    refresh_assignments();
}

void MainWindow::refresh_assignments()
{
    const QList<Record> assignments = db->get_assignments();
    assignments_table->setRowCount(assignments.size());
    for (int row = 0; row < assignments.size(); ++row) {
        const Record& a = assignments.at(row);
        const QStringList cells {QString::number(a.integer("id")), a.text("driver_name"),       a.text("license_plate"),
                                 a.text("assignment_date"),        a.text("unassignment_date"), a.text("notes")};
        for (int column = 0; column < cells.size(); ++column)
            record_tab::set_cell(assignments_table, row, column, cells.at(column));
    }
    record_tab::finish_fill(assignments_table);
}

void MainWindow::add_assignment()
{
    AssignmentDialog dialog(db, this);
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return;
    refresh_assignments();
    refresh_vehicles();
    show_status(QStringLiteral("Назначение добавлено"));
}

void MainWindow::edit_assignment()
{
    const auto id = record_tab::current_id(assignments_table);
    if (!id) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите назначение для редактирования"));
        return;
    }
    AssignmentDialog dialog(db, this, *id);
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return;
    refresh_assignments();
    refresh_vehicles();
    show_status(QStringLiteral("Назначение обновлено"));
}

void MainWindow::delete_assignment()
{
    const auto id = record_tab::current_id(assignments_table);
    if (!id) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите назначение для удаления"));
        return;
    }
    const QString driver = record_tab::current_text(assignments_table, 1);
    const QString plate = record_tab::current_text(assignments_table, 2);
    if (!record_tab::confirm_delete(
            this, QStringLiteral("Вы уверены, что хотите удалить назначение водителя %1 на ТС %2?").arg(driver, plate)))
        return;
    db->delete_assignment(*id);
    refresh_assignments();
    refresh_vehicles();
    show_status(QStringLiteral("Назначение удалено"));
}
