// The report layout: a header with the company's short name, the report type, today's date and the period;
// a body whose columns depend on the report type, placed by measuring their texts with the font so that no
// two texts of a line can meet; an optional totals line and an optional signature block; every page
// numbered. Positions are baselines in points measured from the bottom edge, as the canvas takes them.
#include "reports/pdf_layout.h"

#include "reports/pdf_canvas.h"
#include "reports/report_text.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <QVector>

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

// The widest plate the vehicle dialog lets through (nine characters of the widest letters and digits).
const QString kWidestPlate = QStringLiteral("Ж999ЖЖ799");

// Space kept between two columns, and the lower margin no baseline of the body goes below.
constexpr double kGapMm = 3;
constexpr double kBottomMm = 20;

// One column of a list body as asked for: its header, its alignment and how it takes its width. A whole
// column (numbers, dates) is as wide as its widest text, so it is never cut; a cut column shares the width
// left over with the other cut columns by weight and cuts its texts to it, measured with the font.
struct ColumnSpec
{
    QString header;
    bool right = false; // texts end at the column's right edge
    QString widest; // a whole column: the widest text it must show whole; empty: a cut column
    double weight = 1;
    // A reserved column (plates): as wide as widest, whatever its cells; a longer cell is cut.
    bool reserved = false;
};

// A column placed on the page.
struct Column
{
    QString header;
    double left = 0;
    double right = 0;
    bool align_right = false;
    double need = 0; // the width of its widest text
    double width() const { return right - left; }
};

// One line of a list body below its column header: the cells of a row, a group's heading, or a group's
// subtotal (a label and an amount under the last column).
struct BodyLine
{
    enum Kind { Row, Heading, Subtotal } kind = Row;
    QStringList cells; // Row: one text per column; Heading: the heading; Subtotal: label, amount
    QColor color = QColor(); // a row's texts in this colour; invalid: black
};

// What the page header says and how the pages are numbered.
struct HeaderText
{
    QString company; // empty: nothing drawn
    QString title;
    QString date;
    QString period; // empty for reports without a period
};

// The drawing state of one report: the canvas, the current baseline and the page header.
class ReportPage
{
public:
    ReportPage(PdfCanvas& canvas, HeaderText header, int total_pages)
        : c(canvas)
        , y(canvas.height() - mm(45))
        , header_(std::move(header))
        , total_pages_(total_pages)
    {
        draw_page_header();
        draw_page_number();
    }

    double W() const { return c.width(); }
    double H() const { return c.height(); }
    bool below_margin(double baseline) const { return baseline < mm(kBottomMm) - 0.01; }
    // A continuation page: the body goes on 20 mm below the top.
    void new_page()
    {
        c.show_page();
        draw_page_number();
        y = H() - mm(20);
    }
    // A page that begins with closing lines: it carries the page header, and the lines begin where the
    // body began on the first page.
    void new_page_with_header()
    {
        c.show_page();
        draw_page_header();
        draw_page_number();
        y = H() - mm(45);
    }
    void text(const Column& column, const QString& value)
    {
        if (column.align_right)
            c.draw_right_string(column.right, y, value);
        else
            c.draw_string(column.left, y, value);
    }

    PdfCanvas& c;
    double y;

private:
    void draw_page_header()
    {
        // The date stands at the right; the company's name is cut before it.
        c.set_font(kRegular, 10);
        const double date_left = W() - mm(20) - c.text_width(header_.date);
        c.draw_right_string(W() - mm(20), H() - mm(20), header_.date);
        c.set_font(kBold, 16);
        if (!header_.company.isEmpty())
            c.draw_string(mm(20), H() - mm(20), c.fit(header_.company, date_left - mm(6) - mm(20)));
        c.set_font(kBold, 14);
        c.draw_string(mm(20), H() - mm(30), c.fit(header_.title, W() - mm(40)));
        if (!header_.period.isEmpty()) {
            c.set_font(kRegular, 10);
            c.draw_string(mm(20), H() - mm(37), c.fit(header_.period, W() - mm(40)));
        }
    }
    void draw_page_number()
    {
        if (total_pages_ <= 0)
            return;
        c.set_font(kRegular, 9);
        c.draw_right_string(W() - mm(20), mm(10),
                            QStringLiteral("Стр. %1 из %2").arg(c.page_number()).arg(total_pages_));
    }

