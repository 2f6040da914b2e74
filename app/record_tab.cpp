// The shape every record tab shares.
#include "app/record_tab.h"

#include "app/date_field.h"
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "store/clock.h"
#include "store/connection.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QtMath>

namespace record_tab {

namespace {
// The number a cell shows ("1 234,56 ₽", "138 000", "15 %", "-2 500,00 ₽"), or nothing for other text.
std::optional<double> sort_number(QString text)
{
    text = text.trimmed();
    for (const QString& unit : {QStringLiteral("₽"), QStringLiteral("км"), QStringLiteral("%")}) {
        if (text.endsWith(unit))
            text.chop(unit.size());
        if (text.startsWith(unit))
            text.remove(0, unit.size());
    }
    text.remove(QLatin1Char(' '));
    text.remove(QChar(0x00A0));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A cell made by set_cell(). As long as nothing but its text has been set on it (no colour, font,
// alignment, check box...) and its flags are still read-only, a refill writes the new text into it
// instead of deleting it and creating another one: an unchanged text then costs the view nothing.
class TextCell : public QTableWidgetItem
{
public:
    // The item type that marks these cells: telling them from other items by type() costs a compare,
    // where a dynamic_cast walks the type information of every item of a fill and a fit.
    static constexpr int kType = QTableWidgetItem::UserType + 0x4b56;

    explicit TextCell(const QString& text)
        : QTableWidgetItem(text, kType)
    {
        setFlags(flags() & ~Qt::ItemIsEditable);
        read_only_ = flags();
    }

    void setData(int role, const QVariant& value) override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            text_only_ = false;
        QTableWidgetItem::setData(role, value);
    }

    // Nothing but the text set, and still read-only: the cell shows its text as a plain new cell would.
    bool plain() const { return text_only_ && flags() == read_only_; }

    // The item as a cell of set_cell(), or null for any other item (or none).
    static TextCell* of(QTableWidgetItem* item)
    {
        return item && item->type() == kType ? static_cast<TextCell*>(item) : nullptr;
    }

    // Whether this cell, given the text, ends up the same as a new one made with that text.
    bool takes(const QString& text) const
    {
        // The item compares the new text with the old one, and a null text equals an empty one; but a
        // null text shows nothing while an empty one is an empty line, which a fit measures apart.
        return plain() && text.isNull() == this->text().isNull();
    }

    // A click on a header sorts by value: money, mileage and counts as numbers (1 500,00 ₽ after
    // 999,00 ₽), before any text of the same column; dates ("yyyy-MM-dd") and other texts as text.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const std::optional<double> mine = sort_number(text());
        const std::optional<double> theirs = sort_number(other.text());
        if (mine && theirs)
            return *mine < *theirs;
        if (mine || theirs)
            return mine.has_value();
        return text() < other.text();
    }

private:
    Qt::ItemFlags read_only_;
    bool text_only_ = true;
};

// The advance of a one-line text in a font, shaped once for the whole program: the tabs show the same
// plates, dates, sums and names in several tables (a fifth of the texts a start fits to their columns).
// Measured with the metrics of that font, as the fit's own, so a text's width never depends on which
// table measured it first. Emptied when it grows past what a day of refills could need.
qreal shared_advance(const QFont& font, const QFontMetricsF& metrics, const QString& text)
{
    struct Advances
    {
        QFont font;
        QHash<QString, qreal> of_text;
    };
    // Kept until the process ends: a font released after the application object would reach into the
    // toolkit's font cache when it is already gone.
    static auto* advances = new Advances;
    constexpr int kMostTexts = 50000;
    if (advances->font != font || advances->of_text.size() >= kMostTexts) {
        advances->font = font;
        advances->of_text.clear();
    }
    const auto known = advances->of_text.constFind(text);
    if (known != advances->of_text.constEnd())
        return *known;
    const qreal width = metrics.horizontalAdvance(text);
    advances->of_text.insert(text, width);
    return width;
}

} // namespace

QSize FittingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!fitting_)
        return QStyledItemDelegate::sizeHint(option, index);
    // A plain cell of set_cell() holds its text and nothing else: no need to ask the model for each role.
    QString text;
    int alignment = -2;
    const auto* table = qobject_cast<const QTableWidget*>(option.widget);
    const auto* cell
        = table && index.model() == table->model() ? TextCell::of(table->item(index.row(), index.column())) : nullptr;
    if (cell && cell->plain()) {
        text = cell->text();
    } else {
        const QVariant display = index.data(Qt::DisplayRole);
        if (display.userType() != QMetaType::QString || index.data(Qt::FontRole).isValid()
            || index.data(Qt::DecorationRole).isValid() || index.data(Qt::CheckStateRole).isValid()
            || index.data(Qt::SizeHintRole).isValid())
            return QStyledItemDelegate::sizeHint(option, index);
        text = display.toString();
        if (const QVariant a = index.data(Qt::TextAlignmentRole); a.isValid())
            alignment = a.toInt();
    }
    // The sizes kept from the last fits hold for this option only: a new font, style or icon size, or
    // word wrap turned on or off, measures every text anew.
    const bool fitted_view = option.widget && option.widget == fitted_view_;
    const QStyle* style = fitted_view ? fit_style_ : option.widget ? option.widget->style() : nullptr;
    const int dpi = fitted_view ? fit_dpi_ : option.widget ? option.widget->logicalDpiY() : 0;
    if (option.font != font_ || option.features != features_ || option.decorationSize != decoration_size_
        || option.decorationPosition != decoration_position_ || option.textElideMode != elide_mode_ || style != style_
        || dpi != dpi_) {
        sizes_.clear();
        previous_sizes_.clear();
        font_ = option.font;
        features_ = option.features;
        decoration_size_ = option.decorationSize;
        decoration_position_ = option.decorationPosition;
        elide_mode_ = option.textElideMode;
        style_ = style;
        dpi_ = dpi;
    }
    // A null text shows nothing at all, an empty one an empty line: keep them apart.
    const SizeKey key {text, text.isNull() ? -1 : alignment, option.rect.width()};
    const auto known = sizes_.constFind(key);
    if (known != sizes_.constEnd())
        return *known;
    const auto earlier = previous_sizes_.constFind(key);
    QSize size;
    if (earlier != previous_sizes_.constEnd())
        size = *earlier;
    else if (!measure_one_line(option, text, &size))
        size = QStyledItemDelegate::sizeHint(option, index);
    sizes_.insert(key, size);
    return size;
}

