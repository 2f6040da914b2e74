// AssignmentDialog: the assignment form, its end-date toggle, validation and save.
#include "registry/assignment_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "registry/form_parts.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/date_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Characters a driver or vehicle list asks room for.
constexpr int kPickerContentsLength = 20;

// The calendar date of a stored start or end: Date text, or a stamp that begins with one.
QDate date_of(const QString& stored)
{
    return date_of_text(stored);
}

} // namespace

AssignmentDialog::AssignmentDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> assignment_id)
    : BaseDialog(parent)
    , db_(db)
    , assignment_id_(assignment_id)
{
    setWindowTitle(assignment_id_ ? QStringLiteral("Редактировать назначение") : QStringLiteral("Добавить назначение"));
    setModal(true);
    setFixedSize(500, 350);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The dialog's width is fixed: a row whose field does not fit beside the labels (the end date with its
    // check box) goes onto its own line under its label instead of being cut off.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->addLayout(form);

    driver_ = new QComboBox;
    driver_->setObjectName(QStringLiteral("driver"));
    driver_->addItem(QStringLiteral("Выберите водителя"));
    for (const Record& d : db_->get_all_drivers())
        driver_->addItem(d.text(QStringLiteral("full_name")), d.value(QStringLiteral("id")));
    vehicle_ = new QComboBox;
    vehicle_->setObjectName(QStringLiteral("vehicle"));
    record_tab::fill_vehicle_picker(vehicle_, db_->get_all_vehicles(), QStringLiteral("Выберите ТС"));
    // A long name or vehicle label must not push its row past the fixed width; it is cut at the edge instead.
    for (QComboBox* combo : {driver_, vehicle_}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(kPickerContentsLength);
    }

    const QDate today = clock_seam::today();
    assignment_date_ = record_tab::make_date_edit(today, QStringLiteral("assignment_date"));
    has_end_ = new QCheckBox(QStringLiteral("Указать дату снятия"));
    has_end_->setObjectName(QStringLiteral("has_unassignment_date"));
    unassignment_date_ = record_tab::make_date_edit(today, QStringLiteral("unassignment_date"));
    unassignment_date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    unassignment_date_->setSpecialValueText(QStringLiteral("Не указана"));
    unassignment_date_->setEnabled(false);
    connect(has_end_, &QCheckBox::toggled, this, &AssignmentDialog::end_toggled);
    auto* end_row = new QHBoxLayout;
    end_row->addWidget(has_end_);
    end_row->addWidget(unassignment_date_);
    end_row->addStretch();
    notes_ = new QTextEdit;
    notes_->setObjectName(QStringLiteral("notes"));
    notes_->setMaximumHeight(80);

    form->addRow(QStringLiteral("Водитель *:"), driver_);
    form->addRow(QStringLiteral("ТС *:"), vehicle_);
    form->addRow(QStringLiteral("Дата назначения *:"), assignment_date_);
    form->addRow(QStringLiteral("Дата снятия:"), end_row);
    form->addRow(QStringLiteral("Примечания:"), notes_);
    layout->addStretch(); // the rows stay together; spare height goes below them

    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    if (assignment_id_)
        load_assignment();
}

void AssignmentDialog::end_toggled(bool checked)
{
    unassignment_date_->setEnabled(checked);
    if (!checked)
        unassignment_date_->setDate(clock_seam::today());
}

void AssignmentDialog::load_assignment()
{
    const auto stored = db_->get_assignment_by_id(*assignment_id_);
    as_read_ = stored;
    if (!stored)
        return;
    const Record& a = *stored;
    // A driver or vehicle that has been deleted is not offered: the list stays on its prompt.
    record_tab::select_by_data(driver_, a.value(QStringLiteral("driver_id")));
    record_tab::select_by_data(vehicle_, a.value(QStringLiteral("vehicle_id")));

    const QString start = a.text(QStringLiteral("assignment_date"));
    if (!start.isEmpty()) {
        const QDate date = date_of(start);
        if (date.isValid())
            assignment_date_->setDate(date);
        loaded_start_ = LoadedDate {start, assignment_date_->date()};
    }
    const QString end = a.text(QStringLiteral("unassignment_date"));
    if (!end.isEmpty()) {
        has_end_->setChecked(true);
        const QDate date = date_of(end);
        if (date.isValid())
            unassignment_date_->setDate(date);
        loaded_end_ = LoadedDate {end, unassignment_date_->date()};
    } else {
        has_end_->setChecked(false);
    }
    notes_->setPlainText(a.text(QStringLiteral("notes")));
}

QString AssignmentDialog::written_date(const QDateEdit* edit, const std::optional<LoadedDate>& loaded)
{
    if (loaded && edit->date() == loaded->shown)
        return loaded->text;
    return edit->date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool AssignmentDialog::validate()
{
    if (is_no_value(record_tab::current_data(driver_))) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите водителя"));
        return false;
    }
    if (is_no_value(record_tab::current_data(vehicle_))) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС"));
        return false;
    }
    return true;
}

FieldMap AssignmentDialog::field_map() const
{
    FieldMap f;
    f.set(QStringLiteral("driver_id"), record_tab::current_data(driver_));
    f.set(QStringLiteral("vehicle_id"), record_tab::current_data(vehicle_));
    f.set(QStringLiteral("assignment_date"), written_date(assignment_date_, loaded_start_));
    f.set(QStringLiteral("notes"), notes_->toPlainText().trimmed());
    f.set(QStringLiteral("unassignment_date"),
          has_end_->isChecked() ? QVariant(written_date(unassignment_date_, loaded_end_)) : QVariant());
    return f;
}

void AssignmentDialog::accept()
{
    if (!validate())
        return;
    try {
        if (assignment_id_)
            db_->update_assignment(*assignment_id_, field_map(), as_read_);
        else
            db_->add_assignment(field_map());
    } catch (const std::exception& e) {
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить назначение: %1").arg(error_text(e)));
        return;
    }
    QDialog::accept();
}
