// XlsxWorkbook: the small workbook writer the exports use. Sheets and their rows are kept in memory
// and written in one go by save(), so a workbook is either written whole or not at all.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <stdexcept>

// A failure to write the workbook: what() is the reason in the user's words (Russian), library_text the
// writer's own message, for the log.
class XlsxError : public std::runtime_error
{
public:
    XlsxError(const QString& reason, const QString& library_text);
    QString library_text() const { return library_text_; }

private:
    QString library_text_;
};

class XlsxWorkbook
{
public:
    // The most characters a cell holds; a longer text is cut to it, its last character "…".
    static constexpr int kMaxCellChars = 32767;

    // A new workbook with its first sheet, titled first_sheet_title.
    explicit XlsxWorkbook(const QString& first_sheet_title);

    // Renames the current sheet (the last added, unless another was selected).
    void set_title(const QString& title);
    // Adds a sheet at the end; it becomes the current sheet.
    void add_sheet(const QString& title);
    // Makes the sheet at index (0 is the first) the current one; throws std::out_of_range when there is none.
    void select_sheet(int index);
    // Appends one row to the current sheet: a number (int, double, ...) becomes a number cell, a text a
    // text cell, an invalid or null QVariant an empty cell. An empty list appends an empty row.
    // A bool becomes a boolean cell; a QDate or QDateTime is written as its text ("yyyy-MM-dd",
    // "yyyy-MM-dd HH:mm:ss"), never as a spreadsheet date; an empty text leaves the cell empty.
    // A text longer than a cell holds is cut (see kMaxCellChars) and counted.
    void append_row(const QVariantList& cells);
    // How many texts were cut to fit their cells.
    int cut_cells() const { return cut_cells_; }

    // Writes the workbook to path (created or replaced). Throws XlsxError when it fails (bad sheet name,
    // folder missing or not writable, ...); the file that was at path then stays as it was, and no
    // temporary file is left behind.
    void save(const QString& path) const;

private:
    struct Sheet
    {
        QString title;
        QList<QVariantList> rows;
    };
    QList<Sheet> sheets_;
    int current_ = 0;
    int cut_cells_ = 0;
};