bool FittingDelegate::measure_one_line(const QStyleOptionViewItem& option, const QString& text, QSize* size) const
{
    // The style lays the text out with line breaking to find its widest line. A text that stays on one
    // line is as wide as its advances, which the font's metrics give without the line breaking: the same
    // shaping, the same fonts. Breaks, tabs and invisible break points are left to the style.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x00AD || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || (c.unicode() >= 0x200B && c.unicode() <= 0x200F))
            return false;
    }
    if (!metrics_ || metrics_font_ != option.font) {
        metrics_.emplace(option.font);
        metrics_font_ = option.font;
    }
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, option.widget) + 1;
    const qreal width = shared_advance(option.font, *metrics_, text);
    // A wrapping view bounds the line by the cell's width: only a text well inside it stays on one line
    // whatever its last glyph's overhang; one near the bound is laid out as the style does.
    if ((option.features & QStyleOptionViewItem::WrapText) && option.rect.isValid()
        && width + metrics_->height() >= option.rect.width() - 2 * margin)
        return false;
    // The fit reads only the width; the height is the line's in the view's font.
    *size = QSize(qCeil(width) + 2 * margin, qCeil(metrics_->height()));
    return true;
}

void FittingDelegate::fit_columns(QTableView* view)
{
    fitting_ = true;
    // The style and resolution of the view stay the same for the whole fit: read them once.
    fitted_view_ = view;
    fit_style_ = view->style();
    fit_dpi_ = view->logicalDpiY();
    view->resizeColumnsToContents();
    fitting_ = false;
    fitted_view_ = nullptr;
    // A refill mostly shows the texts it showed before: the next fit takes their sizes from this one.
    // Only the texts of the last fit are kept, so the memory stays that of one table's texts.
    previous_sizes_ = std::move(sizes_);
    sizes_.clear();
}

