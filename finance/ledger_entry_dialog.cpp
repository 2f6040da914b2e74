// The record dialog of the incomes, expenses and taxes ledgers.
#include "finance/ledger_entry_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "store/clock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QTextEdit>
#include <QVBoxLayout>

LedgerEntryDialog::LedgerEntryDialog(QWidget* parent, std::optional<qint64> entry_id, Kind kind)
    : BaseDialog(parent)
    , entry_id_(entry_id)
    , kind_(std::move(kind))
{
    setWindowTitle(entry_id_ ? kind_.edit_title : kind_.add_title);
    setModal(true);
    setFixedSize(500, 300);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // In the dialog from the start: a store failure while the form is filled leaves nothing unowned.
    layout->addLayout(form);

    date_edit = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("date_edit"));
    form->addRow(kind_.date_label, date_edit);

    // The list is read at every opening, so a changed setting reaches the dialog at once.
    category_combo = new QComboBox(this);
    category_combo->setObjectName(QStringLiteral("category_combo"));
    category_combo->setEditable(true);
    category_combo->addItems(kind_.categories());
    form->addRow(kind_.category_label, category_combo);

    if (kind_.with_vehicle) {
        vehicle_combo = new QComboBox(this);
        vehicle_combo->setObjectName(QStringLiteral("vehicle_combo"));
        record_tab::fill_vehicle_picker(vehicle_combo, kind_.vehicles(), QStringLiteral("Не указано"));
        form->addRow(QStringLiteral("ТС:"), vehicle_combo);
    }

    amount_spin = dialog_form::make_money_spin(0.01, 10000000.00, QStringLiteral("amount_spin"));
    form->addRow(QStringLiteral("Сумма:"), amount_spin);
    description_edit = dialog_form::make_text_box(80, QStringLiteral("description_edit"));
    form->addRow(QStringLiteral("Описание:"), description_edit);

    dialog_form::add_ok_cancel(layout, this);

    if (entry_id_) {
        as_read_ = kind_.load(*entry_id_);
        if (as_read_)
            load_entry(*as_read_);
    }
}

void LedgerEntryDialog::load_entry(const Record& entry)
{
    dialog_form::set_date_from_text(date_edit, entry.text(QStringLiteral("date")));

    // A category no longer in the list is kept as typed text, so saving leaves it unchanged.
    const QString category = entry.text(kind_.category_column);
    if (!category.isEmpty() && !record_tab::select_by_text(category_combo, category))
        category_combo->setEditText(category);

    // A deactivated vehicle is not in the picker: it stays on "Не указано" and, untouched, is kept.
    if (vehicle_combo)
        record_tab::select_stored_vehicle(vehicle_combo, entry.value(QStringLiteral("vehicle_id")));

    amount_spin->setValue(entry.number(QStringLiteral("amount")));
    description_edit->setPlainText(entry.text(QStringLiteral("description")));
}

FieldMap LedgerEntryDialog::field_map() const
{
    FieldMap fields {{QStringLiteral("date"), date_edit->date().toString(QStringLiteral("yyyy-MM-dd"))},
                     {kind_.category_column, category_combo->currentText().trimmed()},
                     {QStringLiteral("amount"), amount_spin->value()},
                     {QStringLiteral("description"), description_edit->toPlainText().trimmed()}};
    if (vehicle_combo)
        record_tab::put_chosen_vehicle(vehicle_combo, fields);
    return fields;
}

void LedgerEntryDialog::accept()
{
    if (category_combo->currentText().trimmed().isEmpty()) {
        ui::warning(this, QStringLiteral("Ошибка"), kind_.missing_category);
        return;
    }
    const FieldMap fields = field_map();
    try {
        if (entry_id_)
            kind_.update(*entry_id_, fields, as_read_);
        else
            kind_.add(fields);
    } catch (const std::exception& e) {
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"), kind_.save_failure.arg(error_text(e)));
        return;
    }
    BaseDialog::accept();
}
