// The report layout: one report data record drawn into a PDF file, and the two report fonts.
#pragma once

#include "store/record.h"

#include <QString>

class DatabaseManager;

namespace pdf_reports {

// Registers DejaVuSans and DejaVuSans-Bold from modules/pdf_reports/fonts beside the program, once per
// process, and prints the console line about the regular face.
void setup_fonts();

// The company record, or the map name = "Корвелла", inn = "", director = "" when nothing has been entered.
Record get_company_info(const DatabaseManager& db);

// Draws the report data record (type, start, end, group_by_cat, show_totals, signature, landscape,
// rows as QList<Record>, total) into filename, created or replaced. Throws with a description on failure.
void generate_pdf(const Record& data, const QString& filename, const DatabaseManager& db);

} // namespace pdf_reports