void fit_columns(QTableView* view)
{
    if (auto* delegate = qobject_cast<FittingDelegate*>(view->itemDelegate()))
        delegate->fit_columns(view);
    else
        view->resizeColumnsToContents();
}

QTableWidget* make_table(const QStringList& headers, const QString& object_name, QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(object_name);
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A cell typed over in place would be stored nowhere: the tables only show, the dialogs edit.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setItemDelegate(new FittingDelegate(table));
    // A click on a header sorts by that column's values; until then the rows keep the store's order. The
    // sort arrow shows from the first click on: shown on every header it widens each column by its room.
    QHeaderView* header = table->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    header->setSortIndicatorShown(false);
    QObject::connect(header, &QHeaderView::sectionClicked, table, [header] { header->setSortIndicatorShown(true); });
    return table;
}

void edit_on_double_click(MainWindow* window, QTableWidget* table, void (MainWindow::*edit)())
{
    // The press before the double-click has made the row current, which is the row the edit action takes.
    QObject::connect(table, &QTableWidget::cellDoubleClicked, window,
                     [window, edit] { window->guarded([window, edit] { (window->*edit)(); }); });
}

namespace {

// Columns fitted to the cells, the last one stretched again.
void fit_now(QTableWidget* table)
{
    fit_columns(table);
    // Fitting the columns of a table on screen gives the last one its text's width too, and the header
    // stretches it again only at its next resize: stretch it now, so no gap opens at the right.
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    header->setStretchLastSection(true);
}

// The fit of a table filled while its tab is not on screen, made when the table is next shown (before it
// is painted). The window fills every tab at start-up and reloads several of them after a change; the
// user sees one tab at a time, and the widths of the cells come out the same when measured later.
class DeferredFit : public QObject
{
public:
    explicit DeferredFit(QTableWidget* table)
        : QObject(table)
        , table_(table)
    {
        table->installEventFilter(this);
    }

    static DeferredFit* of(QTableWidget* table)
    {
        for (QObject* child : table->children()) {
            if (auto* deferred = dynamic_cast<DeferredFit*>(child))
                return deferred;
        }
        return nullptr;
    }

    void set_pending(bool pending) { pending_ = pending; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (pending_ && watched == table_ && event->type() == QEvent::Show) {
            pending_ = false;
            fit_now(table_);
        }
        return false;
    }

private:
    QTableWidget* table_;
    bool pending_ = false;
};

} // namespace

void finish_fill(QTableWidget* table)
{
    // The "ID" column is hidden before the others are fitted: nobody sees its width.
    table->hideColumn(0);
    DeferredFit* deferred = DeferredFit::of(table);
    // A table of a window on screen whose tab is not shown is fitted when it is shown. A table that is not
    // part of a window on screen is fitted at once: whoever filled it may read its widths.
    if (table->window()->isVisible() && !table->isVisible()) {
        if (!deferred)
            deferred = new DeferredFit(table);
        deferred->set_pending(true);
        return;
    }
    if (deferred)
        deferred->set_pending(false);
    fit_now(table);
}

Fill::Fill(QTableWidget* table, int rows)
    : table_(table)
{
    // Each row is written whole before the table sorts again: with a column sorted by, every cell written
    // into it would move its row at once. Before the user has chosen a column (the indicator at -1) no
    // cell moves a row, so sorting stays on: turning it on again would rebuild the whole table only to
    // keep the order it has (for the 2 000 rows of a tab, as long as writing them).
    suspended_sorting_ = table_->isSortingEnabled() && table_->horizontalHeader()->sortIndicatorSection() >= 0;
    if (suspended_sorting_)
        table_->setSortingEnabled(false);
    table_->setRowCount(rows);
    was_blocked_ = table_->model()->blockSignals(true);
}

