// The shape every record tab shares, written once: tables with a hidden "ID" column, button rows,
// the filter date range, vehicle lists, selection, the delete confirmation and the add / edit / delete
// actions with their reload chain and status line.
#pragma once

#include "store/record.h"

#include <QDate>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class DatabaseManager;
class MainWindow;
class QBoxLayout;
class QComboBox;
class QDateEdit;
class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace record_tab {

// The delegate of the record tables and the overview's lists. Fitting a column asks the size of up to a
// thousand of its cells, and each answer lays the text out anew (shaping, line breaking), while a column of
// dates, plates or statuses holds the same few texts over and over. While fit_columns() runs, a text cell
// without a font, icon, check box or size of its own takes the size computed for the first cell with the
// same text and alignment in that pass, or in the fit before it (a refill mostly shows the texts it showed):
// the same style option and the same text give the same size, so the widths come out exactly as Qt's own fit
// makes them. Outside a fit every size is computed as usual.
class FittingDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The view's resizeColumnsToContents(), with the sizes of repeated texts computed once.
    void fit_columns(QTableView* view);

private:
    // A cell's text, its alignment (or what stands for none, or for a null text) and the width of the
    // option's rectangle, which bounds a wrapped text.
    struct SizeKey
    {
        QString text;
        int alignment;
        int width;
        bool operator==(const SizeKey& other) const
        {
            return text == other.text && alignment == other.alignment && width == other.width;
        }
        friend uint qHash(const SizeKey& key, uint seed = 0)
        {
            return qHash(key.text, seed) ^ uint(key.alignment) ^ uint(key.width) << 8;
        }
    };

    // The size the style gives a plain text cell, when the text sits on one line: from the font's metrics,
    // without the style's line breaking. False for a text the style must lay out itself.
    bool measure_one_line(const QStyleOptionViewItem& option, const QString& text, QSize* size) const;

    bool fitting_ = false;
    // The view being fitted, with its style and resolution read once for the fit.
    const QWidget* fitted_view_ = nullptr;
    const QStyle* fit_style_ = nullptr;
    int fit_dpi_ = 0;
    // The sizes of this fit, and those of the last one.
    mutable QHash<SizeKey, QSize> sizes_;
    mutable QHash<SizeKey, QSize> previous_sizes_;
    // The option those sizes were computed for.
    mutable QFont font_;
    mutable QStyleOptionViewItem::ViewItemFeatures features_;
    mutable QSize decoration_size_;
    mutable QStyleOptionViewItem::Position decoration_position_ = QStyleOptionViewItem::Left;
    mutable Qt::TextElideMode elide_mode_ = Qt::ElideNone;
    mutable const QStyle* style_ = nullptr;
    mutable int dpi_ = 0;
    // The metrics of the font last measured in.
    mutable std::optional<QFontMetricsF> metrics_;
    mutable QFont metrics_font_;
};

// Fits the view's columns to their contents (through its FittingDelegate when it has one).
void fit_columns(QTableView* view);

// A read-only table with these headers: whole-row selection, alternating colours, last column stretched.
QTableWidget* make_table(const QStringList& headers, const QString& object_name, QWidget* parent = nullptr);
// A double-click on a row runs the tab's edit action (the same as its "✏️ Редактировать") on that row.
void edit_on_double_click(MainWindow* window, QTableWidget* table, void (MainWindow::*edit)());
// After a fill: columns fitted to their contents, the "ID" column (0) hidden, the last column stretched.
// In a window on screen, a table not shown (on another tab) is fitted when it is next shown.
void finish_fill(QTableWidget* table);

// One fill of a table: the row count set, then the cells written (set_cell), then finish(). While the
// cells are written the table's model keeps each change to itself (every change it announces goes to
// the view and the table's item signals, which for thousands of cells costs as much as reading them);
// finish() announces all the table's cells as changed at once, then runs finish_fill(). A fill left
// without finish() (a failure on the way) still makes its announcement, without the fit.
class Fill
{
public:
    Fill(QTableWidget* table, int rows);
    ~Fill();
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;

    void finish();

private:
    void announce();

    QTableWidget* table_;
    bool was_blocked_;
    bool suspended_sorting_;
    bool announced_ = false;
};

// A cell with this text that cannot be edited in place.
void set_cell(QTableWidget* table, int row, int column, const QString& text);
// The id in column 0 of the current row, or nothing when no row is current or the current row is not
// selected (the view made it current by itself, not the user).
std::optional<qint64> current_id(const QTableWidget* table);
// The text of a column of the current row (empty when there is none).
QString current_text(const QTableWidget* table, int column);

