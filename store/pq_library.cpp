// PostgreSQL's client library, loaded at its first use.
#include "store/pq_library.h"

const PqFunctions& pq()
{
    // Filled once; a failed load leaves it unfilled, so a later call tries again.
    static const PqFunctions functions = [] {
        LateLibrary library(KORVELLA_LIBPQ_SONAME);
        PqFunctions table;
        fill_late_functions(library, table, {KORVELLA_LATE_NAMES(KORVELLA_PQ_FUNCTIONS)});
        return table;
    }();
    return functions;
}
