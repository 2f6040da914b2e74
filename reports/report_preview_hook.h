// The one place where the report dialog opens the preview of a report, and the busy cursor of the reports.
#pragma once

#include "store/record.h"

class DatabaseManager;
class QWidget;

namespace pdf_reports {

// The busy cursor while a report is read, drawn or printed; the usual one again when it goes.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Draws the report data record into a preview and runs it modally over parent.
void run_preview(const Record& data, const DatabaseManager& db, QWidget* parent);

} // namespace pdf_reports
