// Runs the report component's test classes in one process; the arguments of QTest apply to each.
#include "pdf_reports_tests.h"

#include <QApplication>
#include <QtTest>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {make_pdf_layout_test, make_report_dialog_test, make_pdf_preview_test}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed == 0 ? 0 : 1;
}
