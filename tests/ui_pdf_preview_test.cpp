// The report preview: navigation, zoom, closing, saving a copy and printing the report (whole, a range, the page
// on screen), over reports drawn into real PDF files and read back with MuPDF.
#include "pdf_reports_tests.h"
#include "reports/pdf_preview_dialog.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/user_folders.h"
#include "support/pdf_text_reader.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <mupdf/fitz.h>

#include <memory>

namespace {

// A money report of n rows: 46 rows fill the first page and 51 each further page.
Record income_report(int rows)
{
    // i runs from 0, so i % 28 + 1 gives days 01 to 28 and then starts over (row 28 is again
    // 2025-03-01). Each date is therefore valid and lies inside the report's start and end. The
    // category number i + 1 differs in every row.
    QList<Record> list;
    for (int i = 0; i < rows; ++i)
        list << Record {{"date", QString("2025-03-%1").arg(i % 28 + 1, 2, 10, QChar('0'))},
                        {"category", QString("Перевозка %1").arg(i + 1)},
                        {"vehicle", "А123ВС77"},
                        {"amount", 1000.0 + i}};
    return Record {
        {"type", "Доходы"},    {"start", "2025-03-01"}, {"end", "2025-03-31"}, {"group_by_cat", false},
        {"show_totals", true}, {"signature", false},    {"landscape", false},  {"rows", QVariant::fromValue(list)},
        {"total", 0.0}};
}

// Pages of a PDF file and the share of dark pixels on its first page (0 to 1), read with MuPDF;
// -1 pages when the file cannot be read.
struct PdfFacts
{
    int pages = -1;
    double ink = 0;
};

// Opens the file, counts its pages and draws the first one. The result belongs to the caller, who
// must drop it with the same context; null means that some step failed. *pages may already be set
// when drawing fails, so it counts only together with a pixmap.
fz_pixmap* first_page_pixmap(fz_context* ctx, const char* path, int* pages)
{
    fz_document* doc = nullptr;
    fz_pixmap* pixmap = nullptr;
    // fz_try is built on setjmp, so locals changed inside the block may be lost when an error
    // jumps out. fz_var keeps both pointers valid for the blocks after it.
    fz_var(doc);
    fz_var(pixmap);
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path);
        *pages = fz_count_pages(ctx, doc);
        // Half a pixel per point is enough for counting ink: A4 at 595 points gives about 298
        // pixels across. RGB without alpha means three bytes per pixel, which read_pdf() relies
        // on.
        pixmap = fz_new_pixmap_from_page_number(ctx, doc, 0, fz_scale(0.5f, 0.5f), fz_device_rgb(ctx), 0);
    }
    fz_always(ctx)
    {
        // Runs after success and after failure alike. The drop accepts null, so a document that
        // could not be opened needs no extra test.
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx)
    {
        // Drawing is the last step that can throw, so there is no finished pixmap to release here.
        return nullptr;
    }
    return pixmap;
}

// Opens and closes its own MuPDF context, so calls share nothing. A file that cannot be opened or
// drawn leaves facts at its defaults, pages = -1, and a comparison with a page count then fails.
PdfFacts read_pdf(const QString& path)
{
    PdfFacts facts;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    // A new context knows no file formats. Without this call fz_open_document would not recognise
    // a PDF.
    fz_register_document_handlers(ctx);
    // Kept in a variable because constData() points into it and must stay valid during the whole
    // call below.
    const QByteArray native = QFile::encodeName(path);
    int pages = -1;
    fz_pixmap* pixmap = first_page_pixmap(ctx, native.constData(), &pages);
    if (pixmap) {
        const int w = fz_pixmap_width(ctx, pixmap);
        const int h = fz_pixmap_height(ctx, pixmap);
        // Rows are stepped by the stride, not by w * 3, since a pixmap row may be longer than its
        // visible pixels.
        const int stride = static_cast<int>(fz_pixmap_stride(ctx, pixmap));
        const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
        qint64 dark = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = samples + y * stride + x * 3;
                // One channel below 160 is enough: pure red (255, 0, 0) counts as dark, a light
                // grey (200, 200, 200) does not.
                if (p[0] < 160 || p[1] < 160 || p[2] < 160)
                    ++dark;
            }
        facts.pages = pages;
        // The product is formed in double, so a large page cannot overflow int.
        facts.ink = double(dark) / (double(w) * h);
        fz_drop_pixmap(ctx, pixmap);
    }
    fz_drop_context(ctx);
    return facts;
}

