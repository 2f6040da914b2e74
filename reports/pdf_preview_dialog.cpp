// PDFPreviewDialog: the report preview. The report is drawn once into a temporary file; MuPDF renders only
// the page on screen, at 2 pixels per PDF point times the zoom factor.
#include "reports/pdf_preview_dialog.h"

#include "app/ui_seams.h"
#include "export/save_location.h"
#include "reports/pdf_layout.h"
#include "reports/report_preview_hook.h"
#include "store/system_reason.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <mupdf/fitz.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace {

// MuPDF reports failures by longjmp: the helpers below keep every fz_try free of C++ objects with
// destructors and hand the failure's message back in a plain buffer.
constexpr size_t kErrorSize = 512;

void keep_message(fz_context* ctx, char* error)
{
    std::snprintf(error, kErrorSize, "%s", fz_caught_message(ctx));
}

fz_context* new_mupdf_context(char* error)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx) {
        std::snprintf(error, kErrorSize, "%s", "не удалось запустить MuPDF");
        return nullptr;
    }
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
    }
    fz_catch(ctx)
    {
        keep_message(ctx, error);
        fz_drop_context(ctx);
        return nullptr;
    }
    return ctx;
}

fz_document* open_document(fz_context* ctx, const char* path, int* page_count, char* error)
{
    fz_document* doc = nullptr;
    fz_var(doc);
    fz_try(ctx)
    {
        doc = fz_open_document(ctx, path);
        *page_count = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        fz_drop_document(ctx, doc);
        keep_message(ctx, error);
        return nullptr;
    }
    return doc;
}

bool page_width(fz_context* ctx, fz_document* doc, int index, float* width, char* error)
{
    fz_page* page = nullptr;
    fz_rect bounds = fz_empty_rect;
    fz_var(page);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        bounds = fz_bound_page(ctx, page);
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        keep_message(ctx, error);
        return false;
    }
    *width = bounds.x1 - bounds.x0;
    return true;
}

// RGB without alpha at a uniform scale; the caller drops the pixmap.
fz_pixmap* render_pixmap(fz_context* ctx, fz_document* doc, int index, float scale, char* error)
{
    fz_page* page = nullptr;
    fz_pixmap* pixmap = nullptr;
    fz_var(page);
    fz_var(pixmap);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        pixmap = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_rgb(ctx), 0);
    }
    fz_always(ctx)
    {
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pixmap);
        keep_message(ctx, error);
        return nullptr;
    }
    return pixmap;
}

void print_line(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Copies the file byte for byte through a temporary file beside the target, renamed over it only when the
// whole copy is written, so a failed copy never damages a file already at that path. The copy keeps the
// source's modification time.
bool copy_file(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = source.errorString();
        return false;
    }
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        *error = target.errorString();
        return false;
    }
    // A full disk's write or commit gives the system's reason in Russian; the file's own text is
    // "Неизвестная ошибка" there.
    const auto target_reason = [&target](int error_number) {
        return error_number != 0 ? system_reason(error_number) : target.errorString();
    };
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 16);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            *error = source.errorString();
            target.cancelWriting();
            return false;
        }
        errno = 0;
        if (target.write(chunk) != chunk.size()) {
            *error = target_reason(errno);
            target.cancelWriting();
            return false;
        }
    }
    errno = 0;
    if (!target.commit()) {
        *error = target_reason(errno);
        return false;
    }
    QFile copied(to);
    if (copied.open(QIODevice::ReadOnly))
        copied.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
    return true;
}

} // namespace

PDFPreviewDialog::PDFPreviewDialog(const Record& data, const DatabaseManager* db, QWidget* parent)
    : QDialog(parent)
    , data_(data)
    , db_(db)
{
    draw_ = [this](const QString& path) { pdf_reports::generate_pdf(data_, path, *db_); };
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("👁️ Предпросмотр отчёта"));
    setMinimumSize(900, 700);
    build_layout();
    generate_preview();
}

PDFPreviewDialog::PDFPreviewDialog(Drawer draw, const QString& proposed_name, QWidget* parent, PrintDrawer print)
    : QDialog(parent)
    , draw_(std::move(draw))
    , print_(std::move(print))
    , proposed_name_(proposed_name)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("👁️ Предпросмотр"));
    setMinimumSize(900, 700);
    build_layout();
    generate_preview();
}

PDFPreviewDialog::~PDFPreviewDialog()
{
    release_preview();
    if (ctx_)
        fz_drop_context(ctx_);
}

