// The waybill's form and its three uses.
#include "modules/waybills/waybill_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/formatters.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "modules/waybills/fuel_norm.h"
#include "modules/waybills/waybill_store.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace waybills {

namespace {

// Runs one form in three modes: issuing a new waybill, closing an open one and editing a stored
// one. The constructor builds the widgets, fills them from apply_prefill() when issuing or from
// load() otherwise, and then shows the computed litres. accept() hands the form to issue() or
// close_or_save(), which return false to keep the window open after a refusal or a declined
// question. The record read at opening stays in as_read_ and goes to the store with the save, and
// a failed save is offered to the conflict handler before the general message.
const QString error_title = QStringLiteral("Ошибка");

// The field starts at the current moment from clock_seam. A QDateTimeEdit has no empty state, so a
// time that nobody touches is still saved as the moment it shows.
QDateTimeEdit* time_edit(const QString& name, QWidget* parent)
{
    auto* edit = new QDateTimeEdit(clock_seam::now(), parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edit->setCalendarPopup(true);
    return edit;
}

// Also used for percentages and tonne-kilometres, through the suffix. The spin box rounds to two
// decimals and keeps the value between 0 and the maximum, so a field that may go negative needs
// its minimum lowered afterwards.
QDoubleSpinBox* litres_spin(const QString& name, double maximum, QWidget* parent, const QString& suffix = " л")
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(0, maximum);
    spin->setDecimals(2);
    spin->setSuffix(suffix);
    return spin;
}

QLineEdit* line_edit(const QString& name, QWidget* parent, const QString& placeholder = QString())
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Writes the same time_format that set_stamp() parses, so a stored stamp survives loading and
// saving again.
QString stamp_of(const QDateTimeEdit* edit)
{
    return edit->dateTime().toString(time_format);
}

// Just the first 16 characters are parsed, so a stamp with something after them, such as seconds,
// can still be read. Empty or unreadable text leaves the field as it was, which after time_edit()
// means the moment the form was built.
void set_stamp(QDateTimeEdit* edit, const QString& text)
{
    const QDateTime t = QDateTime::fromString(text.left(16), time_format);
    if (t.isValid())
        edit->setDateTime(t);
}

// Puts each reason on its own line behind a dash, with no line break at the end. An empty list
// gives an empty string, so callers test the list before they show a message.
QString list_lines(const QStringList& items)
{
    QStringList lines;
    for (const QString& item : items)
        lines << QStringLiteral("— ") + item;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// build() has to come first, because the prefill and load() write into its widgets and build()
// itself reads mode_. The closing update_computed() is needed even though the spin boxes are
// connected: a value equal to the one already in a box emits no signal, so the label could
// otherwise stay empty.
WaybillDialog::WaybillDialog(const DatabaseManager& db, Mode mode, std::optional<qint64> waybill_id, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
    , mode_(mode)
    , id_(waybill_id)
{
    setWindowTitle(mode == Mode::Issue       ? QStringLiteral("Выписать путевой лист")
                       : mode == Mode::Close ? QStringLiteral("Закрыть путевой лист")
                                             : QStringLiteral("Редактировать путевой лист"));
    setModal(true);
    build();
    if (mode_ == Mode::Issue) {
        apply_prefill();
    } else if (id_) {
        as_read_ = get_waybill(db_, *id_);
        if (as_read_)
            load(*as_read_);
    }
    update_computed();
}

// Creates the widgets, then sets which of them are visible, and connects the signals last. The
// pickers are filled before their signals are connected, so filling them does not start a prefill.
void WaybillDialog::build()
{
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* issue_box = new QGroupBox(QStringLiteral("Выезд"), this);
    auto* form = new QFormLayout(issue_box);
    number_label_ = new QLabel(issue_box);
    number_label_->setObjectName(QStringLiteral("waybill_number"));
    form->addRow(QStringLiteral("Номер:"), number_label_);
    date_ = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("waybill_date"), issue_box);
    form->addRow(QStringLiteral("Дата *:"), date_);
    vehicle_ = new QComboBox(issue_box);
    vehicle_->setObjectName(QStringLiteral("waybill_vehicle"));
    record_tab::fill_vehicle_picker(vehicle_, db_.get_all_vehicles(), QStringLiteral("Выберите ТС"));
    form->addRow(QStringLiteral("ТС *:"), vehicle_);
    driver_ = new QComboBox(issue_box);
    driver_->setObjectName(QStringLiteral("waybill_driver"));
    // This first item carries no id. issue() and close_or_save() read the chosen item's data and
    // ask for a driver when there is none, and apply_prefill() returns to this item when it has no
    // driver to offer.
    driver_->addItem(QStringLiteral("Выберите водителя"));
    for (const Record& d : db_.get_all_drivers())
        driver_->addItem(d.text(QStringLiteral("full_name")), d.value(QStringLiteral("id")));
    form->addRow(QStringLiteral("Водитель *:"), driver_);
    departure_ = time_edit(QStringLiteral("waybill_departure"), issue_box);
    form->addRow(QStringLiteral("Выезд:"), departure_);
    odometer_out_ = new QSpinBox(issue_box);
    odometer_out_->setObjectName(QStringLiteral("waybill_odometer_out"));
    // The range has to be set before a reading is: a QSpinBox stops at 99 by default and would cut
    // 120450 down to that.
    odometer_out_->setRange(0, 9999999);
    odometer_out_->setSuffix(QStringLiteral(" км"));
    form->addRow(QStringLiteral("Одометр при выезде:"), odometer_out_);
    fuel_out_ = litres_spin(QStringLiteral("waybill_fuel_out"), 5000, issue_box);
    form->addRow(QStringLiteral("Топливо при выезде:"), fuel_out_);
    fuel_issued_ = litres_spin(QStringLiteral("waybill_fuel_issued"), 5000, issue_box);
    form->addRow(QStringLiteral("Выдано топлива:"), fuel_issued_);
    route_ = line_edit(QStringLiteral("waybill_route"), issue_box, QStringLiteral("Например: Москва — Тверь — Москва"));
    form->addRow(QStringLiteral("Маршрут:"), route_);
    med_pre_at_ = time_edit(QStringLiteral("waybill_med_pre_at"), issue_box);
    form->addRow(QStringLiteral("Предрейсовый медосмотр:"), med_pre_at_);
    med_pre_by_ = line_edit(QStringLiteral("waybill_med_pre_by"), issue_box, QStringLiteral("ФИО медработника"));
    form->addRow(QStringLiteral("Медработник:"), med_pre_by_);
    tech_at_ = time_edit(QStringLiteral("waybill_tech_at"), issue_box);
    form->addRow(QStringLiteral("Предрейсовый техконтроль:"), tech_at_);
    tech_by_ = line_edit(QStringLiteral("waybill_tech_by"), issue_box, QStringLiteral("ФИО механика"));
    form->addRow(QStringLiteral("Механик:"), tech_by_);
    issue_box->setMinimumWidth(480);
    columns->addWidget(issue_box);

    return_box_ = new QGroupBox(QStringLiteral("Возвращение"), this);
    auto* back = new QFormLayout(return_box_);
    return_ = time_edit(QStringLiteral("waybill_return"), return_box_);
    back->addRow(QStringLiteral("Возвращение *:"), return_);
    odometer_in_ = new QSpinBox(return_box_);
    odometer_in_->setObjectName(QStringLiteral("waybill_odometer_in"));
    odometer_in_->setRange(0, 9999999);
    odometer_in_->setSuffix(QStringLiteral(" км"));
    back->addRow(QStringLiteral("Одометр при возвращении *:"), odometer_in_);
    // The limit is the sum of the two departure limits: 5000 l in the tank and 5000 l issued, with
    // nothing used.
    fuel_in_ = litres_spin(QStringLiteral("waybill_fuel_in"), 10000, return_box_);
    back->addRow(QStringLiteral("Топливо при возвращении *:"), fuel_in_);
    cargo_tkm_ = litres_spin(QStringLiteral("waybill_cargo_tkm"), 10000000, return_box_, QStringLiteral(" т·км"));
    back->addRow(QStringLiteral("Транспортная работа:"), cargo_tkm_);
    city_share_ = litres_spin(QStringLiteral("waybill_city_share"), 100, return_box_, QStringLiteral(" %"));
    back->addRow(QStringLiteral("Доля пробега в городе:"), city_share_);
    extra_pct_ = litres_spin(QStringLiteral("waybill_extra_pct"), 100, return_box_, QStringLiteral(" %"));
    // Other surcharges may also be reductions (driving on open country roads, for instance).
    extra_pct_->setMinimum(-50);
    extra_pct_->setToolTip(QStringLiteral("Прочие надбавки к норме, %; снижение нормы — со знаком минус"));
    back->addRow(QStringLiteral("Прочие надбавки:"), extra_pct_);
    med_post_at_ = time_edit(QStringLiteral("waybill_med_post_at"), return_box_);
    back->addRow(QStringLiteral("Послерейсовый медосмотр:"), med_post_at_);
    med_post_by_ = line_edit(QStringLiteral("waybill_med_post_by"), return_box_, QStringLiteral("ФИО медработника"));
    back->addRow(QStringLiteral("Медработник:"), med_post_by_);
    computed_ = new QLabel(return_box_);
    computed_->setObjectName(QStringLiteral("waybill_computed"));
    computed_->setWordWrap(true);
    back->addRow(computed_);
    return_box_->setMinimumWidth(440);
    columns->addWidget(return_box_);
    layout->addLayout(columns);
    dialog_form::add_ok_cancel(layout, this);
    dialog_form::add_required_hint(layout);

    // An edit starts with the box hidden, and load() shows it again if the waybill turns out to be
    // closed. The hidden state also tells update_computed() to do nothing.
    return_box_->setVisible(mode_ == Mode::Close);
    if (mode_ == Mode::Issue) {
        // Connected for issuing alone. In an edit another vehicle leaves the driver and the
        // readings as they stand, because they belong to a trip already recorded.
        connect(vehicle_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
            // Errors are caught inside the slot, since Qt does not support an exception leaving
            // one through the signal that called it.
            try {
                apply_prefill();
            } catch (const std::exception& e) {
                ui::warning(this, error_title, error_text(e));
            }
        });
        // Another day changes only the number (of that day's year): what the user typed stays.
        connect(date_, &QDateEdit::dateChanged, this, [this] {
            try {
                // The empty vehicle is enough here because only the number is taken from the
                // answer. setDate() keeps the time of day: moving the date from 31 December to 2
                // January turns a departure at 08:30 into 2 January, 08:30, with a number of the
                // new year.
                const QDateTime at(date_->date(), departure_->time());
                year_ = date_->date().year();
                number_label_->setText(
                    QStringLiteral("№ %1 (%2 г.)").arg(prefill(db_, QVariant(), at).number).arg(year_));
                departure_->setDate(date_->date());
                med_pre_at_->setDate(date_->date());
                tech_at_->setDate(date_->date());
            } catch (const std::exception& e) {
                ui::warning(this, error_title, error_text(e));
            }
        });
    }
    // setValue() emits valueChanged as well, so update_computed() also runs on half-filled values
    // while load() is at work. The constructor's last call settles the text.
    for (QSpinBox* spin : {odometer_out_, odometer_in_})
        connect(spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &WaybillDialog::update_computed);
    for (QDoubleSpinBox* spin : {fuel_out_, fuel_issued_, fuel_in_, cargo_tkm_, city_share_, extra_pct_})
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &WaybillDialog::update_computed);
}