    HeaderText header_;
    int total_pages_;
};

// Places the columns between left and right: whole columns at the width of their widest text (header,
// the widest allowed text, the cells), cut columns sharing the rest by weight, each taking no more than
// its own widest text needs so that what it leaves goes to the others.
QList<Column> place_columns(PdfCanvas& c, const QList<ColumnSpec>& specs, const QList<BodyLine>& lines,
                            double header_size, double row_size, double left, double right)
{
    const int n = specs.size();
    QVector<double> need(n, 0.0);
    c.set_font(kBold, header_size);
    for (int i = 0; i < n; ++i)
        need[i] = c.text_width(specs[i].header);
    c.set_font(kRegular, row_size);
    for (int i = 0; i < n; ++i) {
        if (!specs[i].widest.isEmpty())
            need[i] = std::max(need[i], c.text_width(specs[i].widest));
    }
    // Each distinct text is measured once: a long report repeats its plates, categories and dates.
    QVector<QSet<QString>> seen(n);
    for (const BodyLine& line : lines) {
        if (line.kind != BodyLine::Row)
            continue;
        for (int i = 0; i < n && i < line.cells.size(); ++i) {
            if (specs[i].reserved)
                continue;
            if (!seen[i].contains(line.cells[i])) {
                seen[i].insert(line.cells[i]);
                need[i] = std::max(need[i], c.text_width(line.cells[i]));
            }
        }
    }
    const double gap = mm(kGapMm);
    const double span = right - left - gap * (n - 1);
    QVector<double> width(n, 0.0);
    double whole = 0;
    for (int i = 0; i < n; ++i) {
        if (!specs[i].widest.isEmpty()) {
            width[i] = need[i];
            whole += need[i];
        }
    }
    // What a reserved column's cells would need beyond it, so that they are cut to it.
    for (const BodyLine& line : lines) {
        if (line.kind != BodyLine::Row)
            continue;
        for (int i = 0; i < n && i < line.cells.size(); ++i) {
            if (specs[i].reserved && need[i] <= width[i] && c.text_width(line.cells[i]) > width[i])
                need[i] = c.text_width(line.cells[i]);
        }
    }
    if (whole > span) {
        // Not even the whole columns fit (amounts far beyond what the dialogs allow): everything shrinks
        // alike and the texts are cut, so nothing overprints.
        for (int i = 0; i < n; ++i)
            width[i] = specs[i].widest.isEmpty() ? 0.0 : need[i] * span / whole;
    } else {
        double free = span - whole;
        QList<int> open;
        for (int i = 0; i < n; ++i) {
            if (specs[i].widest.isEmpty())
                open << i;
        }
        bool settled = false;
        while (!open.isEmpty() && !settled) {
            settled = true;
            double weights = 0;
            for (int i : open)
                weights += specs[i].weight;
            for (int k = 0; k < open.size(); ++k) {
                const int i = open[k];
                if (need[i] <= free * specs[i].weight / weights) {
                    width[i] = need[i];
                    free -= need[i];
                    open.removeAt(k);
                    settled = false;
                    break;
                }
            }
            if (settled) {
                for (int i : open)
                    width[i] = free * specs[i].weight / weights;
                free = 0;
            }
        }
        // Room left when every cut column has what it needs widens them all, so the columns spread
        // over the line as a table does.
        double weights = 0;
        for (int i = 0; i < n; ++i) {
            if (specs[i].widest.isEmpty())
                weights += specs[i].weight;
        }
        if (free > 0 && weights > 0) {
            for (int i = 0; i < n; ++i) {
                if (specs[i].widest.isEmpty())
                    width[i] += free * specs[i].weight / weights;
            }
        }
    }
    // A list of whole columns only (the oil changes) spreads the room left over its gaps, as a table does.
    double used = gap * (n - 1);
    bool any_cut = false;
    for (int i = 0; i < n; ++i) {
        used += width[i];
        any_cut = any_cut || specs[i].widest.isEmpty();
    }
    const double spread = !any_cut && n > 1 && right - left > used ? (right - left - used) / (n - 1) : 0.0;
    QList<Column> columns;
    double x = left;
    for (int i = 0; i < n; ++i) {
        columns << Column {specs[i].header, x, x + width[i], specs[i].right, need[i]};
        x += width[i] + gap + spread;
    }
    // Columns that leave room to spare keep their texts where they were: the last one ends at right.
    if (!columns.isEmpty() && columns.last().align_right) {
        const double spare = right - columns.last().right;
        columns.last().left += spare;
        columns.last().right += spare;
    }
    return columns;
}

