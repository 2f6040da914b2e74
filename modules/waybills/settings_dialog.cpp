// The module's settings window.
#include "modules/waybills/settings_dialog.h"

#include "app/dialog_form.h"
#include "app/ui_seams.h"
#include "modules/waybills/waybill_store.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace waybills {

// Shows the stored module settings in a form and writes them back on OK. The constructor reads the
// settings once and fills twelve month boxes and five text lines. accept() collects the same
// widgets into a new Settings and saves it as a whole. The two share months_ by position, box m -
// 1 standing for month m, so the boxes must be appended in calendar order.
SettingsDialog::SettingsDialog(const DatabaseManager& db, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("Настройки путевых листов"));
    setModal(true);
    const Settings s = read_settings(db_);
    auto* layout = new QVBoxLayout(this);
    auto* winter = new QGroupBox(QStringLiteral("Зимние месяцы (зимняя надбавка к норме)"), this);
    auto* grid = new QGridLayout(winter);
    static const char* const names[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                        "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    for (int m = 1; m <= 12; ++m) {
        auto* box = new QCheckBox(QString::fromUtf8(names[m - 1]), winter);
        box->setObjectName(QStringLiteral("winter_month_%1").arg(m));
        box->setChecked(s.winter_months.contains(m));
        // Four boxes go to a row: June, month 6, lands in row 1, column 1, counting from 0.
        grid->addWidget(box, (m - 1) / 4, (m - 1) % 4);
        months_ << box;
    }
    layout->addWidget(winter);
    auto* form = new QFormLayout;
    const auto line = [this, form](const QString& label, const QString& name, const QString& value) {
        auto* edit = new QLineEdit(value, this);
        edit->setObjectName(name);
        form->addRow(label, edit);
        return edit;
    };
    carriage_ = line(QStringLiteral("Тип перевозки:"), QStringLiteral("setting_carriage_kind"), s.carriage_kind);
    communication_
        = line(QStringLiteral("Вид сообщения:"), QStringLiteral("setting_communication_kind"), s.communication_kind);
    medic_ = line(QStringLiteral("Медработник:"), QStringLiteral("setting_medic_name"), s.medic_name);
    mechanic_
        = line(QStringLiteral("Механик (контролёр ТС):"), QStringLiteral("setting_mechanic_name"), s.mechanic_name);
    dispatcher_ = line(QStringLiteral("Диспетчер:"), QStringLiteral("setting_dispatcher_name"), s.dispatcher_name);
    layout->addLayout(form);
    dialog_form::add_ok_cancel(layout, this);
    setMinimumWidth(560);
}

void SettingsDialog::accept()
{
    Settings s;
    // Emptied first so that the list holds just the ticked months, whatever a new Settings starts
    // with.
    s.winter_months.clear();
    for (int m = 1; m <= 12; ++m) {
        if (months_[m - 1]->isChecked())
            s.winter_months << m;
    }
    // The lines are passed on as typed, without trimming.
    s.carriage_kind = carriage_->text();
    s.communication_kind = communication_->text();
    s.medic_name = medic_->text();
    s.mechanic_name = mechanic_->text();
    s.dispatcher_name = dispatcher_->text();
    try {
        save_settings(db_, s);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить настройки: %1").arg(error_text(e)));
        // Leaving before QDialog::accept() keeps the window open with the input, so the user can
        // try again.
        return;
    }
    QDialog::accept();
}

} // namespace waybills
