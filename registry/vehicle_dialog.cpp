// VehicleDialog: the vehicle form, its validation and its save.
#include "registry/vehicle_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "app/validators.h"
#include "registry/form_parts.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Builds the vehicle form, checks it against the required fields and the plates already stored,
// and saves it as a new or changed record. The optional id selects the mode: with one,
// load_vehicle overwrites the defaults and keeps the row in as_read_, which accept later passes to
// update_vehicle. On acceptance validate runs first, then field_map turns the widgets into
// normalized values for the database. The driver is held as an id behind the displayed name, so
// loading and saving work on the combo box data and not on its text.
QSpinBox* spin_box(const QString& name, int minimum, int maximum, int value, const QString& suffix = QString())
{
    auto* spin = new QSpinBox;
    spin->setObjectName(name);
    // The range has to come before the value. A new QSpinBox allows 0 to 99, so setting the year
    // 2020 first would cut it to 99, and the later range of 1990 to 2030 would then lift it to
    // 1990.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSuffix(suffix);
    return spin;
}

// A combo box selects its first item when filled, so the order of the list sets the default: a new
// vehicle starts with "B", "Бензин" and "Не назначен".
QComboBox* combo_box(const QString& name, const QStringList& items)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(items);
    return combo;
}

} // namespace

// Works in a fixed order: create the fields with their defaults, place them in rows, load the
// stored vehicle if there is an id, then size the window to the finished form.
VehicleDialog::VehicleDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> vehicle_id)
    : BaseDialog(parent)
    , db_(db)
    , vehicle_id_(vehicle_id)
{
    setWindowTitle(vehicle_id_ ? QStringLiteral("Редактировать ТС") : QStringLiteral("Добавить ТС"));
    setModal(true);
    setMinimumWidth(600);

    auto* layout = new QVBoxLayout(this);
    QFormLayout* form = registry_form::add_scrolled_form(layout);

    license_plate_ = registry_form::line_edit(QStringLiteral("license_plate"), QStringLiteral("Например: А123ВВ777"));
    license_plate_->setValidator(new LicensePlateValidator(license_plate_));
    // The sample plate А123ВВ777 has exactly nine characters, so the longest form with a
    // three-digit region still fits.
    license_plate_->setMaxLength(9);
    vin_ = registry_form::line_edit(QStringLiteral("vin"), QStringLiteral("17 символов (буквы и цифры)"));
    vin_->setValidator(new VinValidator(vin_));
    vin_->setMaxLength(17);
    brand_ = registry_form::line_edit(QStringLiteral("brand"), QStringLiteral("Например: KAMAZ"));
    model_ = registry_form::line_edit(QStringLiteral("model"), QStringLiteral("Например: 5490"));
    // The default 2020 is repeated in load_vehicle for a stored row without a year; change the two
    // together.
    year_ = spin_box(QStringLiteral("year"), 1990, 2030, 2020);
    const QStringList categories {"B", "C", "C1", "C1E", "D", "D1", "D1E"};
    category_ = combo_box(QStringLiteral("category"), categories);
    engine_type_ = combo_box(QStringLiteral("engine_type"), {"Бензин", "Дизель", "Газ", "Электро"});
    engine_volume_ = new QDoubleSpinBox;
    engine_volume_->setObjectName(QStringLiteral("engine_volume"));
    engine_volume_->setRange(0.0, 99.9);
    // One decimal place is the precision field_map rounds to, so the value shown is the value
    // saved.
    engine_volume_->setDecimals(1);
    engine_volume_->setSuffix(QStringLiteral(" л"));
    engine_volume_->setValue(0.0);
    engine_power_ = spin_box(QStringLiteral("engine_power"), 0, 9999, 0, QStringLiteral(" л.с."));
    max_weight_ = spin_box(QStringLiteral("max_weight"), 0, 100000, 0, QStringLiteral(" кг"));
    empty_weight_ = spin_box(QStringLiteral("empty_weight"), 0, 50000, 0, QStringLiteral(" кг"));
    color_ = registry_form::line_edit(QStringLiteral("color"), QStringLiteral("Например: Белый"));
    country_ = registry_form::line_edit(QStringLiteral("country"), QStringLiteral("Например: Россия"));
    // The four expiry dates share one default taken from a single reading of the clock. If today
    // is 29 February 2024, addYears gives 28 February 2025, the last valid day of that month.
    const QDate in_a_year = clock_seam::today().addYears(1);
    tachograph_date_ = record_tab::make_date_edit(in_a_year, QStringLiteral("tachograph_date"));
    osago_date_ = record_tab::make_date_edit(in_a_year, QStringLiteral("osago_date"));
    inspection_date_ = record_tab::make_date_edit(in_a_year, QStringLiteral("inspection_date"));
    platon_device_date_ = record_tab::make_date_edit(in_a_year, QStringLiteral("platon_device_date"));
    // This entry carries no data, unlike the drivers added below it, and that is how "no driver"
    // is told from a real choice.
    driver_ = combo_box(QStringLiteral("driver"), {QStringLiteral("Не назначен")});
    // The id travels with the name as item data, so two drivers with the same full name remain
    // separate choices.
    for (const Record& d : db_->get_all_drivers())
        driver_->addItem(d.text(QStringLiteral("full_name")), d.value(QStringLiteral("id")));
    current_mileage_ = spin_box(QStringLiteral("current_mileage"), 0, 9999999, 0, QStringLiteral(" км"));
    notes_ = dialog_form::make_text_box(100, QStringLiteral("notes"));

    form->addRow(QStringLiteral("Госномер *:"), license_plate_);
    form->addRow(QStringLiteral("VIN:"), vin_);
    form->addRow(QStringLiteral("Марка *:"), brand_);
    form->addRow(QStringLiteral("Модель *:"), model_);
    form->addRow(QStringLiteral("Год выпуска:"), year_);
    form->addRow(QStringLiteral("Категория:"), category_);
    form->addRow(QStringLiteral("Тип двигателя:"), engine_type_);
    form->addRow(QStringLiteral("Объем двигателя:"), engine_volume_);
    form->addRow(QStringLiteral("Мощность:"), engine_power_);
    form->addRow(QStringLiteral("Макс. масса:"), max_weight_);
    form->addRow(QStringLiteral("Собств. масса:"), empty_weight_);
    form->addRow(QStringLiteral("Цвет:"), color_);
    form->addRow(QStringLiteral("Страна:"), country_);
    form->addRow(QStringLiteral("Калибровка тахографа до:"), tachograph_date_);
    form->addRow(QStringLiteral("ОСАГО до:"), osago_date_);
    form->addRow(QStringLiteral("Техосмотр до:"), inspection_date_);
    form->addRow(QStringLiteral("Платон до:"), platon_device_date_);
    form->addRow(QStringLiteral("Водитель:"), driver_);
    form->addRow(QStringLiteral("Текущий пробег:"), current_mileage_);
    form->addRow(QStringLiteral("Примечания:"), notes_);

    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    // Runs after the driver list is filled, since load_vehicle selects the stored driver by
    // searching that list.
    if (vehicle_id_)
        load_vehicle();
    registry_form::fit_scrolled_form(this, form);
}

