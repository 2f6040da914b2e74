// The waybill journal window.
#include "modules/waybills/journal_dialog.h"

#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "modules/waybills/fuel_norm.h"
#include "modules/waybills/fuel_report_dialog.h"
#include "modules/waybills/norms_dialog.h"
#include "modules/waybills/settings_dialog.h"
#include "modules/waybills/waybill_dialog.h"
#include "modules/waybills/waybill_print.h"
#include "modules/waybills/waybill_store.h"
#include "reports/pdf_preview_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace waybills {

namespace {

// Runs a modal list of waybills for a period, with the actions that apply to the selected row. The
// filter fields feed refresh(), which reads matching rows from the store, refills the table and
// adds the closed waybills up in the summary line. Buttons and double clicks go through guarded(),
// so a store exception ends in a warning box instead of leaving a Qt slot. Actions on a waybill
// take its id from the selected row; after an accepted issue, close or edit, or a deletion, they
// call refresh() and then report in the main window's status line, if there is a main window.
const QString error_title = QStringLiteral("Ошибка");

// These values are table positions, so their order has to match the header list given to
// make_table() in the constructor. A column inserted in one place only would shift the later cells
// under the wrong headers.
enum Column { ID, NUMBER, DATE, PLATE, DRIVER, DEPARTURE, RETURN, DISTANCE, NORM, ACTUAL, DEVIATION, STATUS };

QString litres_cell(const std::optional<double>& value)
{
    // An absent value gives an empty cell, while a stored zero still goes through litres_text(),
    // so "not known" and "zero litres" are handled apart.
    return value ? litres_text(*value) : QString();
}

QString time_cell(const QString& stamp)
{
    // Parsing needs the whole text to match the format, so the stamp is cut to 16 characters first
    // and a longer tail cannot spoil it. A stamp that still does not parse is shown as stored, and
    // an empty one stays empty.
    const QDateTime t = QDateTime::fromString(stamp.left(16), time_format);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : stamp;
}

} // namespace

