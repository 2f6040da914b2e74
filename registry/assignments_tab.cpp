// The "📋 Назначения" tab: every assignment of a driver to a vehicle, newest start first.
#include "app/main_window.h"
#include "app/record_tab.h"
#include "registry/assignment_dialog.h"
#include "store/database_manager.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

// Builds the tab page, fills its table from the database and sends add, edit and delete through
// one bundle of callbacks. The buttons and a double click lead to the MainWindow methods below,
// each of which builds a new bundle from assignment_actions and runs one operation of it. The
// table and the search field are members shared by these methods, so setup has to create both
// before refresh_assignments first runs. Column order is shared too: the headers, the cells of a
// refresh and the delete question all rely on it.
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
    // The stretch takes the spare width, which keeps the buttons on the left and the search field,
    // added after it, on the right.
    buttons->addStretch();
    assignment_search = record_tab::add_search_field(buttons, QStringLiteral("assignment_search"), this,
                                                     &MainWindow::refresh_assignments);
    layout->addLayout(buttons);

    assignments_table = record_tab::make_table({"ID", "Водитель", "ТС", "Дата назначения", "Дата снятия", "Примечания"},
                                               QStringLiteral("assignments_table"), page);
    layout->addWidget(assignments_table);
    record_tab::edit_on_double_click(this, assignments_table, &MainWindow::edit_assignment);
    tab_widget->addTab(page, QStringLiteral("📋 Назначения"));
    refresh_assignments();
}

// Rereads the list with the current search text, so a refresh after a save or delete keeps the
// user's filter.
void MainWindow::refresh_assignments()
{
    const QList<Record> assignments = db->get_assignments(record_tab::search_text(assignment_search));
    // The fill is opened with the row count before a cell is written and finished after the last
    // one. With no assignments the loop is skipped and finish() still runs.
    record_tab::Fill fill(assignments_table, assignments.size());
    for (int row = 0; row < assignments.size(); ++row) {
        const Record& a = assignments.at(row);
        const QStringList cells {
            QString::number(a.integer(QStringLiteral("id"))), a.text(QStringLiteral("driver_name")),
            a.text(QStringLiteral("license_plate")),          a.text(QStringLiteral("assignment_date")),
            a.text(QStringLiteral("unassignment_date")),      a.text(QStringLiteral("notes"))};
        for (int column = 0; column < cells.size(); ++column)
            record_tab::set_cell(assignments_table, row, column, cells.at(column));
    }
    fill.finish();
}

namespace {
// The lambdas capture pointers by value, so they stay usable after this function returns, as long
// as the window, table and database exist.
record_tab::Actions assignment_actions(MainWindow* window, QTableWidget* table)
{
    DatabaseManager* db = window->db;
    return {window,
            table,
            record_tab::dialog_of<AssignmentDialog>(db, window),
            // The vehicles table shows each vehicle's current driver.
            [window] {
                window->refresh_assignments();
                window->refresh_vehicles();
            },
            [db](qint64 id) { db->delete_assignment(id); },
            [table] {
                // The names are read when the question is asked, so it describes the row current
                // at that moment. Both go into a single arg() call, which replaces %1 and %2 in
                // one pass: a "%2" inside a driver's name would stay as it is.
                return QStringLiteral("Вы уверены, что хотите удалить назначение водителя %1 на ТС %2?")
                    .arg(record_tab::current_text(table, 1), record_tab::current_text(table, 2));
            },
            {QStringLiteral("Выберите назначение для редактирования"),
             QStringLiteral("Выберите назначение для удаления"), QStringLiteral("Назначение добавлено"),
             QStringLiteral("Назначение обновлено"), QStringLiteral("Назначение удалено")}};
}
} // namespace

void MainWindow::add_assignment()
{
    assignment_actions(this, assignments_table).add();
}

void MainWindow::edit_assignment()
{
    assignment_actions(this, assignments_table).edit();
}

void MainWindow::delete_assignment()
{
    assignment_actions(this, assignments_table).remove();
}
