// The main window's salary actions: one driver from the drivers tab, all drivers from the menu.
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "finance/salary_dialogs.h"
#include "store/database_manager.h"

#include <QTableWidget>

// Runs the two salary calculations as a chain of dialogs: ask for the period, let the store
// calculate, show the result. Cancelling the period dialog ends the action before the store is
// asked. For one driver a table row must be selected first, and the name read from it is put into
// the result, where the result dialog looks for the block's title.
void MainWindow::calculate_driver_salary()
{
    const auto driver_id = record_tab::current_id(drivers_table);
    if (!driver_id) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите водителя для расчета зарплаты"));
        return;
    }
    const QString name = record_tab::current_text(drivers_table, 1);
    SalaryPeriodDialog period(this, name);
    if (ui::exec_dialog(period) != QDialog::Accepted)
        return;
    const FieldMap dates = period.get_dates();
    Record result = db->calculate_driver_salary(*driver_id, dates.text(QStringLiteral("start_date")),
                                                dates.text(QStringLiteral("end_date")));
    result.set(QStringLiteral("driver_name"), name);
    SalaryResultDialog dialog(result, name, this);
    ui::exec_dialog(dialog);
}

void MainWindow::calculate_all_salary()
{
    SalaryPeriodDialog period(this);
    if (ui::exec_dialog(period) != QDialog::Accepted)
        return;
    const FieldMap dates = period.get_dates();
    const Record result = db->calculate_all_drivers_salary(dates.text(QStringLiteral("start_date")),
                                                           dates.text(QStringLiteral("end_date")));
    // The empty name just keeps the window title general; the summary layout is chosen by the
    // "drivers" key in the record.
    SalaryResultDialog dialog(result, QString(), this);
    ui::exec_dialog(dialog);
}
