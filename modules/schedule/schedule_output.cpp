// The schedule's list on paper and in a workbook: printed through the program's report layout and
// preview, exported through its workbook writer. Both take the rows the window shows, in its order.
#include "modules/schedule/schedule_dialog.h"

#include "app/features.h"
#include "app/ui_seams.h"
#include "export/xlsx_workbook.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/user_folders.h"

#ifdef KORVELLA_HAVE_PDF_REPORTS
#include "reports/report_preview_hook.h"
#endif

#include <QDir>
#include <QVariantMap>
#include <algorithm>

namespace schedule {

namespace {

// Turns the rows the dialog shows into a workbook with two sheets, or into a record for the report
// preview. The workbook gets plain numbers and ISO dates, with empty cells for what is missing,
// while the print gets finished texts from the list's text helpers. The print data is built by a
// free function that needs nothing but the rows, and the dialog adds the database and itself when
// it opens the preview. The sheet of daily distances is taken from list_ and not from shown_, so
// it does not depend on which rows are shown.
QVariant optional_number(const std::optional<qint64>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// A missing date gives an empty variant, not a left-out value, so the cells after it stay under
// their headers.
QVariant iso_date(const std::optional<QDate>& d)
{
    return d ? QVariant(d->toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
}

// A column of the printed list: a whole one is as wide as its widest text, the others share the rest.
QVariantMap column(const char* key, const char* header, const QString& widest, double weight = 1, bool right = false)
{
    // The key has to equal the one set on the lines in print_data. An empty widest text marks a
    // column that shares the remaining width by weight: with weights 1 and 1.6, a rest of 260
    // units splits into 100 and 160.
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("header"), QString::fromUtf8(header)},
            {QStringLiteral("widest"), widest},
            {QStringLiteral("weight"), weight},
            {QStringLiteral("right"), right}};
}

} // namespace

void ScheduleDialog::export_list()
{
    // Asked first, so that nobody chooses a file name for an export that cannot be made.
    if (!EXCEL_AVAILABLE) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Библиотека libxlsxwriter не установлена"));
        return;
    }
    // Read once for both the proposed name and the title, which therefore agree even when midnight
    // passes while the file dialog is open.
    const QDate today = clock_seam::today();
    const QString proposed
        = QDir(user_subfolder(QStringLiteral("exports")))
              .filePath(QStringLiteral("регламент_ТО_%1.xlsx").arg(today.toString(QStringLiteral("yyyyMMdd"))));
    const QString path = ui::get_save_file_name(this, QStringLiteral("Сохранить регламент"), proposed,
                                                QStringLiteral("Excel файлы (*.xlsx)"));
    // A cancelled dialog gives an empty path; nothing has been built yet, so it ends without a
    // message.
    if (path.isEmpty())
        return;
    XlsxWorkbook workbook(QStringLiteral("Регламент ТО"));
    workbook.append_row({QStringLiteral("РЕГЛАМЕНТ ТО на %1").arg(today.toString(QStringLiteral("dd.MM.yyyy")))});
    workbook.append_row({});
    // These headers and the values appended in the loop below are matched by position alone; a
    // column added to one must be added at the same place in the other.
    workbook.append_row({QStringLiteral("ТС / водитель"), QStringLiteral("Работа / документ"),
                         QStringLiteral("Выполнено"), QStringLiteral("Пробег при выполнении"), QStringLiteral("Срок"),
                         QStringLiteral("Срок по пробегу"), QStringLiteral("Осталось дней"),
                         QStringLiteral("Осталось км"), QStringLiteral("Прогноз"), QStringLiteral("Состояние")});
    for (const Row& row : qAsConst(shown_)) {
        const Judgement& j = row.judgement;
        // Overdue figures stay negative numbers here, for example -12 days, so the sheet can sort
        // and sum them.
        workbook.append_row({row.holder, row.what, iso_date(j.done_date), optional_number(j.done_km),
                             iso_date(j.due_date), optional_number(j.due_km), optional_number(j.days_left),
                             optional_number(j.km_left), iso_date(j.km_forecast), row_state_text(row)});
    }
    workbook.add_sheet(QStringLiteral("Пробег в сутки"));
    workbook.append_row({QStringLiteral("ПРОБЕГ В СУТКИ за %1 дней").arg(pace_days)});
    workbook.append_row({});
    workbook.append_row({QStringLiteral("ТС"), QStringLiteral("км в сутки"), QStringLiteral("Показаний"),
                         QStringLiteral("Пропущено показаний ниже прежних")});
    // The hash gives its values in no fixed order; sorting a copy by plate makes repeated exports
    // come out alike.
    QList<VehiclePace> paces = list_.paces.values();
    std::sort(paces.begin(), paces.end(), [](const VehiclePace& a, const VehiclePace& b) { return a.plate < b.plate; });
    // An unknown pace leaves the cell empty, because a 0 would read as a vehicle that stands
    // still.
    for (const VehiclePace& p : qAsConst(paces))
        workbook.append_row({p.plate, p.pace.km_per_day ? QVariant(*p.pace.km_per_day) : QVariant(), p.pace.used,
                             p.pace.ignored.size()});
    try {
        workbook.save(path);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка при экспорте: %1").arg(error_text(e)));
        return;
    }
    ui::information(this, QStringLiteral("Успех"), QStringLiteral("Данные экспортированы в %1").arg(path));
}

