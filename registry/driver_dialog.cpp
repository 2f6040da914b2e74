// DriverDialog: the driver form, its validation and its save.
#include "registry/driver_dialog.h"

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
#include <QFormLayout>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

// Builds a form for one driver, fills it from the stored row when an id is given, and writes it
// back on acceptance. The optional id decides the mode throughout: the title, the loading and the
// choice between update_driver and add_driver. load_driver keeps the row it read in as_read_, and
// accept passes that snapshot along with the new values. On acceptance the data goes through
// validate, then field_map, then the database, and the dialog closes only if the store call does
// not throw.
DriverDialog::DriverDialog(DatabaseManager* db, QWidget* parent, std::optional<qint64> driver_id)
    : BaseDialog(parent)
    , db_(db)
    , driver_id_(driver_id)
{
    setWindowTitle(driver_id_ ? QStringLiteral("Редактировать водителя") : QStringLiteral("Добавить водителя"));
    setModal(true);
    setMinimumWidth(500);

    auto* layout = new QVBoxLayout(this);
    QFormLayout* form = registry_form::add_scrolled_form(layout);

    // The fields are created without a parent; the addRow calls below hand them to the form's
    // widget, which then owns them.
    full_name_ = registry_form::line_edit(QStringLiteral("full_name"), QStringLiteral("Иванов Иван Иванович"));
    phone_ = registry_form::line_edit(QStringLiteral("phone"), QStringLiteral("+7 (999) 123-45-67"));
    // The field is the validator's parent, so the validator is deleted together with it.
    phone_->setValidator(new PhoneValidator(phone_));
    driver_license_ = registry_form::line_edit(QStringLiteral("driver_license"), QStringLiteral("99 00 123456"));
    license_category_ = new QComboBox;
    license_category_->setObjectName(QStringLiteral("license_category"));
    license_category_->addItems({"B", "C", "C1", "C1E", "D", "D1", "D1E"});
    // The day is read once so that the defaults share one starting point even around midnight.
    // Opened on 10 March 2024, the form offers 10 March 2029 for the licence, 10 March 2025 for
    // the certificate and 10 March 2024 for employment.
    const QDate today = clock_seam::today();
    license_expiry_date_ = record_tab::make_date_edit(today.addYears(5), QStringLiteral("license_expiry_date"));
    medical_certificate_expiry_
        = record_tab::make_date_edit(today.addYears(1), QStringLiteral("medical_certificate_expiry"));
    employment_date_ = record_tab::make_date_edit(today, QStringLiteral("employment_date"));
    birth_date_ = record_tab::make_date_edit(QDate(1980, 1, 1), QStringLiteral("birth_date"));
    address_ = dialog_form::make_text_box(60, QStringLiteral("address"));
    notes_ = dialog_form::make_text_box(100, QStringLiteral("notes"));

    form->addRow(QStringLiteral("ФИО *:"), full_name_);
    form->addRow(QStringLiteral("Телефон:"), phone_);
    form->addRow(QStringLiteral("Водительское удостоверение *:"), driver_license_);
    form->addRow(QStringLiteral("Категория:"), license_category_);
    form->addRow(QStringLiteral("Срок действия ВУ:"), license_expiry_date_);
    form->addRow(QStringLiteral("Медсправка до:"), medical_certificate_expiry_);
    form->addRow(QStringLiteral("Дата приема:"), employment_date_);
    form->addRow(QStringLiteral("Дата рождения:"), birth_date_);
    form->addRow(QStringLiteral("Адрес:"), address_);
    form->addRow(QStringLiteral("Примечания:"), notes_);

    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    // Loading needs every field to exist already, so it comes after the form is built; in add mode
    // the defaults above remain.
    if (driver_id_)
        load_driver();
    // The height is worked out from the form's rows, so this has to follow the last addRow.
    registry_form::fit_scrolled_form(this, form);
}

void DriverDialog::load_driver()
{
    const auto stored = db_->get_driver_by_id(*driver_id_);
    // The snapshot is set before the check, so a row that was not found leaves it empty and the
    // fields keep their add-mode defaults.
    as_read_ = stored;
    if (!stored)
        return;
    const Record& d = *stored;
    full_name_->setText(d.text(QStringLiteral("full_name")));
    phone_->setText(d.text(QStringLiteral("phone")));
    driver_license_->setText(d.text(QStringLiteral("driver_license")));
    record_tab::select_by_text(license_category_, d.text(QStringLiteral("license_category")));
    dialog_form::set_date_from_text(license_expiry_date_, d.text(QStringLiteral("license_expiry_date")));
    dialog_form::set_date_from_text(medical_certificate_expiry_, d.text(QStringLiteral("medical_certificate_expiry")));
    dialog_form::set_date_from_text(employment_date_, d.text(QStringLiteral("employment_date")));
    dialog_form::set_date_from_text(birth_date_, d.text(QStringLiteral("birth_date")));
    address_->setPlainText(d.text(QStringLiteral("address")));
    notes_->setPlainText(d.text(QStringLiteral("notes")));
}

// Checks the two starred fields in form order and stops at the first failure, so the user sees one
// message at a time. Text made only of spaces counts as empty, in line with the trimming in
// field_map. The other fields are not checked here.
bool DriverDialog::validate()
{
    // Returns false itself, so a check can show its message and leave in a single return
    // statement.
    const auto refuse = [this](const QString& text) {
        ui::warning(this, QStringLiteral("Ошибка"), text);
        return false;
    };
    if (full_name_->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Введите ФИО водителя"));
    if (driver_license_->text().trimmed().isEmpty())
        return refuse(QStringLiteral("Введите номер водительского удостоверения"));
    return true;
}

// The keys are the ones load_driver reads, so a field added to the form needs an entry in both.
// Typed text loses its outer spaces: "  Иванов " is passed on as "Иванов".
FieldMap DriverDialog::field_map() const
{
    FieldMap f;
    f.set(QStringLiteral("full_name"), full_name_->text().trimmed());
    f.set(QStringLiteral("phone"), phone_->text().trimmed());
    f.set(QStringLiteral("driver_license"), driver_license_->text().trimmed());
    f.set(QStringLiteral("license_category"), license_category_->currentText());
    f.set(QStringLiteral("license_expiry_date"), dialog_form::date_text(license_expiry_date_));
    f.set(QStringLiteral("medical_certificate_expiry"), dialog_form::date_text(medical_certificate_expiry_));
    f.set(QStringLiteral("employment_date"), dialog_form::date_text(employment_date_));
    f.set(QStringLiteral("birth_date"), dialog_form::date_text(birth_date_));
    f.set(QStringLiteral("address"), address_->toPlainText().trimmed());
    f.set(QStringLiteral("notes"), notes_->toPlainText().trimmed());
    return f;
}

void DriverDialog::accept()
{
    if (!validate())
        return;
    try {
        // Only an edit has a snapshot to pass; a new driver has no earlier row to compare with.
        if (driver_id_)
            db_->update_driver(*driver_id_, field_map(), as_read_);
        else
            db_->add_driver(field_map());
    } catch (const std::exception& e) {
        // The conflict handler sees the exception first. If it returns true, this method leaves
        // without its own message and without closing the dialog; otherwise the general error is
        // shown and the typed values stay in the form.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить водителя: %1").arg(error_text(e)));
        return;
    }
    // The base class is named explicitly because a plain accept() would call this override again
    // without end.
    QDialog::accept();
}
