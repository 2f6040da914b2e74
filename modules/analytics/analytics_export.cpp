#include "modules/analytics/analytics_dialog.h"
void analytics::AnalyticsDialog::export_table() { }
