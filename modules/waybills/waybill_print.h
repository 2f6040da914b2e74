// The printed waybill: one A4 page with every detail the law requires of a lorry's waybill, drawn with
// the program's PDF writer and report fonts.
#pragma once

#include <QString>

class DatabaseManager;
class QPrinter;

namespace pdf_reports {
class PdfCanvas;
}

namespace waybills {

// Draws the waybill into path (created or replaced whole, or left as it was on failure); throws with
// the reason. An open waybill prints with the return fields blank, to be filled in by hand.
void write_waybill_pdf(const DatabaseManager& db, qint64 waybill_id, const QString& path);
// The same page on a printer, at the printer's own resolution (pages first..last, counted from 1).
void print_waybill(const DatabaseManager& db, qint64 waybill_id, QPrinter& printer, int first_page, int last_page);
// Draws the page on a canvas (a file's or a printer's).
void draw_waybill(const DatabaseManager& db, qint64 waybill_id, pdf_reports::PdfCanvas& canvas);

// "путевой_лист_{number}_{year}.pdf", the name proposed when the printed waybill is saved.
QString waybill_file_name(int year, int number);

} // namespace waybills
