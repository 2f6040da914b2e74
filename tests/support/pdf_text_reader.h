// Reading a generated PDF back: every text run of every page with its position, through MuPDF's
// structured text (character boxes), so tests can check what was drawn where.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

struct PdfTextRun
{
    QString text;
    double left = 0; // x of the first character's box, points from the left edge
    double right = 0; // x of the last character's box end
    double baseline = 0; // points from the bottom edge
    double size = 0; // font size in points
    QString font; // the font's name as embedded (subset prefix removed)
    unsigned color = 0; // sRGB, 0xRRGGBB
};

// The box of one drawn character, points from the left and bottom edges.
struct PdfCharBox
{
    uint c = 0;
    double left = 0, right = 0, bottom = 0, top = 0;
};

struct PdfPage
{
    QSizeF size; // points
    QList<PdfTextRun> runs;
    QList<PdfCharBox> boxes; // every character, in drawing order
    // The texts of the page in reading order: top to bottom, then left to right.
    QStringList texts() const;
    // The first run whose text equals text, or nullptr.
    const PdfTextRun* find(const QString& text) const;
};

struct PdfText
{
    QString error; // empty when the file was read
    QList<PdfPage> pages;
};

// Characters on one baseline form one run; runs are split where two characters stand further apart
// than a blank would.
PdfText read_pdf_text(const QString& path);
