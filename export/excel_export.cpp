// "📊 Экспорт в Excel": a snapshot of the store in one workbook of eight sheets, the last month's
// summary first, then one plain list per record kind. Plain data only: no styles, widths or totals.
#include "app/features.h"
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "export/save_location.h"
#include "export/xlsx_workbook.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QStringList>

#include <exception>
#include <initializer_list>

namespace {

// One column of a list sheet: its header and the Record field it shows.
struct Column
{
    // Cyrillic text in UTF-8, so it has to be read with fromUtf8.
    const char* header;
    // Must match the field's name in the Record exactly; the compiler cannot check it.
    const char* field;
};

// The layout every list sheet shares: the title, an empty row, the headers, then one row per record in
// the store's order, each value with its own type (NULL: an empty cell).
void add_list(XlsxWorkbook& ws, const QString& title, std::initializer_list<Column> columns,
              const QList<Record>& records)
{
    // Rows go to the sheet selected last, so the caller has to select the right one before
    // add_list runs.
    ws.append_row({title});
    ws.append_row({});
    QVariantList headers;
    for (const Column& column : columns)
        headers << QString::fromUtf8(column.header);
    ws.append_row(headers);
    for (const Record& record : records) {
        // Cells are collected in the order of the columns, the same loop order as for the headers,
        // so each value stands under its own title.
        QVariantList cells;
        for (const Column& column : columns)
            cells << record.value(QString::fromUtf8(column.field));
        ws.append_row(cells);
    }
}

// The profitability as the workbook shows it: one decimal, a point, "%" directly after, e.g. 23.5%.
QString rentability_text(double rentability)
{
    // QString::number ignores the system locale, which is what keeps the point under Russian
    // settings: 7.25 or -4 come out with one decimal and a point, -4 as "-4.0%".
    return QString::number(rentability, 'f', 1) + QLatin1Char('%');
}

} // namespace

// Asks for a path, builds the whole workbook, saves it and reports the result. Failures thrown
// while building or saving end in one of the two handlers, which log the details, show a message
// and return, so the success message is reached only after save has come back normally.
void MainWindow::export_to_excel()
{
    // Checked before the path is asked for, so the user does not choose a file that cannot be
    // written.
    if (!EXCEL_AVAILABLE) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Библиотека libxlsxwriter не установлена"));
        return;
    }
    const QString path
        = save_location::ask(this, QStringLiteral("Экспорт в Excel"), save_location::workbook_file_name(),
                             QStringLiteral("Excel Files (*.xlsx)"), QStringLiteral(".xlsx"));
    // An empty path means there is nowhere to save, so the export ends without a message.
    if (path.isEmpty())
        return;

    // Declared outside the try block because the final message needs it after the workbook has
    // been destroyed.
    int cut_cells = 0;
    try {
        // The constructor's name is that of the first sheet, number 0; the seven names below
        // follow as 1 to 7.
        XlsxWorkbook workbook(QStringLiteral("Сводка"));
        const QStringList lists = {QStringLiteral("ТС"),
                                   QStringLiteral("Водители"),
                                   QStringLiteral("Доходы"),
                                   QStringLiteral("Расходы"),
                                   QStringLiteral("Налоги"),
                                   QStringLiteral("Инфраструктура"),
                                   QStringLiteral("Техобслуживание")};
        for (const QString& name : lists)
            workbook.add_sheet(name);

        using Filler = void (MainWindow::*)(XlsxWorkbook&);
        // Paired with the sheets by position alone. Index 3, for example, selects "Доходы" and
        // runs add_incomes_data. A new sheet needs its name and its filler at the same place in
        // both lists, or the data lands under another sheet's name.
        const Filler fillers[]
            = {&MainWindow::add_summary_data,        &MainWindow::add_vehicles_data,   &MainWindow::add_drivers_data,
               &MainWindow::add_incomes_data,        &MainWindow::add_expenses_data,   &MainWindow::add_taxes_data,
               &MainWindow::add_infrastructure_data, &MainWindow::add_maintenance_data};
        int index = 0;
        for (const Filler filler : fillers) {
            // Selecting comes before filling, since the fillers append to the current sheet; the
            // increment happens after the old value is passed, so the summary gets 0.
            workbook.select_sheet(index++);
            (this->*filler)(workbook);
        }

        workbook.save(path);
        // Read after all the sheets are filled and while the workbook still exists.
        cut_cells = workbook.cut_cells();
    } catch (const XlsxError& e) {
        // The user reads the reason in Russian; the writer's own words go to the log for whoever looks into it.
        qWarning("Экспорт в Excel (%s) не удался: %s", qUtf8Printable(path), qUtf8Printable(e.library_text()));
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка при экспорте: %1").arg(error_text(e)));
        return;
    } catch (const std::exception& e) {
        // Handlers are tried in order, so this one gets only what the XlsxError handler above did
        // not take, such as a standard exception thrown while a filler reads the store.
        qWarning("Экспорт в Excel (%s) не удался: %s", qUtf8Printable(path), e.what());
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка при экспорте: %1").arg(error_text(e)));
        return;
    }
    QString text = QStringLiteral("Данные экспортированы в %1").arg(path);
    // The note about shortened texts appears only when there is something to tell; the export
    // counts as a success either way.
    if (cut_cells > 0)
        text += QStringLiteral("\n\nТекстов длиннее %1 символов, сокращённых до размера ячейки: %2")
                    .arg(XlsxWorkbook::kMaxCellChars)
                    .arg(cut_cells);
    ui::information(this, QStringLiteral("Успех"), text);
}

