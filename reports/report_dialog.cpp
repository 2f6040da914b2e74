// ReportDialog: report type, period, options, company line; preview and export of the report.
#include "reports/report_dialog.h"

#include "app/date_field.h"
#include "app/ui_seams.h"
#include "export/save_location.h"
#include "reports/pdf_layout.h"
#include "reports/report_preview_hook.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The hook lives in a function-local static, so it exists from the first call on and is shared by
// the whole process. It starts empty, and preview() takes that as the sign to open the ordinary
// preview. It is returned by reference so that set_preview_hook can assign to it.
std::function<void(const Record&)>& preview_hook()
{
    static std::function<void(const Record&)> hook;
    return hook;
}

// One format serves both the record's start and end and the bounds passed to get_report_rows. With
// the year first and zero padding, such texts sort in date order: "2024-03-09" comes before
// "2024-03-10".
const QString kDate = QStringLiteral("yyyy-MM-dd");

// Narrows a store record to the listed fields, so the report row carries nothing else from the
// source record.
Record copy_fields(const Record& r, const QStringList& fields)
{
    Record row;
    for (const QString& f : fields)
        row.set(f, r.value(f));
    return row;
}

} // namespace

namespace pdf_reports::testing {
// Replaces the hook for every ReportDialog in the process until the next call; passing an empty
// function brings the ordinary preview back.
void set_preview_hook(std::function<void(const Record&)> hook)
{
    preview_hook() = std::move(hook);
}
} // namespace pdf_reports::testing

// These texts are both the entries of the combo box and the keys collect_data() compares against.
// A text changed only here matches no branch there, so the report comes out with no rows and the
// user is told there is no data.
const QStringList ReportDialog::report_types {QStringLiteral("Доходы"),
                                              QStringLiteral("Расходы"),
                                              QStringLiteral("Налоги"),
                                              QStringLiteral("Инфраструктура"),
                                              QStringLiteral("Транспортные средства"),
                                              QStringLiteral("Водители"),
                                              QStringLiteral("Техобслуживание"),
                                              QStringLiteral("Замена масла")};

// setup_ui() has to run first: load_company_info() writes into company_label, which is created
// there.
ReportDialog::ReportDialog(const DatabaseManager& db, QWidget* parent)
    : QDialog(parent)
    , db_(db)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("📄 Экспорт в PDF"));
    setMinimumWidth(500);
    setup_ui();
    load_company_info();
}

void ReportDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* type_group = new QGroupBox(QStringLiteral("1. Что экспортируем?"), this);
    auto* type_layout = new QVBoxLayout(type_group);
    type_combo = new QComboBox(type_group);
    type_combo->setObjectName(QStringLiteral("report_type"));
    type_combo->addItems(report_types);
    type_layout->addWidget(type_combo);
    layout->addWidget(type_group);

    auto* period_group = new QGroupBox(QStringLiteral("2. Период"), this);
    auto* period_layout = new QHBoxLayout(period_group);
    // The period opens as the last month up to today. addMonths keeps the day within the shorter
    // month: on 31 March 2024 the start is 29 February 2024.
    const QDate today = clock_seam::today();
    start_date = new DateField(today.addMonths(-1), period_group);
    start_date->setObjectName(QStringLiteral("report_start_date"));
    end_date = new DateField(today, period_group);
    end_date->setObjectName(QStringLiteral("report_end_date"));
    period_layout->addWidget(new QLabel(QStringLiteral("С:"), period_group));
    period_layout->addWidget(start_date);
    period_layout->addWidget(new QLabel(QStringLiteral("по:"), period_group));
    period_layout->addWidget(end_date);
    layout->addWidget(period_group);

    auto* quick_group = new QGroupBox(QStringLiteral("Быстрый выбор"), this);
    auto* quick_layout = new QHBoxLayout(quick_group);
    // The shared parent quick_group makes the four buttons exclusive. None is checked here, so the
    // default period stands until the user picks one; checking one inside this lambda would run
    // on_quick_period() before all four member pointers are assigned.
    const auto radio = [&](const char* name, const QString& text) {
        auto* button = new QRadioButton(text, quick_group);
        button->setObjectName(QString::fromLatin1(name));
        quick_layout->addWidget(button);
        // toggled fires for the button going off as well as for the one going on, so a single
        // choice can run the slot twice. The slot ignores the signal's argument and reads the
        // current state of the buttons, so a repeated run sets the same dates.
        connect(button, &QRadioButton::toggled, this, &ReportDialog::on_quick_period);
        return button;
    };
    current_month = radio("quick_current_month", QStringLiteral("Текущий месяц"));
    last_month = radio("quick_last_month", QStringLiteral("Прошлый месяц"));
    current_year = radio("quick_current_year", QStringLiteral("Текущий год"));
    all_time = radio("quick_all_time", QStringLiteral("Всё время"));
    quick_layout->addStretch();
    layout->addWidget(quick_group);

    auto* options_group = new QGroupBox(QStringLiteral("3. Дополнительно"), this);
    auto* options_layout = new QVBoxLayout(options_group);
    const auto option = [&](const char* name, const QString& text, bool checked) {
        auto* box = new QCheckBox(text, options_group);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        options_layout->addWidget(box);
        return box;
    };
    group_by_cat = option("group_by_cat", QStringLiteral("Группировать по категориям"), true);
    show_totals = option("show_totals", QStringLiteral("Показывать итоги"), true);
    signature = option("signature", QStringLiteral("Добавить подпись директора"), true);
    landscape = option("landscape", QStringLiteral("Альбомная ориентация"), false);
    layout->addWidget(options_group);

    company_label = new QLabel(QStringLiteral("Предприятие: загрузка..."), this);
    company_label->setObjectName(QStringLiteral("company_label"));
    company_label->setStyleSheet(QStringLiteral("color: #666; font-style: italic;"));
    layout->addWidget(company_label);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* preview_button
        = buttons->addButton(QStringLiteral("👁️ Предпросмотр"), QDialogButtonBox::ActionRole);
    preview_button->setObjectName(QStringLiteral("preview_button"));
    QPushButton* export_button = buttons->addButton(QStringLiteral("💾 Экспорт в PDF"), QDialogButtonBox::ActionRole);
    export_button->setObjectName(QStringLiteral("export_button"));
    // Cancel is the one button here that closes the dialog, through rejected. The two ActionRole
    // buttons neither accept nor reject, so the dialog stays open after a preview or an export and
    // another report can be made.
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(preview_button, &QPushButton::clicked, this, &ReportDialog::preview);
    connect(export_button, &QPushButton::clicked, this, &ReportDialog::export_report);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Asks the store directly and not pdf_reports::get_company_info, which substitutes a default name;
