// The dialogs of the driver salary calculation.
#include "finance/salary_dialogs.h"

#include "app/dialog_form.h"
#include "app/formatters.h"
#include "app/record_tab.h"
#include "store/clock.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

// Asks for the period of a salary calculation and shows the finished result; the salary itself is
// calculated elsewhere. SalaryPeriodDialog gives its two dates as text. SalaryResultDialog takes a
// record: with a "drivers" key it shows a summary above a scrolling column of blocks, otherwise a
// single block. Both layouts get their blocks from driver_block and their percentages from
// format_percentage, where 15 becomes "15.0%" and 12.5 becomes "12.5%".
QString format_percentage(double percentage)
{
    // The shortest text that reads back as the number, with at least one decimal.
    QString text = QString::number(percentage, 'g', 15);
    // Text in exponent form, such as "1e+20", is left alone, since ".0" after the exponent would
    // not be a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('%');
}

SalaryPeriodDialog::SalaryPeriodDialog(QWidget* parent, const QString& driver_name)
    : BaseDialog(parent)
{
    // The title has to be set before the size, because the width is worked out from it.
    setWindowTitle(driver_name.isEmpty() ? QStringLiteral("Расчет зарплаты")
                                         : QStringLiteral("Расчет зарплаты - ") + driver_name);
    setModal(true);
    // A driver's name in the title widens the dialog, so the title bar shows it whole.
    setFixedSize(dialog_form::width_for_title(this, 300), 150);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Период расчета"));
    auto* form = new QFormLayout(group);
    start_date = record_tab::make_date_edit(record_tab::default_period_start(), QStringLiteral("salary_start_date"));
    end_date = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("salary_end_date"));
    form->addRow(QStringLiteral("С:"), start_date);
    form->addRow(QStringLiteral("По:"), end_date);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the widgets at the moment of the call, so it is used after the dialog has closed but while
// the object still exists. The salary actions look the dates up by these two keys.
FieldMap SalaryPeriodDialog::get_dates() const
{
    return FieldMap {{QStringLiteral("start_date"), start_date->date().toString(QStringLiteral("yyyy-MM-dd"))},
                     {QStringLiteral("end_date"), end_date->date().toString(QStringLiteral("yyyy-MM-dd"))}};
}

