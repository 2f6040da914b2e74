// The PDF writer behind the report layout: a handful of drawing operations in PDF points, with
// baselines measured from the bottom edge of the page, over QPdfWriter and QPainter.
#pragma once

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QSizeF>
#include <QString>

#include <memory>

namespace pdf_reports {

// Millimetres to PDF points.
constexpr double mm(double millimetres)
{
    return millimetres * 72.0 / 25.4;
}

// A4 in points, portrait and landscape.
QSizeF a4_points(bool landscape);

// One document being drawn. The file appears at its path only when save() succeeds: until then the
// pages go to a temporary file in the same folder, removed if the canvas is dropped without saving.
class PdfCanvas
{
public:
    // Font names: a TrueType file registered under a name (loaded and embedded on first use), or the
    // standard faces Helvetica and Helvetica-Bold. The registry is shared by every canvas of the process.
    static void register_font(const QString& name, const QString& path);
    static void register_standard_font(const QString& name, bool bold);
    static void clear_fonts();

    // Begins a document at path with the page size in points; throws when the file cannot be created.
    PdfCanvas(const QString& path, const QSizeF& page_points);
    // A canvas that only measures and counts pages: it draws nothing and writes no file (a dry run of a
    // report, to know its number of pages before the pages are drawn).
    explicit PdfCanvas(const QSizeF& page_points);
    // Draws on a printer, at its own resolution, from the edges of its paper; only the pages from
    // first_page to last_page (counted from 1) reach it, the others are laid out and left out.
    PdfCanvas(QPrinter& printer, const QSizeF& page_points, int first_page, int last_page);
    ~PdfCanvas();

    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    double width() const { return page_.width(); }
    double height() const { return page_.height(); }

    void set_font(const QString& name, double size);
    // Width in points of a one-line text in the current font.
    double text_width(const QString& text) const;
    // The text whole when it is at most width points wide in the current font, else as many of its first
    // characters as fit with "…" after them (nothing when not even "…" fits).
    QString fit(const QString& text, double width) const;
    // A canvas that only counts pages: what is drawn on it is never seen, so nothing need be measured.
    bool counting_only() const { return !painter_; }
    // The page being drawn, counted from 1.
    int page_number() const { return page_number_; }
    // Colour of the texts that follow, components from 0 to 1.
    void set_fill_color(double red, double green, double blue);
    // One line of text whose baseline starts (or ends) at x, y points from the bottom edge.
    void draw_string(double x, double y, const QString& text);
    void draw_right_string(double x, double y, const QString& text);
    // A black line, one point wide unless set_line_width() chose another width for the lines that follow.
    void line(double x1, double y1, double x2, double y2);
    void set_line_width(double points) { line_width_ = points; }
    // Ends the page and begins the next one of the same size.
    void show_page();
    // Finishes the document and puts it at its path; throws on failure.
    void save();

private:
    QPointF to_device(double x, double y) const;
    // Whether the page being drawn goes to the output.
    bool drawing() const { return painter_ && page_number_ >= first_page_ && page_number_ <= last_page_; }
    void draw_text_at(const QPointF& start, const QString& text);
    static QFont resolve_font(const QString& name, double size);
    void begin_writer(QIODevice* device);

    QString path_;
    QSizeF page_;
    double scale_; // device units per point
    double line_width_ = 1.0; // points
    QSaveFile file_;
    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_; // none on a measuring canvas
    std::unique_ptr<QFontMetricsF> metrics_;
    QPaintDevice* device_ = nullptr; // the writer, or the printer
    QPrinter* printer_ = nullptr;
    int page_number_ = 1;
    int first_page_ = 1;
    int last_page_ = 1 << 30;
};

} // namespace pdf_reports
