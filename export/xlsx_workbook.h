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

    // Renames the current (last added) sheet.
    void set_title(const QString& title);
    // Adds a sheet at the end; it becomes the current sheet.
    void add_sheet(const QString& title);
    // Appends one row to the current sheet: a number (int, double, ...) becomes a number cell, a text a
    // text cell, an invalid or null QVariant an empty cell. An empty list appends an empty row.
    void append_row(const QVariantList& cells);

    // Writes the workbook to path (created or replaced). Throws std::runtime_error carrying the writer's
    // own reason when it fails.
    void save(const QString& path) const;

private:
    struct Sheet
    {
        QString title;
        QList<QVariantList> rows;
    };
    QList<Sheet> sheets_;
};