// A list body: its columns under a header row repeated at the top of every continuation page, its lines,
// and the closing lines (totals, the signature) that stay together and, moved to a new page, carry the
// page header there.
class ListBody
{
public:
    ListBody(ReportPage& page, const QList<ColumnSpec>& specs, QList<BodyLine> lines, double header_size,
             double header_step, double row_size, double right_edge)
        : page_(page)
        , lines_(std::move(lines))
        , header_size_(header_size)
        , header_step_(header_step)
        , row_size_(row_size)
    {
        // Counting pages needs the lines, not their widths.
        if (page.c.counting_only()) {
            for (const ColumnSpec& spec : specs)
                columns_ << Column {spec.header, mm(20), right_edge, spec.right, 0};
            return;
        }
        columns_ = place_columns(page.c, specs, lines_, header_size, row_size, mm(20), right_edge);
        // Only a column narrower than its widest text cuts its texts.
        page.c.set_font(kRegular, row_size);
        for (int i = 0; i < columns_.size(); ++i) {
            if (columns_[i].need <= columns_[i].width() + 0.001)
                continue;
            for (BodyLine& line : lines_) {
                if (line.kind == BodyLine::Row && i < line.cells.size())
                    line.cells[i] = page.c.fit(line.cells[i], columns_[i].width());
            }
        }
    }

    const QList<Column>& columns() const { return columns_; }

    void draw()
    {
        draw_header();
        QString group;
        for (int i = 0; i < lines_.size(); ++i) {
            const BodyLine& line = lines_[i];
            // A heading is never left alone at the foot of a page.
            const bool heading = line.kind == BodyLine::Heading;
            if (heading)
                group = line.cells.value(0);
            const bool broke = break_if_needed(heading && i + 1 < lines_.size() ? mm(5) : 0.0);
            // A group that goes on over a page break names itself again at the top of the page.
            if (broke && !heading && !group.isEmpty()) {
                draw_line(BodyLine {BodyLine::Heading, {group + QStringLiteral(" (продолжение)")}});
                page_.y -= mm(5);
            }
            draw_line(line);
            page_.y -= mm(5);
            if (line.kind == BodyLine::Subtotal)
                group.clear();
        }
    }

    // The page break rule: a baseline (or the one below it, for a heading) under the lower margin moves
    // the line to a new page under a new column header.
    bool break_if_needed(double extra = 0)
    {
        if (!page_.below_margin(page_.y - extra))
            return false;
        page_.new_page();
        draw_header();
        return true;
    }

private:
    void draw_line(const BodyLine& line)
    {
        PdfCanvas& c = page_.c;
        if (line.kind == BodyLine::Row) {
            if (line.color.isValid())
                c.set_fill_color(line.color.redF(), line.color.greenF(), line.color.blueF());
            for (int i = 0; i < columns_.size() && i < line.cells.size(); ++i)
                page_.text(columns_[i], line.cells[i]);
            if (line.color.isValid())
                c.set_fill_color(0, 0, 0);
            return;
        }
        c.set_font(kBold, row_size_);
        const Column& last = columns_.last();
        if (line.kind == BodyLine::Heading) {
            c.draw_string(mm(20), page_.y, c.fit(line.cells.value(0), last.right - mm(20)));
        } else {
            const QString amount = line.cells.value(1);
            const double amount_left = last.right - c.text_width(amount);
            c.draw_right_string(last.right, page_.y, amount);
            const double label_left = columns_.size() > 1 ? columns_[1].left : mm(20);
            c.draw_string(label_left, page_.y, c.fit(line.cells.value(0), amount_left - mm(kGapMm) - label_left));
        }
        c.set_font(kRegular, row_size_);
    }
    void draw_header()
    {
        page_.c.set_font(kBold, header_size_);
        for (const Column& column : columns_)
            page_.text(column, page_.c.fit(column.header, column.width()));
        page_.y -= header_step_;
        page_.c.set_font(kRegular, row_size_);
    }