// Formats each row once and counts the overdue and urgent ones in the same pass, so the totals
// line agrees with the printed rows.
Record print_data(const QList<Row>& rows)
{
    QList<Record> lines;
    int overdue = 0;
    int urgent = 0;
    for (const Row& row : rows) {
        Record line {{QStringLiteral("holder"), row.holder},
                     {QStringLiteral("what"), row.what},
                     {QStringLiteral("done"), date_text(row.judgement.done_date)},
                     {QStringLiteral("due"), date_text(row.judgement.due_date)},
                     {QStringLiteral("due_km"), km_text(row.judgement.due_km)},
                     {QStringLiteral("left"), left_text(row)},
                     {QStringLiteral("forecast"), forecast_text(row)},
                     {QStringLiteral("state"), row_state_text(row)}};
        // Grey takes precedence over the state's colour, since a switched-off job still carries a
        // judgement that may be overdue. A state without a colour leaves the key unset.
        const char* color = row.switched_off ? "#888888" : state_foreground(row.judgement.state);
        if (color)
            line.set(QStringLiteral("color"), QString::fromLatin1(color));
        // The condition adds 0 or 1, and a switched-off job adds nothing to either sum.
        overdue += !row.switched_off && row.judgement.state == State::Overdue;
        urgent += !row.switched_off && row.judgement.state == State::Urgent;
        lines << line;
    }
    // Landscape A4: the holder and the job share what the dates and figures leave, and are cut to it.
    const QString date = QStringLiteral("00.00.0000");
    // The sample texts stand for the longest expected content and set the widths; a change in the
    // format of left_text or km_text calls for a matching sample here.
    const QVariantList columns = {column("holder", "ТС / водитель", QString(), 1),
                                  column("what", "Работа / документ", QString(), 1.6),
                                  column("done", "Выполнено", date),
                                  column("due", "Срок", date),
                                  column("due_km", "Срок, км", QStringLiteral("9 999 999 км")),
                                  column("left", "Осталось", QStringLiteral("−999 дн. / −99 999 км")),
                                  column("forecast", "Прогноз", QStringLiteral("≈ ") + date),
                                  column("state", "Состояние", QStringLiteral("Просрочено"), 1, true)};
    return Record {
        {QStringLiteral("type"), QStringLiteral("Регламент ТО")},
        {QStringLiteral("show_totals"), true},
        {QStringLiteral("signature"), false},
        {QStringLiteral("landscape"), true},
        {QStringLiteral("columns"), columns},
        {QStringLiteral("rows"), QVariant::fromValue(lines)},
        {QStringLiteral("total"), lines.size()},
        {QStringLiteral("total_text"),
         QStringLiteral("Всего: %1; просрочено: %2; срочно: %3").arg(lines.size()).arg(overdue).arg(urgent)}};
}

void ScheduleDialog::print_list()
{
#ifdef KORVELLA_HAVE_PDF_REPORTS
    // The preview must be both built in and available at run time; failing either test leads to
    // the warning below.
    if (PDF_MODULE_AVAILABLE) {
        pdf_reports::run_preview(print_data(shown_), db_, this);
        return;
    }
#endif
    ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Модуль PDF-отчётов недоступен"));
}

} // namespace schedule
