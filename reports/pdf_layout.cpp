// The report layout: a header with the company's short name, the report type and today's date; a body
// whose columns depend on the report type; an optional totals line and an optional signature block.
// Positions are baselines in points measured from the bottom edge, as the canvas takes them.
#include "reports/pdf_layout.h"

#include "reports/pdf_canvas.h"
#include "reports/report_text.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace pdf_reports {

namespace {

const QString kRegular = QStringLiteral("DejaVuSans");
const QString kBold = QStringLiteral("DejaVuSans-Bold");

void print_line(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// One column of a list body: its header and where its texts stand.
struct Column
{
    QString header;
    double x;
    bool right = false;
};

// The drawing state of one report: the canvas and the current baseline.
class ReportPage
{
public:
    explicit ReportPage(PdfCanvas& canvas)
        : c(canvas)
        , y(canvas.height() - mm(45))
    {
    }

    double W() const { return c.width(); }
    double H() const { return c.height(); }
    bool below_margin(double baseline) const { return baseline < mm(20); }
    void new_page()
    {
        c.show_page();
        y = H() - mm(20);
    }
    void text(const Column& column, const QString& value)
    {
        if (column.right)
            c.draw_right_string(column.x, y, value);
        else
            c.draw_string(column.x, y, value);
    }

    PdfCanvas& c;
    double y;
};

// A body of columns under a header row, the header repeated at the top of every continuation page.
class ListBody
{
public:
    ListBody(ReportPage& page, QList<Column> columns, double header_size, double header_step, double row_size)
        : page_(page)
        , columns_(std::move(columns))
        , header_size_(header_size)
        , header_step_(header_step)
        , row_size_(row_size)
    {
        draw_header();
    }

    // The page break rule: a baseline below the lower margin moves the row to a new page under a new header.
    void break_if_needed()
    {
        if (!page_.below_margin(page_.y))
            return;
        page_.new_page();
        draw_header();
    }

    void row(const QStringList& cells)
    {
        break_if_needed();
        for (int i = 0; i < columns_.size() && i < cells.size(); ++i)
            page_.text(columns_[i], cells[i]);
        page_.y -= mm(5);
    }

private:
    void draw_header()
    {
        page_.c.set_font(kBold, header_size_);
        for (const Column& column : columns_)
            page_.text(column, column.header);
        page_.y -= header_step_;
        page_.c.set_font(kRegular, row_size_);
    }

    ReportPage& page_;
    QList<Column> columns_;
    double header_size_;
    double header_step_;
    double row_size_;
};

// Moves down one step for a closing line (totals); a line that would fall below the margin opens a page.
void step_to_closing_line(ReportPage& page)
{
    page.y -= mm(5);
    if (page.below_margin(page.y))
        page.new_page();
}

bool is_money_type(const QString& type)
{
    return type == QStringLiteral("Доходы") || type == QStringLiteral("Расходы") || type == QStringLiteral("Налоги")
        || type == QStringLiteral("Инфраструктура");
}

// Rows of one category together, the categories in the order of their newest row, each keeping its order.
QList<Record> grouped_by_category(QList<Record> rows)
{
    QHash<QString, int> rank;
    for (const Record& row : rows) {
        const QString category = row.text(QStringLiteral("category"));
        if (!rank.contains(category))
            rank.insert(category, rank.size());
    }
    std::stable_sort(rows.begin(), rows.end(), [&rank](const Record& a, const Record& b) {
        return rank.value(a.text(QStringLiteral("category"))) < rank.value(b.text(QStringLiteral("category")));
    });
    return rows;
}

void money_body(ReportPage& page, const Record& data, QList<Record> rows)
{
    if (data.value(QStringLiteral("group_by_cat")).toBool())
        rows = grouped_by_category(std::move(rows));
    ListBody body(page,
                  {{QStringLiteral("Дата"), mm(20)},
                   {QStringLiteral("Категория"), mm(50)},
                   {QStringLiteral("ТС"), mm(100)},
                   {QStringLiteral("Сумма"), page.W() - mm(30), true}},
                  10, mm(5), 10);
    double total = 0;
    for (const Record& row : rows) {
        const QVariant amount = row.value(QStringLiteral("amount"));
        body.row({day_and_month(row.text(QStringLiteral("date"))), cut_at(row.text(QStringLiteral("category")), 25),
                  row.text(QStringLiteral("vehicle")), money_form(amount)});
        total += is_no_value(amount) ? 0.0 : amount.toDouble();
    }
    if (data.value(QStringLiteral("show_totals")).toBool()) {
        step_to_closing_line(page);
        page.c.set_font(kBold, 12);
        page.c.draw_string(mm(100), page.y, QStringLiteral("ИТОГО:"));
        page.c.draw_right_string(page.W() - mm(30), page.y, money_form(total));
    }
}

void count_line(ReportPage& page, const Record& data, const QString& text)
{
    if (!data.value(QStringLiteral("show_totals")).toBool())
        return;
    step_to_closing_line(page);
    page.c.set_font(kBold, 12);
    page.c.draw_string(mm(20), page.y, text);
}

void vehicles_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    ListBody body(page,
                  {{QStringLiteral("Госномер"), mm(20)},
                   {QStringLiteral("Марка"), mm(60)},
                   {QStringLiteral("Модель"), mm(100)},
                   {QStringLiteral("Пробег"), mm(140)},
                   {QStringLiteral("Водитель"), page.W() - mm(30), true}},
                  10, mm(5), 9);
    for (const Record& row : rows)
        body.row({row.text(QStringLiteral("license_plate")), cut_at(row.text(QStringLiteral("brand")), 15),
                  cut_at(row.text(QStringLiteral("model")), 15),
                  mileage_form(row.value(QStringLiteral("current_mileage"))),
                  cut_at(row.text(QStringLiteral("driver_name")), 20)});
    count_line(page, data, QStringLiteral("Всего ТС: %1").arg(rows.size()));
}

void drivers_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    ListBody body(page,
                  {{QStringLiteral("ФИО"), mm(20)},
                   {QStringLiteral("Телефон"), mm(90)},
                   {QStringLiteral("ВУ"), mm(130)},
                   {QStringLiteral("Срок ВУ"), mm(160)},
                   {QStringLiteral("Медсправка"), page.W() - mm(20), true}},
                  10, mm(5), 9);
    for (const Record& row : rows)
        body.row({cut_at(row.text(QStringLiteral("full_name")), 40), row.text(QStringLiteral("phone")),
                  row.text(QStringLiteral("license")), row.text(QStringLiteral("license_expiry")),
                  row.text(QStringLiteral("medical_expiry"))});
    count_line(page, data, QStringLiteral("Всего водителей: %1").arg(value_text(data.value(QStringLiteral("total")))));
}