    ReportPage& page_;
    QList<BodyLine> lines_;
    QList<Column> columns_;
    double header_size_;
    double header_step_;
    double row_size_;
};

// The closing lines of a report: an optional totals line and an optional signature block, drawn below
// the body. When they do not fit above the lower margin they go together to a new page, which carries the
// page header.
struct Closing
{
    QString label; // empty: no totals line
    QString amount; // empty: a count line (the label alone, at 20 mm)
    double label_left = 0;
    double amount_right = 0;
};

void draw_closing(ReportPage& page, const Closing& totals, bool signature, const Record& company)
{
    double needed = 0;
    if (!totals.label.isEmpty())
        needed += mm(5);
    if (signature)
        needed += mm(15) + mm(5);
    if (needed == 0)
        return;
    if (page.below_margin(page.y - needed))
        page.new_page_with_header();
    else if (!totals.label.isEmpty())
        page.y -= mm(5);
    PdfCanvas& c = page.c;
    if (!totals.label.isEmpty()) {
        c.set_font(kBold, 12);
        if (totals.amount.isEmpty()) {
            c.draw_string(mm(20), page.y, c.fit(totals.label, page.W() - mm(40)));
        } else {
            const QString amount = c.fit(totals.amount, totals.amount_right - mm(20));
            const double amount_left = totals.amount_right - c.text_width(amount);
            c.draw_right_string(totals.amount_right, page.y, amount);
            // The label keeps its place unless a long total needs the room.
            const double label_left
                = std::max(mm(20), std::min(totals.label_left, amount_left - mm(kGapMm) - c.text_width(totals.label)));
            c.draw_string(label_left, page.y, c.fit(totals.label, amount_left - mm(kGapMm) - label_left));
        }
    }
    if (signature) {
        page.y -= mm(15);
        c.line(mm(20), page.y, mm(80), page.y);
        c.set_font(kRegular, 10);
        c.draw_string(mm(20), page.y - mm(5), c.fit(company.text(QStringLiteral("director")), page.W() - mm(40)));
        c.draw_right_string(page.W() - mm(20), page.y, QStringLiteral("М.П."));
    }
}

bool is_money_type(const QString& type)
{
    return type == QStringLiteral("Доходы") || type == QStringLiteral("Расходы") || type == QStringLiteral("Налоги")
        || type == QStringLiteral("Инфраструктура");
}

bool is_dated_type(const QString& type)
{
    return is_money_type(type) || type == QStringLiteral("Техобслуживание") || type == QStringLiteral("Замена масла");
}

double amount_of(const QVariant& amount)
{
    return is_no_value(amount) ? 0.0 : amount.toDouble();
}

// Whether the dates of the report need their year: a period over more than one calendar year, or rows
// of different years.
bool spans_years(const Record& data, const QList<Record>& rows)
{
    const QString start = data.text(QStringLiteral("start"));
    const QString end = data.text(QStringLiteral("end"));
    if (start.size() >= 4 && end.size() >= 4 && start.left(4) != end.left(4))
        return true;
    QString year;
    for (const Record& row : rows) {
        const QString y = row.text(QStringLiteral("date")).left(4);
        if (year.isEmpty())
            year = y;
        else if (y != year)
            return true;
    }
    return false;
}

// Rows of one category together, the categories in the order of their newest row, each keeping its order.
QList<QList<Record>> groups_by_category(const QList<Record>& rows)
{
    QHash<QString, int> rank;
    QList<QList<Record>> groups;
    for (const Record& row : rows) {
        const QString category = row.text(QStringLiteral("category"));
        auto it = rank.constFind(category);
        if (it == rank.constEnd()) {
            it = rank.insert(category, groups.size());
            groups.append(QList<Record>());
        }
        groups[*it] << row;
    }
    return groups;
}

// The closing totals line of a body: the label before an amount under the last column.
Closing totals_line(const Record& data, const QString& label, const QString& amount, double label_left,
                    double amount_right)
{
    if (!data.value(QStringLiteral("show_totals")).toBool())
        return Closing();
    return Closing {label, amount, label_left, amount_right};
}

Closing count_closing(const Record& data, const QString& text)
{
    return totals_line(data, text, QString(), mm(20), 0);
}

