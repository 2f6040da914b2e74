// Reading a generated PDF back through MuPDF's structured text.
#include "support/pdf_text_reader.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Plain data gathered inside the MuPDF calls (no C++ objects with destructors under fz_try).
struct RawChar
{
    int c;
    float x0, x1, y0, y1, origin_x, origin_y, size;
    unsigned color;
    const char* font;
};

// A subset font's embedded name starts with six letters and a plus: "ABCDEF+Arial" has its plus at
// index 6 and becomes "Arial". A plus at another position belongs to the name and stays; a null
// name gives an empty string.
QString font_name(const char* name)
{
    QString text = QString::fromUtf8(name ? name : "");
    const int plus = text.indexOf(QLatin1Char('+'));
    return plus == 6 ? text.mid(plus + 1) : text;
}

// Makes one run of the half-open range from..to, which must already be sorted left to right; an
// empty range adds nothing. Size, font and colour come from the first character, so a run that
// mixes styles reports how it begins.
void add_run(PdfPage& page, const std::vector<RawChar>& chars, size_t from, size_t to, double height)
{
    if (from >= to)
        return;
    PdfTextRun run;
    for (size_t i = from; i < to; ++i) {
        // A blank drawn as a gap rather than a glyph still reads as a blank.
        if (i > from && chars[i].c != ' ' && chars[i - 1].c != ' '
            && chars[i].x0 - chars[i - 1].x1 > 0.2 * chars[i].size)
            run.text += QLatin1Char(' ');
        const uint code = static_cast<uint>(chars[i].c);
        run.text += QString::fromUcs4(&code, 1);
    }
    run.left = chars[from].x0;
    run.right = chars[to - 1].x1;
    // MuPDF's y grows downwards from the top, the run's baseline upwards from the bottom: on a
    // page 842 high, an origin at 100 gives 742.
    run.baseline = height - chars[from].origin_y;
    run.size = chars[from].size;
    run.font = font_name(chars[from].font);
    run.color = chars[from].color;
    page.runs << run;
}

} // namespace

QStringList PdfPage::texts() const
{
    QList<PdfTextRun> sorted = runs;
    // A larger baseline is higher on the page and comes first. Baselines up to half a point apart,
    // such as 700.0 and 700.3, count as one line and are ordered by their left edge.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PdfTextRun& a, const PdfTextRun& b) {
        if (std::fabs(a.baseline - b.baseline) > 0.5)
            return a.baseline > b.baseline;
        return a.left < b.left;
    });
    QStringList out;
    for (const PdfTextRun& run : sorted)
        out << run.text;
    return out;
}

// The pointer leads into runs, so it holds only as long as this page and its list stay unchanged.
const PdfTextRun* PdfPage::find(const QString& text) const
{
    for (const PdfTextRun& run : runs) {
        if (run.text == text)
            return &run;
    }
    return nullptr;
}

PdfText read_pdf_text(const QString& path)
{
    PdfText result;
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx) {
        result.error = QStringLiteral("no MuPDF context");
        return result;
    }
    const QByteArray file = path.toUtf8();
    // fz_try is built on setjmp: a local changed inside it and read after a jump needs volatile,
    // or its value is undefined.
    fz_document* volatile doc = nullptr;
    fz_stext_page* volatile text = nullptr;
    // Declared outside the fz_try blocks, because a jump out of one would skip the vector's
    // destructor.
    std::vector<RawChar> chars;
    bool failed = false;
    volatile int page_count = 0;
    fz_try(ctx)
    {
        // Has to come before the opening: without registered handlers MuPDF recognises no document
        // format.
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, file.constData());
        page_count = fz_count_pages(ctx, doc);
    }
    fz_catch(ctx)
    {
        failed = true;
    }
    if (failed) {
        // The message belongs to the context, so it is copied before the context is dropped. The
        // document is still null if the opening itself failed, which the drop accepts.
        result.error = QString::fromUtf8(fz_caught_message(ctx));
        fz_drop_document(ctx, doc);
        fz_drop_context(ctx);
        return result;
    }
    for (volatile int number = 0; number < page_count && !failed; number = number + 1) {
        fz_rect bounds {};
        fz_stext_options options {};
        // MuPDF puts in no blanks of its own for gaps, which leaves that decision to add_run().
        options.flags = FZ_STEXT_INHIBIT_SPACES | FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_PRESERVE_SPANS;
        chars.clear();
        fz_try(ctx)
        {
            fz_page* page = fz_load_page(ctx, doc, number);
            bounds = fz_bound_page(ctx, page);
            fz_drop_page(ctx, page);
            text = fz_new_stext_page_from_page_number(ctx, doc, number, &options);
        }
        fz_catch(ctx)
        {
            failed = true;
        }
        if (failed) {
            result.error = QString::fromUtf8(fz_caught_message(ctx));
            // Pages read before the failing one stay in the result beside the error, and the
            // cleanup after the loop still runs.
            break;
        }
        // Walking the structure allocates nothing of MuPDF's: plain loops outside fz_try.
        for (fz_stext_block* block = text->first_block; block; block = block->next) {
            if (block->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
                for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                    const fz_rect box = fz_rect_from_quad(ch->quad);
                    chars.push_back(RawChar {ch->c, box.x0, box.x1, box.y0, box.y1, ch->origin.x, ch->origin.y,
                                             ch->size, static_cast<unsigned>(ch->color),
                                             ch->font ? ch->font->name : nullptr});
                }
            }
        }
        PdfPage page;
        const double height = bounds.y1 - bounds.y0;
        page.size = QSizeF(bounds.x1 - bounds.x0, height);
        for (const RawChar& ch : chars)
            page.boxes << PdfCharBox {static_cast<uint>(ch.c), ch.x0, ch.x1, height - ch.y1, height - ch.y0};
        // Each drawn text may come as a line of its own: gather the characters by baseline, left to right.
        std::stable_sort(chars.begin(), chars.end(), [](const RawChar& a, const RawChar& b) {
            if (std::fabs(a.origin_y - b.origin_y) > 0.3)
                return a.origin_y < b.origin_y;
            return a.x0 < b.x0;
        });
        size_t from = 0;
        // The step at i == size closes the last run, and the short circuit keeps chars[size] from
        // being read. At size 10 a gap over 4.5 points starts a new run, while one of 3 stays
        // inside and add_run() writes it as a blank.
        for (size_t i = 1; i <= chars.size(); ++i) {
            const bool apart = i == chars.size() || std::fabs(chars[i].origin_y - chars[i - 1].origin_y) > 0.3
                || chars[i].x0 - chars[i - 1].x1 > 0.45 * chars[i - 1].size;
            if (apart) {
                add_run(page, chars, from, i, height);
                from = i;
            }
        }
        // Blanks alone are no text of their own.
        for (int i = page.runs.size() - 1; i >= 0; --i) {
            // Going backwards keeps the indexes still to be visited valid after a removal.
            if (page.runs[i].text.trimmed().isEmpty())
                page.runs.removeAt(i);
        }
        result.pages << page;
        // The font names in chars point into fonts this page holds, so it is dropped only after
        // add_run() has copied them.
        fz_drop_stext_page(ctx, text);
        // Null again, so the drop after the loop cannot free the same page twice.
        text = nullptr;
    }
    fz_drop_stext_page(ctx, text);
    fz_drop_document(ctx, doc);
    fz_drop_context(ctx);
    return result;
}
