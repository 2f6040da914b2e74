// The dialog of the fleet document check.
#include "modules/document_check/document_check_dialog.h"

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

} // namespace

DocumentCheckDialog::DocumentCheckDialog(const QList<DueItem>& items, const QDate& today, QWidget* parent)
    : BaseDialog(parent)
{
    setWindowTitle(QStringLiteral("Проверка сроков документов"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);

    int expired = 0;
    for (const DueItem& item : items) {
        if (item.days_left && *item.days_left < 0)
            ++expired;
    }
    const QString date = today.toString(QStringLiteral("yyyy-MM-dd"));
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("document_check_summary"));
    summary_->setWordWrap(true);
    if (items.isEmpty()) {
        summary_->setText(QStringLiteral("✅ На %1 все документы в порядке: просроченных нет, в ближайшие %2 дней "
                                         "ни один срок не истекает.")
                              .arg(date)
                              .arg(horizon_days));
    } else {
        summary_->setText(QStringLiteral("На %1 просрочено документов: %2; истекает в ближайшие %3 дней: %4.")
                              .arg(date)
                              .arg(expired)
                              .arg(horizon_days)
                              .arg(items.size() - expired));
    }
    layout->addWidget(summary_);

    table_ = record_tab::make_table({QStringLiteral("ТС / водитель"), QStringLiteral("Документ"),
                                     QStringLiteral("Действует до"), QStringLiteral("Осталось дней"),
                                     QStringLiteral("Состояние")},
                                    QStringLiteral("document_check_table"), this);
    // A check, not a register: nothing here is edited.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->setRowCount(items.size());
    for (int row = 0; row < items.size(); ++row) {
        const DueItem& item = items.at(row);
        record_tab::set_cell(table_, row, 0, item.holder);
        record_tab::set_cell(table_, row, 1, item.document);
        record_tab::set_cell(table_, row, 2, item.due);
        record_tab::set_cell(table_, row, 3, item.days_left ? QString::number(*item.days_left) : QString());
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
