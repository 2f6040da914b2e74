// The two optional features.
#include "app/features.h"

#ifdef KORVELLA_HAVE_PDF_REPORTS
#include "reports/pdf_layout.h"

#include <QFileInfo>
#endif

#include <cstdio>

bool EXCEL_AVAILABLE = false;
bool PDF_MODULE_AVAILABLE = false;

void settle_feature_flags()
{
#ifdef KORVELLA_HAVE_XLSXWRITER
    EXCEL_AVAILABLE = true;
#else
    EXCEL_AVAILABLE = false;
#endif
    // The report component is there when this build carries it and its folder (with the report fonts)
    // was installed beside the program; loading it chooses the report fonts.
#ifdef KORVELLA_HAVE_PDF_REPORTS
    PDF_MODULE_AVAILABLE = QFileInfo(pdf_reports::component_folder()).isDir();
    if (PDF_MODULE_AVAILABLE)
        pdf_reports::setup_fonts();
#else
    PDF_MODULE_AVAILABLE = false;
#endif
    if (!PDF_MODULE_AVAILABLE) {
        std::fputs("⚠️ Модуль PDF-отчетов не найден. Функция экспорта в PDF "
                   "будет "
                   "недоступна\n",
                   stdout);
        std::fflush(stdout);
    }
}
