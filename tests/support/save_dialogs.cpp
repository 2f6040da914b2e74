// Every kind of save the user makes through a dialog, for the fault tests.
#include "support/save_dialogs.h"

#include "app/main_window.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "support/ui_driver.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// Looks the widget up by type and object name together, so a field of that name but another type
// also counts as missing. The warning names the dialog, and set_text() and pick_second() then
// leave the dialog as it is.
template<typename W> W* field(QDialog& d, const QString& name)
{
    W* w = d.findChild<W*>(name);
    if (!w)
        qWarning("no field %s in %s", qPrintable(name), qPrintable(d.windowTitle()));
    return w;
}

void set_text(QDialog& d, const QString& name, const QString& text)
{
    if (auto* line = field<QLineEdit>(d, name))
        line->setText(text);
}

// Chooses by position, index 1 being the second entry, so the cases need not know how the dialog
// words its entries.
void pick_second(QDialog& d, const QString& name)
{
    if (auto* combo = field<QComboBox>(d, name))
        combo->setCurrentIndex(1);
}

// Takes the first text edit found in the dialog, whatever its name. A dialog without one is left
// alone and, unlike in field(), no warning is written.
void note(QDialog& d, const QString& text)
{
    if (auto* edit = d.findChild<QTextEdit*>())
        edit->setPlainText(text);
}

} // namespace

// Expects a store without drivers: the vehicle is tied to the first driver listed, which is the
// one added here only if there was none before. The driver has to come first because the vehicle's
// record carries its id.
void seed_office(DatabaseManager& db)
{
    db.add_driver({{"full_name", "Иванов Иван Иванович"}, {"driver_license", "99 00 123456"}});
    const qint64 driver = db.get_all_drivers().first().integer("id");
    db.add_vehicle({{"license_plate", "А001АА77"}, {"brand", "MAN"}, {"model", "TGS"}, {"driver_id", driver}});
    // The date comes from the clock seam, so a test that fixes the time gets its income on that
    // day.
    db.add_income({{"date", clock_seam::today_text()},
                   {"income_type", "Наработка ТС"},
                   {"amount", 1000.0},
                   {"description", "рейс"}});
    db.save_company_info({{"short_name", "ООО «Рейс»"}});
}