// Fills the first sheet. It does not use add_list, because it turns one record of figures into
// rows of label and value instead of one row per record.
void MainWindow::add_summary_data(XlsxWorkbook& ws)
{
    // The last calendar month up to today; a shorter previous month ends the period's start at its last day.
    const QDate today = clock_seam::today();
    const QString end = today.toString(Qt::ISODate);
    // addMonths keeps the day where it can: 15 May gives 15 April, while 31 March 2023 gives 28
    // February 2023.
    const QString start = today.addMonths(-1).toString(Qt::ISODate);

    ws.append_row({QStringLiteral("СВОДКА ПО АВТОПАРКУ")});
    ws.append_row(
        {QStringLiteral("Дата формирования:"), clock_seam::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"))});
    ws.append_row({});

    // One call returns all the figures, so every row below speaks of the same period.
    const Record stats = db->get_dashboard_stats(start, end);
    ws.append_row({QStringLiteral("Показатель"), QStringLiteral("Значение")});
    // Column serves here as a pair of label and field: each entry becomes a row, not a column.
    const Column figures[] = {
        {"Доходы", "total_income"},
        {"Расходы (без налогов)", "total_expense"},
        {"Налоги", "total_taxes"},
        {"Инфраструктура", "total_infrastructure"},
        {"Дизельное топливо", "diesel_expense"},
        {"Прибыль (с налогами и инфраструктурой)", "total_profit"},
    };
    // The figures go in as numbers, without currency formatting, so they can be used in formulas.
    for (const Column& figure : figures)
        ws.append_row({QString::fromUtf8(figure.header), stats.number(QString::fromUtf8(figure.field))});
    // The only figure written as text, because of its percent sign.
    ws.append_row({QStringLiteral("Рентабельность"), rentability_text(stats.number(QStringLiteral("rentability")))});
}

void MainWindow::add_vehicles_data(XlsxWorkbook& ws)
{
    // The order of the pairs is the order of the columns in the sheet. To add a column, add a pair
    // whose field the vehicle records carry; the header and the cells follow from it.
    add_list(ws, QStringLiteral("ТРАНСПОРТНЫЕ СРЕДСТВА"),
             {{"Госномер", "license_plate"},
              {"VIN", "vin"},
              {"Марка", "brand"},
              {"Модель", "model"},
              {"Год", "year"},
              {"Категория", "category"},
              {"Водитель", "driver_name"},
              {"Пробег", "current_mileage"},
              {"ОСАГО до", "osago_date"},
              {"Техосмотр до", "inspection_date"},
              {"Платон до", "platon_device_date"},
              {"Калибровка", "tachograph_date"}},
             db->get_all_vehicles());
}

void MainWindow::add_drivers_data(XlsxWorkbook& ws)
{
    add_list(ws, QStringLiteral("ВОДИТЕЛИ"),
             {{"ФИО", "full_name"},
              {"Телефон", "phone"},
              {"ВУ", "driver_license"},
              {"Категория", "license_category"},
              {"Срок ВУ", "license_expiry_date"},
              {"Медсправка", "medical_certificate_expiry"},
              {"Дата приема", "employment_date"}},
             db->get_all_drivers());
}

void MainWindow::add_incomes_data(XlsxWorkbook& ws)
{
    // The amounts listed here need not add up to the income on the summary sheet: that figure
    // comes from a separate call with its own dates, while this one passes empty strings and 100
    // as its last argument.
    add_list(ws, QStringLiteral("ДОХОДЫ"),
             {{"Дата", "date"},
              {"Тип дохода", "income_type"},
              {"ТС", "license_plate"},
              {"Сумма", "amount"},
              {"Описание", "description"}},
             db->get_incomes(QString(), QString(), QVariant(), QString(), 100));
}

void MainWindow::add_expenses_data(XlsxWorkbook& ws)
{
    add_list(ws, QStringLiteral("РАСХОДЫ"),
             {{"Дата", "date"},
              {"Категория", "category"},
              {"ТС", "license_plate"},
              {"Сумма", "amount"},
              {"Описание", "description"}},
             db->get_expenses(QString(), QString(), QVariant(), QString(), 100));
}

void MainWindow::add_taxes_data(XlsxWorkbook& ws)
{
    add_list(ws, QStringLiteral("НАЛОГИ"),
             {{"Дата уплаты", "date"}, {"Вид налога", "tax_type"}, {"Сумма", "amount"}, {"Описание", "description"}},
             db->get_taxes(QString(), QString(), 100));
}

void MainWindow::add_infrastructure_data(XlsxWorkbook& ws)
{
    // The cost type goes in by its name, not by the code stored with the article.
    QList<Record> expenses = db->get_infrastructure_expenses(QString(), QString(), QString(), QVariant(), 100);
    // Taken by reference, so the names replace the codes in this local list. It has to happen
    // before add_list, which reads the same category_type field for its "Вид затрат" column.
    for (Record& expense : expenses)
        expense.set(QStringLiteral("category_type"),
                    db->get_category_type_display_name(expense.text(QStringLiteral("category_type"))));
    add_list(ws, QStringLiteral("РАСХОДЫ НА ИНФРАСТРУКТУРУ"),
             {{"Дата", "date"},
              {"Вид затрат", "category_type"},
              {"Статья расходов", "category_name"},
              {"Сумма", "amount"},
              {"Описание", "description"}},
             expenses);
}

void MainWindow::add_maintenance_data(XlsxWorkbook& ws)
{
    // Work and parts stay in two columns as they are in the record; no sum of them is formed here.
    add_list(ws, QStringLiteral("ТЕХОБСЛУЖИВАНИЕ"),
             {{"Дата", "date"},
              {"ТС", "license_plate"},
              {"Пробег", "mileage"},
              {"Вид работ", "work_type"},
              {"Исполнитель", "executor"},
              {"Стоимость работ", "work_cost"},
              {"Стоимость запчастей", "parts_cost"},
              {"Примечания", "notes"}},
             db->get_maintenance(QVariant(), QVariant(), 100));
}