Fill::~Fill()
{
    announce();
}

void Fill::announce()
{
    if (announced_)
        return;
    announced_ = true;
    QAbstractItemModel* model = table_->model();
    model->blockSignals(was_blocked_);
    if (!was_blocked_ && model->rowCount() > 0 && model->columnCount() > 0)
        emit model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, model->columnCount() - 1));
    // Sorted again by the column and direction the user chose last.
    if (suspended_sorting_) {
        QHeaderView* header = table_->horizontalHeader();
        const bool arrow_shown = header->isSortIndicatorShown();
        table_->setSortingEnabled(true);
        header->setSortIndicatorShown(arrow_shown);
    }
}

void Fill::finish()
{
    announce();
    finish_fill(table_);
}

void set_cell(QTableWidget* table, int row, int column, const QString& text)
{
    if (auto* cell = TextCell::of(table->item(row, column)); cell && cell->takes(text)) {
        cell->setText(text);
        return;
    }
    table->setItem(row, column, new TextCell(text));
}

namespace {
// The current row when the user picked it: it is also selected. A row the view made current by itself
// (on focus, after a refill) shows only a faint frame; edit and delete never act on it.
int picked_row(const QTableWidget* table)
{
    const int row = table->currentRow();
    if (row < 0 || !table->selectionModel() || !table->selectionModel()->isSelected(table->currentIndex()))
        return -1;
    return row;
}
} // namespace

std::optional<qint64> current_id(const QTableWidget* table)
{
    const int row = picked_row(table);
    if (row < 0)
        return std::nullopt;
    const QTableWidgetItem* item = table->item(row, 0);
    if (!item)
        return std::nullopt;
    bool ok = false;
    const qint64 id = item->text().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}

