// The PDF writer behind the report layout.
#include "reports/pdf_canvas.h"

#include "store/system_reason.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLoggingCategory>
#include <QPageLayout>
#include <QPageSize>
#include <QRawFont>
#include <QVector>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

Q_LOGGING_CATEGORY(pdf_file_log, "korvella.reports")

namespace pdf_reports {

namespace {

// Device units per inch: fine enough that positions and text widths keep well under a hundredth of a point.
constexpr int kResolution = 1200;

struct FontSource
{
    QString path; // empty: a standard face
    bool bold = false;
};

struct LoadedFont
{
    bool ok = false;
    QString family;
    int weight = QFont::Normal;
};

QHash<QString, FontSource>& font_sources()
{
    static QHash<QString, FontSource> sources;
    return sources;
}

// Each file is added to the application's fonts once per process, at its first use (the font database
// needs the application object, which start-up creates after the fonts are chosen).
LoadedFont load_font_file(const QString& path)
{
    static QHash<QString, LoadedFont> loaded;
    auto it = loaded.constFind(path);
    if (it != loaded.constEnd())
        return *it;
    LoadedFont font;
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) {
        font.ok = true;
        font.family = families.first();
        // The face's own weight: the regular file registered under the bold name stays regular.
        font.weight = QRawFont(path, 10).weight();
    }
    loaded.insert(path, font);
    return font;
}

[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// Why the file could not be written: the system's reason in Russian when the system gave one (a full
// disk reads "Нет места на диске", where the file's own text was "Неизвестная ошибка"); the file's own
// text goes to the log.
QString file_reason(int error_number, const QFileDevice& file)
{
    if (error_number == 0)
        return file.errorString();
    qCWarning(pdf_file_log).noquote() << file.fileName() << ":" << file.errorString();
    return system_reason(error_number);
}

// The writer subsets the embedded fonts and tags the descriptor's FontName ("QTAAAA+DejaVuSans") but
// leaves the font dictionaries' BaseFont untagged, so readers take the fonts for whole ones. Tags the
// BaseFont names too and moves the cross-reference offsets by the bytes added.
void tag_subset_fonts(QByteArray& pdf)
{
    struct Patch
    {
        int at;
        int length;
        QByteArray with;
    };
    std::vector<Patch> patches;
    static const QByteArray font_name("/FontName /");
    static const QByteArray base_font("/BaseFont /");
    auto name_end = [&pdf](int from) {
        int end = from;
        while (end < pdf.size() && !QByteArray(" \t\r\n/<>[]()%").contains(pdf.at(end)))
            ++end;
        return end;
    };
    // Each font's descriptor comes before the dictionaries that name it.
    struct Descriptor
    {
        int at;
        QByteArray plain;
        QByteArray tagged;
    };
    std::vector<Descriptor> descriptors;
    for (int at = pdf.indexOf(font_name); at >= 0; at = pdf.indexOf(font_name, at + 1)) {
        const int start = at + font_name.size();
        const QByteArray tagged = pdf.mid(start, name_end(start) - start);
        if (tagged.size() >= 8 && tagged.at(6) == '+')
            descriptors.push_back(Descriptor {at, tagged.mid(7), tagged});
    }
    for (int b = pdf.indexOf(base_font); b >= 0; b = pdf.indexOf(base_font, b + 1)) {
        const int name_start = b + base_font.size();
        const QByteArray plain = pdf.mid(name_start, name_end(name_start) - name_start);
        const Descriptor* owner = nullptr;
        for (const Descriptor& d : descriptors) {
            if (d.plain == plain && (!owner || d.at < b))
                owner = &d;
        }
        if (owner)
            patches.push_back(Patch {name_start, plain.size(), owner->tagged});
    }
    if (patches.empty())
        return;
    const int startxref_at = pdf.lastIndexOf("startxref");
    if (startxref_at < 0)
        return;
    bool ok = false;
    const int xref_at = pdf.mid(startxref_at + 9, 24).trimmed().split('\n').value(0).trimmed().toInt(&ok);
    if (!ok || pdf.mid(xref_at, 4) != "xref")
        return;
    std::sort(patches.begin(), patches.end(), [](const Patch& a, const Patch& b) { return a.at < b.at; });
    auto shift_of = [&patches](int offset) {
        int shift = 0;
        for (const Patch& p : patches) {
            if (p.at < offset)
                shift += p.with.size() - p.length;
        }
        return shift;
    };
    // Classic table: "xref", one subsection line "0 N", then N entries of 20 bytes "oooooooooo ggggg n\r\n".
    int line_end = pdf.indexOf('\n', xref_at + 4);
    const QList<QByteArray> head = pdf.mid(line_end + 1, pdf.indexOf('\n', line_end + 1) - line_end - 1).split(' ');
    const int count = head.value(1).trimmed().toInt();
    int entry = pdf.indexOf('\n', line_end + 1) + 1;
    for (int i = 0; i < count; ++i, entry += 20) {
        if (pdf.at(entry + 17) != 'n')
            continue;
        const int offset = pdf.mid(entry, 10).toInt();
        pdf.replace(entry, 10, QByteArray::number(offset + shift_of(offset)).rightJustified(10, '0'));
    }
    const QByteArray new_xref = QByteArray::number(xref_at + shift_of(xref_at));
    const int number_at = pdf.indexOf(QByteArray::number(xref_at), startxref_at);
    pdf.replace(number_at, QByteArray::number(xref_at).size(), new_xref);
    for (auto p = patches.rbegin(); p != patches.rend(); ++p)
        pdf.replace(p->at, p->length, p->with);
}

} // namespace

QSizeF a4_points(bool landscape)
{
    const QSizeF portrait(mm(210), mm(297));
    return landscape ? portrait.transposed() : portrait;
}

void PdfCanvas::register_font(const QString& name, const QString& path)
{
    font_sources().insert(name, FontSource {path, false});
}

void PdfCanvas::register_standard_font(const QString& name, bool bold)
{
    font_sources().insert(name, FontSource {QString(), bold});
}

void PdfCanvas::clear_fonts()
{
    font_sources().clear();
}

QFont PdfCanvas::resolve_font(const QString& name, double size)
{
    const FontSource source = font_sources().value(name, FontSource {QString(), name.endsWith("-Bold")});
    QFont font;
    const LoadedFont loaded = source.path.isEmpty() ? LoadedFont() : load_font_file(source.path);
    if (loaded.ok) {
        font.setFamily(loaded.family);
        font.setWeight(loaded.weight);
    } else {
        // The standard face; the system draws it with its substitute for Helvetica.
        font.setFamily(QStringLiteral("Helvetica"));
        font.setWeight(source.bold ? QFont::Bold : QFont::Normal);
    }
    font.setStyle(QFont::StyleNormal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPointSizeF(size);
    return font;
}

PdfCanvas::PdfCanvas(const QString& path, const QSizeF& page_points)
    : path_(path)
    , page_(page_points)
    , scale_(kResolution / 72.0)
    , file_(path)
{
    // The temporary file beside the target is made now, so an unwritable place fails before any drawing.
    errno = 0;
    if (!file_.open(QIODevice::WriteOnly)) {
        const int error_number = errno;
        fail(QStringLiteral("Не удалось создать файл %1: %2")
                 .arg(QFileInfo(path).absoluteFilePath(), file_reason(error_number, file_)));
    }
    buffer_.open(QIODevice::WriteOnly);
    begin_writer(&buffer_);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get()))
        fail(QStringLiteral("Не удалось начать документ PDF %1").arg(path));
    painter_->setRenderHint(QPainter::Antialiasing);
    set_fill_color(0, 0, 0);
}