// The maintenance log in the style of the other lists: the full date (a period may span years), the
// work and its two costs; the totals line sums both costs.
void maintenance_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    ListBody body(page,
                  {{QStringLiteral("Дата"), mm(20)},
                   {QStringLiteral("ТС"), mm(42)},
                   {QStringLiteral("Вид работ"), mm(63)},
                   {QStringLiteral("Пробег"), mm(106)},
                   {QStringLiteral("Работы"), page.W() - mm(48), true},
                   {QStringLiteral("Запчасти"), page.W() - mm(20), true}},
                  10, mm(5), 9);
    double total = 0;
    for (const Record& row : rows) {
        const QVariant work = row.value(QStringLiteral("work_cost"));
        const QVariant parts = row.value(QStringLiteral("parts_cost"));
        body.row({row.text(QStringLiteral("date")), row.text(QStringLiteral("license_plate")),
                  cut_at(row.text(QStringLiteral("work_type")), 18), mileage_form(row.value(QStringLiteral("mileage"))),
                  money_form(work), money_form(parts)});
        total += (is_no_value(work) ? 0.0 : work.toDouble()) + (is_no_value(parts) ? 0.0 : parts.toDouble());
    }
    if (data.value(QStringLiteral("show_totals")).toBool()) {
        step_to_closing_line(page);
        page.c.set_font(kBold, 12);
        page.c.draw_string(mm(100), page.y, QStringLiteral("ИТОГО:"));
        page.c.draw_right_string(page.W() - mm(20), page.y, money_form(total));
    }
}