// There is no direct call to the prefill: when issuing, the change of index sets off the slot
// connected in build(). If the vehicle is already the chosen one, the index does not change and
// nothing is filled again.
void WaybillDialog::choose_vehicle(qint64 vehicle_id)
{
    record_tab::select_by_data(vehicle_, vehicle_id);
}

// The prefill rules: the next number of the date's year; the vehicle's current driver; the last closed
// waybill's return readings (else the vehicle's mileage and an empty tank); now; the settings' names.
void WaybillDialog::apply_prefill()
{
    QDateTime now = clock_seam::now();
    // A day chosen earlier is kept when the vehicle changes, combined with the present time: at
    // 10:15 on the 5th, a form dated the 3rd gets the 3rd, 10:15.
    if (date_->date() != now.date())
        now = QDateTime(date_->date(), now.time());
    const Prefill p = prefill(db_, record_tab::current_data(vehicle_), now);
    year_ = date_->date().year();
    number_label_->setText(QStringLiteral("№ %1 (%2 г.)").arg(p.number).arg(year_));
    // Falling back to the first item keeps the previous vehicle's driver from staying selected for
    // a vehicle that has none.
    if (!record_tab::select_by_data(driver_, p.driver_id))
        driver_->setCurrentIndex(0);
    // Readings, times and names are overwritten on each change of vehicle. The issued fuel and the
    // route are not touched, so what was typed there stays.
    odometer_out_->setValue(static_cast<int>(p.odometer_out));
    fuel_out_->setValue(p.fuel_out);
    departure_->setDateTime(p.departure);
    med_pre_at_->setDateTime(p.departure);
    tech_at_->setDateTime(p.departure);
    med_pre_by_->setText(p.medic_name);
    tech_by_->setText(p.mechanic_name);
    med_post_by_->setText(p.medic_name);
}