void PDFPreviewDialog::build_layout()
{
    auto* layout = new QVBoxLayout(this);

    scroll_area_ = new QScrollArea(this);
    scroll_area_->setObjectName(QStringLiteral("scroll_area"));
    scroll_area_->setWidgetResizable(true);
    scroll_area_->setAlignment(Qt::AlignCenter);
    page_view_ = new QLabel;
    page_view_->setObjectName(QStringLiteral("page_view"));
    page_view_->setAlignment(Qt::AlignCenter);
    page_view_->setStyleSheet(QStringLiteral("background-color: #f0f0f0;"));
    scroll_area_->setWidget(page_view_);
    layout->addWidget(scroll_area_, 1);

    // Two rows: the pages and the zoom above, the actions below, so that a small screen (1366 × 768) shows
    // every label whole.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    // No button is the dialog's default: Enter in the page field must not press one.
    auto make_button
        = [this](const QString& text, const char* name, void (PDFPreviewDialog::*slot)(), QHBoxLayout* row) {
              auto* button = new QPushButton(text, this);
              button->setObjectName(QLatin1String(name));
              button->setAutoDefault(false);
              // Never narrower than its label.
              button->setMinimumWidth(button->sizeHint().width());
              connect(button, &QPushButton::clicked, this, slot);
              row->addWidget(button);
              return button;
          };

    first_button_ = make_button(QStringLiteral("⏮ Первая"), "first_button", &PDFPreviewDialog::go_first, controls);
    prev_button_ = make_button(QStringLiteral("◀ Пред."), "prev_button", &PDFPreviewDialog::go_prev, controls);
    page_label_ = new QLabel(QStringLiteral("Страница: 0 / 0"), this);
    page_label_->setObjectName(QStringLiteral("page_label"));
    page_label_->setMinimumWidth(
        std::max(120, page_label_->fontMetrics().horizontalAdvance(QStringLiteral("Страница: 99999 / 99999")) + 8));
    page_label_->setAlignment(Qt::AlignCenter);
    controls->addWidget(page_label_);
    page_spin_ = new QSpinBox(this);
    page_spin_->setObjectName(QStringLiteral("page_spin"));
    page_spin_->setRange(1, 1);
    page_spin_->setValue(1);
    page_spin_->setMaximumWidth(70);
    connect(page_spin_, qOverload<int>(&QSpinBox::valueChanged), this, &PDFPreviewDialog::go_to_page);
    controls->addWidget(page_spin_);
    next_button_ = make_button(QStringLiteral("След. ▶"), "next_button", &PDFPreviewDialog::go_next, controls);
    last_button_ = make_button(QStringLiteral("Последняя ⏭"), "last_button", &PDFPreviewDialog::go_last, controls);
    controls->addStretch();

    auto* zoom_caption = new QLabel(QStringLiteral("Масштаб:"), this);
    zoom_caption->setMinimumWidth(zoom_caption->sizeHint().width());
    controls->addWidget(zoom_caption);
    QPushButton* zoom_out_button
        = make_button(QStringLiteral("\u2212"), "zoom_out_button", &PDFPreviewDialog::zoom_out, controls);
    zoom_out_button->setMinimumWidth(30);
    zoom_out_button->setMaximumWidth(30);
    zoom_label_ = new QLabel(QStringLiteral("100%"), this);
    zoom_label_->setObjectName(QStringLiteral("zoom_label"));
    zoom_label_->setMinimumWidth(50);
    zoom_label_->setAlignment(Qt::AlignCenter);
    controls->addWidget(zoom_label_);
    QPushButton* zoom_in_button
        = make_button(QStringLiteral("+"), "zoom_in_button", &PDFPreviewDialog::zoom_in, controls);
    zoom_in_button->setMinimumWidth(30);
    zoom_in_button->setMaximumWidth(30);
    make_button(QStringLiteral("По ширине"), "zoom_fit_button", &PDFPreviewDialog::zoom_fit, controls);

    actions->addStretch();
    make_button(QStringLiteral("💾 Экспорт PDF"), "export_button", &PDFPreviewDialog::export_pdf, actions);
    make_button(QStringLiteral("🖨️ Печать"), "print_button", &PDFPreviewDialog::print_pdf, actions);
    make_button(QStringLiteral("❌ Закрыть"), "close_button", &PDFPreviewDialog::reject, actions);

    layout->addLayout(controls);
    layout->addLayout(actions);

    // Opens as large as the screen comfortably allows, never below the minimum.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        resize(std::max(900, std::min(1200, free.width() - 40)), std::max(700, std::min(1000, free.height() - 40)));
    }
}

