// The printed waybill. Positions are measured from the top of the page in points here and turned into
// the canvas's baselines from the bottom edge; every text is measured with its font and cut with "…"
// where its box ends, so a long company name or route never runs into the next column.
#include "modules/waybills/waybill_print.h"

#include "app/formatters.h"
#include "modules/waybills/fuel_norm.h"
#include "modules/waybills/waybill_store.h"
#include "reports/pdf_canvas.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <stdexcept>

namespace waybills {

using pdf_reports::mm;
using pdf_reports::PdfCanvas;

namespace {

// Draws one waybill on an A4 page and sends it to a PDF file or a printer. Both entry points
// create a canvas, pass it to draw_waybill() and save it afterwards, so the layout is the same
// either way. draw_waybill() collects its data first and then moves down the page with a running
// y, while Form converts the positions and cuts or wraps the texts. Text is measured in the font
// set last, so font() has to be called before anything is measured or drawn.
const QString kRegular = QStringLiteral("DejaVuSans");
const QString kBold = QStringLiteral("DejaVuSans-Bold");

// Takes the first ten characters, so a full stamp works as well as a plain date: "2024-03-05
// 08:30" gives "05.03.2024". Text that is not a date is printed as it stands.
QString ru_date(const QString& text)
{
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : text;
}

// Like ru_date(), but with the time to the minute. An empty stamp comes back empty, which leaves
// its cell blank.
QString ru_time(const QString& text)
{
    const QDateTime t = QDateTime::fromString(text.left(16), time_format);
    return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm")) : text;
}

QString number_text(double value)
{
    QString t = QString::number(value, 'f', 2);
    while (t.contains(QLatin1Char('.')) && (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

// Drawing in top-down points on the canvas.
class Form
{
public:
    explicit Form(PdfCanvas& canvas)
        : c(canvas)
    {
    }

    double left() const { return mm(15); }
    double right() const { return c.width() - mm(15); }
    double width() const { return right() - left(); }

    void font(const QString& name, double size) { c.set_font(name, size); }

    // The text, cut with "…" so that it fits max_width (0: no limit).
    QString fit(const QString& text, double max_width) const
    {
        if (max_width <= 0 || c.text_width(text) <= max_width)
            return text;
        QString cut = text;
        // The ellipsis is measured together with the text, so the result fits as a whole. The test
        // for an empty text ends the loop even where the ellipsis alone is too wide. Trimming
        // removes a blank left in front of it.
        while (!cut.isEmpty() && c.text_width(cut + QStringLiteral("…")) > max_width)
            cut.chop(1);
        return cut.trimmed() + QStringLiteral("…");
    }
    void text(double x, double top, const QString& t, double max_width = 0)
    {
        // The canvas counts upwards from the bottom edge: on a page 842 points high, a top of 100
        // becomes a baseline at 742.
        c.draw_string(x, c.height() - top, fit(t, max_width));
    }
    void right_text(double x, double top, const QString& t) { c.draw_right_string(x, c.height() - top, t); }
    void centred(double x1, double x2, double top, const QString& t)
    {
        // Leaves 2 points free on each side. The text is cut before it is measured for centring:
        // one 40 points wide between 100 and 200 starts at 130.
        const QString shown = fit(t, x2 - x1 - 4);
        c.draw_string((x1 + x2 - c.text_width(shown)) / 2, c.height() - top, shown);
    }
    void hline(double x1, double x2, double top) { c.line(x1, c.height() - top, x2, c.height() - top); }
    void vline(double x, double top1, double top2) { c.line(x, c.height() - top1, x, c.height() - top2); }
    // Words laid out on lines of at most max_width, at most max_lines of them (the last cut with "…").
    QStringList wrap(const QString& t, double max_width, int max_lines) const
    {
        QStringList lines;
        QString current;
        // A number grouped by blanks ("15 181,67") stays on one line.
        QStringList words;
        for (const QString& word : t.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word that begins with three digits is joined to the one before it if that ends in
            // a digit, so "12 345 678" grows into one word step by step. The length is tested
            // first because at(2) needs three characters, and back() needs the non-empty words
            // that SkipEmptyParts guarantees.
            const bool group = !words.isEmpty() && word.size() >= 3 && word.at(0).isDigit() && word.at(1).isDigit()
                && word.at(2).isDigit() && words.last().back().isDigit();
            if (group)
                words.last() += QLatin1Char(' ') + word;
            else
                words << word;
        }
        for (int i = 0; i < words.size(); ++i) {
            const QString candidate = current.isEmpty() ? words[i] : current + QLatin1Char(' ') + words[i];
            // A word wider than the line is still accepted on an empty line; otherwise an empty
            // line would be produced before it. It is cut later, when the line is drawn.
            if (c.text_width(candidate) <= max_width || current.isEmpty()) {
                current = candidate;
                continue;
            }
            // On the last permitted line the whole remainder is put together, so that fit() below
            // cuts it and the ellipsis shows that text is missing. With two lines allowed, this
            // happens at the second overflow.
            if (lines.size() == max_lines - 1) {
                current = candidate + QLatin1Char(' ') + QStringList(words.mid(i + 1)).join(QLatin1Char(' '));
                break;
            }
            lines << current;
            current = words[i];
        }
        // Even an empty text gives one line, so callers can work out positions from lines.size() -
        // 1 without it going negative.
        if (!current.isEmpty() || lines.isEmpty())
            lines << fit(current, max_width);
        return lines;
    }

    // A labelled line: the label in bold, the value after it in regular type up to the right margin.
    void field(double top, const QString& label, const QString& value)
    {
        font(kBold, 9);
        const QString shown_label = label + QLatin1Char(' ');
        text(left(), top, shown_label);
        // The label has to be measured while the bold font is still set; in the regular one the
        // value would start in the wrong place. The blank after the label is part of the measured
        // text.
        const double x = left() + c.text_width(shown_label);
        font(kRegular, 9);
        text(x, top, value, right() - x);
    }

    // A grid: header row (bold) then rows; widths in points add up to the form's width.
    void grid(double top, const QList<double>& widths, const QStringList& headers, const QList<QStringList>& rows,
              double header_height, double row_height, double header_size = 7.5, double row_size = 9)
    {
        // Holds one edge more than there are columns, so column i lies between xs[i] and xs[i +
        // 1].
        QList<double> xs {left()};
        for (double w : widths)
            xs << xs.last() + w;
        const double bottom = top + header_height + row_height * rows.size();
        c.set_line_width(0.6);
        hline(xs.first(), xs.last(), top);
        hline(xs.first(), xs.last(), top + header_height);
        // Runs up to rows.size() inclusive, because the last of these lines is the table's lower
        // border.
        for (int r = 1; r <= rows.size(); ++r)
            hline(xs.first(), xs.last(), top + header_height + row_height * r);
        for (double x : xs)
            vline(x, top, bottom);
        // The line width belongs to the shared canvas, so it is set back for whatever is drawn
        // after the grid.
        c.set_line_width(1.0);
        font(kBold, header_size);
        for (int i = 0; i < headers.size() && i < widths.size(); ++i) {
            // The 4 points match the margin that centred() keeps, so a line that fits here is not
            // cut again there.
            const QStringList lines = wrap(headers[i], widths[i] - 4, 2);
            // Finds the first baseline so that the block of lines sits in the middle. 0.35 of the
            // size lowers a baseline to centre its letters, and each further line lifts the block
            // by 0.55, half the line step of 1.1. In a header 20 points high at size 7.5, two
            // lines fall at 8.5 and 16.75.
            const double first = top + header_height / 2 + header_size * 0.35 - (lines.size() - 1) * header_size * 0.55;
            for (int l = 0; l < lines.size(); ++l)
                centred(xs[i], xs[i + 1], first + l * header_size * 1.1, lines[l]);
        }
        font(kRegular, row_size);
        for (int r = 0; r < rows.size(); ++r) {
            const double base = top + header_height + row_height * r + row_height / 2 + row_size * 0.35;
            // Cells beyond the given widths are left out, and a row with fewer cells leaves the
            // rest of its boxes empty.
            for (int i = 0; i < rows[r].size() && i < widths.size(); ++i) {
                // A text may take two lines where the row is high enough for them (a long full name).
                const int room = row_height >= row_size * 2.6 ? 2 : 1;
                // At size 8 two lines need a row of 20.8 points, so a row of 9 mm, about 25.5
                // points, has room for them. At size 9 they need 23.4, and a row of 7 mm, about
                // 19.8, gets one.
                const QStringList lines = wrap(rows[r][i], widths[i] - 6, room);
                const double first = base - (lines.size() - 1) * row_size * 0.55;
                for (int l = 0; l < lines.size(); ++l) {
                    // The first column names the row and is set from the left, 3 points in; the
                    // others are centred.
                    if (i == 0)
                        text(xs[i] + 3, first + l * row_size * 1.1, lines[l], widths[i] - 6);
                    else
                        centred(xs[i], xs[i + 1], first + l * row_size * 1.1, lines[l]);
                }
            }
        }
    }

    // A reference that is not owned, so the canvas must outlive the form. Font and line width are
    // kept there and shared with code that draws on the canvas directly.
    PdfCanvas& c;
};

} // namespace

// The number comes first in the name although the year is the first argument: year 2024 and number
// 17 give "путевой_лист_17_2024.pdf". Numbers are counted by year, so the year keeps two waybills
// with the same number apart.
QString waybill_file_name(int year, int number)
{
    return QStringLiteral("путевой_лист_%1_%2.pdf").arg(number).arg(year);
}

// All data is read before the first stroke, so a missing waybill throws while the page is still
// empty. Each block draws at y and then moves y past itself, so a change of height in one block
// must be matched in the step that follows it.
void draw_waybill(const DatabaseManager& db, qint64 waybill_id, PdfCanvas& canvas)
{
    const std::optional<Record> found = get_waybill(db, waybill_id);
    if (!found)
        throw std::runtime_error("путевой лист не найден (удалён?)");
    const Record& w = *found;
    const Record company = db.get_company_info();
    const Settings settings = read_settings(db);
    // The norm is the one valid on the waybill's date, not today's, and there may be none. It
    // supplies just the rates printed below the fuel table; the litres in the table come from the
    // record.
    const std::optional<FuelNorm> norm = db.with_connection([&](Connection& c) {
        return norm_on(c, w.integer(QStringLiteral("vehicle_id")), w.text(QStringLiteral("date")));
    });
    const bool closed = w.text(QStringLiteral("status")) == status_closed;
    const QString blank; // a field left to be written by hand

    Form f(canvas);
    double y = mm(16);

    f.font(kBold, 14);
    f.centred(f.left(), f.right(), y,
              QStringLiteral("ПУТЕВОЙ ЛИСТ ГРУЗОВОГО АВТОМОБИЛЯ № %1").arg(w.integer(QStringLiteral("number"))));
    y += mm(6);
    f.font(kRegular, 10);
    // Without a departure stamp the validity starts from the waybill's own date.
    const QString out_date
        = ru_date(w.text(QStringLiteral("departure_at")).isEmpty() ? w.text(QStringLiteral("date"))
                                                                   : w.text(QStringLiteral("departure_at")));
    // The end of validity is the day of return, so an open waybill gets a line to be filled in by
    // hand.
    const QString back_date = closed ? ru_date(w.text(QStringLiteral("return_at"))) : QStringLiteral("____________");
    f.centred(f.left(), f.right(), y,
              QStringLiteral("Дата выдачи: %1      Срок действия: с %2 по %3")
                  .arg(ru_date(w.text(QStringLiteral("date"))), out_date, back_date));
    y += mm(9);

    // The owner: the company's requisites as entered.
    const QString owner_name = !company.text(QStringLiteral("full_name")).isEmpty()
        ? company.text(QStringLiteral("full_name"))
        : company.text(QStringLiteral("short_name"));
    QStringList requisites;
    if (!company.text(QStringLiteral("inn")).isEmpty())
        requisites << QStringLiteral("ИНН %1").arg(company.text(QStringLiteral("inn")));
    if (!company.text(QStringLiteral("kpp")).isEmpty())
        requisites << QStringLiteral("КПП %1").arg(company.text(QStringLiteral("kpp")));
    if (!company.text(QStringLiteral("ogrn")).isEmpty())
        requisites << QStringLiteral("ОГРН %1").arg(company.text(QStringLiteral("ogrn")));
    // Requisites not entered yet leave a line to be written by hand.
    const QString by_hand = QStringLiteral("________________________________________________");
    f.field(y, QStringLiteral("Собственник (владелец) ТС:"), owner_name.isEmpty() ? by_hand : owner_name);
    y += mm(5);
    f.field(y, QStringLiteral("Реквизиты:"), requisites.isEmpty() ? by_hand : requisites.join(QStringLiteral(", ")));
    y += mm(5);
    QStringList contacts;
    // Line breaks inside the address are turned into blanks, because field() draws its value on a
    // single line.
    const QString address = company.text(QStringLiteral("legal_address")).simplified();
    if (!address.isEmpty())
        contacts << address;
    if (!company.text(QStringLiteral("phone")).isEmpty())
        contacts << QStringLiteral("тел. %1").arg(format_phone(company.value(QStringLiteral("phone"))));
    f.field(y, QStringLiteral("Адрес, телефон:"), contacts.isEmpty() ? by_hand : contacts.join(QStringLiteral(", ")));
    y += mm(7);

    f.field(y, QStringLiteral("Транспортное средство:"),
            QStringLiteral("%1 %2, государственный регистрационный знак %3")
                .arg(w.text(QStringLiteral("brand")), w.text(QStringLiteral("model")),
                     w.text(QStringLiteral("license_plate"))));
    y += mm(5);
    f.field(y, QStringLiteral("Водитель:"),
            QStringLiteral("%1, водительское удостоверение № %2")
                .arg(w.text(QStringLiteral("driver_name")), w.text(QStringLiteral("driver_license"))));
    y += mm(5);
    f.field(y, QStringLiteral("Тип перевозки:"), settings.carriage_kind);
    y += mm(5);
    f.field(y, QStringLiteral("Вид сообщения:"), settings.communication_kind);
    y += mm(5);
    f.font(kBold, 9);
    const QString route_label = QStringLiteral("Маршрут: ");
    f.text(f.left(), y, route_label);
    const double route_x = f.left() + canvas.text_width(route_label);
    f.font(kRegular, 9);
    const QString route = w.text(QStringLiteral("route")).simplified();
    // The route is laid out here instead of through field(), since it may take two lines. Both
    // start behind the label, whose width was measured in bold.
    const QStringList route_lines = f.wrap(route.isEmpty() ? QStringLiteral("—") : route, f.right() - route_x, 2);
    for (int i = 0; i < route_lines.size(); ++i)
        f.text(route_x, y + i * mm(4.5), route_lines[i], f.right() - route_x);
    // The step grows with the route: 9.5 mm after one line and 14 mm after two, so the heading
    // below keeps its distance.
    y += mm(4.5) * route_lines.size() + mm(5);

    // The checks before and after the trip.
    f.font(kBold, 10);
    f.text(f.left(), y, QStringLiteral("Медицинские осмотры и контроль технического состояния"));
    y += mm(2.5);
    const double W = f.width();
    const QString sign_line = QStringLiteral("________________");
    // The shares add up to 1, so the table ends exactly at the right margin. The check after the
    // trip stays blank for an open waybill, while the lines for signatures are printed in each
    // row.
    f.grid(y, {W * 0.46, W * 0.16, W * 0.22, W * 0.16},
           {QStringLiteral("Отметка"), QStringLiteral("Дата, время"), QStringLiteral("ФИО проводившего"),
            QStringLiteral("Подпись")},
           {{QStringLiteral("Предрейсовый медицинский осмотр пройден, к исполнению трудовых обязанностей допущен"),
             ru_time(w.text(QStringLiteral("med_pre_at"))), w.text(QStringLiteral("med_pre_by")), sign_line},
            {QStringLiteral("Предрейсовый контроль технического состояния ТС пройден, выпуск на линию разрешён"),
             ru_time(w.text(QStringLiteral("tech_at"))), w.text(QStringLiteral("tech_by")), sign_line},
            {QStringLiteral("Послерейсовый медицинский осмотр пройден"),
             closed ? ru_time(w.text(QStringLiteral("med_post_at"))) : blank,
             closed ? w.text(QStringLiteral("med_post_by")) : blank, sign_line}},
           mm(7), mm(9), 7.5, 8);
    // grid() does not report its height, so it is repeated here: a 7 mm header, three 9 mm rows
    // and an 8 mm gap make 42 mm. A further row or another row height must be entered here too.
    y += mm(7) + 3 * mm(9) + mm(8);

    // Departure and return: date, time and the odometer.
    f.font(kBold, 10);
    f.text(f.left(), y, QStringLiteral("Выезд и возвращение"));
    y += mm(2.5);
    // The rows are too low for two lines at this text size, so a long entry is cut rather than
    // wrapped.
    f.grid(y, {W * 0.30, W * 0.22, W * 0.22, W * 0.26},
           {QStringLiteral("Операция"), QStringLiteral("Дата, время"), QStringLiteral("Показания одометра, км"),
            QStringLiteral("Подпись контролёра ТС")},
           {{QStringLiteral("Выезд с парковки"), ru_time(w.text(QStringLiteral("departure_at"))),
             format_mileage(w.value(QStringLiteral("odometer_out"))), sign_line},
            {QStringLiteral("Возвращение на парковку"), closed ? ru_time(w.text(QStringLiteral("return_at"))) : blank,
             closed ? format_mileage(w.value(QStringLiteral("odometer_in"))) : blank, sign_line}},
           mm(7), mm(7));
    y += mm(7) + 2 * mm(7) + mm(8);

    // Fuel, litres.
    f.font(kBold, 10);
    f.text(f.left(), y, QStringLiteral("Движение топлива, л"));
    y += mm(2.5);
    const double issued = w.number(QStringLiteral("fuel_issued"));
    QString deviation;
    if (closed) {
        // Actual less norm: 75 l against 70 l is an overrun of 5 l, and 67 l is a saving of 3 l.
        // The saving is printed without its minus, as the word already says which way it goes. For
        // an open waybill the text stays empty.
        const double d = litres(w.number(QStringLiteral("actual_litres")) - w.number(QStringLiteral("norm_litres")));
        deviation = d > 0 ? QStringLiteral("перерасход %1").arg(litres_text(d))
            : d < 0       ? QStringLiteral("экономия %1").arg(litres_text(-d))
                          : litres_text(0);
    }
    // Fuel issued is printed for an open waybill once it is above zero; a zero leaves the cell
    // blank for writing by hand. On a closed waybill the zero is a result and is printed.
    f.grid(y, {W / 6, W / 6, W / 6, W / 6, W / 6, W / 6},
           {QStringLiteral("Остаток при выезде"), QStringLiteral("Выдано"), QStringLiteral("Остаток при возвращении"),
            QStringLiteral("Расход по норме"), QStringLiteral("Расход фактический"), QStringLiteral("Отклонение")},
           {{litres_text(w.number(QStringLiteral("fuel_out"))), closed || issued > 0 ? litres_text(issued) : blank,
             closed ? litres_text(w.number(QStringLiteral("fuel_in"))) : blank,
             closed ? litres_text(w.number(QStringLiteral("norm_litres"))) : blank,
             closed ? litres_text(w.number(QStringLiteral("actual_litres"))) : blank, deviation}},
           mm(8), mm(9));
    y += mm(8) + mm(9) + mm(5);

    f.font(kRegular, 8.5);
    // Whether winter applies is worked out from the waybill's date and the months in the settings
    // at the time of printing.
    const bool winter = in_months(QDate::fromString(w.text(QStringLiteral("date")), QStringLiteral("yyyy-MM-dd")),
                                  settings.winter_months);
    // With a norm two lines are printed and y moves on once in between; without one a single line
    // takes their place, and the step after the branch serves both.
    if (norm) {
        f.text(f.left(), y,
               QStringLiteral("Норма расхода: %1 л/100 км пробега, %2 л/100 т·км транспортной работы")
                   .arg(number_text(norm->base_l_100km), number_text(norm->tkm_l_100)),
               f.width());
        y += mm(4.5);
        f.text(f.left(), y,
               QStringLiteral("Надбавки: зимняя %1 % (%2), работа в городе %3 % × доля пробега в городе, прочие %4 %")
                   .arg(number_text(norm->winter_pct),
                        winter ? QStringLiteral("применена") : QStringLiteral("не применена"),
                        number_text(norm->city_pct), number_text(w.number(QStringLiteral("extra_pct")))),
               f.width());
    } else {
        f.text(f.left(), y, QStringLiteral("Норма расхода на дату путевого листа не задана"), f.width());
    }
    y += mm(4.5);
    // The distance is the difference of the two readings, 250 km for 120450 to 120700. Without a
    // return reading there is nothing to subtract from, so a gap is printed.
    const QString distance = closed ? format_mileage(static_cast<double>(w.integer(QStringLiteral("odometer_in"))
                                                                         - w.integer(QStringLiteral("odometer_out"))))
                                    : QStringLiteral("______");
    f.text(f.left(), y,
           QStringLiteral("Пробег: %1 км; транспортная работа: %2 т·км; доля пробега в городе: %3 %")
               .arg(distance, closed ? number_text(w.number(QStringLiteral("cargo_tkm"))) : QStringLiteral("______"),
                    closed ? number_text(w.number(QStringLiteral("city_share"))) : QStringLiteral("____")),
           f.width());
    y += mm(12);

    // Signatures.
    const auto signature = [&](double top, const QString& role, const QString& name) {
        f.font(kBold, 9);
        f.text(f.left(), top, role);
        f.font(kRegular, 9);
        // The role has the first 62 mm, the line for signing the next 40 mm, and the name begins
        // 106 mm from the left margin.
        const double x = f.left() + mm(62);
        canvas.set_line_width(0.6);
        // Drawn one point below the baseline, so the line runs just under the writing.
        f.hline(x, x + mm(40), top + 1);
        canvas.set_line_width(1.0);
        f.text(x + mm(44), top, name.isEmpty() ? QStringLiteral("_______________________") : name,
               f.right() - x - mm(44));
        // The captions stand 3 mm lower in small type, which the 11 mm between two signatures has
        // to leave room for.
        f.font(kRegular, 6.5);
        f.text(x + mm(14), top + mm(3), QStringLiteral("(подпись)"));
        f.text(x + mm(44), top + mm(3), QStringLiteral("(фамилия, инициалы)"));
    };
    signature(y, QStringLiteral("Диспетчер (выпуск на линию):"), settings.dispatcher_name);
    y += mm(11);
    signature(y, QStringLiteral("Водитель (ТС принял):"), w.text(QStringLiteral("driver_name")));
    y += mm(11);
    // The dispatcher's name is filled in only for a closed waybill, since nobody has taken back
    // one that is still open.
    signature(y, QStringLiteral("Путевой лист принял:"), closed ? settings.dispatcher_name : QString());
}

// save() comes after the drawing, so it is not reached if draw_waybill() throws; the exception
// goes on to the caller.
void write_waybill_pdf(const DatabaseManager& db, qint64 waybill_id, const QString& path)
{
    PdfCanvas canvas(path, pdf_reports::a4_points(false));
    draw_waybill(db, waybill_id, canvas);
    canvas.save();
}

// The page range is handed to the canvas alone. draw_waybill() knows nothing of it and draws the
// same page as for the file.
void print_waybill(const DatabaseManager& db, qint64 waybill_id, QPrinter& printer, int first_page, int last_page)
{
    PdfCanvas canvas(printer, pdf_reports::a4_points(false), first_page, last_page);
    draw_waybill(db, waybill_id, canvas);
    canvas.save();
}

} // namespace waybills