SalaryResultDialog::SalaryResultDialog(const Record& result, const QString& driver_name, QWidget* parent)
    : BaseDialog(parent)
{
    setWindowTitle(driver_name.isEmpty() ? QStringLiteral("Результаты расчета зарплаты")
                                         : QStringLiteral("Результаты расчета зарплаты - ") + driver_name);
    setModal(true);
    setMinimumSize(dialog_form::width_for_title(this, 600), 400);
    auto* layout = new QVBoxLayout(this);

    // The presence of the key decides, not the number of drivers: an empty list still gives the
    // summary, with no blocks under it.
    if (result.contains(QStringLiteral("drivers"))) {
        // If the value holds no Record, value<Record>() gives a default one instead of failing.
        const Record summary = result.value(QStringLiteral("summary")).value<Record>();
        auto* total = new QGroupBox(QStringLiteral("📊 Общий итог по всем водителям"));
        total->setObjectName(QStringLiteral("salary_summary"));
        auto* row = new QHBoxLayout(total);
        // The format is set outright, so the tags are rendered without depending on Qt's guess at
        // the kind of text. The labels are created without a parent and get one from the row,
        // which already belongs to the group box.
        const auto rich = [row](const QString& html) {
            auto* label = new QLabel(html);
            label->setTextFormat(Qt::RichText);
            row->addWidget(label);
        };
        rich(QStringLiteral("<b>Всего водителей:</b> ")
             + QString::number(summary.integer(QStringLiteral("drivers_count"))));
        rich(QStringLiteral("<b>Общий доход:</b> <span style='color: #4CAF50;'>%1</span>")
                 .arg(format_currency(summary.value(QStringLiteral("total_income_all")))));
        rich(QStringLiteral("<b>Процент:</b> ")
             + format_percentage(summary.number(QStringLiteral("salary_percentage"))));
        rich(QStringLiteral("<b>Общая зарплата:</b> <span style='color: #2196F3; font-size: 14px;'>%1</span>")
                 .arg(format_currency(summary.value(QStringLiteral("total_salary_all")))));
        layout->addWidget(total);

        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);

        auto* scroll = new QScrollArea;
        // Lets the column of blocks follow the width of the scroll area; otherwise it would keep
        // its own size when the dialog is resized.
        scroll->setWidgetResizable(true);
        auto* blocks = new QWidget;
        auto* blocks_layout = new QVBoxLayout(blocks);
        for (const Record& driver : result.value(QStringLiteral("drivers")).value<QList<Record>>())
            blocks_layout->addWidget(driver_block(driver));
        // A few drivers keep their blocks compact at the top instead of spreading over the whole height.
        blocks_layout->addStretch();
        // The scroll area takes ownership of the column here, after its layout has been filled.
        scroll->setWidget(blocks);
        // The stretch of 1 gives spare height to the blocks, while the summary and the line keep
        // to what they need.
        layout->addWidget(scroll, 1);
    } else {
        layout->addWidget(driver_block(result));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // In Qt the Close button has the reject role, so pressing it emits rejected and there is no
    // accepted signal to connect.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The returned block has no parent yet, so the caller must add it to a layout, which then gives it
// an owner.
QWidget* SalaryResultDialog::driver_block(const Record& salary)
{
    // A record without a name is titled by its id: driver_id 7 gives "Водитель ID: 7".
    const QString title = salary.contains(QStringLiteral("driver_name"))
        ? salary.text(QStringLiteral("driver_name"))
        : QStringLiteral("Водитель ID: ") + salary.text(QStringLiteral("driver_id"));
    auto* block = new QGroupBox(title);
    block->setObjectName(QStringLiteral("salary_driver_block"));
    auto* layout = new QVBoxLayout(block);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Общий доход:"),
                 new QLabel(format_currency(salary.value(QStringLiteral("total_income")))));
    form->addRow(QStringLiteral("Процент зарплаты:"),
                 new QLabel(format_percentage(salary.number(QStringLiteral("salary_percentage")))));
    auto* total = new QLabel(QStringLiteral("<b>%1</b>").arg(format_currency(salary.value(QStringLiteral("salary")))));
    total->setTextFormat(Qt::RichText);
    form->addRow(QStringLiteral("Итого зарплата:"), total);
    layout->addLayout(form);

    const QList<Record> details = salary.value(QStringLiteral("details")).value<QList<Record>>();
    // Without any incomes in the period's details the block ends with the salary line, and no
    // empty table is shown.
    if (!details.isEmpty()) {
        auto* group = new QGroupBox(QStringLiteral("Детализация по доходам"));
        auto* group_layout = new QVBoxLayout(group);
        // One row more than the details, for the total: three incomes make four rows, with the
        // total at index 3.
        auto* table = new QTableWidget(details.size() + 1, 3);
        table->setObjectName(QStringLiteral("salary_details_table"));
        // A result to read: nothing typed into it would be kept.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("ТС"), QStringLiteral("Сумма")});
        // Added up from the amounts listed, so the last row agrees with the rows above it. The
        // record's own total_income is shown separately at the top of the block.
        double sum = 0.0;
        // Used for the incomes and the total alike, so that the amounts line up on the right. Each
        // item belongs to the table once setItem has taken it.
        const auto amount_item = [](double amount) {
            auto* item = new QTableWidgetItem(format_currency(amount));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return item;
        };
        for (int i = 0; i < details.size(); ++i) {
            const Record& d = details.at(i);
            table->setItem(i, 0, new QTableWidgetItem(d.text(QStringLiteral("date"))));
            table->setItem(i, 1, new QTableWidgetItem(d.text(QStringLiteral("license_plate"))));
            table->setItem(i, 2, amount_item(d.number(QStringLiteral("amount"))));
            sum += d.number(QStringLiteral("amount"));
        }
        const int last = details.size();
        QFont bold(QStringLiteral("Arial"), 9);
        bold.setBold(true);
        table->setItem(last, 0, new QTableWidgetItem(QString()));
        auto* label = new QTableWidgetItem(QStringLiteral("ИТОГО:"));
        label->setFont(bold);
        table->setItem(last, 1, label);
        auto* total_item = amount_item(sum);
        total_item->setFont(bold);
        table->setItem(last, 2, total_item);
        // Comes after the total row, so that its bold text counts towards the column widths too.
        table->resizeColumnsToContents();
        group_layout->addWidget(table);
        layout->addWidget(group);
    }
    return block;
}
