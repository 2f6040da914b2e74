// InfrastructureCategoryDialog: a new article of one infrastructure cost type.
#include "finance/infrastructure_category_dialog.h"

#include "app/dialog_form.h"
#include "app/ui_seams.h"
#include "store/database_manager.h"
#include "store/infra_category_type.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Asks for the name of a new article and writes it to the store under the cost type given to the
// constructor. The constructor builds a fixed-size form with one field; accept trims and checks
// the name, saves it and closes the dialog only after the store call has returned without an
// exception.
InfrastructureCategoryDialog::InfrastructureCategoryDialog(DatabaseManager* db, const QString& category_type,
                                                           QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
    , category_type_(category_type)
{
    setWindowTitle(QStringLiteral("Добавить новую позицию"));
    setModal(true);
    setFixedSize(400, 150);

    auto* layout = new QVBoxLayout(this);
    // The heading is rich text, so the display name is escaped: a < or & in it would otherwise be
    // read as markup.
    auto* heading = new QLabel(QStringLiteral("Добавление новой позиции в раздел:<br><b>%1</b>")
                                   .arg(InfraCategoryType::get_display_name(category_type).toHtmlEscaped()));
    heading->setObjectName(QStringLiteral("heading_label"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto* form = new QFormLayout;
    name_edit = new QLineEdit;
    name_edit->setObjectName(QStringLiteral("name_edit"));
    name_edit->setPlaceholderText(QStringLiteral("Введите наименование"));
    form->addRow(QStringLiteral("Наименование:"), name_edit);
    layout->addLayout(form);
    dialog_form::add_ok_cancel(layout, this);
}

void InfrastructureCategoryDialog::accept()
{
    // Trimming comes before the check, so a name of spaces alone is refused too.
    const QString name = name_edit->text().trimmed();
    if (name.isEmpty()) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Введите наименование"));
        return;
    }
    try {
        db_->add_infrastructure_category(category_type_, name);
    } catch (const std::exception& e) {
        // The dialog stays open with the typed name, so the user can correct it or try again.
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось добавить категорию: %1").arg(error_text(e)));
        return;
    }
    BaseDialog::accept();
}