// Copies the record into the widgets and keeps its vehicle, driver and date for close_or_save() to
// compare with. The pickers start a prefill only when issuing, so selecting items here cannot
// overwrite the stored readings. closed_ is set first because the return part below depends on it.
void WaybillDialog::load(const Record& w)
{
    closed_ = w.text(QStringLiteral("status")) == status_closed;
    loaded_vehicle_ = w.value(QStringLiteral("vehicle_id"));
    loaded_driver_ = w.value(QStringLiteral("driver_id"));
    loaded_date_ = w.text(QStringLiteral("date"));
    year_ = static_cast<int>(w.integer(QStringLiteral("year")));
    number_label_->setText(QStringLiteral("№ %1 (%2 г.)").arg(w.integer(QStringLiteral("number"))).arg(year_));
    dialog_form::set_date_from_text(date_, w.text(QStringLiteral("date")));
    if (!record_tab::select_by_data(vehicle_, w.value(QStringLiteral("vehicle_id")))) {
        // A vehicle no longer in the fleet: shown, kept, not offered to others.
        vehicle_->addItem(w.text(QStringLiteral("license_plate")), w.value(QStringLiteral("vehicle_id")));
        vehicle_->setCurrentIndex(vehicle_->count() - 1);
    }
    // A driver missing from the list is added in the same way, under the name held in the record.
    // Without the item the picker would stay on its first entry, and an edit would be refused for
    // want of a driver.
    if (!record_tab::select_by_data(driver_, w.value(QStringLiteral("driver_id")))) {
        driver_->addItem(w.text(QStringLiteral("driver_name")), w.value(QStringLiteral("driver_id")));
        driver_->setCurrentIndex(driver_->count() - 1);
    }
    set_stamp(departure_, w.text(QStringLiteral("departure_at")));
    odometer_out_->setValue(static_cast<int>(w.integer(QStringLiteral("odometer_out"))));
    fuel_out_->setValue(w.number(QStringLiteral("fuel_out")));
    fuel_issued_->setValue(w.number(QStringLiteral("fuel_issued")));
    route_->setText(w.text(QStringLiteral("route")));
    set_stamp(med_pre_at_, w.text(QStringLiteral("med_pre_at")));
    med_pre_by_->setText(w.text(QStringLiteral("med_pre_by")));
    set_stamp(tech_at_, w.text(QStringLiteral("tech_at")));
    tech_by_->setText(w.text(QStringLiteral("tech_by")));
    cargo_tkm_->setValue(w.number(QStringLiteral("cargo_tkm")));
    city_share_->setValue(w.number(QStringLiteral("city_share")));
    extra_pct_->setValue(w.number(QStringLiteral("extra_pct")));
    if (closed_) {
        set_stamp(return_, w.text(QStringLiteral("return_at")));
        odometer_in_->setValue(static_cast<int>(w.integer(QStringLiteral("odometer_in"))));
        fuel_in_->setValue(w.number(QStringLiteral("fuel_in")));
        set_stamp(med_post_at_, w.text(QStringLiteral("med_post_at")));
        med_post_by_->setText(w.text(QStringLiteral("med_post_by")));
    } else {
        // Closing starts from the departure's readings: the user types what has changed.
        odometer_in_->setValue(odometer_out_->value());
        // The tank does not start from the departure's reading. With 40 l at departure and 20 l
        // issued, the label shows 60 l used until the remaining fuel is typed.
        fuel_in_->setValue(0);
        med_post_by_->setText(w.text(QStringLiteral("med_pre_by")));
        // The later of the two moments is taken, so the return never starts out before the
        // departure: with a departure at 14:00 and the clock at 13:20, the field begins at 14:00.
        return_->setDateTime(std::max(clock_seam::now(), departure_->dateTime()));
        med_post_at_->setDateTime(return_->dateTime());
    }
    // The same condition as with_return in close_or_save(), so the return fields are shown exactly
    // when they are checked and saved. The two must be changed together.
    return_box_->setVisible(mode_ == Mode::Close || closed_);
    if (mode_ == Mode::Close) {
        // Closing does not send these three to the store or check the documents again, so they
        // must not be changeable here.
        vehicle_->setEnabled(false);
        driver_->setEnabled(false);
        date_->setEnabled(false);
    }
}

