// The one place where the report dialog opens the preview of a report.
#pragma once

#include "store/record.h"

class DatabaseManager;
class QWidget;

namespace pdf_reports {

// Draws the report data record into a preview and runs it modally over parent.
void run_preview(const Record& data, const DatabaseManager& db, QWidget* parent);

} // namespace pdf_reports