void PDFPreviewDialog::generate_preview()
{
    bool failed = true;
    QString failure;
    try {
        // Qt gives an empty path when the temporary folder does not exist: never fall back to the working folder.
        const QString temp_folder = QDir::tempPath();
        if (temp_folder.isEmpty())
            throw std::runtime_error("временная папка недоступна");
        QTemporaryFile temp(QDir(temp_folder).filePath(QStringLiteral("korvella_report_XXXXXX.pdf")));
        temp.setAutoRemove(false);
        if (!temp.open())
            throw std::runtime_error(temp.errorString().toStdString());
        temp_pdf_path_ = temp.fileName();
        temp.close();

        {
            const pdf_reports::WaitCursor wait;
            draw_(temp_pdf_path_);
        }

        char error[kErrorSize] = {};
        if (!ctx_)
            ctx_ = new_mupdf_context(error);
        if (!ctx_)
            throw std::runtime_error(error);
        const QByteArray native_path = QFile::encodeName(temp_pdf_path_);
        int pages = 0;
        fz_document* doc = open_document(ctx_, native_path.constData(), &pages, error);
        if (!doc)
            throw std::runtime_error(error);
        if (pages < 1) {
            fz_drop_document(ctx_, doc);
            throw std::runtime_error("в документе нет страниц");
        }
        pdf_document_ = doc;
        total_pages_ = pages;
        failed = false;
    } catch (const std::exception& e) {
        failure = error_text(e);
    } catch (...) {
        failure = QStringLiteral("неизвестная ошибка");
    }
    if (failed) {
        update_navigation_buttons();
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось создать предпросмотр:\n") + failure);
        return;
    }
    page_spin_->setMaximum(total_pages_);
    update_navigation_buttons();
    render_current_page();
}

QImage PDFPreviewDialog::render_page(int index, float scale, QString* error) const
{
    char message[kErrorSize] = {};
    fz_pixmap* pixmap = render_pixmap(ctx_, pdf_document_, index, scale, message);
    if (!pixmap) {
        *error = QString::fromUtf8(message);
        return QImage();
    }
    QImage image;
    if (fz_pixmap_components(ctx_, pixmap) == 3) {
        // Wrapped with MuPDF's own bytes per line, then copied before the pixmap is dropped.
        image = QImage(fz_pixmap_samples(ctx_, pixmap), fz_pixmap_width(ctx_, pixmap), fz_pixmap_height(ctx_, pixmap),
                       static_cast<int>(fz_pixmap_stride(ctx_, pixmap)), QImage::Format_RGB888)
                    .copy();
        if (image.isNull())
            *error = QStringLiteral("недостаточно памяти для изображения страницы");
    } else {
        *error = QStringLiteral("неожиданный формат изображения страницы");
    }
    fz_drop_pixmap(ctx_, pixmap);
    return image;
}

void PDFPreviewDialog::render_current_page()
{
    if (!pdf_document_)
        return;
    QString error;
    const QImage image = render_page(current_page_, static_cast<float>(2.0 * zoom_factor_), &error);
    if (image.isNull()) {
        print_line(QStringLiteral("Ошибка рендеринга: %1").arg(error));
    } else {
        page_view_->setPixmap(QPixmap::fromImage(image));
        page_view_->resize(image.size());
    }
    const int shown = current_page_ + 1;
    page_label_->setText(QStringLiteral("Страница: %1 / %2").arg(shown).arg(total_pages_));
    page_spin_->setValue(shown); // the same page: go_to_page does nothing
    zoom_label_->setText(QStringLiteral("%1%").arg(static_cast<int>(zoom_factor_ * 100)));
}

void PDFPreviewDialog::update_navigation_buttons()
{
    first_button_->setEnabled(current_page_ > 0);
    prev_button_->setEnabled(current_page_ > 0);
    next_button_->setEnabled(current_page_ < total_pages_ - 1);
    last_button_->setEnabled(current_page_ < total_pages_ - 1);
}

void PDFPreviewDialog::show_page(int index)
{
    current_page_ = index;
    render_current_page();
    update_navigation_buttons();
}

void PDFPreviewDialog::go_first()
{
    if (current_page_ != 0)
        show_page(0);
}

void PDFPreviewDialog::go_prev()
{
    if (current_page_ > 0)
        show_page(current_page_ - 1);
}

void PDFPreviewDialog::go_next()
{
    if (current_page_ < total_pages_ - 1)
        show_page(current_page_ + 1);
}

void PDFPreviewDialog::go_last()
{
    if (total_pages_ > 0 && current_page_ != total_pages_ - 1)
        show_page(total_pages_ - 1);
}

void PDFPreviewDialog::go_to_page(int page)
{
    const int index = page - 1;
    if (index >= 0 && index < total_pages_ && index != current_page_)
        show_page(index);
}

void PDFPreviewDialog::zoom_in()
{
    if (zoom_factor_ < 3.0) {
        zoom_factor_ += 0.25;
        render_current_page();
    }
}

void PDFPreviewDialog::zoom_out()
{
    if (zoom_factor_ > 0.5) {
        zoom_factor_ -= 0.25;
        render_current_page();
    }
}

void PDFPreviewDialog::zoom_fit()
{
    if (!pdf_document_)
        return;
    char error[kErrorSize] = {};
    float width = 0;
    if (!page_width(ctx_, pdf_document_, current_page_, &width, error) || width <= 0)
        return;
    zoom_factor_ = 0.95 * scroll_area_->viewport()->width() / (2.0 * width);
    render_current_page();
}

