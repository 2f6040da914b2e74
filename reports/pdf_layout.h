// The report layout: one report data record drawn into a PDF file, and the two report fonts.
#pragma once

#include "store/record.h"

#include <QString>

class DatabaseManager;
class QPrinter;

namespace pdf_reports {

// The report component's folder beside the program: modules/pdf_reports.
QString component_folder();

// Registers DejaVuSans and DejaVuSans-Bold from modules/pdf_reports/fonts beside the program, once per
// process, and prints the console line about the regular face.
void setup_fonts();
// The same from a given folder, every time it is called (setup_fonts uses it once).
void setup_fonts_in(const QString& fonts_folder);

// The company record, or the map name = "Корвелла", inn = "", director = "" when nothing has been entered.
Record get_company_info(const DatabaseManager& db);

// Draws the report data record (type, start, end, group_by_cat, show_totals, signature, landscape,
// rows as QList<Record>, total) into filename. A type of none of the program's reports is drawn as a list
// when the record carries "columns": a QVariantList of maps {key, header, right (aligned right), widest (a
// whole column, at least as wide as this text; empty: a column that shares the room left by weight and cuts
// its texts to it), weight}; each row's texts are its values of those keys, its optional "color" ("#RRGGBB")
// colours them; with show_totals, "total_text" closes the list. Otherwise such a type gets the header and
// the signature only. The file is created or replaced. Throws with a description on failure; a file
// already at filename stays as it was unless the whole report has been written.
void generate_pdf(const Record& data, const QString& filename, const DatabaseManager& db);

// Draws the same report on a printer, at its resolution, the pages first_page to last_page (from 1);
// returns the report's number of pages. Throws with a description on failure.
int print_report(const Record& data, QPrinter& printer, const DatabaseManager& db, int first_page, int last_page);

// The name a saved copy of the report is proposed under, by the report dialog and the preview alike:
// "отчёт_{type}_{start}.pdf" with the report's start date (yyyy-MM-dd); today's date for a report that
// carries none.
QString report_file_name(const Record& data);

// The report rows of a data record (rows holds a QList<Record>; a QVariantList of records or maps is read too).
QList<Record> report_rows(const Record& data);

} // namespace pdf_reports