// an empty short_name therefore stays visible here and becomes the hint about the menu.
void ReportDialog::load_company_info()
{
    const Record company = db_.get_company_info();
    const QString short_name = company.text(QStringLiteral("short_name"));
    company_label->setText(short_name.isEmpty()
                               ? QStringLiteral("Предприятие: не указано (меню Файл → Сведения о предприятии)")
                               : QStringLiteral("Предприятие: %1").arg(short_name));
}

// Overwrites both date fields from the checked button, and leaves them alone when none is checked.
// The dates remain editable afterwards, and collect_data() reads the fields, not the buttons.
void ReportDialog::on_quick_period()
{
    const QDate today = clock_seam::today();
    if (current_month->isChecked()) {
        start_date->setDate(QDate(today.year(), today.month(), 1));
        end_date->setDate(today);
    } else if (last_month->isChecked()) {
        // Only the year and month of this date are used. On 31 March 2024 it is 29 February,
        // giving 1 to 29 February; on any day of January it falls in December of the year before.
        const QDate month = today.addMonths(-1);
        start_date->setDate(QDate(month.year(), month.month(), 1));
        end_date->setDate(QDate(month.year(), month.month(), month.daysInMonth()));
    } else if (current_year->isChecked()) {
        start_date->setDate(QDate(today.year(), 1, 1));
        end_date->setDate(today);
    } else if (all_time->isChecked()) {
        // A fixed lower bound, not the date of the oldest record.
        start_date->setDate(QDate(2000, 1, 1));
        end_date->setDate(today);
    }
}

