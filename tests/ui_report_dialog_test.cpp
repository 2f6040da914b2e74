#include "pdf_reports_tests.h"
#include <QObject>
QObject* make_report_dialog_test() { return new QObject; }
