// InfrastructureExpenseDialog: one infrastructure expense.
#include "finance/infrastructure_expense_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/infra_category_type.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QTextEdit>
#include <QVBoxLayout>

// Edits one infrastructure expense in a form where the chosen cost type decides which articles are
// offered. The constructor builds the widgets, fills the articles for the first type and, given an
// id, reads the row and copies it into the form. On accept the form becomes a field map that is
// added or updated in the store, an update also carrying the row as it was first read. The dialog
// closes through the base class only when the save succeeds.
InfrastructureExpenseDialog::InfrastructureExpenseDialog(DatabaseManager* db, QWidget* parent,
                                                         std::optional<qint64> expense_id)
    : BaseDialog(parent)
    , db_(db)
    , expense_id_(expense_id)
{
    setWindowTitle(expense_id_ ? QStringLiteral("Редактировать расход") : QStringLiteral("Добавить расход"));
    setModal(true);
    setFixedSize(500, 300);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // In the dialog from the start: a store failure while the form is filled leaves nothing unowned.
    layout->addLayout(form);

    date_edit = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("date_edit"));
    form->addRow(QStringLiteral("Дата:"), date_edit);

    type_combo = new QComboBox(this);
    type_combo->setObjectName(QStringLiteral("type_combo"));
    // The item shows the display name but carries the code as its data; fill_articles passes that
    // code to the store.
    for (const InfraCategoryType& type : InfraCategoryType::members())
        type_combo->addItem(type.display_name(), type.code());
    form->addRow(QStringLiteral("Вид затрат:"), type_combo);

    article_combo = new QComboBox(this);
    article_combo->setObjectName(QStringLiteral("article_combo"));
    form->addRow(QStringLiteral("Статья расходов:"), article_combo);
    // Called directly because the signal is connected only afterwards. Both combos must exist and
    // the types must be filled in by now, since the query uses the current type.
    fill_articles();
    // Read afresh at each change of type, so an article added a moment ago is offered at once.
    connect(type_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        try {
            fill_articles();
        } catch (const std::exception& e) {
            ui::warning(this, QStringLiteral("Ошибка"), error_text(e));
        }
    });

    amount_spin = dialog_form::make_money_spin(0.01, 10000000.00, QStringLiteral("amount_spin"));
    form->addRow(QStringLiteral("Сумма:"), amount_spin);
    description_edit = dialog_form::make_text_box(80, QStringLiteral("description_edit"));
    form->addRow(QStringLiteral("Описание:"), description_edit);

    dialog_form::add_ok_cancel(layout, this);

    // Comes last, because load_expense writes to all the fields and relies on the type signal
    // being connected.
    if (expense_id_) {
        as_read_ = db_->get_infrastructure_expense_by_id(*expense_id_);
        if (const std::optional<Record>& expense = as_read_)
            load_expense(*expense);
    }
}

// Replaces the whole list with the articles of the current type. Each item carries the article's
// id, which field_map later saves as category_id, so the name serves for display only.
void InfrastructureExpenseDialog::fill_articles()
{
    const QList<Record> articles = db_->get_infrastructure_categories_by_type(type_combo->currentData().toString());
    article_combo->clear();
    for (const Record& article : articles)
        article_combo->addItem(article.text(QStringLiteral("name")), article.value(QStringLiteral("id")));
}

void InfrastructureExpenseDialog::load_expense(const Record& expense)
{
    dialog_form::set_date_from_text(date_edit, expense.text(QStringLiteral("date")));
    // Choosing another type refills the articles; an unknown type leaves the first one chosen.
    record_tab::select_by_data(type_combo, expense.value(QStringLiteral("category_type")));
    // Must follow the choice of type: that change refills this combo during the call, and an
    // article selected earlier would be lost with the old items.
    record_tab::select_by_data(article_combo, expense.value(QStringLiteral("category_id")));
    amount_spin->setValue(expense.number(QStringLiteral("amount")));
    description_edit->setPlainText(expense.text(QStringLiteral("description")));
}

FieldMap InfrastructureExpenseDialog::field_map() const
{
    // The date is written as year-month-day text, such as 2024-03-05, whatever format the date
    // field displays.
    return FieldMap {{QStringLiteral("date"), date_edit->date().toString(QStringLiteral("yyyy-MM-dd"))},
                     {QStringLiteral("category_id"), record_tab::current_data(article_combo)},
                     {QStringLiteral("amount"), amount_spin->value()},
                     {QStringLiteral("description"), description_edit->toPlainText().trimmed()}};
}

void InfrastructureExpenseDialog::accept()
{
    const FieldMap fields = field_map();
    try {
        if (expense_id_)
            db_->update_infrastructure_expense(*expense_id_, fields, as_read_);
        else
            db_->add_infrastructure_expense(fields);
    } catch (const std::exception& e) {
        // A true result means the edit conflict has been dealt with, so the general warning is
        // skipped. Other failures fall through to the warning, and the form keeps its input.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить расход: %1").arg(error_text(e)));
        return;
    }
    BaseDialog::accept();
}