// The oil-change log: the mileage at the change, the interval and the mileage at which the next one is due.
void oil_changes_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    ListBody body(page,
                  {{QStringLiteral("Дата"), mm(20)},
                   {QStringLiteral("ТС"), mm(50)},
                   {QStringLiteral("Пробег"), mm(85)},
                   {QStringLiteral("Интервал"), mm(125)},
                   {QStringLiteral("Плановый пробег"), page.W() - mm(20), true}},
                  10, mm(5), 9);
    for (const Record& row : rows) {
        const QVariant mileage = row.value(QStringLiteral("mileage"));
        const QVariant interval = row.value(QStringLiteral("next_change_km"));
        const QVariant planned = is_no_value(mileage) || is_no_value(interval)
            ? QVariant()
            : QVariant(mileage.toDouble() + interval.toDouble());
        body.row({row.text(QStringLiteral("date")), row.text(QStringLiteral("license_plate")), mileage_form(mileage),
                  mileage_form(interval), mileage_form(planned)});
    }
    count_line(page, data, QStringLiteral("Всего замен: %1").arg(rows.size()));
}

void density_body(ReportPage& page, const QList<Record>& rows)
{
    ListBody body(page,
                  {{QStringLiteral("Показатель"), mm(20)},
                   {QStringLiteral("Значение"), mm(80)},
                   {QStringLiteral("Норма"), page.W() - mm(30), true}},
                  10, mm(5), 10);
    for (const Record& row : rows)
        body.row({first_chars(row.text(QStringLiteral("Показатель")), 30),
                  value_text(row.value(QStringLiteral("Значение"))), value_text(row.value(QStringLiteral("Норма")))});
}

void trip_calculator_body(ReportPage& page, const QList<Record>& rows)
{
    ListBody body(page, {{QStringLiteral("Параметр"), mm(20)}, {QStringLiteral("Значение"), page.W() - mm(20), true}},
                  12, mm(7), 10);
    for (const Record& row : rows) {
        body.break_if_needed();
        const QString p = row.text(QStringLiteral("Параметр"));
        const QString v = value_text(row.value(QStringLiteral("Значение")));
        const bool heading = p == QStringLiteral("РЕЗУЛЬТАТЫ") || p == QStringLiteral("ВЫГОДНЕЕ");
        page.c.set_font(heading ? kBold : kRegular, heading ? 11 : 10);
        page.c.draw_string(mm(20), page.y, p);
        if (p == QStringLiteral("ВЫГОДНЕЕ")) {
            page.c.set_font(kBold, 11);
            page.c.set_fill_color(1, 0.4, 0);
            page.c.draw_right_string(page.W() - mm(20), page.y, v);
            page.c.set_fill_color(0, 0, 0);
        } else {
            page.c.set_font(kRegular, 10);
            page.c.draw_right_string(page.W() - mm(20), page.y, v);
        }
        page.y -= mm(5);
        if (p == QStringLiteral("Время в пути")) {
            page.y -= mm(3);
            page.c.set_font(kBold, 11);
            page.c.draw_string(mm(20), page.y, QStringLiteral("────────── РЕЗУЛЬТАТЫ РАСЧЁТА ──────────"));
            page.y -= mm(5);
        }
        page.c.set_font(kRegular, 10);
    }
}

