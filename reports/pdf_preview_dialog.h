// PDFPreviewDialog: a report drawn into a temporary PDF file and shown page by page through MuPDF, with
// zoom, printing of the report (whole, a range of pages or the page on screen) and saving a copy of the file.
#pragma once

#include "store/record.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>

class DatabaseManager;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;

struct fz_context;
struct fz_document;

class PDFPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    // Builds the window, draws the report into the temporary file and renders the first page; a failure
    // there shows its warning at once, before the window itself, and leaves the page area empty.
    PDFPreviewDialog(const Record& data, const DatabaseManager* db, QWidget* parent = nullptr);
    // Draws a document of another kind (a printed form of a module, say) into the temporary file: draw gets
    // the file's path and throws on failure. Saving proposes proposed_name; the rest works as for a report.
    using Drawer = std::function<void(const QString& path)>;
    // Draws the same document on a printer, pages first..last (from 1); without one the pages on screen
    // are printed as images.
    using PrintDrawer = std::function<void(QPrinter& printer, int first_page, int last_page)>;
    PDFPreviewDialog(Drawer draw, const QString& proposed_name, QWidget* parent = nullptr,
                     PrintDrawer print = PrintDrawer());
    ~PDFPreviewDialog() override;

    int current_page() const { return current_page_; }
    int total_pages() const { return total_pages_; }
    double zoom_factor() const { return zoom_factor_; }
    bool has_document() const { return pdf_document_ != nullptr; }
    // Empty before generation and once the dialog has closed.
    QString temp_pdf_path() const { return temp_pdf_path_; }

public slots:
    void go_first();
    void go_prev();
    void go_next();
    void go_last();
    // page counted from 1.
    void go_to_page(int page);
    void zoom_in();
    void zoom_out();
    void zoom_fit();
    void export_pdf();
    // The report drawn anew on the printer: whole, or the range or page chosen in the print dialog.
    void print_pdf();
    void done(int result) override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_layout();
    void generate_preview();
    void render_current_page();
    void update_navigation_buttons();
    void show_page(int index);
    // Renders page index at the given pixels per PDF point; a null image and the reason on failure.
    QImage render_page(int index, float scale, QString* error) const;
    // Releases the document and deletes the temporary file; safe to call more than once.
    void release_preview();
    // Prints pages first..last (from 1) of a document that was not drawn from a report record.
    void print_rendered(QPrinter& printer, int first, int last);

    Record data_;
    const DatabaseManager* db_ = nullptr;
    Drawer draw_;
    PrintDrawer print_;
    QString proposed_name_;
    fz_context* ctx_ = nullptr;
    fz_document* pdf_document_ = nullptr;
    int current_page_ = 0;
    int total_pages_ = 0;
    double zoom_factor_ = 1.0;
    QString temp_pdf_path_;
    bool fitted_at_open_ = false;

    QScrollArea* scroll_area_;
    QLabel* page_view_;
    QPushButton* first_button_;
    QPushButton* prev_button_;
    QLabel* page_label_;
    QSpinBox* page_spin_;
    QPushButton* next_button_;
    QPushButton* last_button_;
    QLabel* zoom_label_;
};