void PDFPreviewDialog::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoom_in();
        else
            zoom_out();
        event->accept();
        return;
    }
    QDialog::wheelEvent(event);
}

void PDFPreviewDialog::export_pdf()
{
    const QString failure_text = QStringLiteral("Не удалось сохранить PDF:\n");
    // After a failed generation the temporary file holds no report; saving it would hand the user a
    // broken file under a report's name.
    if (!pdf_document_) {
        ui::warning(this, QStringLiteral("Ошибка"), failure_text + QStringLiteral("отчёт не сформирован"));
        return;
    }
    // The same name and folder as the report dialog proposes for the same report; a document of another
    // kind proposes its own name.
    const QString proposed = proposed_name_.isEmpty() ? pdf_reports::report_file_name(data_) : proposed_name_;
    const QString path = save_location::ask(this, QStringLiteral("Сохранить PDF"), proposed,
                                            QStringLiteral("PDF Files (*.pdf)"), QStringLiteral(".pdf"));
    if (path.isEmpty())
        return;
    QString error;
    if (copy_file(temp_pdf_path_, path, &error))
        ui::information(this, QStringLiteral("Успех"), QStringLiteral("Отчёт сохранён:\n") + path);
    else
        ui::warning(this, QStringLiteral("Ошибка"), failure_text + error);
}

void PDFPreviewDialog::print_pdf()
{
    // Without a document there is nothing to print, and the failed generation has already been reported.
    if (temp_pdf_path_.isEmpty() || !pdf_document_)
        return;
    // The report is drawn again on the printer, at the printer's own resolution, from the same record as
    // the pages on screen; the whole report unless the user chose a range or the page on screen.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4),
                    data_.value(QStringLiteral("landscape")).toBool() ? QPageLayout::Landscape : QPageLayout::Portrait,
                    QMarginsF(0, 0, 0, 0)));
    printer.setDocName(proposed_name_.isEmpty() ? pdf_reports::report_file_name(data_) : proposed_name_);
    printer.setPrintRange(QPrinter::AllPages);
    if (!ui::exec_print_dialog(printer, this, 1, total_pages_))
        return;

    const QString failure_text = QStringLiteral("Не удалось напечатать:\n");
    int first = 1;
    int last = total_pages_;
    if (printer.printRange() == QPrinter::PageRange) {
        first = std::max(1, printer.fromPage());
        last = printer.toPage() > 0 ? std::min(total_pages_, printer.toPage()) : total_pages_;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = current_page_ + 1;
    }
    if (first > last) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    failure_text
                        + QStringLiteral("в отчёте нет страниц %1–%2").arg(printer.fromPage()).arg(printer.toPage()));
        return;
    }
    try {
        const pdf_reports::WaitCursor wait;
        if (db_)
            pdf_reports::print_report(data_, printer, *db_, first, last);
        else if (print_)
            print_(printer, first, last);
        else
            print_rendered(printer, first, last);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), failure_text + error_text(e));
        return;
    }
    ui::information(this, QStringLiteral("Успех"), QStringLiteral("Документ отправлен на печать"));
}

void PDFPreviewDialog::print_rendered(QPrinter& printer, int first, int last)
{
    // A document drawn by another part of the program has no report record to draw again: its pages are
    // rendered at 300 pixels per inch and each laid on a page of the printer, fitted and in proportion.
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("принтер не принял задание");
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int page = first; page <= last; ++page) {
        QString error;
        const QImage image = render_page(page - 1, 300.0f / 72.0f, &error);
        if (image.isNull()) {
            painter.end();
            throw std::runtime_error(error.toStdString());
        }
        if (page > first)
            printer.newPage();
        const QRect area = painter.viewport();
        const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(area.topLeft(), fitted), image);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw std::runtime_error("ошибка принтера");
}

void PDFPreviewDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The page opens fitted to the width of the window, once the window has its size.
    if (!fitted_at_open_) {
        fitted_at_open_ = true;
        QTimer::singleShot(0, this, &PDFPreviewDialog::zoom_fit);
    }
}

void PDFPreviewDialog::done(int result)
{
    release_preview();
    QDialog::done(result);
}

void PDFPreviewDialog::closeEvent(QCloseEvent* event)
{
    release_preview();
    QDialog::closeEvent(event);
}

void PDFPreviewDialog::release_preview()
{
    if (pdf_document_) {
        fz_drop_document(ctx_, pdf_document_);
        pdf_document_ = nullptr;
    }
    if (!temp_pdf_path_.isEmpty()) {
        QFile::remove(temp_pdf_path_); // a file that cannot be removed is left behind silently
        temp_pdf_path_.clear();
    }
}
