// The two optional features, fixed once before the main window is built and never changed.
#pragma once

// The XLSX workbook writer is there: the Excel export may run.
extern bool EXCEL_AVAILABLE;
// The PDF report component is there: the PDF export may run.
extern bool PDF_MODULE_AVAILABLE;

// Settles both flags from what this build carries (and, for the PDF reports, what is installed beside the
// program, whose fonts it sets up); prints a warning line when the PDF reports are missing.
void settle_feature_flags();