QString current_text(const QTableWidget* table, int column)
{
    const int row = picked_row(table);
    if (row < 0)
        return QString();
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

QPushButton* add_button(QBoxLayout* row, const QString& text, const QString& tooltip)
{
    auto* button = new QPushButton(text);
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    row->addWidget(button);
    return button;
}

QLineEdit* add_search_field(QBoxLayout* row, const QString& object_name, MainWindow* window,
                            void (MainWindow::*refresh)())
{
    auto* field = new QLineEdit;
    field->setObjectName(object_name);
    field->setPlaceholderText(QStringLiteral("🔍 Поиск"));
    field->setToolTip(QStringLiteral("Найти записи с этим текстом (госномер, имя, категория, описание): Enter"));
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(200);
    row->addWidget(field);
    QObject::connect(field, &QLineEdit::returnPressed, window,
                     [window, refresh] { window->guarded([window, refresh] { (window->*refresh)(); }); });
    // Clearing the field with its button lists every row again.
    QObject::connect(field, &QLineEdit::textChanged, window, [window, refresh](const QString& text) {
        if (text.isEmpty())
            window->guarded([window, refresh] { (window->*refresh)(); });
    });
    return field;
}

void clear_search(QLineEdit* field)
{
    if (!field)
        return;
    const QSignalBlocker quiet(field);
    field->clear();
}

QString search_text(const QLineEdit* field)
{
    return field ? field->text().trimmed() : QString();
}

QDate default_period_start()
{
    return clock_seam::today().addMonths(-1);
}

QDateEdit* make_date_edit(const QDate& date, const QString& object_name, QWidget* parent)
{
    auto* edit = new DateField(date, parent);
    if (!object_name.isEmpty())
        edit->setObjectName(object_name);
    return edit;
}

void fill_vehicle_filter(QComboBox* combo, const QList<Record>& vehicles, const QString& all_text)
{
    combo->clear();
    combo->addItem(all_text);
    for (const Record& v : vehicles)
        combo->addItem(v.text(QStringLiteral("license_plate")), v.value(QStringLiteral("id")));
}

QString vehicle_label(const Record& vehicle)
{
    return QStringLiteral("%1 - %2 %3")
        .arg(vehicle.text(QStringLiteral("license_plate")), vehicle.text(QStringLiteral("brand")),
             vehicle.text(QStringLiteral("model")));
}

void fill_vehicle_picker(QComboBox* combo, const QList<Record>& vehicles, const QString& none_text)
{
    combo->clear();
    combo->addItem(none_text);
    for (const Record& v : vehicles)
        combo->addItem(vehicle_label(v), v.value(QStringLiteral("id")));
}

bool select_by_data(QComboBox* combo, const QVariant& data)
{
    if (is_no_value(data))
        return false;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant item = combo->itemData(i);
        if (!is_no_value(item) && item.toLongLong() == data.toLongLong() && item.toString() == data.toString()) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

namespace {
// The record's stored vehicle, and whether the picker still keeps one it cannot show.
const char* const kStoredVehicle = "korvella_stored_vehicle_id";
const char* const kKeepsStoredVehicle = "korvella_keeps_stored_vehicle";
} // namespace

void select_stored_vehicle(QComboBox* picker, const QVariant& stored_vehicle_id)
{
    if (is_no_value(stored_vehicle_id))
        return;
    picker->setProperty(kStoredVehicle, stored_vehicle_id);
    if (select_by_data(picker, stored_vehicle_id))
        return;
    picker->setProperty(kKeepsStoredVehicle, true);
    QObject::connect(picker, QOverload<int>::of(&QComboBox::currentIndexChanged), picker,
                     [picker] { picker->setProperty(kKeepsStoredVehicle, false); });
}

void put_chosen_vehicle(const QComboBox* picker, FieldMap& fields)
{
    const QVariant chosen = current_data(picker);
    if (!is_no_value(chosen))
        fields.set(QStringLiteral("vehicle_id"), chosen);
    else if (picker->property(kStoredVehicle).isValid() && !picker->property(kKeepsStoredVehicle).toBool())
        fields.set(QStringLiteral("vehicle_id"), QVariant());
}

bool select_by_text(QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

QVariant current_data(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? QVariant() : combo->currentData();
}

bool confirm_delete(QWidget* parent, const QString& question)
{
    return ui::warning(parent, QStringLiteral("Подтверждение удаления"), question, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

std::function<QString()> cell_question(const QTableWidget* table, int column, const QString& question_start)
{
    return [table, column, question_start] {
        return QStringLiteral("%1 %2?").arg(question_start, current_text(table, column));
    };
}

void Actions::add() const
{
    run_dialog(std::nullopt, texts.added);
}

void Actions::edit() const
{
    if (const std::optional<qint64> id = picked(texts.pick_for_edit))
        run_dialog(id, texts.updated);
}

void Actions::remove() const
{
    const std::optional<qint64> id = picked(texts.pick_for_delete);
    if (!id || !confirm_delete(window, delete_question()))
        return;
    try {
        remove_record(*id);
    } catch (const RowGone&) {
        // Another seat deleted it first: the tab shows that before the window's guard says so.
        reload();
        throw;
    }
    after_change(texts.removed);
}

std::optional<qint64> Actions::picked(const QString& pick_text) const
{
    const std::optional<qint64> id = current_id(table);
    if (!id)
        ui::warning(window, QStringLiteral("Ошибка"), pick_text);
    return id;
}

void Actions::run_dialog(std::optional<qint64> id, const QString& status) const
{
    std::unique_ptr<QDialog> dialog = make_dialog(id);
    if (ui::exec_dialog(*dialog) == QDialog::Accepted)
        after_change(status);
}

void Actions::after_change(const QString& status) const
{
    reload();
    window->show_status(status);
}

} // namespace record_tab