PdfCanvas::PdfCanvas(const QSizeF& page_points)
    : page_(page_points)
    , scale_(kResolution / 72.0)
{
    // The writer is there for its metrics only: no painter ever begins on it, so it writes nothing.
    buffer_.open(QIODevice::WriteOnly);
    begin_writer(&buffer_);
}

PdfCanvas::PdfCanvas(QPrinter& printer, const QSizeF& page_points, int first_page, int last_page)
    : page_(page_points)
    , scale_(printer.resolution() / 72.0)
    , printer_(&printer)
    , first_page_(first_page)
    , last_page_(last_page)
{
    device_ = &printer;
    metrics_ = std::make_unique<QFontMetricsF>(QFont(), device_);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&printer))
        fail(QStringLiteral("принтер не принял задание"));
    painter_->setRenderHint(QPainter::Antialiasing);
    set_fill_color(0, 0, 0);
}

void PdfCanvas::begin_writer(QIODevice* device)
{
    writer_ = std::make_unique<QPdfWriter>(device);
    writer_->setCreator(QStringLiteral("Корвелла"));
    writer_->setResolution(kResolution);
    const bool landscape = page_.width() > page_.height();
    const QSizeF portrait = landscape ? page_.transposed() : page_;
    writer_->setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // The page as the writer makes it (it writes A4 as 595 x 842 points): positions are measured from its edges.
    page_ = writer_->pageLayout().fullRectPoints().size();
    device_ = writer_.get();
    metrics_ = std::make_unique<QFontMetricsF>(QFont(), device_);
}

