// The report layout (first cut: header and one line per row, 46 rows on the first page, 51 on the others).
#include "modules/pdf_reports/pdf_layout.h"

#include "store/database_manager.h"

#include <QDate>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <stdexcept>

namespace pdf_reports {

void setup_fonts() {}

Record get_company_info(const DatabaseManager& db)
{
    // An empty record means no company has been entered; the three default fields then stand in,
    // so a caller gets a filled record either way.
    Record company = db.get_company_info();
    if (company.isEmpty())
        company = Record{{QStringLiteral("name"), QStringLiteral("Корвелла")},
                         {QStringLiteral("inn"), QString()},
                         {QStringLiteral("director"), QString()}};
    return company;
}

void generate_pdf(const Record& data, const QString& filename, const DatabaseManager& db)
{
    // The company is read before the writer is created, so an exception from the store leaves the
    // target file untouched.
    const Record company = get_company_info(db);
    QPdfWriter writer(filename);
    // At 72 dots per inch one painter unit is one point, which makes the coordinates below points
    // on the page. Resolution, size, margins and orientation must be set before the painter
    // begins, because the first page takes its layout from them.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (data.value(QStringLiteral("landscape")).toBool())
        writer.setPageOrientation(QPageLayout::Landscape);
    QPainter painter;
    if (!painter.begin(&writer))
        throw std::runtime_error(QStringLiteral("Не удалось создать файл %1").arg(filename).toStdString());
    painter.drawText(QPointF(56.7, 56.7), company.text(QStringLiteral("short_name")));
    painter.drawText(QPointF(56.7, 85), QStringLiteral("Отчёт: %1").arg(data.text(QStringLiteral("type"))));
    // A missing or differently typed "rows" value converts to an empty list, and the file then
    // holds just the two heading lines.
    const QList<Record> rows = data.value(QStringLiteral("rows")).value<QList<Record>>();
    int on_page = 0;
    int capacity = 46;
    double y = 150;
    for (const Record& row : rows) {
        // Testing before drawing avoids a blank last page: 46 rows fit on one page, and the 47th
        // opens the second at y = 70. In portrait, 842 points high, the last baselines are 150 +
        // 45 * 14 = 780 and 70 + 50 * 14 = 770.
        if (on_page == capacity) {
            writer.newPage();
            on_page = 0;
            capacity = 51;
            y = 70;
        }
        painter.drawText(QPointF(56.7, y), row.text(row.keys().value(0)));
        y += 14;
        ++on_page;
    }
    painter.end();
}

} // namespace pdf_reports