// Each entry lists, in the order of SaveCase's members, the name, how to open, how to fill, the
// failure text, the table and the rows added. A count of 0, as for the edited income, the company
// and the settings, means that the number of rows stays the same after a good save, so a test has
// to look at the values instead. Fields a fill does not touch keep what the dialog opened with.
QList<SaveCase> save_cases()
{
    return {
        {"vehicle with a driver", [](MainWindow& w) { w.add_vehicle(); },
         [](QDialog& d) {
             set_text(d, "license_plate", "В002ВВ77");
             set_text(d, "brand", "KAMAZ");
             set_text(d, "model", "5490");
             pick_second(d, "driver");
         },
         "Ошибка: Не удалось сохранить ТС: ", "vehicles", 1},
        {"driver", [](MainWindow& w) { w.add_driver(); },
         [](QDialog& d) {
             set_text(d, "full_name", "Петров Пётр Петрович");
             set_text(d, "driver_license", "77 11 654321");
         },
         "Ошибка: Не удалось сохранить водителя: ", "drivers", 1},
        {"assignment", [](MainWindow& w) { w.add_assignment(); },
         [](QDialog& d) {
             pick_second(d, "driver");
             pick_second(d, "vehicle");
             // A fixed day rather than today, so that repeated fills enter the same assignment
             // whenever the test runs.
             if (auto* start = field<QDateEdit>(d, "assignment_date"))
                 start->setDate(QDate(2024, 5, 6));
             note(d, "подмена на рейс");
         },
         "Ошибка: Не удалось сохранить назначение: ", "driver_vehicle_assignment", 1},
        {"income", [](MainWindow& w) { w.add_income(); },
         [](QDialog& d) {
             // QAbstractSpinBox has no setValue() of its own. Setting the "value" property by name
             // reaches the one of the actual class, so the same line serves whole-number and
             // decimal boxes.
             field<QAbstractSpinBox>(d, "amount_spin")->setProperty("value", 2500.0);
             note(d, "рейс Москва — Тверь");
         },
         "Ошибка: Не удалось сохранить доход: ", "incomes", 1},
        {"income edited",
         [](MainWindow& w) {
             // The edit needs a current row, so the first one is selected before the dialog is
             // asked for; the income from seed_office() provides it. The fill then changes nothing
             // but the note.
             w.findChild<QTableWidget*>("incomes_table")->setCurrentCell(0, 1);
             w.edit_income();
         },
         [](QDialog& d) { note(d, "рейс исправлен"); }, "Ошибка: Не удалось сохранить доход: ", "incomes", 0},
        {"expense", [](MainWindow& w) { w.add_expense(); },
         [](QDialog& d) { field<QAbstractSpinBox>(d, "amount_spin")->setProperty("value", 300.0); },
         "Ошибка: Не удалось сохранить расход: ", "expenses", 1},
        {"tax", [](MainWindow& w) { w.add_tax(); },
         [](QDialog& d) { field<QAbstractSpinBox>(d, "amount_spin")->setProperty("value", 40.0); },
         "Ошибка: Не удалось сохранить налог: ", "taxes", 1},
        {"infrastructure article", [](MainWindow& w) { w.add_infrastructure_category("purchase"); },
         [](QDialog& d) { set_text(d, "name_edit", "Арматура"); },
         "Ошибка: Не удалось добавить категорию: ", "infrastructure_categories", 1},
        {"infrastructure expense", [](MainWindow& w) { w.add_infrastructure_expense(); },
         [](QDialog& d) { field<QAbstractSpinBox>(d, "amount_spin")->setProperty("value", 70.0); },
         "Ошибка: Не удалось сохранить расход: ", "infrastructure_expenses", 1},
        {"maintenance", [](MainWindow& w) { w.add_maintenance(); },
         [](QDialog& d) {
             pick_second(d, "maintenance_vehicle");
             set_text(d, "maintenance_work_type", "Замена колодок");
         },
         "Ошибка: Не удалось сохранить ТО: ", "maintenance", 1},
        {"oil change", [](MainWindow& w) { w.add_oil_change(); },
         [](QDialog& d) { pick_second(d, "oil_change_vehicle"); },
         "Ошибка: Не удалось сохранить замену масла: ", "oil_changes", 1},
        {"equipment", [](MainWindow& w) { w.add_equipment(); },
         [](QDialog& d) { set_text(d, "equipment_name", "Огнетушитель"); },
         "Ошибка: Не удалось сохранить оборудование: ", "equipment", 1},
        {"company", [](MainWindow& w) { w.edit_company_info(); },
         [](QDialog& d) { set_text(d, "company_short_name", "ООО «Рейс-2»"); },
         "Ошибка: Не удалось сохранить сведения о предприятии: ", "company_info", 0},
        {"settings", [](MainWindow& w) { w.open_settings(); },
         [](QDialog& d) { field<QAbstractSpinBox>(d, "settings_salary_percentage")->setProperty("value", 20); },
         "Ошибка: Не удалось сохранить настройки: ", "settings", 0},
    };
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid between tests. An unknown name ends the whole test program through qFatal(), which
// is why no value is returned after the loop.
const SaveCase& save_case(const QString& name)
{
    static const QList<SaveCase> all = save_cases();
    for (const SaveCase& c : all) {
        if (c.name == name)
            return c;
    }
    qFatal("no save case %s", qPrintable(name));
}

// Collects the contents of spin boxes (date edits are among them), combo boxes, line edits and
// text edits, in the order of the widget tree. The same dialog with the same input therefore gives
// the same string before and after a failed save. Other widgets, such as check boxes, do not show
// up in it.
QString dialog_input(QDialog& dialog)
{
    QStringList out;
    // The search goes through all levels, so the line edit inside a spin box is found as well: a
    // box showing 20 gives "20 | 20". That does not disturb a comparison of two such strings, but
    // a test should not count the parts.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            out << spin->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            out << combo->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(w))
            out << line->text();
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            out << text->toPlainText();
    }
    return out.join(" | ");
}