PdfCanvas::~PdfCanvas()
{
    // Dropped without save(): nothing reaches the path, and QSaveFile removes its temporary file.
    if (painter_ && painter_->isActive())
        painter_->end();
    painter_.reset();
    writer_.reset();
    file_.cancelWriting();
}

QPointF PdfCanvas::to_device(double x, double y) const
{
    return QPointF(x * scale_, (page_.height() - y) * scale_);
}

void PdfCanvas::set_font(const QString& name, double size)
{
    const QFont font = resolve_font(name, size);
    metrics_ = std::make_unique<QFontMetricsF>(font, device_);
    if (painter_)
        painter_->setFont(font);
}

double PdfCanvas::text_width(const QString& text) const
{
    if (!metrics_)
        return 0;
    return metrics_->horizontalAdvance(text) / scale_;
}

QString PdfCanvas::fit(const QString& text, double width) const
{
    // A hundredth of a point of slack: a column as wide as its text, placed at an offset, must not cut it.
    width += 0.01;
    if (text_width(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("…");
    const QVector<uint> points = text.toUcs4();
    // The longest head that fits with the ellipsis, found by halving (widths grow with the head's length).
    int low = 0;
    int high = points.size() - 1;
    QString best;
    bool any = false;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const QString head = QString::fromUcs4(points.constData(), middle).trimmed() + ellipsis;
        if (text_width(head) <= width) {
            best = head;
            any = true;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return any ? best : QString();
}

void PdfCanvas::set_fill_color(double red, double green, double blue)
{
    if (!painter_)
        return;
    painter_->setPen(QPen(QColor::fromRgbF(red, green, blue)));
}

void PdfCanvas::draw_text_at(const QPointF& start, const QString& text)
{
    if (!drawing())
        return;
    // Word by word, each at its place on the line: the writer maps a blank glyph back to a tab character
    // for readers, whereas a gap between words reads back as a blank.
    const QFontMetricsF& metrics = *metrics_;
    int from = 0;
    while (from < text.size()) {
        int to = text.indexOf(QLatin1Char(' '), from);
        if (to < 0)
            to = text.size();
        if (to > from)
            painter_->drawText(start + QPointF(metrics.horizontalAdvance(text.left(from)), 0),
                               text.mid(from, to - from));
        from = to + 1;
    }
}

void PdfCanvas::draw_string(double x, double y, const QString& text)
{
    draw_text_at(to_device(x, y), text);
}

void PdfCanvas::draw_right_string(double x, double y, const QString& text)
{
    if (!drawing())
        return;
    draw_text_at(to_device(x, y) - QPointF(text_width(text) * scale_, 0), text);
}

void PdfCanvas::line(double x1, double y1, double x2, double y2)
{
    if (!drawing())
        return;
    const QPen text_pen = painter_->pen();
    painter_->setPen(QPen(Qt::black, line_width_ * scale_, Qt::SolidLine, Qt::FlatCap));
    painter_->drawLine(to_device(x1, y1), to_device(x2, y2));
    painter_->setPen(text_pen);
}

void PdfCanvas::show_page()
{
    const bool was_drawing = drawing();
    ++page_number_;
    if (!was_drawing || !drawing())
        return;
    if (printer_ ? !printer_->newPage() : !writer_->newPage())
        fail(QStringLiteral("Не удалось начать новую страницу PDF"));
}

void PdfCanvas::save()
{
    if (printer_) {
        if (!painter_->end() || printer_->printerState() == QPrinter::Error)
            fail(QStringLiteral("ошибка принтера"));
        return;
    }
    if (!painter_)
        fail(QStringLiteral("Документ PDF без файла не сохраняется"));
    if (!painter_->end())
        fail(QStringLiteral("Не удалось завершить документ PDF %1").arg(path_));
    painter_.reset();
    writer_.reset();
    QByteArray pdf = buffer_.data();
    tag_subset_fonts(pdf);
    errno = 0;
    if (file_.write(pdf) != pdf.size() || !file_.commit()) {
        const int error_number = errno;
        fail(QStringLiteral("Не удалось сохранить файл %1: %2")
                 .arg(QFileInfo(path_).absoluteFilePath(), file_reason(error_number, file_)));
    }
}

} // namespace pdf_reports