// Finds the button by object name, not by its label. The result is null for an unknown name and
// the tests use it unchecked, so the names here must match those set in the dialog.
QPushButton* button(QDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(name);
}

QString label_text(QDialog& dialog, const char* name)
{
    return dialog.findChild<QLabel*>(name)->text();
}

// The four navigation buttons as "first prev next last", 1 for enabled.
QString navigation(QDialog& dialog)
{
    QStringList states;
    // The order of this list is the order of the digits in the result, so "0 0 1 1" means first
    // and prev off, next and last on, as on the first page of several.
    for (const char* name : {"first_button", "prev_button", "next_button", "last_button"})
        states << (button(dialog, name)->isEnabled() ? "1" : "0");
    return states.join(' ');
}

// A copy of what the page label shows at the moment, which lets a test keep it and compare it
// later. The image is null when the label holds no pixmap, as after a failed generation.
QImage shown_page(QDialog& dialog)
{
    return dialog.findChild<QLabel*>("page_view")->pixmap(Qt::ReturnByValue).toImage();
}

// An A4 portrait page is 595 points wide: rendered at 2 pixels per point times the zoom.
void expect_width(QDialog& dialog, double zoom)
{
    // At zoom 1.25 the expected width is 2 * 595 * 1.25 = 1487.5 pixels. The two pixels of
    // tolerance cover rounding and the fraction of a point that A4 has beyond 595. A failed check
    // leaves only this helper, but the test is still marked as failed.
    const int width = shown_page(dialog).width();
    QVERIFY2(qAbs(width - 2 * 595 * zoom) <= 2.0, qPrintable(QString("width %1 at zoom %2").arg(width).arg(zoom)));
}

// The old number is selected first so that the digits replace it. Otherwise typing 3 into a field
// that shows 1 would try to make 13 instead of going to page 3.
void type_page(QSpinBox* spin, const QString& digits)
{
    spin->selectAll();
    QTest::keyClicks(spin, digits);
}

// An angle of 120 is one notch of an ordinary wheel, positive when turned away from the user.
// sendEvent() delivers at once, so the caller can check the result on the next line.
void send_wheel(QWidget* target, int angle, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Stands for the user who picks "print to file" in the print dialog.
class PrintToFile
{
public:
    // Installs the hook for the lifetime of the object. The hook writes through this, so the
    // object has to stay where it was built until its destructor clears the hook.
    explicit PrintToFile(const QString& path, bool accept = true)
    {
        ui::testing::set_print_hook([this, path, accept](QPrinter& printer) {
            ++calls;
            resolution = printer.resolution();
            // The output is redirected even when accept is false. A dialog that printed in spite
            // of the refusal would then leave a file the test can find.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return accept;
        });
    }
    // Must run before the object is gone, or the next print would call a lambda holding a dangling
    // this. Tests use a block around the object to end one hook before the next begins.
    ~PrintToFile() { ui::testing::set_print_hook(nullptr); }
    int calls = 0;
    int resolution = 0;
};

} // namespace

