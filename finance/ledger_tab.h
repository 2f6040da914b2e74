// What the ledger tabs share (incomes, expenses, taxes, infrastructure expenses): the filter box with its
// date range and "Все" lists, the button row and the rows of the table. Their add / edit / delete actions
// are the record tabs' own (record_tab::Actions).
#pragma once

#include "store/record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ledger_tab {

// The filter widgets of one ledger tab; the lists are absent where the ledger has none.
struct Filters
{
    QDateEdit* start = nullptr;
    QDateEdit* end = nullptr;
    QComboBox* category = nullptr;
    QComboBox* vehicle = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* clear = nullptr;

    QString start_text() const;
    QString end_text() const;
    // The category list's text; "Все" (or an empty name) asks for no condition in the store.
    QString category_text() const;
    // The chosen vehicle's id, or no value for "Все".
    QVariant vehicle_id() const;
    // Today minus one month to today, and every list back on its first item.
    void reset() const;
};

// Group box "Фильтры": "С:" / "По:" in the first row; "Категория:", "ТС:", "Применить", "Очистить" in the second.
// The widgets are named {prefix}_start_date, {prefix}_end_date, {prefix}_category_filter, {prefix}_vehicle_filter.
QGroupBox* make_filter_box(const QString& prefix, const QStringList& categories_with_all, const QList<Record>& vehicles,
                           Filters& out);
// Group box "Фильтры по дате": the two dates with "Применить" and "Очистить" in one row.
QGroupBox* make_date_filter_box(const QString& prefix, Filters& out);

struct Buttons
{
    QPushButton* add = nullptr;
    QPushButton* edit = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* refresh = nullptr;
};
// The row "{add_text}", "✏️ Редактировать", "🗑️ Удалить", "🔄 Обновить", then a
// stretch.
QHBoxLayout* make_buttons(const QString& add_text, const QString& tooltip, Buttons& out);

// How many rows a ledger tab lists: the latest `limit` of the period, until "Показать все" asks for every
// row; applying or clearing the filters goes back to the latest ones. When rows are left out it says so
// ("показаны 100 последних из 1 046") beside its button; otherwise it is hidden.
class RowLimit : public QWidget
{
    Q_OBJECT
public:
    // The note and the button are named {prefix}_rows_note and {prefix}_show_all.
    RowLimit(const QString& prefix, int limit, QWidget* parent = nullptr);

    // The limit to hand to the store: 0 for every row.
    int limit() const { return all_ ? 0 : limit_; }
    // Whether a listing of this many rows may have left rows out (it reached the limit): only then do the
    // tab's figures need a count of their own from the store.
    bool may_cut(int listed) const { return limit() > 0 && listed >= limit(); }
    // After a listing: shown rows against the rows the filters select.
    void update(int shown, qint64 selected);
    // "показаны {shown} последних из {selected}", or empty text when nothing is left out.
    static QString note(int shown, qint64 selected);

public slots:
    // Back to the latest rows (the filters were applied or cleared).
    void reset() { all_ = false; }

signals:
    // "Показать все" was pressed: the tab lists its rows again, all of them.
    void show_all_requested();

private:
    int limit_;
    bool all_ = false;
    QLabel* note_;
    QPushButton* show_all_;
};

// The cells of one ledger row: ID, the stored date text, the ledger's own columns, the amount as money,
// the description.
QStringList entry_cells(const Record& entry, const QStringList& own_columns);
// Puts the rows into the table (the count set first), then fits the columns and hides "ID".
void fill_table(QTableWidget* table, const QList<QStringList>& rows);

} // namespace ledger_tab
