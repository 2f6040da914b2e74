// The dialog of the fleet document check.
#include "modules/document_check/document_check_dialog.h"

#include "app/formatters.h"
#include "app/record_tab.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QColor>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace document_check {

namespace {

// The program's colours for "act now" (red) and "soon" (orange) rows.
void mark_row(QTableWidget* table, int row, Urgency urgency)
{
    if (urgency == Urgency::Soon)
        return;
    const bool expired = urgency == Urgency::Expired;
    const QBrush background(QColor(expired ? "#FFE5E5" : "#FFF3E0"));
    // A darker orange than the background's own hue, so the text stays readable.
    const QBrush text(QColor(expired ? "#FF0000" : "#B35900"));
    for (int column = 0; column < table->columnCount(); ++column) {
        table->item(row, column)->setBackground(background);
        table->item(row, column)->setForeground(text);
    }
}

QString kilometres(qint64 km)
{
    return format_mileage(static_cast<double>(km)) + QStringLiteral(" км");
}

// When: the document's date, or the odometer reading at which the oil change is due.
QString due_text(const DueItem& item)
{
    return item.planned_km ? kilometres(*item.planned_km) : item.due;
}

// How much is left, in days for a document and in kilometres for an oil change; what is already
// overdue is said in words rather than as a negative number.
QString left_text(const DueItem& item)
{
    if (item.days_left) {
        const int days = *item.days_left;
        if (days < 0)
            return QStringLiteral("просрочен на %1 дн.").arg(-days);
        if (days == 0)
            return QStringLiteral("сегодня");
        return QStringLiteral("%1 дн.").arg(days);
    }
    if (item.km_left) {
        const qint64 km = *item.km_left;
        return km > 0 ? kilometres(km) : QStringLiteral("перепробег ") + kilometres(-km);
    }
    return QString();
}

} // namespace

DocumentCheckDialog::DocumentCheckDialog(const QList<DueItem>& items, const QDate& today, QWidget* parent)
    : BaseDialog(parent)
{
    setWindowTitle(QStringLiteral("Проверка сроков документов"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);

    int expired = 0;
    int falling_due = 0;
    int oil_due = 0;
    int oil_soon = 0;
    for (const DueItem& item : items) {
        if (item.days_left)
            ++(*item.days_left < 0 ? expired : falling_due);
        else if (item.km_left)
            ++(*item.km_left <= 0 ? oil_due : oil_soon);
    }
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("document_check_summary"));
    summary_->setWordWrap(true);
    if (items.isEmpty()) {
        summary_->setText(QStringLiteral("✅ На %1 всё в порядке: просроченных документов нет, в ближайшие %2 дней "
                                         "ни один срок не истекает, замена масла не требуется.")
                              .arg(date)
                              .arg(horizon_days));
    } else {
        summary_->setText(QStringLiteral("На %1 просрочено документов: %2; истекает в ближайшие %3 дней: %4.\n"
                                         "Требуется замена масла: %5; скоро замена масла: %6.")
                              .arg(date)
                              .arg(expired)
                              .arg(horizon_days)
                              .arg(falling_due)
                              .arg(oil_due)
                              .arg(oil_soon));
    }
    layout->addWidget(summary_);

    table_ = record_tab::make_table({QStringLiteral("ТС / водитель"), QStringLiteral("Документ"),
                                     QStringLiteral("Срок"), QStringLiteral("Осталось"), QStringLiteral("Состояние")},
                                    QStringLiteral("document_check_table"), this);
    // A check, not a register: nothing here is edited.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setRowCount(items.size());
    for (int row = 0; row < items.size(); ++row) {
        const DueItem& item = items.at(row);
        record_tab::set_cell(table_, row, 0, item.holder);
        record_tab::set_cell(table_, row, 1, item.document);
        record_tab::set_cell(table_, row, 2, due_text(item));
        record_tab::set_cell(table_, row, 3, left_text(item));
        table_->item(row, 3)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        record_tab::set_cell(table_, row, 4, item.state);
        mark_row(table_, row, item.urgency);
    }
    table_->resizeColumnsToContents();
    table_->setVisible(!items.isEmpty());
    layout->addWidget(table_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (items.isEmpty()) {
        resize(560, sizeHint().height());
    } else {
        // Wide enough for every column without a horizontal scroll bar.
        int width = 2 * table_->frameWidth() + 24;
        for (int column = 0; column < table_->columnCount(); ++column)
            width += table_->columnWidth(column);
        resize(qMax(640, width + layout->contentsMargins().left() + layout->contentsMargins().right()), 460);
    }
}

} // namespace document_check
