// SettingsDialog and the main window's open_settings.
#include "tools/settings_dialog.h"

#include "app/edit_conflict.h"
#include "app/dialog_form.h"
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "store/database_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

namespace {

// Lets the user edit the stored program settings in a modal dialog, and opens that dialog from the
// main window. The constructor builds the widgets and then fills them through load_settings, which
// also keeps a snapshot of the stored values. Accepting turns the widgets back into strings under
// the same keys and hands them to the store in one call together with the snapshot. The dialog
// closes as accepted only after that call succeeds, and the main window then applies the theme.
// The key strings name the stored values, so a renamed key no longer finds what was saved under
// the old one.
const QString kTheme = QStringLiteral("theme");
const QString kSalaryPercentage = QStringLiteral("salary_percentage");
const QString kOilChangeInterval = QStringLiteral("oil_change_interval");
const QString kIncomeCategories = QStringLiteral("income_categories");
const QString kExpenseCategories = QStringLiteral("expense_categories");
const QString kTaxCategories = QStringLiteral("tax_categories");
const QString kEnableNotifications = QStringLiteral("enable_notifications");
const QString kShowEventsOnce = QStringLiteral("show_important_events_once");

// The range must be set before any value: a new QSpinBox covers 0 to 99, so an oil interval of
// 38000 set earlier would be cut to 99. The suffix is display only and does not enter value().
QSpinBox* make_spin(int minimum, int maximum, const QString& suffix, const QString& object_name, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(object_name);
    spin->setRange(minimum, maximum);
    spin->setSuffix(suffix);
    return spin;
}

// The stretch of 1 gives the edit all the spare width beside its label. The group box passed as
// parent owns both widgets, so the returned pointer must not be deleted by the caller.
QLineEdit* add_category_row(QVBoxLayout* layout, const QString& label, const QString& object_name, QWidget* parent)
{
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(label, parent));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(object_name);
    row->addWidget(edit, 1);
    layout->addLayout(row);
    return edit;
}

// A stored whole number shown clamped into the spin box's range. Text that is not a whole number
// (only possible by editing the file by hand, e.g. "15.5") shows the fallback instead: a clamped
// rounding would pass for a value the user chose.
void set_whole_number(QSpinBox* spin, const QString& stored, int fallback)
{
    bool ok = false;
    // Parsed as 64 bits so that a number too big for int is still clamped: "3000000000" in the oil
    // interval shows 100000. Empty text, or a number beyond 64 bits, fails the parse and shows the
    // fallback.
    const qlonglong value = stored.trimmed().toLongLong(&ok);
    if (!ok) {
        spin->setValue(fallback);
        return;
    }
    // The cast to int cannot lose anything, because the value already lies between the spin box's
    // int limits. With the salary range of 1 to 50, a stored "70" shows 50 and "0" shows 1.
    spin->setValue(static_cast<int>(qBound<qlonglong>(spin->minimum(), value, spin->maximum())));
}

} // namespace

SettingsDialog::SettingsDialog(DatabaseManager* db, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("Настройки программы"));
    setModal(true);
    setFixedSize(500, 450);

    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* body_layout = new QVBoxLayout(body);

    auto* general = new QGroupBox(QStringLiteral("Основные настройки"), body);
    auto* general_form = new QFormLayout(general);
    theme_combo_ = new QComboBox(general);
    theme_combo_->setObjectName(QStringLiteral("settings_theme"));
    // The order matters: load_settings and accept both take index 0 as light and index 1 as dark.
    theme_combo_->addItems({QStringLiteral("Светлая"), QStringLiteral("Темная")});
    general_form->addRow(QStringLiteral("Тема:"), theme_combo_);
    salary_spin_ = make_spin(1, 50, QStringLiteral(" %"), QStringLiteral("settings_salary_percentage"), general);
    general_form->addRow(QStringLiteral("Процент зарплаты водителей:"), salary_spin_);
    oil_interval_spin_
        = make_spin(1000, 100000, QStringLiteral(" км"), QStringLiteral("settings_oil_change_interval"), general);
    general_form->addRow(QStringLiteral("Интервал замены масла:"), oil_interval_spin_);
    body_layout->addWidget(general);

    auto* categories = new QGroupBox(QStringLiteral("Категории"), body);
    auto* categories_layout = new QVBoxLayout(categories);
    income_categories_edit_ = add_category_row(categories_layout, QStringLiteral("Категории доходов:"),
                                               QStringLiteral("settings_income_categories"), categories);
    expense_categories_edit_ = add_category_row(categories_layout, QStringLiteral("Категории расходов:"),
                                                QStringLiteral("settings_expense_categories"), categories);
    tax_categories_edit_ = add_category_row(categories_layout, QStringLiteral("Категории налогов:"),
                                            QStringLiteral("settings_tax_categories"), categories);
    body_layout->addWidget(categories);

    auto* notifications = new QGroupBox(QStringLiteral("Уведомления"), body);
    auto* notifications_layout = new QVBoxLayout(notifications);
    notifications_check_ = new QCheckBox(QStringLiteral("Включить уведомления"), notifications);
    notifications_check_->setObjectName(QStringLiteral("settings_enable_notifications"));
    notifications_layout->addWidget(notifications_check_);
    events_once_check_
        = new QCheckBox(QStringLiteral("Показывать важные события только один раз при запуске"), notifications);
    events_once_check_->setObjectName(QStringLiteral("settings_show_important_events_once"));
    notifications_layout->addWidget(events_once_check_);
    body_layout->addWidget(notifications);
    body_layout->addStretch();

    scroll->setWidget(body);
    layout->addWidget(scroll);
    dialog_form::add_ok_cancel(layout, this);

    // Must follow the creation of every field, since it writes to them all. An exception from the
    // store leaves the constructor here, and the widgets parented so far are destroyed with the
    // base class.
    load_settings();
    // A long list of categories opens at its beginning, not scrolled to its end; typing starts at the top.
    for (QLineEdit* edit : {income_categories_edit_, expense_categories_edit_, tax_categories_edit_})
        edit->setCursorPosition(0);
    theme_combo_->setFocus();
}