// Shows the distance, the litres by the norm and the litres used. For example, 120450 to 120700 km
// is 250 km, and 40 l at departure plus 60 l issued less 25 l left is 75 l used. Nothing is stored
// from here; the label is only a view of what is typed.
void WaybillDialog::update_computed()
{
    // isHidden() is asked rather than isVisible(), because before the dialog is shown isVisible()
    // is false for its children and the constructor's call would do nothing.
    if (!computed_ || return_box_->isHidden())
        return;
    const qint64 distance = odometer_in_->value() - odometer_out_->value();
    const double actual = litres(fuel_out_->value() + fuel_issued_->value() - fuel_in_->value());
    QString norm_text = QStringLiteral("нет нормы");
    try {
        const QVariant vehicle = record_tab::current_data(vehicle_);
        // While a return reading is being typed it is often below the departure's. The negative
        // distance is shown as it is, but no norm is worked out for it.
        if (!is_no_value(vehicle) && distance >= 0) {
            const QString date = dialog_form::date_text(date_);
            db_.with_connection([&](Connection& c) {
                if (const auto norm = norm_on(c, vehicle.toLongLong(), date)) {
                    Trip trip;
                    trip.distance_km = static_cast<double>(distance);
                    trip.cargo_tkm = cargo_tkm_->value();
                    trip.city_share = city_share_->value();
                    trip.extra_pct = extra_pct_->value();
                    // The waybill's own date decides on the winter surcharge, even if the return
                    // falls in another month. The months are read through the same connection as
                    // the norm.
                    trip.winter = in_months(date_->date(), read_settings(c).winter_months);
                    const double q = norm_litres(*norm, trip);
                    // The deviation is actual less norm, so a positive figure means more fuel used
                    // than allowed: 75 l used against 70 l gives 5 l.
                    norm_text = QStringLiteral("%1 л (отклонение %2 л)").arg(litres_text(q), litres_text(actual - q));
                }
            });
        }
    } catch (const std::exception&) {
        // This runs on each change of a value, so a failed read is reported in the label; a
        // message box would interrupt the typing again and again.
        norm_text = QStringLiteral("не удалось прочитать норму");
    }
    computed_->setText(QStringLiteral("Пробег: %1 км; по норме: %2; фактически: %3 л")
                           .arg(format_mileage(double(distance)), norm_text, litres_text(actual)));
}

