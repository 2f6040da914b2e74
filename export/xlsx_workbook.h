// XlsxWorkbook: the small workbook writer the exports use. Sheets and their rows are kept in memory
// and written in one go by save(), so a workbook is either written whole or not at all.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

class XlsxWorkbook
{
public:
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
    void append_row(const QVariantList& cells);

    // Writes the workbook to path (created or replaced). Throws std::runtime_error carrying the writer's
    // own reason when it fails (bad sheet name, text over a cell's limit, folder not writable, ...); the
    // file that was at path then stays as it was, and no temporary file is left behind.
    void save(const QString& path) const;

private:
    struct Sheet
    {
        QString title;
        QList<QVariantList> rows;
    };
    QList<Sheet> sheets_;
    int current_ = 0;
};
