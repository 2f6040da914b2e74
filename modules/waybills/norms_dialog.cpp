// The fuel norms of one vehicle. A new norm's defaults follow the vehicle's engine: 1.3 l per 100 t·km
// for diesel, 2.0 for petrol, 2.5 for gas; the winter surcharge of the Moscow region (10 %) and the town
// surcharge of a city of over 5 million (up to 35 %); the clerk puts in the figures of the company's order.
#include "modules/waybills/norms_dialog.h"

#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "modules/waybills/waybill_store.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace waybills {

namespace {

// Shows one vehicle's fuel norms and lets the clerk add, replace or delete them. The vehicle box
// drives the window: a new choice calls refresh(), which reloads the table and fills the form,
// first with defaults and then with the first listed norm's figures. Saving and deleting write to
// the store and then call refresh() too, so unsaved figures in the form are lost, while the date
// field keeps its value. Exceptions from these handlers end in a warning box.
QDoubleSpinBox* spin(const QString& name, double maximum, const QString& suffix, QWidget* parent)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, maximum);
    s->setDecimals(2);
    s->setSuffix(suffix);
    return s;
}

QString number(double v)
{
    // QString::number() ignores the locale and writes a point, which is swapped for the Russian
    // decimal comma: 1.3 becomes "1,30" and 10 becomes "10,00".
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

NormsDialog::NormsDialog(const DatabaseManager& db, const QVariant& vehicle_id, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("⛽ Нормы расхода топлива"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ТС:"), this));
    vehicle_ = new QComboBox(this);
    vehicle_->setObjectName(QStringLiteral("norms_vehicle"));
    record_tab::fill_vehicle_picker(vehicle_, db_.get_all_vehicles(), QStringLiteral("Выберите ТС"));
    // Index 0 is the prompt to choose a vehicle, so 1 is the first real one. With no vehicles the
    // count is 1 and the prompt stays selected.
    if (!record_tab::select_by_data(vehicle_, vehicle_id) && vehicle_->count() > 1)
        vehicle_->setCurrentIndex(1);
    top->addWidget(vehicle_, 1);
    layout->addLayout(top);

    table_ = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("Действует с"),
                                     QStringLiteral("Базовая, л/100 км"), QStringLiteral("На работу, л/100 т·км"),
                                     QStringLiteral("Зимняя, %"), QStringLiteral("Город, %")},
                                    QStringLiteral("norms_table"), this);
    layout->addWidget(table_, 1);

    auto* box = new QGroupBox(QStringLiteral("Новая норма (норма с той же датой заменяется)"), this);
    auto* form = new QFormLayout(box);
    valid_from_ = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("norm_valid_from"), box);
    form->addRow(QStringLiteral("Действует с *:"), valid_from_);
    // The maximum given to each spin box also binds values set from code: a stored base norm of
    // 612 would show as 500, and 31.456 as 31.46 because of the two decimals. Saving then stores
    // the shown figure.
    base_ = spin(QStringLiteral("norm_base"), 500, QStringLiteral(" л/100 км"), box);
    form->addRow(QStringLiteral("Базовая норма *:"), base_);
    tkm_ = spin(QStringLiteral("norm_tkm"), 10, QStringLiteral(" л/100 т·км"), box);
    form->addRow(QStringLiteral("На транспортную работу:"), tkm_);
    winter_ = spin(QStringLiteral("norm_winter"), 100, QStringLiteral(" %"), box);
    form->addRow(QStringLiteral("Зимняя надбавка:"), winter_);
    city_ = spin(QStringLiteral("norm_city"), 100, QStringLiteral(" %"), box);
    form->addRow(QStringLiteral("Надбавка за работу в городе:"), city_);
    layout->addWidget(box);

    auto* buttons = new QHBoxLayout;
    QPushButton* save = record_tab::add_button(buttons, QStringLiteral("💾 Сохранить норму"));
    save->setObjectName(QStringLiteral("norms_save"));
    save->setAutoDefault(false);
    QPushButton* remove = record_tab::add_button(buttons, QStringLiteral("🗑️ Удалить норму"));
    remove->setObjectName(QStringLiteral("norms_delete"));
    remove->setAutoDefault(false);
    buttons->addStretch();
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Turns a member function into a slot that catches its exceptions. The method pointer is
    // captured by value, as the slot outlives this constructor.
    const auto guarded = [this](void (NormsDialog::*action)()) {
        return [this, action] {
            try {
                (this->*action)();
            } catch (const std::exception& e) {
                ui::warning(this, QStringLiteral("Ошибка"), error_text(e));
            }
        };
    };
    connect(save, &QPushButton::clicked, this, guarded(&NormsDialog::save_norm));
    connect(remove, &QPushButton::clicked, this, guarded(&NormsDialog::delete_norm));
    // Connected only after the first vehicle has been selected, so that selection does not load
    // the norms a second time. QOverload picks the int version of the signal, and Qt drops the
    // index because the slot takes no arguments.
    connect(vehicle_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, guarded(&NormsDialog::refresh));
    resize(760, 560);
    // The slot is made and called at once, so that a failure of the first load also ends in a
    // warning.
    guarded (&NormsDialog::refresh)();
}

