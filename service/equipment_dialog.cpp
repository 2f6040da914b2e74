// EquipmentDialog: adds or edits one item of the equipment purchase list.
#include "service/equipment_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "store/database_manager.h"
#include "store/equipment_types.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

// Builds a form for one purchase item and writes it to the store when confirmed. The optional id
// decides between adding and editing all the way through: the title, the loading of a stored row
// and the store call in accept. The pickers are filled before load_item runs, because it can only
// select entries that are already there. The row it read stays in as_read_ and goes back to the
// store with the update, so that a conflicting edit can be noticed. The base accept is reached
// only after the store call has returned without an exception.
EquipmentDialog::EquipmentDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> equipment_id)
    : BaseDialog(parent)
    , db_(db)
    , equipment_id_(equipment_id)
{
    setWindowTitle(equipment_id ? QStringLiteral("Редактировать оборудование")
                                : QStringLiteral("Добавить оборудование"));
    setModal(true);
    setFixedSize(500, 350);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    // In the dialog from the start: a store failure while the form is filled leaves nothing unowned.
    layout->addLayout(form);

    name_edit_ = new QLineEdit(this);
    name_edit_->setObjectName(QStringLiteral("equipment_name"));
    name_edit_->setPlaceholderText(QStringLiteral("Например: Шина 315/70 R22.5"));
    form->addRow(QStringLiteral("Наименование *:"), name_edit_);

    vehicle_combo_ = new QComboBox(this);
    vehicle_combo_->setObjectName(QStringLiteral("equipment_vehicle"));
    record_tab::fill_vehicle_picker(vehicle_combo_, db_->get_all_vehicles(), QStringLiteral("Не указано"));
    form->addRow(QStringLiteral("ТС:"), vehicle_combo_);

    status_combo_ = new QComboBox(this);
    status_combo_->setObjectName(QStringLiteral("equipment_status"));
    status_combo_->addItems(EquipmentStatus::get_all());
    form->addRow(QStringLiteral("Статус:"), status_combo_);

    // A new item opens as high priority, although the table's own default is low.
    priority_combo_ = new QComboBox(this);
    priority_combo_->setObjectName(QStringLiteral("equipment_priority"));
    // The name is what the user sees and the number is the entry's data. load_item selects by that
    // number and accept stores it, so the wording can change without touching stored rows.
    for (const auto& priority : EquipmentPriority::get_all())
        priority_combo_->addItem(priority.second, priority.first);
    form->addRow(QStringLiteral("Приоритет:"), priority_combo_);

    price_spin_ = dialog_form::make_money_spin(0.0, 10000000.0, QStringLiteral("equipment_price"), this);
    form->addRow(QStringLiteral("Цена:"), price_spin_);

    notes_edit_ = dialog_form::make_text_box(80, QStringLiteral("equipment_notes"), this);
    form->addRow(QStringLiteral("Примечания:"), notes_edit_);

    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    // Runs last, since it writes into the widgets created above.
    if (equipment_id_)
        load_item();
}

void EquipmentDialog::load_item()
{
    const std::optional<Record> item = db_->get_equipment_by_id(*equipment_id_);
    // Kept before the check for a missing row, so as_read_ is empty when the store has no such
    // item. The form then keeps its opening values.
    as_read_ = item;
    if (!item)
        return;
    name_edit_->setText(item->text(QStringLiteral("item_name")));
    // A vehicle no longer active stays unshown ("Не указано"); saving it untouched leaves the stored vehicle alone.
    record_tab::select_stored_vehicle(vehicle_combo_, item->value(QStringLiteral("vehicle_id")));
    record_tab::select_by_text(status_combo_, item->text(QStringLiteral("status")));
    // Only a stored number equal to one of the priorities selects it; any other value leaves "Высокий".
    const double priority = item->number(QStringLiteral("priority"));
    // A stored 2.0 equals its floor and is looked up as 2. A stored 2.5 is passed over; without
    // the test the cast would turn it into 2 and select a priority the row does not hold.
    if (!item->is_null(QStringLiteral("priority")) && priority == std::floor(priority))
        record_tab::select_by_data(priority_combo_, static_cast<qint64>(priority));
    price_spin_->setValue(item->number(QStringLiteral("price")));
    notes_edit_->setPlainText(item->text(QStringLiteral("notes")));
}

void EquipmentDialog::accept()
{
    // Trimmed before the check, so a name of blanks alone is refused, and the trimmed text is also
    // what gets stored.
    const QString name = name_edit_->text().trimmed();
    if (name.isEmpty()) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Введите наименование оборудования"));
        return;
    }

    FieldMap fields;
    fields.set(QStringLiteral("item_name"), name);
    fields.set(QStringLiteral("status"), status_combo_->currentText());
    fields.set(QStringLiteral("priority"), priority_combo_->currentData());
    fields.set(QStringLiteral("price"), price_spin_->value());
    fields.set(QStringLiteral("notes"), notes_edit_->toPlainText().trimmed());
    // The vehicle goes through the helper instead of a plain set, because "Не указано" may stand
    // for a stored vehicle that the picker cannot show.
    record_tab::put_chosen_vehicle(vehicle_combo_, fields);

    try {
        if (equipment_id_)
            db_->update_equipment(*equipment_id_, fields, as_read_);
        else
            db_->add_equipment(fields);
    } catch (const std::exception& e) {
        // The conflict handler sees the exception first. When it returns true the matter is dealt
        // with and no second message follows; any other failure is shown below, and the dialog
        // stays open with the entered values.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить оборудование: %1").arg(error_text(e)));
        return;
    }
    // Named through the base class, since a plain accept() would call this method again.
    BaseDialog::accept();
}