void SettingsDialog::load_settings()
{
    // The snapshot is taken before the fields are filled. If a setting changes between the two
    // reads, the snapshot is the older one and the save is refused; in the reverse order, old
    // field values could overwrite the newer setting unnoticed.
    as_read_ = db_->read_settings({kTheme, kSalaryPercentage, kOilChangeInterval, kIncomeCategories, kExpenseCategories,
                                   kTaxCategories, kEnableNotifications, kShowEventsOnce});
    // Anything other than exactly "dark" shows as the light theme.
    theme_combo_->setCurrentIndex(db_->get_setting(kTheme, QStringLiteral("light")) == QLatin1String("dark") ? 1 : 0);
    set_whole_number(salary_spin_, db_->get_setting(kSalaryPercentage, QStringLiteral("15")), 15);
    set_whole_number(oil_interval_spin_, db_->get_setting(kOilChangeInterval, QStringLiteral("38000")), 38000);
    income_categories_edit_->setText(
        db_->get_setting(kIncomeCategories, QStringLiteral("Наработка ТС,Аренда ТС,Прочие доходы")));
    expense_categories_edit_->setText(
        db_->get_setting(kExpenseCategories,
                         QStringLiteral("Дизельное топливо,Автошины,Масла и жидкости,Запчасти,Шиномонтаж,"
                                        "Навигация,Моторист,Автоэлектрик,Прочие расходы,Техобслуживание")));
    tax_categories_edit_->setText(db_->get_setting(
        kTaxCategories,
        QStringLiteral("Транспортный налог,Налог на прибыль,НДС,Налог на имущество,Земельный налог,Прочие налоги")));
    // Only the exact text "1" ticks a box. With nothing stored, notifications start on and the
    // show-once switch starts off.
    notifications_check_->setChecked(db_->get_setting(kEnableNotifications, QStringLiteral("1")) == QLatin1String("1"));
    events_once_check_->setChecked(db_->get_setting(kShowEventsOnce, QStringLiteral("0")) == QLatin1String("1"));
}

void SettingsDialog::accept()
{
    const auto flag
        = [](const QCheckBox* check) { return check->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // These keys must match the list read in load_settings, so a new setting has to be added in
    // both places.
    const QList<QPair<QString, QString>> settings = {
        {kTheme, theme_combo_->currentIndex() == 1 ? QStringLiteral("dark") : QStringLiteral("light")},
        {kSalaryPercentage, QString::number(salary_spin_->value())},
        {kOilChangeInterval, QString::number(oil_interval_spin_->value())},
        // Only the two ends are trimmed: the ledgers trim each name when they read the list.
        {kIncomeCategories, income_categories_edit_->text().trimmed()},
        {kExpenseCategories, expense_categories_edit_->text().trimmed()},
        {kTaxCategories, tax_categories_edit_->text().trimmed()},
        {kEnableNotifications, flag(notifications_check_)},
        {kShowEventsOnce, flag(events_once_check_)},
    };
    try {
        db_->set_settings(settings, as_read_);
    } catch (const std::exception& e) {
        // A true result means the failure has already been dealt with, so the general warning is
        // skipped. Both returns bypass the base accept, which keeps the dialog open.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить настройки: %1").arg(error_text(e)));
        return;
    }
    BaseDialog::accept();
}

void MainWindow::open_settings()
{
    // Declared outside the try block so that the dialog outlives it; only the construction, which
    // reads the store, is guarded there.
    std::unique_ptr<SettingsDialog> dialog;
    try {
        dialog = std::make_unique<SettingsDialog>(db, this);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось открыть настройки: %1").arg(error_text(e)));
        return;
    }
    // On cancel nothing was stored, so the theme and the status line stay as they are.
    if (ui::exec_dialog(*dialog) != QDialog::Accepted)
        return;
    apply_theme();
    show_status(QStringLiteral("Настройки сохранены"));
}