// The engine text stays empty when no vehicle is chosen or its record is not found; the form is
// then filled as for diesel.
void NormsDialog::fill_defaults()
{
    const QVariant vehicle = record_tab::current_data(vehicle_);
    QString engine;
    if (!is_no_value(vehicle)) {
        if (const auto v = db_.get_vehicle_by_id(vehicle.toLongLong()))
            engine = v->text(QStringLiteral("engine_type"));
    }
    // No base norm is proposed: it is the vehicle's own, from its passport or the company's order.
    base_->setValue(0);
    // The match is on the exact text: "Бензин" gives 2.0, "Газ" gives 2.5, and whatever else the
    // field holds gives 1.3.
    tkm_->setValue(engine == QStringLiteral("Бензин") ? 2.0 : engine == QStringLiteral("Газ") ? 2.5 : 1.3);
    winter_->setValue(10);
    city_->setValue(35);
}

void NormsDialog::refresh()
{
    const QVariant vehicle = record_tab::current_data(vehicle_);
    // With no vehicle chosen the list is empty, which clears the table instead of leaving the
    // previous vehicle's norms in it.
    const QList<Record> norms = is_no_value(vehicle) ? QList<Record>() : get_fuel_norms(db_, vehicle.toLongLong());
    record_tab::Fill fill(table_, norms.size());
    for (int r = 0; r < norms.size(); ++r) {
        const Record& n = norms[r];
        record_tab::set_cell(table_, r, 0, n.text(QStringLiteral("id")));
        record_tab::set_cell(table_, r, 1, n.text(QStringLiteral("valid_from")));
        record_tab::set_cell(table_, r, 2, number(n.number(QStringLiteral("base_l_100km"))));
        record_tab::set_cell(table_, r, 3, number(n.number(QStringLiteral("tkm_l_100"))));
        record_tab::set_cell(table_, r, 4, number(n.number(QStringLiteral("winter_pct"))));
        record_tab::set_cell(table_, r, 5, number(n.number(QStringLiteral("city_pct"))));
    }
    fill.finish();
    // The defaults come first so that a vehicle without norms does not keep the figures of the one
    // shown before it. They must not be moved below the next block, or they would overwrite the
    // stored norm.
    fill_defaults();
    // first() is the latest norm only as long as get_fuel_norms() returns the newest first.
    if (!norms.isEmpty()) {
        // The latest norm's figures, ready to be changed for a new date.
        base_->setValue(norms.first().number(QStringLiteral("base_l_100km")));
        tkm_->setValue(norms.first().number(QStringLiteral("tkm_l_100")));
        winter_->setValue(norms.first().number(QStringLiteral("winter_pct")));
        city_->setValue(norms.first().number(QStringLiteral("city_pct")));
    }
}

void NormsDialog::save_norm()
{
    const QVariant vehicle = record_tab::current_data(vehicle_);
    if (is_no_value(vehicle)) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите ТС"));
        return;
    }
    // The spin box cannot go below zero, so this stops the 0 that fill_defaults() leaves when the
    // vehicle has no norm yet; 0.01 would pass.
    if (base_->value() <= 0) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Введите базовую норму расхода"));
        return;
    }
    // This catch is separate from the slot's own so that the message can say the saving failed. It
    // returns before refresh(), which keeps the typed figures in the form for another try.
    try {
        save_fuel_norm(
            db_,
            FieldMap {{QStringLiteral("vehicle_id"), vehicle},
                      {QStringLiteral("valid_from"), valid_from_->date().toString(QStringLiteral("yyyy-MM-dd"))},
                      {QStringLiteral("base_l_100km"), base_->value()},
                      {QStringLiteral("tkm_l_100"), tkm_->value()},
                      {QStringLiteral("winter_pct"), winter_->value()},
                      {QStringLiteral("city_pct"), city_->value()}});
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить норму: %1").arg(error_text(e)));
        return;
    }
    // Outside the try block, so an error while reloading is not reported as a failed save.
    refresh();
}

void NormsDialog::delete_norm()
{
    const auto id = record_tab::current_id(table_);
    if (!id) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Выберите норму для удаления"));
        return;
    }
    // Column 1 holds the date the norm is valid from; the question shows it to identify the norm.
    if (!record_tab::confirm_delete(this,
                                    QStringLiteral("Удалить норму, действующую с %1? Закрытые путевые листы "
                                                   "сохранят рассчитанный по ней расход.")
                                        .arg(record_tab::current_text(table_, 1))))
        return;
    // An exception here goes to the slot wrapper, which shows it; the table is then not reloaded.
    delete_fuel_norm(db_, *id);
    refresh();
}

} // namespace waybills