Closing money_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    const bool with_year = spans_years(data, rows);
    auto row_line = [with_year](const Record& row) {
        const QString date = row.text(QStringLiteral("date"));
        return BodyLine {BodyLine::Row,
                         {with_year ? date : day_and_month(date), cut_at(row.text(QStringLiteral("category")), 25),
                          row.text(QStringLiteral("vehicle")), money_form(row.value(QStringLiteral("amount")))}};
    };
    QList<BodyLine> lines;
    double total = 0;
    if (data.value(QStringLiteral("group_by_cat")).toBool()) {
        for (const QList<Record>& group : groups_by_category(rows)) {
            const QString category = group.first().text(QStringLiteral("category"));
            lines << BodyLine {BodyLine::Heading, {category.isEmpty() ? QStringLiteral("Без категории") : category}};
            double subtotal = 0;
            for (const Record& row : group) {
                lines << row_line(row);
                subtotal += amount_of(row.value(QStringLiteral("amount")));
            }
            lines << BodyLine {BodyLine::Subtotal, {QStringLiteral("Итого по категории:"), money_form(subtotal)}};
            total += subtotal;
        }
    } else {
        for (const Record& row : rows) {
            lines << row_line(row);
            total += amount_of(row.value(QStringLiteral("amount")));
        }
    }
    ListBody body(page,
                  {{QStringLiteral("Дата"), false, with_year ? QStringLiteral("2000-00-00") : QStringLiteral("00-00")},
                   {QStringLiteral("Категория"), false, QString(), 3},
                   {QStringLiteral("ТС"), false, kWidestPlate, 1, true},
                   {QStringLiteral("Сумма"), true, money_form(10000000)}},
                  std::move(lines), 10, mm(5), 10, page.W() - mm(30));
    body.draw();
    return totals_line(data, QStringLiteral("ИТОГО:"), money_form(total), body.columns()[2].left,
                       body.columns()[3].right);
}

Closing vehicles_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    QList<BodyLine> lines;
    for (const Record& row : rows)
        lines << BodyLine {BodyLine::Row,
                           {row.text(QStringLiteral("license_plate")), cut_at(row.text(QStringLiteral("brand")), 15),
                            cut_at(row.text(QStringLiteral("model")), 15),
                            mileage_form(row.value(QStringLiteral("current_mileage"))),
                            cut_at(row.text(QStringLiteral("driver_name")), 20)}};
    ListBody body(page,
                  {{QStringLiteral("Госномер"), false, kWidestPlate, 1, true},
                   {QStringLiteral("Марка"), false, QString(), 1.5},
                   {QStringLiteral("Модель"), false, QString(), 1.5},
                   {QStringLiteral("Пробег"), false, mileage_form(9999999)},
                   {QStringLiteral("Водитель"), true, QString(), 2}},
                  std::move(lines), 10, mm(5), 9, page.W() - mm(30));
    body.draw();
    return count_closing(data, QStringLiteral("Всего ТС: %1").arg(rows.size()));
}

Closing drivers_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    QList<BodyLine> lines;
    for (const Record& row : rows)
        lines << BodyLine {BodyLine::Row,
                           {cut_at(row.text(QStringLiteral("full_name")), 40), row.text(QStringLiteral("phone")),
                            row.text(QStringLiteral("license")), row.text(QStringLiteral("license_expiry")),
                            row.text(QStringLiteral("medical_expiry"))}};
    ListBody body(page,
                  {{QStringLiteral("ФИО"), false, QString(), 3},
                   {QStringLiteral("Телефон"), false, QStringLiteral("+7 (000) 000-00-00")},
                   {QStringLiteral("ВУ"), false, QString(), 1},
                   {QStringLiteral("Срок ВУ"), false, QStringLiteral("2000-00-00")},
                   {QStringLiteral("Медсправка"), true, QStringLiteral("2000-00-00")}},
                  std::move(lines), 10, mm(5), 9, page.W() - mm(20));
    body.draw();
    return count_closing(data,
                         QStringLiteral("Всего водителей: %1").arg(value_text(data.value(QStringLiteral("total")))));
}