// Each test function, and each data row of one, runs between its own init() and cleanup(). Dialogs
// are locals of the tests, so they are destroyed before cleanup() releases the database they point
// to.
class UiPdfPreviewTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { home_ = std::make_unique<TestHome>(); }
    void cleanup()
    {
        // The file hooks capture locals of the test by reference. They are removed here so that
        // none outlives its test, even when a check ended that test early.
        ui::testing::set_file_hook(nullptr);
        home_.reset();
    }

    // Three rows fit easily on the first page, so there is nowhere to go: all four buttons are off
    // and the page field has 1 as its maximum.
    void one_page_report_disables_navigation()
    {
        PDFPreviewDialog dialog(income_report(3), &home_->db());
        QCOMPARE(dialog.windowTitle(), QString("👁️ Предпросмотр отчёта"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.total_pages(), 1);
        QCOMPARE(label_text(dialog, "page_label"), QString("Страница: 1 / 1"));
        QCOMPARE(navigation(dialog), QString("0 0 0 0"));
        QCOMPARE(dialog.findChild<QSpinBox*>("page_spin")->maximum(), 1);
        QCOMPARE(label_text(dialog, "zoom_label"), QString("100%"));
        // The dialog has not been shown, so it is still at its initial 100%, about 1190 pixels
        // wide. Fitting to the window belongs to showing it, see opens_fitted_to_the_width().
        expect_width(dialog, 1.0);
        QVERIFY(QFileInfo(dialog.temp_pdf_path()).size() > 0);
        QVERIFY(dialog.temp_pdf_path().endsWith(".pdf"));
    }

    void navigation_follows_the_page()
    {
        // 46 + 51 = 97 rows fill two pages, and the last 3 of the 100 rows open a third.
        PDFPreviewDialog three(income_report(100), &home_->db());
        QCOMPARE(label_text(three, "page_label"), QString("Страница: 1 / 3"));

        PDFPreviewDialog dialog(income_report(200), &home_->db()); // 46 + 3 × 51 + 1: five pages
        dialog.show();
        auto* spin = dialog.findChild<QSpinBox*>("page_spin");
        QCOMPARE(spin->maximum(), 5);
        QCOMPARE(navigation(dialog), QString("0 0 1 1"));
        // Kept to be compared twice: page 3 must look different, and the return to page 1 must
        // give the same picture again.
        const QImage first = shown_page(dialog);

        type_page(spin, "3");
        QCOMPARE(label_text(dialog, "page_label"), QString("Страница: 3 / 5"));
        QCOMPARE(navigation(dialog), QString("1 1 1 1"));
        QVERIFY(shown_page(dialog) != first);
        type_page(spin, "3");
        // current_page() counts from 0 while the field and the label count from 1, so page 3 is
        // index 2. Typing the number of the page already shown changes nothing.
        QCOMPARE(dialog.current_page(), 2);

        // One click and the state expected after it: page counts from 1 as in the label, buttons
        // has the form returned by navigation().
        struct Step
        {
            const char* button;
            int page;
            const char* buttons;
        };
        // The steps continue from page 3 typed above: 4, 5, 4, 1, 2, 1. They have to end on page 1
        // for the picture comparison after the loop, and they pass both ends, where two buttons
        // switch off.
        const Step steps[]
            = {{"next_button", 4, "1 1 1 1"},  {"last_button", 5, "1 1 0 0"}, {"prev_button", 4, "1 1 1 1"},
               {"first_button", 1, "0 0 1 1"}, {"next_button", 2, "1 1 1 1"}, {"first_button", 1, "0 0 1 1"}};
        for (const Step& step : steps) {
            button(dialog, step.button)->click();
            QCOMPARE(label_text(dialog, "page_label"), QString("Страница: %1 / 5").arg(step.page));
            // The field must follow the buttons too, not only drive the page itself.
            QCOMPARE(spin->value(), step.page);
            QCOMPARE(navigation(dialog), QString(step.buttons));
        }
        QCOMPARE(shown_page(dialog), first);

        // Enter in the page field presses no button of the dialog.
        spin->setFocus();
        type_page(spin, "2");
        QTest::keyClick(spin, Qt::Key_Return);
        // In a QDialog, Return normally presses a default button. Had it pressed the close button,
        // the dialog would be hidden; had it pressed a navigation button, the index would differ
        // from 1.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.current_page(), 1);
        dialog.go_first();

        // Pages outside the document are not pages.
        dialog.go_to_page(0);
        dialog.go_to_page(6);
        // Index 0 is where go_first() left it. If 6 were clamped to the last page instead of being
        // ignored, the index would be 4.
        QCOMPARE(dialog.current_page(), 0);
        dialog.go_last();
        dialog.go_next();
        // go_next() on the last of five pages stays at index 4.
        QCOMPARE(dialog.current_page(), 4);
    }

    void zoom_steps_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("labels");
        // Steps of 25 from 100%: the eighth click reaches 300% and the ninth must stay there.
        QTest::newRow("plus") << "zoom_in_button"
                              << QStringList {"125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%", "300%"};
        // The second click reaches the lower limit of 50%, the third must not pass it.
        QTest::newRow("minus") << "zoom_out_button" << QStringList {"75%", "50%", "50%"};
    }
    void zoom_steps()
    {
        // This local hides the button() helper, which is why the loop below looks the button up
        // with findChild().
        QFETCH(QString, button);
        QFETCH(QStringList, labels);
        PDFPreviewDialog dialog(income_report(100), &home_->db());
        // Zooming starts from the second page, so that a zoom which jumped back to the first page
        // would be noticed by the index check in the loop.
        dialog.go_next();
        for (const QString& expected : labels) {
            dialog.findChild<QPushButton*>(button)->click();
            QCOMPARE(label_text(dialog, "zoom_label"), expected);
            // The label gives the factor: "125%" without its last character is 125, divided by 100
            // is 1.25. The drawn page must agree with the label, not just the text change.
            expect_width(dialog, expected.chopped(1).toInt() / 100.0);
            QCOMPARE(dialog.current_page(), 1);
        }
    }

    void ctrl_wheel_zooms()
    {
        PDFPreviewDialog dialog(income_report(3), &home_->db());
        send_wheel(&dialog, 120, Qt::ControlModifier);
        QCOMPARE(label_text(dialog, "zoom_label"), QString("125%"));
        // The same turn without Ctrl must leave the zoom alone.
        send_wheel(&dialog, 120, Qt::NoModifier);
        QCOMPARE(label_text(dialog, "zoom_label"), QString("125%"));
        // From 125% three notches lead to 100, 75 and 50%; the fourth already meets the limit.
        for (int i = 0; i < 4; ++i)
            send_wheel(&dialog, -120, Qt::ControlModifier);
        QCOMPARE(label_text(dialog, "zoom_label"), QString("50%"));
        send_wheel(&dialog, -120, Qt::ControlModifier); // towards the user at 50 %: no further
        QCOMPARE(dialog.zoom_factor(), 0.5);
        expect_width(dialog, 0.5);
    }

    void controls_fit_a_small_screen()
    {
        // On a 1366 × 768 screen every control shows its whole label.
        PDFPreviewDialog dialog(income_report(100), &home_->db());
        dialog.show();
        // Widths are final only once the window has been laid out and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(dialog.minimumSizeHint().width() <= 1366,
                 qPrintable(QString::number(dialog.minimumSizeHint().width())));
        QVERIFY2(dialog.width() <= 1366, qPrintable(QString::number(dialog.width())));
        // Opened at its own size, as the report dialog opens it, and at the smallest it allows.
        for (const QSize size : {QSize(), QSize(900, 700)}) {
            // The invalid QSize() stands for "leave the dialog as it opened"; only the second pass
            // resizes it.
            if (size.isValid())
                dialog.resize(size);
            QApplication::processEvents();
            for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                const int needed = b->fontMetrics().horizontalAdvance(b->text());
                // The 8 pixels beyond the text leave room for the button's frame, so a label that
                // just touches the edges fails.
                QVERIFY2(b->width() >= needed + 8,
                         qPrintable(QString("%1: %2 for %3").arg(b->text()).arg(b->width()).arg(needed)));
            }
            for (QLabel* l : dialog.findChildren<QLabel*>()) {
                // This label carries the page picture, not a text to be fitted.
                if (l->objectName() == "page_view")
                    continue;
                const int needed = l->fontMetrics().horizontalAdvance(l->text());
                QVERIFY2(l->width() >= needed,
                         qPrintable(QString("%1: %2 for %3").arg(l->text()).arg(l->width()).arg(needed)));
            }
        }
        // A run with this variable set to a file path saves a picture of the dialog there for
        // viewing; it checks nothing.
        if (qEnvironmentVariableIsSet("PREVIEW_SCREENSHOT"))
            dialog.grab().save(qEnvironmentVariable("PREVIEW_SCREENSHOT"));
    }

    void opens_fitted_to_the_width()
    {
        PDFPreviewDialog dialog(income_report(3), &home_->db());
        dialog.resize(1000, 700);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const int visible = dialog.findChild<QScrollArea*>("scroll_area")->viewport()->width();
        // The check is repeated while events are processed, as the fit may come after the window
        // is exposed. The page takes 95% of the viewport: 900 visible pixels ask for a page of
        // 855.
        QTRY_VERIFY2(qAbs(shown_page(dialog).width() - 0.95 * visible) <= 1.5,
                     qPrintable(QString("%1 for %2").arg(shown_page(dialog).width()).arg(visible)));
    }

    void zoom_fit_fills_the_visible_width()
    {
        PDFPreviewDialog dialog(income_report(3), &home_->db());
        dialog.resize(1000, 760);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* viewport = dialog.findChild<QScrollArea*>("scroll_area")->viewport();
        // The second press starts from a page already fitted and must fit again rather than shrink
        // or grow step by step.
        for (int press = 0; press < 2; ++press) {
            // Read anew before each press, since a scroll bar that appeared after the last one
            // makes the viewport narrower.
            const int visible = viewport->width();
            button(dialog, "zoom_fit_button")->click();
            QVERIFY2(qAbs(shown_page(dialog).width() - 0.95 * visible) <= 1.5,
                     qPrintable(QString("%1 for %2").arg(shown_page(dialog).width()).arg(visible)));
            // The label cuts the fraction off instead of rounding: a factor of 0.789 is shown as
            // 78%.
            QCOMPARE(label_text(dialog, "zoom_label"), QString("%1%").arg(int(dialog.zoom_factor() * 100)));
            QApplication::processEvents();
        }
        const double fitted = dialog.zoom_factor();
        button(dialog, "zoom_in_button")->click();
        // The step is added to the fitted factor as it is, without first snapping to a multiple of
        // 25%.
        QCOMPARE(dialog.zoom_factor(), fitted + 0.25);
    }

    void temp_file_removed_on_close_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("close button") << "close button";
        QTest::newRow("escape") << "escape";
        QTest::newRow("window close") << "window close";
        QTest::newRow("accept") << "accept";
        QTest::newRow("destroyed") << "destroyed";
    }
    void temp_file_removed_on_close()
    {
        QFETCH(QString, way);
        auto dialog = std::make_unique<PDFPreviewDialog>(income_report(60), &home_->db());
        // Taken while the dialog exists, since one of the ways destroys it before the file is
        // looked for.
        const QString path = dialog->temp_pdf_path();
        QVERIFY(QFile::exists(path));
        if (way == "destroyed") {
            dialog.reset();
        } else {
            dialog->show();
            if (way == "close button")
                button(*dialog, "close_button")->click();
            else if (way == "escape")
                QTest::keyClick(dialog.get(), Qt::Key_Escape);
            else if (way == "window close")
                QVERIFY(dialog->close());
            else
                dialog->accept();
            QVERIFY(!dialog->isVisible());
            // Closing releases the loaded document as well as the file. This can be asked only
            // where the dialog object is still alive.
            QVERIFY(!dialog->has_document());
        }
        QVERIFY(!QFile::exists(path));
    }

    void export_copies_the_shown_file()
    {
        clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 5), QTime(10, 0)));
        QTemporaryDir out;
        // The target already exists with other content, so the export has to replace a file and
        // not merely create one.
        const QString target = out.filePath("отчёт.pdf");
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older report, longer than nothing");
        }
        PDFPreviewDialog dialog(income_report(100), &home_->db());
        // An old stamp on the preview file, so that "kept" cannot be mistaken for "just written".
        const QDateTime stamp(QDate(2024, 1, 2), QTime(3, 4, 5));
        {
            QFile temp(dialog.temp_pdf_path());
            QVERIFY(temp.open(QIODevice::ReadOnly));
            QVERIFY(temp.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        QStringList asked;
        // The hook returns this variable by reference capture, so each export below gets whatever
        // was assigned last. Left unset, it stands for a cancelled file dialog.
        QString answer;
        ui::testing::set_file_hook([&](const QString& caption, const QString& dir) {
            asked << caption + " | " + dir;
            return answer;
        });
        MessageRecorder messages;

        dialog.export_pdf(); // cancelled
        // The report's own name, in the user folder's exports (the report dialog proposes the same).
        QCOMPARE(
            asked,
            QStringList {"Сохранить PDF | " + user_subfolder("exports") + "/отчёт_Доходы_2025-03-01.pdf"});
        QCOMPARE(messages.count(), 0);

        // The folder does not exist, so the copy cannot be written and the error message must
        // appear.
        answer = out.filePath("нет такой папки/отчёт.pdf");
        dialog.export_pdf();
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().title, QString("Ошибка"));
        QVERIFY(messages.last().text.startsWith("Не удалось сохранить PDF:\n"));
        // Some reason has to follow the fixed first line; its wording depends on the system and is
        // not compared.
        QVERIFY(messages.last().text.size() > QString("Не удалось сохранить PDF:\n").size());

        answer = target;
        button(dialog, "export_button")->click();
        QCOMPARE(messages.lines().last(), QString("Успех: Отчёт сохранён:\n") + target);
        QFile copy(target), source(dialog.temp_pdf_path());
        QVERIFY(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), source.readAll());
        // The copy carries the old stamp set on the preview file, which shows that the
        // modification time is kept along with the bytes.
        QCOMPARE(QFileInfo(target).lastModified(), stamp);
        // Hidden files are listed too, so a temporary file left behind by the replacement would be
        // found.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"отчёт.pdf"});
        QCOMPARE(read_pdf(target).pages, 3);
    }

    void print_the_whole_report_or_the_range_data()
    {
        // from and to are used only when from is above 0; rows with other kinds of range leave
        // them at 0. The printed texts keep the numbering of the whole report, so a range starting
        // at page 2 begins with "2 из 3".
        QTest::addColumn<int>("range"); // QPrinter::PrintRange
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("printed"); // the page numbers printed, in order
        QTest::newRow("whole report") << int(QPrinter::AllPages) << 0 << 0
                                      << QStringList {"Стр. 1 из 3", "Стр. 2 из 3", "Стр. 3 из 3"};
        QTest::newRow("pages 2 to 3") << int(QPrinter::PageRange) << 2 << 3
                                      << QStringList {"Стр. 2 из 3", "Стр. 3 из 3"};
        // The range 3 to 9 is cut at the end of the document, which leaves page 3 alone.
        QTest::newRow("range past the end") << int(QPrinter::PageRange) << 3 << 9 << QStringList {"Стр. 3 из 3"};
        // Page 2, because the test moves one page forward before printing.
        QTest::newRow("page on screen") << int(QPrinter::CurrentPage) << 0 << 0 << QStringList {"Стр. 2 из 3"};
    }
    void print_the_whole_report_or_the_range()
    {
        QFETCH(int, range);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, printed);
        QTemporaryDir out;
        PDFPreviewDialog dialog(income_report(100), &home_->db());
        dialog.go_next();
        // The screen is set to 75%; the zoom concerns only the preview and must not keep the print
        // from working as usual.
        dialog.zoom_out();
        MessageRecorder messages;
        const QString path = out.filePath("printed.pdf");
        int resolution = 0;
        ui::testing::set_print_hook([&](QPrinter& printer) {
            // Read before the switch to PDF output, so that it is the resolution the dialog itself
            // prepared.
            resolution = printer.resolution();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPrintRange(QPrinter::PrintRange(range));
            if (from > 0)
                printer.setFromTo(from, to);
            return true;
        });
        button(dialog, "print_button")->click();
        // cleanup() clears only the file hook. This one refers to locals of the test, so it is
        // removed before any check below can return early.
        ui::testing::set_print_hook(nullptr);
        QCOMPARE(messages.lines(), QStringList {"Успех: Документ отправлен на печать"});
        QVERIFY2(resolution >= 600, qPrintable(QString::number(resolution)));
        // The pages reach the printer as the report itself, text at the printer's resolution, not as pictures.
        const PdfText text = read_pdf_text(path);
        // Checked first, as the loop indexes text.pages by the positions in printed.
        QCOMPARE(text.pages.size(), printed.size());
        for (int i = 0; i < printed.size(); ++i) {
            QVERIFY2(text.pages[i].find(printed[i]), qPrintable(text.pages[i].texts().join(" | ")));
            // The table heading must be repeated on each printed page, also when printing starts
            // in the middle of the report.
            QVERIFY(text.pages[i].find("Дата") && text.pages[i].find("Сумма"));
        }
    }

    void print_cancelled_or_failing()
    {
        QTemporaryDir out;
        PDFPreviewDialog dialog(income_report(3), &home_->db());
        MessageRecorder messages;
        {
            PrintToFile cancelled(out.filePath("cancelled.pdf"), false);
            dialog.print_pdf();
            QCOMPARE(cancelled.calls, 1);
        }
        QCOMPARE(messages.count(), 0);
        // The hook had set the file name before refusing, so a missing file shows that nothing was
        // drawn after the refusal.
        QVERIFY(!QFile::exists(out.filePath("cancelled.pdf")));
        {
            PrintToFile broken(out.filePath("нет такой папки/out.pdf"));
            dialog.print_pdf();
        }
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().title, QString("Ошибка"));
        QVERIFY(messages.last().text.startsWith("Не удалось напечатать:\n"));
        // A failed print does not cost the user the preview.
        QVERIFY(dialog.has_document());
    }

    void failed_generation_leaves_an_empty_preview()
    {
        const QByteArray old_tmp = qgetenv("TMPDIR");
        QTemporaryDir base;
        // Qt takes its temporary folder from TMPDIR on Unix. Pointing it at a folder that does not
        // exist makes the creation of the preview file fail.
        qputenv("TMPDIR", QFile::encodeName(base.filePath("missing")));
        MessageRecorder messages;
        auto dialog = std::make_unique<PDFPreviewDialog>(income_report(3), &home_->db());
        // Restored as soon as the constructor is done, before any check can leave the test. A null
        // array means the variable was not set at all, which differs from being set to an empty
        // text.
        old_tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", old_tmp);

        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.last().title, QString("Ошибка"));
        QVERIFY(messages.last().text.startsWith("Не удалось создать предпросмотр:\n"));
        QVERIFY(!dialog->has_document());
        QCOMPARE(label_text(*dialog, "page_label"), QString("Страница: 0 / 0"));
        QCOMPARE(navigation(*dialog), QString("0 0 0 0"));
        QVERIFY(shown_page(*dialog).isNull());

        int files_asked = 0;
        // Counts the questions. The path it would return is writable, so an export that went on
        // regardless would leave a file there.
        ui::testing::set_file_hook([&](const QString&, const QString&) {
            ++files_asked;
            return base.filePath("copy.pdf");
        });
        PrintToFile printer(base.filePath("printed.pdf"));
        dialog->print_pdf();
        dialog->export_pdf();
        dialog->zoom_fit();
        dialog->go_next();
        // Without a document neither the print dialog nor the file dialog may open: print_pdf()
        // ends before its hook, and export_pdf() reports the missing report instead of asking for
        // a name.
        QCOMPARE(printer.calls, 0);
        QCOMPARE(files_asked, 0);
        QCOMPARE(messages.lines().last(), QString("Ошибка: Не удалось сохранить PDF:\nотчёт не сформирован"));
        QVERIFY(!QFile::exists(base.filePath("copy.pdf")));
        QCOMPARE(label_text(*dialog, "page_label"), QString("Страница: 0 / 0"));
    }

private:
    // Rebuilt by init() and released by cleanup(), so no test sees the database of another.
    std::unique_ptr<TestHome> home_;
};

// Lets other code create the test without seeing the class, which is local to this source. The
// object has no parent, so the caller owns it.
QObject* make_pdf_preview_test()
{
    return new UiPdfPreviewTest;
}

#include "ui_pdf_preview_test.moc"