// Turns the current state of the widgets into the data record that preview and export share.
// Exceptions from the store pass through to collect_for_action(), which reports them.
Record ReportDialog::collect_data() const
{
    const QString type = type_combo->currentText();
    const QString start = start_date->date().toString(kDate);
    const QString end = end_date->date().toString(kDate);
    // rows and total are put in as an empty list and 0 so that every key is present from the
    // start; both are replaced at the end.
    Record data {{QStringLiteral("type"), type},
                 {QStringLiteral("start"), start},
                 {QStringLiteral("end"), end},
                 {QStringLiteral("group_by_cat"), group_by_cat->isChecked()},
                 {QStringLiteral("show_totals"), show_totals->isChecked()},
                 {QStringLiteral("signature"), signature->isChecked()},
                 {QStringLiteral("landscape"), landscape->isChecked()},
                 {QStringLiteral("rows"), QVariant::fromValue(QList<Record>())},
                 {QStringLiteral("total"), 0}};

    // Every record of the period, selected by the store: a report is never cut to the newest rows.
    using Ledger = DatabaseManager::ReportLedger;
    QList<Record> rows;
    // Decides what total means: the sum of the amounts for the four money reports, the number of
    // rows for the others.
    bool money = true;
    if (type == QStringLiteral("Доходы")) {
        rows = db_.get_report_rows(Ledger::Incomes, start, end);
    } else if (type == QStringLiteral("Расходы")) {
        rows = db_.get_report_rows(Ledger::Expenses, start, end);
    } else if (type == QStringLiteral("Налоги")) {
        rows = db_.get_report_rows(Ledger::Taxes, start, end);
    } else if (type == QStringLiteral("Инфраструктура")) {
        rows = db_.get_report_rows(Ledger::Infrastructure, start, end);
    } else {
        money = false;
        // Vehicles and drivers are listed whole: the chosen period does not filter them, though
        // start and end still go into the record.
        if (type == QStringLiteral("Транспортные средства")) {
            for (const Record& r : db_.get_all_vehicles())
                rows << copy_fields(r,
                                    {QStringLiteral("license_plate"), QStringLiteral("brand"), QStringLiteral("model"),
                                     QStringLiteral("current_mileage"), QStringLiteral("driver_name")});
        } else if (type == QStringLiteral("Водители")) {
            // Three fields change name on the way: driver_license becomes license,
            // license_expiry_date becomes license_expiry and medical_certificate_expiry becomes
            // medical_expiry. Code that reads the rows has to use the new names.
            for (const Record& r : db_.get_all_drivers())
                rows << Record {
                    {QStringLiteral("full_name"), r.value(QStringLiteral("full_name"))},
                    {QStringLiteral("phone"), r.value(QStringLiteral("phone"))},
                    {QStringLiteral("license"), r.value(QStringLiteral("driver_license"))},
                    {QStringLiteral("license_expiry"), r.value(QStringLiteral("license_expiry_date"))},
                    {QStringLiteral("medical_expiry"), r.value(QStringLiteral("medical_certificate_expiry"))}};
        } else if (type == QStringLiteral("Техобслуживание")) {
            rows = db_.get_report_rows(Ledger::Maintenance, start, end);
        } else if (type == QStringLiteral("Замена масла")) {
            rows = db_.get_report_rows(Ledger::OilChanges, start, end);
        }
    }

    if (money) {
        // Incomes of 1000 and 250.5 give a total of 1250.5, while a list of three drivers takes
        // the other branch and gives 3.
        double total = 0;
        for (const Record& row : rows)
            total += row.number(QStringLiteral("amount"));
        data.set(QStringLiteral("total"), total);
    } else {
        data.set(QStringLiteral("total"), rows.size());
    }
    // Stored as a QList<Record> inside the variant, the form report_rows() reads back.
    data.set(QStringLiteral("rows"), QVariant::fromValue(rows));
    return data;
}

// Returns false only after the user has seen the warning, so callers just return. data is assigned
// once collect_data() has succeeded, so a failure leaves it as it was.
bool ReportDialog::collect_for_action(Record& data)
{
    // The wait cursor object belongs to the try block and is destroyed before the handler runs, so
    // it does not outlast the reading while the warning is open.
    try {
        // A report of years of records takes a moment to read.
        const pdf_reports::WaitCursor wait;
        data = collect_data();
        return true;
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось получить данные отчёта: %1").arg(error_text(e)));
        return false;
    }
}

// Collects the data anew on each click, so the preview follows the latest choices. An empty report
// stops here, before the hook or the preview window is reached.
void ReportDialog::preview()
{
    Record data;
    if (!collect_for_action(data))
        return;
    if (pdf_reports::report_rows(data).isEmpty()) {
        ui::information(this, QStringLiteral("Предпросмотр"), QStringLiteral("Нет данных за выбранный период"));
        return;
    }
    // The hook receives the same filled record that run_preview would get, and takes its place
    // entirely.
    if (preview_hook())
        preview_hook()(data);
    else
        pdf_reports::run_preview(data, db_, this);
}

// Draws straight into the chosen file without going through the preview. The rows are read and
// checked first, so the user is not asked for a file name when there is nothing to save.
void ReportDialog::export_report()
{
    Record data;
    if (!collect_for_action(data))
        return;
    if (pdf_reports::report_rows(data).isEmpty()) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Нет данных за выбранный период"));
        return;
    }
    const QString path = save_location::ask(this, QStringLiteral("Сохранить PDF"), pdf_reports::report_file_name(data),
                                            QStringLiteral("PDF Files (*.pdf)"), QStringLiteral(".pdf"));
    // An empty path means no file was chosen; the export ends without a message.
    if (path.isEmpty())
        return;
    // Both the success and the failure message open after this block has ended, when the wait
    // cursor object is already gone.
    try {
        const pdf_reports::WaitCursor wait;
        pdf_reports::generate_pdf(data, path, db_);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось сохранить PDF:\n%1").arg(error_text(e)));
        return;
    }
    ui::information(this, QStringLiteral("Успех"), QStringLiteral("Отчёт сохранён:\n%1").arg(path));
}