// Copies the stored row into the widgets under the same keys field_map writes. It relies on the
// constructor having set the ranges and lists already.
void VehicleDialog::load_vehicle()
{
    const auto stored = db_->get_vehicle_by_id(*vehicle_id_);
    // Kept even when empty: a vehicle that was not found leaves no snapshot and the form stays at
    // its defaults.
    as_read_ = stored;
    if (!stored)
        return;
    const Record& v = *stored;
    license_plate_->setText(v.text(QStringLiteral("license_plate")));
    vin_->setText(v.text(QStringLiteral("vin")));
    brand_->setText(v.text(QStringLiteral("brand")));
    model_->setText(v.text(QStringLiteral("model")));
    // A null year is told apart from a stored number here, and the form then shows the default
    // year.
    year_->setValue(v.is_null(QStringLiteral("year")) ? 2020 : static_cast<int>(v.integer(QStringLiteral("year"))));
    record_tab::select_by_text(category_, v.text(QStringLiteral("category")));
    record_tab::select_by_text(engine_type_, v.text(QStringLiteral("engine_type")));
    engine_volume_->setValue(v.number(QStringLiteral("engine_volume")));
    engine_power_->setValue(static_cast<int>(v.integer(QStringLiteral("engine_power"))));
    max_weight_->setValue(static_cast<int>(v.integer(QStringLiteral("max_weight"))));
    empty_weight_->setValue(static_cast<int>(v.integer(QStringLiteral("empty_weight"))));
    color_->setText(v.text(QStringLiteral("color")));
    country_->setText(v.text(QStringLiteral("country")));
    dialog_form::set_date_from_text(tachograph_date_, v.text(QStringLiteral("tachograph_date")));
    dialog_form::set_date_from_text(osago_date_, v.text(QStringLiteral("osago_date")));
    dialog_form::set_date_from_text(inspection_date_, v.text(QStringLiteral("inspection_date")));
    dialog_form::set_date_from_text(platon_device_date_, v.text(QStringLiteral("platon_device_date")));
    // A driver who has left (inactive) is not in the list: the vehicle shows "Не назначен".
    record_tab::select_by_data(driver_, v.value(QStringLiteral("driver_id")));
    current_mileage_->setValue(static_cast<int>(v.integer(QStringLiteral("current_mileage"))));
    notes_->setPlainText(v.text(QStringLiteral("notes")));
}

