// The report component's tests share one executable (each one links the whole user interface and MuPDF).
#pragma once

class QObject;

QObject* make_pdf_layout_test();
QObject* make_report_dialog_test();
QObject* make_pdf_preview_test();