// The maintenance log in the style of the other lists: the full date, the work and its two costs; the
// totals line sums both costs.
Closing maintenance_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    QList<BodyLine> lines;
    double total = 0;
    for (const Record& row : rows) {
        const QVariant work = row.value(QStringLiteral("work_cost"));
        const QVariant parts = row.value(QStringLiteral("parts_cost"));
        lines << BodyLine {BodyLine::Row,
                           {row.text(QStringLiteral("date")), row.text(QStringLiteral("license_plate")),
                            row.text(QStringLiteral("work_type")), mileage_form(row.value(QStringLiteral("mileage"))),
                            money_form(work), money_form(parts)}};
        total += amount_of(work) + amount_of(parts);
    }
    ListBody body(page,
                  {{QStringLiteral("Дата"), false, QStringLiteral("2000-00-00")},
                   {QStringLiteral("ТС"), false, kWidestPlate, 1, true},
                   {QStringLiteral("Вид работ"), false, QString(), 3},
                   {QStringLiteral("Пробег"), false, mileage_form(9999999)},
                   {QStringLiteral("Работы"), true, money_form(1000000)},
                   {QStringLiteral("Запчасти"), true, money_form(1000000)}},
                  std::move(lines), 10, mm(5), 9, page.W() - mm(20));
    body.draw();
    return totals_line(data, QStringLiteral("ИТОГО:"), money_form(total), body.columns()[2].left,
                       body.columns()[5].right);
}

// The oil-change log: the mileage at the change, the interval and the mileage at which the next one is due.
Closing oil_changes_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    QList<BodyLine> lines;
    for (const Record& row : rows) {
        const QVariant mileage = row.value(QStringLiteral("mileage"));
        const QVariant interval = row.value(QStringLiteral("next_change_km"));
        const QVariant planned = is_no_value(mileage) || is_no_value(interval)
            ? QVariant()
            : QVariant(mileage.toDouble() + interval.toDouble());
        lines << BodyLine {BodyLine::Row,
                           {row.text(QStringLiteral("date")), row.text(QStringLiteral("license_plate")),
                            mileage_form(mileage), mileage_form(interval), mileage_form(planned)}};
    }
    ListBody body(page,
                  {{QStringLiteral("Дата"), false, QStringLiteral("2000-00-00")},
                   {QStringLiteral("ТС"), false, kWidestPlate, 1, true},
                   {QStringLiteral("Пробег"), false, mileage_form(9999999)},
                   {QStringLiteral("Интервал"), false, mileage_form(200000)},
                   {QStringLiteral("Плановый пробег"), true, mileage_form(10199999)}},
                  std::move(lines), 10, mm(5), 9, page.W() - mm(20));
    body.draw();
    return count_closing(data, QStringLiteral("Всего замен: %1").arg(rows.size()));
}

void density_body(ReportPage& page, const QList<Record>& rows)
{
    QList<BodyLine> lines;
    for (const Record& row : rows)
        lines << BodyLine {BodyLine::Row,
                           {first_chars(row.text(QStringLiteral("Показатель")), 30),
                            value_text(row.value(QStringLiteral("Значение"))),
                            value_text(row.value(QStringLiteral("Норма")))}};
    ListBody body(page,
                  {{QStringLiteral("Показатель"), false, QString(), 2},
                   {QStringLiteral("Значение"), false, QString(), 1},
                   {QStringLiteral("Норма"), true, QString(), 1}},
                  std::move(lines), 10, mm(5), 10, page.W() - mm(30));
    body.draw();
}

// A parameter at the left and its value ending at the right edge; the parameter is cut before the value.
void parameter_line(ReportPage& page, const QString& p, const QString& p_font, double p_size, const QString& v,
                    const QString& v_font, double v_size)
{
    PdfCanvas& c = page.c;
    c.set_font(v_font, v_size);
    const QString value = c.fit(v, (page.W() - mm(40)) / 2);
    const double value_left = page.W() - mm(20) - c.text_width(value);
    c.draw_right_string(page.W() - mm(20), page.y, value);
    c.set_font(p_font, p_size);
    c.draw_string(mm(20), page.y, c.fit(p, value_left - mm(kGapMm) - mm(20)));
}

