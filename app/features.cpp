// The two optional features.
#include "app/features.h"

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
#ifdef KORVELLA_HAVE_PDF_REPORTS
    PDF_MODULE_AVAILABLE = true;
#else
    PDF_MODULE_AVAILABLE = false;
    std::fputs("⚠️ Модуль PDF-отчетов не найден. Функция экспорта в PDF будет "
               "недоступна\n",
               stdout);
    std::fflush(stdout);
#endif
}