// A button appended to a row of buttons; the tooltip is set when given.
QPushButton* add_button(QBoxLayout* row, const QString& text, const QString& tooltip = QString());

// The tab's "🔍" search field, appended to a row (its button row): Enter reloads the tab, which hands the
// text to the store, where it filters the rows in SQL together with the tab's other filters.
QLineEdit* add_search_field(QBoxLayout* row, const QString& object_name, MainWindow* window,
                            void (MainWindow::*refresh)());
// Empties the search field without the reload its emptying runs ("Очистить" reloads once itself).
void clear_search(QLineEdit* field);
// The search field's text, trimmed (empty for no field).
QString search_text(const QLineEdit* field);

// The start of a filter period: today minus one calendar month.
QDate default_period_start();
// The program's date field (DateField): calendar pop-up, typed separators and Tab as people use them.
QDateEdit* make_date_edit(const QDate& date, const QString& object_name = QString(), QWidget* parent = nullptr);

// A vehicle filter: first item all_text with no data, then each vehicle's plate with its id as data.
void fill_vehicle_filter(QComboBox* combo, const QList<Record>& vehicles, const QString& all_text);
// A vehicle picker of a dialog: first item none_text with no data, then "{plate} - {brand} {model}".
void fill_vehicle_picker(QComboBox* combo, const QList<Record>& vehicles, const QString& none_text);
// The label of a vehicle in pickers: "{plate} - {brand} {model}".
QString vehicle_label(const Record& vehicle);
// Shows a record's stored vehicle in its dialog's picker. A vehicle no longer active is not listed: the
// picker stays on its first item, and as long as the user leaves it there the stored vehicle is kept.
void select_stored_vehicle(QComboBox* picker, const QVariant& stored_vehicle_id);
// The picker's vehicle in the field map handed to the store: the chosen vehicle's id; no value (NULL)
// when the user moved the picker to its first item for a record that had a vehicle, so a wrong link can
// be undone; and no vehicle_id at all when the record had none, or keeps a vehicle no longer listed.
void put_chosen_vehicle(const QComboBox* picker, FieldMap& fields);
// Selects the item whose data equals the value; false (and nothing changed) when none has it.
bool select_by_data(QComboBox* combo, const QVariant& data);
// Selects the item whose text equals the text exactly; false (and nothing changed) when none has it.
bool select_by_text(QComboBox* combo, const QString& text);
// The current item's data; no value for an item without data.
QVariant current_data(const QComboBox* combo);

// Asks "Подтверждение удаления" with Yes and No; true only for Yes.
bool confirm_delete(QWidget* parent, const QString& question);
// "{question_start} {cell}?" with the cell of that column of the current row exactly as the table shows it.
std::function<QString()> cell_question(const QTableWidget* table, int column, const QString& question_start);

// The add / edit / delete actions of one record tab. Without a current row, edit and delete show "Ошибка"
// with the tab's "Выберите …" text; a rejected dialog or a No to the confirmation changes nothing; each
// successful change runs the tab's reload chain, then confirms in the status bar. A failing store call
// goes on to the window's guard, with nothing reloaded, except for a row another seat deleted first: the
// tab reloads, then the guard says "Запись уже удалена".
struct Actions
{
    using DialogFactory = std::function<std::unique_ptr<QDialog>(std::optional<qint64>)>;

    struct Texts
    {
        QString pick_for_edit;
        QString pick_for_delete;
        QString added;
        QString updated;
        QString removed;
    };

    MainWindow* window = nullptr;
    QTableWidget* table = nullptr;
    // The tab's dialog: no id for a new record, else the record to edit.
    DialogFactory make_dialog;
    // Everything a change of this kind of record shows, in order: the tab itself, the other tabs and lists
    // that show it, and the overview where the kind counts there.
    std::function<void()> reload;
    std::function<void(qint64)> remove_record;
    // The confirmation question for the current row.
    std::function<QString()> delete_question;
    Texts texts;

    void add() const;
    void edit() const;
    void remove() const;

private:
    // The current row's id; without one, "Ошибка" with the pick text and no id.
    std::optional<qint64> picked(const QString& pick_text) const;
    void run_dialog(std::optional<qint64> id, const QString& status) const;
    void after_change(const QString& status) const;
};

// The factory of a record dialog made as Dialog(db, parent, id), the way every record dialog is.
template<typename Dialog> Actions::DialogFactory dialog_of(DatabaseManager* db, QWidget* parent)
{
    return [db, parent](std::optional<qint64> id) { return std::unique_ptr<QDialog>(new Dialog(db, parent, id)); };
}

} // namespace record_tab