void trip_calculator_body(ReportPage& page, const QList<Record>& rows)
{
    ListBody body(page,
                  {{QStringLiteral("Параметр"), false, QString(), 1}, {QStringLiteral("Значение"), true, QString(), 1}},
                  {}, 12, mm(7), 10, page.W() - mm(20));
    body.draw();
    for (const Record& row : rows) {
        body.break_if_needed();
        const QString p = row.text(QStringLiteral("Параметр"));
        const QString v = value_text(row.value(QStringLiteral("Значение")));
        const bool heading = p == QStringLiteral("РЕЗУЛЬТАТЫ") || p == QStringLiteral("ВЫГОДНЕЕ");
        if (p == QStringLiteral("ВЫГОДНЕЕ")) {
            page.c.set_fill_color(1, 0.4, 0);
            page.c.set_font(kBold, 11);
            const QString value = page.c.fit(v, (page.W() - mm(40)) / 2);
            const double value_left = page.W() - mm(20) - page.c.text_width(value);
            page.c.draw_right_string(page.W() - mm(20), page.y, value);
            page.c.set_fill_color(0, 0, 0);
            page.c.draw_string(mm(20), page.y, page.c.fit(p, value_left - mm(kGapMm) - mm(20)));
        } else {
            parameter_line(page, p, heading ? kBold : kRegular, heading ? 11 : 10, v, kRegular, 10);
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
    PdfCanvas& c = page.c;
    const double width = page.W() - mm(40);
    c.set_font(kBold, 14);
    c.draw_string(mm(20), page.y, QStringLiteral("🚛 ТАКТИЧЕСКИЙ ПЛАНИРОВЩИК РЕЙСОВ"));
    page.y -= mm(7);
    c.set_font(kRegular, 10);
    c.draw_string(mm(20), page.y,
                  QStringLiteral("Дата: %1").arg(clock_seam::now().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    page.y -= mm(12);
    c.set_font(kBold, 12);
    c.draw_string(mm(20), page.y, QStringLiteral("ИСХОДНЫЕ ДАННЫЕ"));
    page.y -= mm(6);
    c.set_font(kRegular, 10);
    for (const Record& row : rows) {
        const QString p = row.text(QStringLiteral("Параметр"));
        const QString v = value_text(row.value(QStringLiteral("Значение")));
        if (p == QStringLiteral("РЕЗУЛЬТАТЫ")) {
            page.y -= mm(3);
            c.set_font(kBold, 12);
            c.draw_string(mm(20), page.y, p);
            page.y -= mm(6);
            c.set_font(kRegular, 10);
        } else if (p == QStringLiteral("ЛУЧШИЙ ТАРИФ")) {
            page.y -= mm(3);
            c.set_font(kBold, 14);
            c.set_fill_color(0, 0.67, 0);
            c.draw_string(mm(20), page.y, c.fit(QStringLiteral("🏆 ") + v, width));
            c.set_fill_color(0, 0, 0);
            page.y -= mm(6);
            c.set_font(kRegular, 10);
        } else {
            c.draw_string(mm(20), page.y, c.fit(QStringLiteral("%1: %2").arg(p, v), width));
            page.y -= mm(5);
            if (page.below_margin(page.y)) {
                page.new_page();
                c.set_font(kRegular, 10);
            }
        }
    }
}

// A list whose columns the data record itself describes (a plug-in's list, say): each column a map of key,
// header, right (aligned right), widest (a whole column at least as wide as this text; empty: a cut column)
// and weight (a cut column's share of the room left); a row's optional "color" ("#RRGGBB") colours its
// texts. The closing line is the record's total_text.
Closing described_columns_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    QList<ColumnSpec> specs;
    QStringList keys;
    for (const QVariant& item : data.value(QStringLiteral("columns")).toList()) {
        const QVariantMap column = item.toMap();
        ColumnSpec spec;
        spec.header = column.value(QStringLiteral("header")).toString();
        spec.right = column.value(QStringLiteral("right")).toBool();
        spec.widest = column.value(QStringLiteral("widest")).toString();
        spec.weight = column.value(QStringLiteral("weight"), 1.0).toDouble();
        specs << spec;
        keys << column.value(QStringLiteral("key")).toString();
    }
    QList<BodyLine> lines;
    for (const Record& row : rows) {
        QStringList cells;
        for (const QString& key : qAsConst(keys))
            cells << value_text(row.value(key));
        const QString color = row.text(QStringLiteral("color"));
        lines << BodyLine {BodyLine::Row, cells, color.isEmpty() ? QColor() : QColor(color)};
    }
    ListBody body(page, specs, std::move(lines), 10, mm(5), 9, page.W() - mm(20));
    body.draw();
    if (!data.contains(QStringLiteral("total_text")))
        return Closing();
    return count_closing(data, data.text(QStringLiteral("total_text")));
}

Closing draw_body(ReportPage& page, const Record& data, const QList<Record>& rows)
{
    const QString type = data.text(QStringLiteral("type"));
    if (is_money_type(type))
        return money_body(page, data, rows);
    if (type == QStringLiteral("Транспортные средства"))
        return vehicles_body(page, data, rows);
    if (type == QStringLiteral("Водители"))
        return drivers_body(page, data, rows);
    if (type == QStringLiteral("Техобслуживание"))
        return maintenance_body(page, data, rows);
    if (type == QStringLiteral("Замена масла"))
        return oil_changes_body(page, data, rows);
    if (type == QStringLiteral("Плотность заказов"))
        density_body(page, rows);
    else if (type == QStringLiteral("Калькулятор рейса"))
        trip_calculator_body(page, rows);
    else if (type == QStringLiteral("Тактический планировщик"))
        planner_body(page, rows);
    else if (data.contains(QStringLiteral("columns")))
        return described_columns_body(page, data, rows);
    // Any other type: the header and the signature only.
    return Closing();
}

QString period_text(const Record& data)
{
    const QDate start = QDate::fromString(data.text(QStringLiteral("start")), QStringLiteral("yyyy-MM-dd"));
    const QDate end = QDate::fromString(data.text(QStringLiteral("end")), QStringLiteral("yyyy-MM-dd"));
    if (!start.isValid() || !end.isValid())
        return QString();
    return QStringLiteral("Период: %1 — %2")
        .arg(start.toString(QStringLiteral("dd.MM.yyyy")), end.toString(QStringLiteral("dd.MM.yyyy")));
}

// Draws the whole report on the canvas and returns its number of pages. total_pages numbers the pages
// ("Стр. n из N"); 0 on the measuring pass, which learns that number.
int draw_report(PdfCanvas& canvas, const Record& data, const QList<Record>& rows, const Record& company,
                int total_pages)
{
    HeaderText header;
    // An empty short name draws nothing; no company record at all gives the program's name.
    header.company = company.contains(QStringLiteral("short_name")) ? company.text(QStringLiteral("short_name"))
                                                                    : QStringLiteral("Корвелла");
    header.title = QStringLiteral("Отчёт: %1").arg(data.text(QStringLiteral("type")));
    header.date = QStringLiteral("Дата: %1").arg(clock_seam::today().toString(QStringLiteral("dd.MM.yyyy")));
    if (is_dated_type(data.text(QStringLiteral("type"))))
        header.period = period_text(data);
    ReportPage page(canvas, header, total_pages);
    const Closing totals = draw_body(page, data, rows);
    draw_closing(page, totals, data.value(QStringLiteral("signature")).toBool(), company);
    return canvas.page_number();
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
    const QSizeF size = a4_points(data.value(QStringLiteral("landscape")).toBool());
    PdfCanvas canvas(filename, size);
    const Record company = get_company_info(db);
    // A measuring pass first, to number the pages "n of N"; it draws and writes nothing.
    PdfCanvas measuring(size);
    const int pages = draw_report(measuring, data, rows, company, 0);
    draw_report(canvas, data, rows, company, pages);
    canvas.save();
}

int print_report(const Record& data, QPrinter& printer, const DatabaseManager& db, int first_page, int last_page)
{
    setup_fonts();
    const QList<Record> rows = report_rows(data);
    const QSizeF size = a4_points(data.value(QStringLiteral("landscape")).toBool());
    const Record company = get_company_info(db);
    PdfCanvas measuring(size);
    const int pages = draw_report(measuring, data, rows, company, 0);
    PdfCanvas canvas(printer, size, first_page, last_page);
    draw_report(canvas, data, rows, company, pages);
    canvas.save();
    return pages;
}

QString report_file_name(const Record& data)
{
    const QString type = data.text(QStringLiteral("type"));
    const QString start = data.text(QStringLiteral("start"));
    if (!start.isEmpty())
        return QStringLiteral("отчёт_%1_%2.pdf").arg(type, start);
    return QStringLiteral("отчёт_%1_%2.pdf").arg(type, clock_seam::today().toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace pdf_reports