// The database is held by reference and has to outlive the dialog; main_window may be null. The
// filters, table and summary label must all exist before the refresh() at the end, because it
// reads or writes each of them.
JournalDialog::JournalDialog(const DatabaseManager& db, MainWindow* main_window, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
    , main_window_(main_window)
{
    setWindowTitle(QStringLiteral("🧾 Путевые листы"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QGroupBox(QStringLiteral("Фильтры"), this);
    auto* row = new QHBoxLayout(filters);
    row->addWidget(new QLabel(QStringLiteral("С:"), filters));
    from_ = record_tab::make_date_edit(record_tab::default_period_start(), QStringLiteral("waybills_start_date"),
                                       filters);
    row->addWidget(from_);
    row->addWidget(new QLabel(QStringLiteral("По:"), filters));
    to_ = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("waybills_end_date"), filters);
    row->addWidget(to_);
    row->addWidget(new QLabel(QStringLiteral("ТС:"), filters));
    vehicle_ = new QComboBox(filters);
    vehicle_->setObjectName(QStringLiteral("waybills_vehicle_filter"));
    record_tab::fill_vehicle_filter(vehicle_, db_.get_all_vehicles(), QStringLiteral("Все"));
    row->addWidget(vehicle_);
    row->addWidget(new QLabel(QStringLiteral("Водитель:"), filters));
    driver_ = new QComboBox(filters);
    driver_->setObjectName(QStringLiteral("waybills_driver_filter"));
    // This item carries no data, so choosing it leaves the driver filter without an id. It must
    // stay at index 0, which clear_filters() selects.
    driver_->addItem(QStringLiteral("Все"));
    for (const Record& d : db_.get_all_drivers())
        driver_->addItem(d.text(QStringLiteral("full_name")), d.value(QStringLiteral("id")));
    row->addWidget(driver_);
    row->addWidget(new QLabel(QStringLiteral("Статус:"), filters));
    status_ = new QComboBox(filters);
    status_->setObjectName(QStringLiteral("waybills_status_filter"));
    status_->addItem(QStringLiteral("Все"));
    // The visible text is for the clerk; the attached status constant is what refresh() puts into
    // the filter.
    status_->addItem(QStringLiteral("Открыт"), status_open);
    status_->addItem(QStringLiteral("Закрыт"), status_closed);
    row->addWidget(status_);
    QPushButton* apply = record_tab::add_button(row, QStringLiteral("Применить"));
    // Changing a filter field does not reload the list by itself. The new values take effect here,
    // or with the next refresh() that another action causes.
    connect(apply, &QPushButton::clicked, this, [this] { guarded([this] { refresh(); }); });
    QPushButton* clear = record_tab::add_button(row, QStringLiteral("Очистить"));
    connect(clear, &QPushButton::clicked, this, [this] { guarded([this] { clear_filters(); }); });
    row->addStretch();
    layout->addWidget(filters);

    auto* buttons = new QHBoxLayout;
    // One entry makes one button: its text, its object name and the method it runs. The method
    // must take no arguments and return void to fit the pointer type.
    const struct
    {
        const char* text;
        const char* name;
        void (JournalDialog::*action)();
    } actions[] = {{"➕ Выписать", "waybills_issue", &JournalDialog::issue},
                   {"✅ Закрыть", "waybills_close", &JournalDialog::close_selected},
                   {"✏️ Редактировать", "waybills_edit", &JournalDialog::edit_selected},
                   {"🗑️ Удалить", "waybills_delete", &JournalDialog::delete_selected},
                   {"🖨️ Печать", "waybills_print", &JournalDialog::print_selected},
                   {"⛽ Нормы расхода", "waybills_norms", &JournalDialog::open_norms},
                   {"📊 Отчёт по топливу", "waybills_fuel_report", &JournalDialog::open_fuel_report},
                   {"⚙️ Настройки", "waybills_settings", &JournalDialog::open_settings},
                   {"🔄 Обновить", "waybills_refresh", &JournalDialog::refresh}};
    for (const auto& a : actions) {
        QPushButton* button = record_tab::add_button(buttons, QString::fromUtf8(a.text));
        button->setObjectName(QLatin1String(a.name));
        // Push buttons in a QDialog are auto-default, so Enter pressed in a filter field could
        // otherwise set off one of these, deletion included.
        button->setAutoDefault(false);
        // The pointer is copied for the lambda, because the array is a local that no longer exists
        // when the button is clicked.
        const auto action = a.action;
        connect(button, &QPushButton::clicked, this,
                [this, action] { guarded([this, action] { (this->*action)(); }); });
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    table_ = record_tab::make_table({QStringLiteral("ID"), QStringLiteral("№"), QStringLiteral("Дата"),
                                     QStringLiteral("ТС"), QStringLiteral("Водитель"), QStringLiteral("Выезд"),
                                     QStringLiteral("Возврат"), QStringLiteral("Пробег"), QStringLiteral("По норме"),
                                     QStringLiteral("Факт"), QStringLiteral("Отклонение"), QStringLiteral("Статус")},
                                    QStringLiteral("waybills_table"), this);
    // The row and column of the signal are dropped: the double click has already made that row
    // current, and edit_selected() reads it from the table.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { guarded([this] { edit_selected(); }); });
    layout->addWidget(table_, 1);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("waybills_summary"));
    layout->addWidget(summary_);

    auto* close_box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close_box->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть окно"));
    close_box->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(close_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(close_box);

    resize(1300, 720);
    // With the first load guarded, a failing query leaves an empty window with a warning instead
    // of throwing out of the constructor.
    guarded([this] { refresh(); });
}

// An exception skips the remaining steps of the action, so no success message follows a failure.
// Only std::exception and its descendants are caught, and code that calls the public methods
// directly gets the exception itself.
void JournalDialog::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::warning(this, error_title, error_text(e));
    }
}

void JournalDialog::refresh()
{
    JournalFilter filter;
    filter.from = from_->date();
    filter.to = to_->date();
    filter.vehicle_id = record_tab::current_data(vehicle_);
    filter.driver_id = record_tab::current_data(driver_);
    filter.status = record_tab::current_data(status_).toString();
    // The query runs before the table is touched; if it throws, the previous rows and summary stay
    // in place.
    const QList<JournalRow> rows = journal(db_, filter);
    qint64 km = 0;
    double norm = 0;
    double actual = 0;
    int over = 0;
    record_tab::Fill fill(table_, rows.size());
    const QBrush over_background(QColor("#FFE5E5"));
    const QBrush over_text(QColor("#C62828"));
    for (int r = 0; r < rows.size(); ++r) {
        const JournalRow& w = rows[r];
        record_tab::set_cell(table_, r, ID, QString::number(w.id));
        record_tab::set_cell(table_, r, NUMBER, QString::number(w.number));
        record_tab::set_cell(table_, r, DATE, w.date);
        record_tab::set_cell(table_, r, PLATE, w.plate);
        record_tab::set_cell(table_, r, DRIVER, w.driver);
        record_tab::set_cell(table_, r, DEPARTURE, time_cell(w.departure_at));
        // The return time, distance, litres and deviation are left blank for an open waybill even
        // when the row holds values for them.
        record_tab::set_cell(table_, r, RETURN, w.status == status_closed ? time_cell(w.return_at) : QString());
        const bool closed = w.status == status_closed;
        record_tab::set_cell(table_, r, DISTANCE,
                             closed && w.distance ? format_mileage(double(*w.distance)) : QString());
        record_tab::set_cell(table_, r, NORM, closed ? litres_cell(w.norm_litres) : QString());
        record_tab::set_cell(table_, r, ACTUAL, closed ? litres_cell(w.actual_litres) : QString());
        // A plus sign is added to an overrun only: a deviation of 2.5 gets "+", while -1.3 brings
        // its own minus and 0 has no sign.
        const auto deviation = w.deviation();
        record_tab::set_cell(table_, r, DEVIATION,
                             closed && deviation
                                 ? (*deviation > 0 ? QStringLiteral("+") : QString()) + litres_cell(deviation)
                                 : QString());
        record_tab::set_cell(table_, r, STATUS, closed ? QStringLiteral("Закрыт") : QStringLiteral("Открыт"));
        // The totals take closed waybills only, with a missing figure counted as zero. Two closed
        // ones of 120 and 80 km and an open one give a count of 3 and a distance of 200 km.
        if (closed) {
            km += w.distance.value_or(0);
            norm += w.norm_litres.value_or(0);
            actual += w.actual_litres.value_or(0);
        }
        if (closed && w.over_norm()) {
            ++over;
            // item() returns null for a cell that was never set, so each column needs its
            // set_cell() call above, even with empty text, before a row can be coloured.
            for (int c = 0; c < table_->columnCount(); ++c) {
                table_->item(r, c)->setBackground(over_background);
                table_->item(r, c)->setForeground(over_text);
            }
            table_->item(r, DEVIATION)->setToolTip(QStringLiteral("Расход выше нормы"));
        }
    }
    fill.finish();
    // The arg() call with two strings fills %3 and %4 together; the order of the calls therefore
    // follows the numbering in the text.
    summary_->setText(QStringLiteral("Путевых листов: %1; пробег %2 км; по норме %3 л; фактически %4 л; "
                                     "выше нормы: %5")
                          .arg(rows.size())
                          .arg(format_mileage(double(km)))
                          .arg(litres_cell(litres(norm)), litres_cell(litres(actual)))
                          .arg(over));
}

// The fields have no change handlers here, so resetting five of them causes no reloads and the one
// refresh() at the end is enough.
void JournalDialog::clear_filters()
{
    from_->setDate(record_tab::default_period_start());
    to_->setDate(clock_seam::today());
    vehicle_->setCurrentIndex(0);
    driver_->setCurrentIndex(0);
    status_->setCurrentIndex(0);
    refresh();
}

// An empty result means the user has already been warned with pick_text, so callers just return.
// The const_cast is there because the warning box wants a non-const parent.
std::optional<qint64> JournalDialog::selected(const QString& pick_text) const
{
    const auto id = record_tab::current_id(table_);
    if (!id)
        ui::warning(const_cast<JournalDialog*>(this), error_title, pick_text);
    return id;
}

void JournalDialog::after_mileage_change()
{
    // The vehicle's mileage moved: the vehicles tab, the oil-change highlighting and the overview's
    // oil-change events follow it at once.
    if (!main_window_)
        return;
    main_window_->guarded([this] {
        main_window_->refresh_vehicles();
        main_window_->refresh_oil_changes();
        main_window_->update_overview_stats();
    });
}

void JournalDialog::issue()
{
    // No id is passed, since the waybill does not exist until the dialog is accepted.
    WaybillDialog dialog(db_, WaybillDialog::Mode::Issue, std::nullopt, this);
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return;
    refresh();
    if (main_window_)
        main_window_->show_status(QStringLiteral("Путевой лист выписан"));
}

void JournalDialog::close_selected()
{
    const auto id = selected(QStringLiteral("Выберите путевой лист для закрытия"));
    if (!id)
        return;
    // The check compares the text shown in the table, so this literal must stay the same as the
    // one refresh() writes for an open waybill. It reflects the last reload, not the present state
    // of the database.
    if (record_tab::current_text(table_, STATUS) != QStringLiteral("Открыт")) {
        ui::warning(
            this, error_title,
            QStringLiteral(
                "Путевой лист уже закрыт; изменить его можно через «✏️ "
                "Редактировать»"));
        return;
    }
    run_waybill_dialog(WaybillDialog::Mode::Close, *id, QStringLiteral("Путевой лист закрыт"));
}

void JournalDialog::edit_selected()
{
    const auto id = selected(QStringLiteral("Выберите путевой лист для редактирования"));
    if (!id)
        return;
    // There is no status check here: open and closed waybills can both be edited.
    run_waybill_dialog(WaybillDialog::Mode::Edit, *id, QStringLiteral("Путевой лист обновлён"));
}

void JournalDialog::run_waybill_dialog(WaybillDialog::Mode mode, qint64 id, const QString& done)
{
    WaybillDialog dialog(db_, mode, id, this);
    // Lets the dialog reload the journal while it is still open. Capturing this is fine because
    // the dialog is a local and ends before the journal does.
    dialog.reload_list = [this] { refresh(); };
    if (ui::exec_dialog(dialog) != QDialog::Accepted)
        return;
    refresh();
    // A closed (or re-closed) waybill may have raised the vehicle's mileage: the main window follows.
    if (dialog.mileage_raised())
        after_mileage_change();
    if (main_window_)
        main_window_->show_status(done);
}

void JournalDialog::delete_selected()
{
    const auto id = selected(QStringLiteral("Выберите путевой лист для удаления"));
    if (!id)
        return;
    // The number, date and plate come from the selected row's cells, so the question names what
    // the user sees in the list.
    const QString question = QStringLiteral("Вы уверены, что хотите удалить путевой лист № %1 от %2 (ТС %3)? "
                                            "Его номер больше не будет выдан.")
                                 .arg(record_tab::current_text(table_, NUMBER), record_tab::current_text(table_, DATE),
                                      record_tab::current_text(table_, PLATE));
    if (!record_tab::confirm_delete(this, question))
        return;
    try {
        delete_waybill(db_, *id);
    } catch (const RowGone&) {
        refresh(); // another seat deleted it first: the journal shows that before the box says so
        // Passed on unchanged so that guarded() reports it; the success message below is not
        // reached.
        throw;
    }
    refresh();
    if (main_window_)
        main_window_->show_status(QStringLiteral("Путевой лист удалён"));
}

void JournalDialog::print_selected()
{
    const auto id = selected(QStringLiteral("Выберите путевой лист для печати"));
    if (!id)
        return;
    // The record supplies the year and number for the file name and the title. If the waybill is
    // gone since the last reload, no preview opens.
    const auto w = get_waybill(db_, *id);
    if (!w)
        return;
    const qint64 waybill = *id;
    const DatabaseManager* db = &db_;
    // Both callbacks hold the database pointer and the id rather than the record read above. One
    // writes the PDF to a path, the other prints the page range from first to last.
    PDFPreviewDialog preview(
        [db, waybill](const QString& path) { write_waybill_pdf(*db, waybill, path); },
        waybill_file_name(int(w->integer(QStringLiteral("year"))), int(w->integer(QStringLiteral("number")))), this,
        [db, waybill](QPrinter& printer, int first, int last) { print_waybill(*db, waybill, printer, first, last); });
    preview.setWindowTitle(
        QStringLiteral("👁️ Путевой лист № %1").arg(w->integer(QStringLiteral("number"))));
    ui::exec_dialog(preview);
}

void JournalDialog::open_norms()
{
    // The norms open on the vehicle chosen in the filter; with no vehicle chosen, NormsDialog
    // falls back on the first one in its own list.
    NormsDialog dialog(db_, record_tab::current_data(vehicle_), this);
    ui::exec_dialog(dialog);
}

void JournalDialog::open_settings()
{
    SettingsDialog dialog(db_, this);
    ui::exec_dialog(dialog);
}

void JournalDialog::open_fuel_report()
{
    FuelReportDialog dialog(db_, this);
    ui::exec_dialog(dialog);
}

} // namespace waybills