void planner_body(ReportPage& page, const QList<Record>& rows)
{
    page.c.set_font(kBold, 14);
    page.c.draw_string(mm(20), page.y, QStringLiteral("🚛 ТАКТИЧЕСКИЙ ПЛАНИРОВЩИК РЕЙСОВ"));
    page.y -= mm(7);
    page.c.set_font(kRegular, 10);
    page.c.draw_string(mm(20), page.y,
                       QStringLiteral("Дата: %1").arg(clock_seam::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    page.y -= mm(12);
    page.c.set_font(kBold, 12);
    page.c.draw_string(mm(20), page.y, QStringLiteral("ИСХОДНЫЕ ДАННЫЕ"));
    page.y -= mm(6);
    page.c.set_font(kRegular, 10);
    for (const Record& row : rows) {
        const QString p = row.text(QStringLiteral("Параметр"));
        const QString v = value_text(row.value(QStringLiteral("Значение")));
        if (p == QStringLiteral("РЕЗУЛЬТАТЫ")) {
            page.y -= mm(3);
            page.c.set_font(kBold, 12);
            page.c.draw_string(mm(20), page.y, p);
            page.y -= mm(6);
            page.c.set_font(kRegular, 10);
        } else if (p == QStringLiteral("ЛУЧШИЙ ТАРИФ")) {
            page.y -= mm(3);
            page.c.set_font(kBold, 14);
            page.c.set_fill_color(0, 0.67, 0);
            page.c.draw_string(mm(20), page.y, QStringLiteral("🏆 ") + v);
            page.c.set_fill_color(0, 0, 0);
            page.y -= mm(6);
            page.c.set_font(kRegular, 10);
        } else {
            page.c.draw_string(mm(20), page.y, QStringLiteral("%1: %2").arg(p, v));
            page.y -= mm(5);
            if (page.below_margin(page.y)) {
                page.new_page();
                page.c.set_font(kRegular, 10);
            }
        }
    }
}

// A list whose columns the data record itself describes (a plug-in's list, say): each column a map of
// key, header, x in millimetres (from the right edge when right is true) and cut (characters, 0: none);
// a row's optional "color" ("#RRGGBB") colours its texts. The totals line is the record's total_text.
void described_columns_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    QList<Column> columns;
    QStringList keys;
    QList<int> cuts;
    for (const QVariant& item : data.value(QStringLiteral("columns")).toList()) {
        const QVariantMap column = item.toMap();
        const bool right = column.value(QStringLiteral("right")).toBool();
        const double x = mm(column.value(QStringLiteral("x")).toDouble());
        columns.append({column.value(QStringLiteral("header")).toString(), right ? page.W() - x : x, right});
        keys.append(column.value(QStringLiteral("key")).toString());
        cuts.append(column.value(QStringLiteral("cut")).toInt());
    }
    ListBody body(page, columns, 10, mm(5), 9);
    for (const Record& row : rows) {
        QStringList cells;
        for (int i = 0; i < keys.size(); ++i) {
            const QString text = value_text(row.value(keys[i]));
            cells.append(cuts[i] > 0 ? cut_at(text, cuts[i]) : text);
        }
        // The break first: a header repeated on a new page stays black.
        body.break_if_needed();
        const QColor color(row.text(QStringLiteral("color")));
        if (color.isValid())
            page.c.set_fill_color(color.redF(), color.greenF(), color.blueF());
        body.row(cells);
        if (color.isValid())
            page.c.set_fill_color(0, 0, 0);
    }
    if (data.contains(QStringLiteral("total_text")))
        count_line(page, data, data.text(QStringLiteral("total_text")));
}

void draw_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    const QString type = data.text(QStringLiteral("type"));
    if (is_money_type(type))
        money_body(page, data, rows);
    else if (type == QStringLiteral("Транспортные средства"))
        vehicles_body(page, data, rows);
    else if (type == QStringLiteral("Водители"))
        drivers_body(page, data, rows);
    else if (type == QStringLiteral("Техобслуживание"))
        maintenance_body(page, data, rows);
    else if (type == QStringLiteral("Замена масла"))
        oil_changes_body(page, data, rows);
    else if (type == QStringLiteral("Плотность заказов"))
        density_body(page, rows);
    else if (type == QStringLiteral("Калькулятор рейса"))
        trip_calculator_body(page, rows);
    else if (type == QStringLiteral("Тактический планировщик"))
        planner_body(page, rows);
    else if (data.contains(QStringLiteral("columns")))
        described_columns_body(page, data, rows);
    // Any other type: the header and the signature only.
}