// The checks on the form's own text come first and the pass over all stored vehicles last, so an
// incomplete form is refused without a database read. The first failure ends the check with one
// message.
bool VehicleDialog::validate()
{
    const auto refuse = [this](const QString& text) {
        ui::warning(this, QStringLiteral("Ошибка"), text);
        return false;
    };
    // Trimmed the same way as in field_map, so the comparison below uses the plate as it would be
    // saved.
    const QString plate = license_plate_->text().trimmed();
    if (plate.isEmpty())
        return refuse(QStringLiteral("Введите госномер ТС"));
    if (brand_->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Введите марку ТС"));
    if (model_->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Введите модель ТС"));
    // The store's uniqueness is exact text; a plate typed in other letter case is the same plate.
    for (const Record& v : db_->get_all_vehicles()) {
        // An edited vehicle is itself in the list; without this skip, saving it with its plate
        // unchanged would be refused as a duplicate.
        if (vehicle_id_ && v.integer(QStringLiteral("id")) == *vehicle_id_)
            continue;
        // Both sides are raised to upper case for the comparison only, so typing "а123вв777" is
        // refused when "А123ВВ777" belongs to another vehicle.
        if (v.text(QStringLiteral("license_plate")).toUpper() == plate.toUpper())
            return refuse(QStringLiteral("ТС с госномером %1 уже существует").arg(plate));
    }
    return true;
}

// Collects the values to save without changing the form. A new field needs its key here and in
// load_vehicle, otherwise an edit would not carry it both ways.
FieldMap VehicleDialog::field_map() const
{
    FieldMap f;
    // Plate and VIN are saved in upper case however they were typed, so "а123вв777" is stored as
    // "А123ВВ777". Brand, model and the other texts keep their letter case.
    f.set(QStringLiteral("license_plate"), license_plate_->text().trimmed().toUpper());
    f.set(QStringLiteral("vin"), vin_->text().trimmed().toUpper());
    f.set(QStringLiteral("brand"), brand_->text().trimmed());
    f.set(QStringLiteral("model"), model_->text().trimmed());
    f.set(QStringLiteral("year"), year_->value());
    f.set(QStringLiteral("category"), category_->currentText());
    f.set(QStringLiteral("engine_type"), engine_type_->currentText());
    // Rounds to tenths by scaling: 12.34 would become 123.4, then 123, then 12.3. This keeps stray
    // binary digits beyond the first decimal out of the saved number.
    f.set(QStringLiteral("engine_volume"), std::round(engine_volume_->value() * 10.0) / 10.0);
    f.set(QStringLiteral("engine_power"), engine_power_->value());
    f.set(QStringLiteral("max_weight"), max_weight_->value());
    f.set(QStringLiteral("empty_weight"), empty_weight_->value());
    f.set(QStringLiteral("color"), color_->text().trimmed());
    f.set(QStringLiteral("country"), country_->text().trimmed());
    f.set(QStringLiteral("tachograph_date"), dialog_form::date_text(tachograph_date_));
    f.set(QStringLiteral("osago_date"), dialog_form::date_text(osago_date_));
    f.set(QStringLiteral("inspection_date"), dialog_form::date_text(inspection_date_));
    f.set(QStringLiteral("platon_device_date"), dialog_form::date_text(platon_device_date_));
    f.set(QStringLiteral("current_mileage"), current_mileage_->value());
    f.set(QStringLiteral("notes"), notes_->toPlainText().trimmed());
    // Takes the data of the selected item, so the record refers to the driver by id and later
    // changes to the name do not matter.
    f.set(QStringLiteral("driver_id"), record_tab::current_data(driver_));
    return f;
}

// Overrides the dialog's acceptance so that it closes only after a successful save. Each failing
// path returns early and leaves the form open with the user's input.
void VehicleDialog::accept()
{
    // Declared outside the try block because the message is shown after it, once the store call
    // has returned without an exception.
    QString success;
    try {
        // Validation sits inside the try block because it reads all vehicles from the database, so
        // an error thrown by that read is reported like a failed save.
        if (!validate())
            return;
        const FieldMap fields = field_map();
        if (vehicle_id_) {
            // The snapshot from loading goes along with the new values, which lets the store
            // compare the row with what this dialog read.
            db_->update_vehicle(*vehicle_id_, fields, as_read_);
            success = QStringLiteral("ТС успешно обновлено");
        } else {
            db_->add_vehicle(fields);
            success = QStringLiteral("ТС успешно добавлено");
        }
    } catch (const std::exception& e) {
        // A true result means the exception has been dealt with, so the general message is
        // skipped; the dialog is not accepted in either case.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось сохранить ТС: %1").arg(error_text(e)));
        return;
    }
    // Shown before the dialog is accepted, so the message has a parent window that is still open.
    ui::information(this, QStringLiteral("Успех"), success);
    // Calls the base version by name, since an unqualified call would enter this method again and
    // save a second time.
    QDialog::accept();
}