// The dialog closes only when issue() or close_or_save() returns true. Their exceptions end here,
// so neither of them needs handlers of its own.
void WaybillDialog::accept()
{
    bool done = false;
    try {
        done = mode_ == Mode::Issue ? issue() : close_or_save();
    } catch (const std::exception& e) {
        // The conflict handler is asked first. When it returns true it has dealt with the error,
        // and the general message is left out.
        if (edit_conflict::handle(this, e, as_read_, reload_list))
            return;
        const QString what = mode_ == Mode::Issue ? QStringLiteral("выписать")
            : mode_ == Mode::Close                ? QStringLiteral("закрыть")
                                                  : QStringLiteral("сохранить");
        ui::warning(this, error_title, QStringLiteral("Не удалось %1 путевой лист: %2").arg(what, error_text(e)));
        return;
    }
    if (done)
        QDialog::accept();
}

// Goes through the vehicle, the driver, the refusals and then the warnings, and writes only after
// the last of them. A refusal ends the attempt, while a warning needs a Yes; each early return
// leaves the store unchanged.
bool WaybillDialog::issue()
{
    const QVariant vehicle = record_tab::current_data(vehicle_);
    if (is_no_value(vehicle)) {
        ui::warning(this, error_title, QStringLiteral("Выберите ТС"));
        return false;
    }
    const QVariant driver = record_tab::current_data(driver_);
    if (is_no_value(driver)) {
        ui::warning(this, error_title, QStringLiteral("Выберите водителя"));
        return false;
    }
    const IssueCheck check = check_issue(db_, vehicle.toLongLong(), driver.toLongLong(), date_->date());
    if (!check.refusals.isEmpty()) {
        ui::warning(this, error_title,
                    QStringLiteral("Путевой лист не может быть выписан:\n%1").arg(list_lines(check.refusals)));
        return false;
    }
    QStringList warnings = check.warnings;
    // The departure reading continues the last return (or the mileage): another one is a typing slip or
    // a trip without a waybill, which the clerk confirms knowingly.
    const qint64 last = prefill(db_, vehicle, clock_seam::now()).odometer_out;
    // The last reading is fetched again at saving instead of being remembered from the prefill, so
    // a return recorded in the meantime counts. A difference either way is asked about: with
    // 120450 on record, both 120400 and 120480 need confirming.
    if (odometer_out_->value() != last)
        warnings << QStringLiteral("показания одометра при выезде %1 км не совпадают с последними показаниями ТС %2 км")
                        .arg(format_mileage(double(odometer_out_->value())), format_mileage(double(last)));
    // Document warnings and the odometer difference share one question, so the user answers once
    // for all of them.
    if (!warnings.isEmpty()
        && ui::question(this, QStringLiteral("Подтверждение"),
                        QStringLiteral("Проверьте документы и показания:\n%1\n\nВыписать путевой лист?")
                            .arg(list_lines(warnings)))
            != QMessageBox::Yes)
        return false;
    // No number is sent. The one on the label was prefill's answer at that moment, and the store
    // gets just the date to go by.
    FieldMap fields {{QStringLiteral("date"), dialog_form::date_text(date_)},
                     {QStringLiteral("vehicle_id"), vehicle},
                     {QStringLiteral("driver_id"), driver},
                     {QStringLiteral("departure_at"), stamp_of(departure_)},
                     {QStringLiteral("odometer_out"), odometer_out_->value()},
                     {QStringLiteral("fuel_out"), litres(fuel_out_->value())},
                     {QStringLiteral("fuel_issued"), litres(fuel_issued_->value())},
                     {QStringLiteral("route"), route_->text().trimmed()},
                     {QStringLiteral("med_pre_at"), stamp_of(med_pre_at_)},
                     {QStringLiteral("med_pre_by"), med_pre_by_->text().trimmed()},
                     {QStringLiteral("tech_at"), stamp_of(tech_at_)},
                     {QStringLiteral("tech_by"), tech_by_->text().trimmed()}};
    // Assigned only when the store call returns, so after a failure the dialog still has no
    // waybill and waybill_id() stays empty.
    id_ = issue_waybill(db_, fields);
    return true;
}