void signature_block(ReportPage& page, const Record& company)
{
    page.y -= mm(15);
    // The block (the line and the name 5 mm below it) is kept whole above the lower margin.
    if (page.below_margin(page.y - mm(5)))
        page.new_page();
    page.c.line(mm(20), page.y, mm(80), page.y);
    page.c.set_font(kRegular, 10);
    page.c.draw_string(mm(20), page.y - mm(5), company.text(QStringLiteral("director")));
    page.c.draw_right_string(page.W() - mm(20), page.y, QStringLiteral("М.П."));
}

QString program_folder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (start-up settles the features first): the running executable.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

} // namespace

QString component_folder()
{
    return program_folder() + QStringLiteral("/modules/pdf_reports");
}

// Whether the two font names have been given their faces in this process.
static bool g_fonts_chosen = false;

void setup_fonts_in(const QString& fonts_folder)
{
    g_fonts_chosen = true;
    const QString regular = fonts_folder + QStringLiteral("/DejaVuSans.ttf");
    const QString bold = fonts_folder + QStringLiteral("/DejaVuSans-Bold.ttf");
    PdfCanvas::clear_fonts();
    if (QFileInfo(regular).isFile()) {
        PdfCanvas::register_font(kRegular, regular);
        PdfCanvas::register_font(kBold, QFileInfo(bold).isFile() ? bold : regular);
        print_line(QStringLiteral("✓ Шрифт загружен: %1").arg(regular));
    } else {
        print_line(QStringLiteral("⚠ Шрифт не найден: %1").arg(regular));
        PdfCanvas::register_standard_font(kRegular, false);
        PdfCanvas::register_standard_font(kBold, true);
    }
}

void setup_fonts()
{
    if (!g_fonts_chosen)
        setup_fonts_in(component_folder() + QStringLiteral("/fonts"));
}

Record get_company_info(const DatabaseManager& db)
{
    Record company = db.get_company_info();
    if (company.isEmpty())
        company = Record {{QStringLiteral("name"), QStringLiteral("Корвелла")},
                          {QStringLiteral("inn"), QString()},
                          {QStringLiteral("director"), QString()}};
    return company;
}

QList<Record> report_rows(const Record& data)
{
    const QVariant rows = data.value(QStringLiteral("rows"));
    if (rows.canConvert<QList<Record>>() && rows.userType() == qMetaTypeId<QList<Record>>())
        return rows.value<QList<Record>>();
    QList<Record> out;
    for (const QVariant& item : rows.toList()) {
        if (item.userType() == qMetaTypeId<Record>()) {
            out << item.value<Record>();
        } else {
            Record row;
            const QVariantMap map = item.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                row.set(it.key(), it.value());
            out << row;
        }
    }
    return out;
}

void generate_pdf(const Record& data, const QString& filename, const DatabaseManager& db)
{
    // The fonts are chosen once per process; a caller that skipped start-up gets them here.
    setup_fonts();
    const QList<Record> rows = report_rows(data);
    PdfCanvas canvas(filename, a4_points(data.value(QStringLiteral("landscape")).toBool()));
    const Record company = get_company_info(db);

    ReportPage page(canvas);
    canvas.set_font(kBold, 16);
    if (company.contains(QStringLiteral("short_name")))
        canvas.draw_string(mm(20), page.H() - mm(20), company.text(QStringLiteral("short_name")));
    else
        canvas.draw_string(mm(20), page.H() - mm(20), QStringLiteral("Корвелла"));
    canvas.set_font(kBold, 14);
    canvas.draw_string(mm(20), page.H() - mm(30), QStringLiteral("Отчёт: %1").arg(data.text(QStringLiteral("type"))));
    canvas.set_font(kRegular, 10);
    canvas.draw_right_string(
        page.W() - mm(20), page.H() - mm(20),
        QStringLiteral("Дата: %1").arg(clock_seam::today().toString(QStringLiteral("dd.MM.yyyy"))));

    page.y = page.H() - mm(45);
    draw_body(page, data, rows);

    if (data.value(QStringLiteral("signature")).toBool())
        signature_block(page, company);
    canvas.save();
}

} // namespace pdf_reports