// Serves both closing and editing. The return readings are checked first, then, for an edit, the
// pickers and the documents; the write comes last, so a false result means that nothing was saved.
bool WaybillDialog::close_or_save()
{
    if (!id_)
        return false;
    const bool with_return = mode_ == Mode::Close || closed_;
    if (with_return) {
        // The form's present values are checked, including the departure's, since the return is
        // judged against them. An empty text means no objection.
        const QString error
            = closing_error(stamp_of(departure_), stamp_of(return_), odometer_out_->value(), odometer_in_->value(),
                            fuel_out_->value(), fuel_issued_->value(), fuel_in_->value());
        if (!error.isEmpty()) {
            ui::warning(this, error_title, error);
            return false;
        }
    }
    if (mode_ == Mode::Edit) {
        const QVariant vehicle = record_tab::current_data(vehicle_);
        const QVariant driver = record_tab::current_data(driver_);
        if (is_no_value(vehicle) || is_no_value(driver)) {
            ui::warning(this, error_title,
                        is_no_value(vehicle) ? QStringLiteral("Выберите ТС") : QStringLiteral("Выберите водителя"));
            return false;
        }
        // Another vehicle, driver or day is checked as at issuing; the store refuses what is refused anyway.
        if (vehicle.toLongLong() != loaded_vehicle_.toLongLong() || driver.toLongLong() != loaded_driver_.toLongLong()
            || dialog_form::date_text(date_) != loaded_date_) {
            // An edit that leaves vehicle, driver and day alone skips this check, so correcting a
            // route is not held up by a document that has expired since.
            const IssueCheck check = check_issue(db_, vehicle.toLongLong(), driver.toLongLong(), date_->date(), id_);
            QStringList refusals;
            for (const QString& r : check.refusals) {
                // For a closed waybill, refusals about an unclosed one are dropped: an open
                // waybill elsewhere does not stop corrections to a finished trip. They are
                // recognised by this word in the message, so rewording it in check_issue() would
                // make them count again.
                if (!closed_ || !r.contains(QStringLiteral("незакрытый")))
                    refusals << r;
            }
            if (!refusals.isEmpty()) {
                ui::warning(this, error_title,
                            QStringLiteral("Изменения не могут быть сохранены:\n%1").arg(list_lines(refusals)));
                return false;
            }
            if (!check.warnings.isEmpty()
                && ui::question(this, QStringLiteral("Подтверждение"),
                                QStringLiteral("Проверьте документы:\n%1\n\nСохранить путевой лист?")
                                    .arg(list_lines(check.warnings)))
                    != QMessageBox::Yes)
                return false;
        }
    }
    FieldMap fields;
    // The departure's fields go out with an edit only. Fuel issued and route are sent in both
    // modes, and the return's fields when with_return holds, so an open waybill under edit gets no
    // return data.
    if (mode_ == Mode::Edit) {
        fields.set(QStringLiteral("date"), dialog_form::date_text(date_));
        fields.set(QStringLiteral("vehicle_id"), record_tab::current_data(vehicle_));
        fields.set(QStringLiteral("driver_id"), record_tab::current_data(driver_));
        fields.set(QStringLiteral("departure_at"), stamp_of(departure_));
        fields.set(QStringLiteral("odometer_out"), odometer_out_->value());
        fields.set(QStringLiteral("fuel_out"), litres(fuel_out_->value()));
        fields.set(QStringLiteral("med_pre_at"), stamp_of(med_pre_at_));
        fields.set(QStringLiteral("med_pre_by"), med_pre_by_->text().trimmed());
        fields.set(QStringLiteral("tech_at"), stamp_of(tech_at_));
        fields.set(QStringLiteral("tech_by"), tech_by_->text().trimmed());
    }
    fields.set(QStringLiteral("fuel_issued"), litres(fuel_issued_->value()));
    fields.set(QStringLiteral("route"), route_->text().trimmed());
    if (with_return) {
        fields.set(QStringLiteral("return_at"), stamp_of(return_));
        fields.set(QStringLiteral("odometer_in"), odometer_in_->value());
        fields.set(QStringLiteral("fuel_in"), litres(fuel_in_->value()));
        fields.set(QStringLiteral("cargo_tkm"), cargo_tkm_->value());
        fields.set(QStringLiteral("city_share"), city_share_->value());
        fields.set(QStringLiteral("extra_pct"), extra_pct_->value());
        fields.set(QStringLiteral("med_post_at"), stamp_of(med_post_at_));
        fields.set(QStringLiteral("med_post_by"), med_post_by_->text().trimmed());
    }
    if (mode_ == Mode::Close) {
        // If the store rejects the save because the waybill no longer matches as_read_, the
        // exception passes through here to accept(), and the flag keeps its old value.
        mileage_raised_ = close_waybill(db_, *id_, fields, as_read_);
    } else {
        update_waybill(db_, *id_, fields, as_read_);
        // After an edit the flag simply repeats closed_, so it is true for a closed waybill even
        // when only the route was changed.
        mileage_raised_ = closed_;
    }
    return true;
}

} // namespace waybills
