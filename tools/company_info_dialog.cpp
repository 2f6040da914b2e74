// CompanyInfoDialog: the company's requisites in one scrollable form.
#include "tools/company_info_dialog.h"

#include "app/dialog_form.h"
#include "app/edit_conflict.h"
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "app/validators.h"
#include "store/database_manager.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

// Decides the widget built for a row: Line gives a one-line QLineEdit, Address a multi-line text
// box.
enum class Kind { Line, Address };

// One entry describes one form row, and the constructor builds the whole form from these entries,
// so their order is also the order on screen.
struct Row
{
    // Used three ways: as the key for reading the stored record, as the key for saving, and as the
    // end of the widget's object name.
    const char* column;
    const char* label;
    Kind kind;
    // Null means no hint; it is read for Line rows only.
    const char* placeholder;
};

// The requisites in the order of the form; the PDF reports print short_name and director.
const Row kRows[] = {
    {"full_name", "Полное наименование:", Kind::Line, nullptr},
    {"short_name", "Сокращенное наименование:", Kind::Line, nullptr},
    {"legal_address", "Юридический адрес:", Kind::Address, nullptr},
    {"actual_address", "Фактический адрес:", Kind::Address, nullptr},
    {"postal_address", "Почтовый адрес:", Kind::Address, nullptr},
    {"ogrn", "ОГРН:", Kind::Line, "13 цифр"},
    {"inn", "ИНН:", Kind::Line, "10 или 12 цифр"},
    {"kpp", "КПП:", Kind::Line, "9 цифр"},
    {"okato", "ОКАТО:", Kind::Line, nullptr},
    {"okved", "ОКВЭД:", Kind::Line, nullptr},
    {"bank_account", "Расчетный счет:", Kind::Line, "20 цифр"},
    {"director", "Директор:", Kind::Line, nullptr},
    {"chief_accountant", "Главный бухгалтер:", Kind::Line, nullptr},
    {"phone", "Телефон:", Kind::Line, "+7 (999) 123-45-67"},
    {"email", "E-mail:", Kind::Line, "info@example.ru"},
    {"website", "Веб-сайт:", Kind::Line, "www.example.ru"},
};

} // namespace

// Builds the widgets first and then fills them from the store. A failed read throws out of the
// constructor, so the caller must be ready to catch it.
CompanyInfoDialog::CompanyInfoDialog(DatabaseManager* db, QWidget* parent)
    : BaseDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("Сведения о предприятии"));
    setModal(true);
    setFixedSize(600, 700);

    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // Lets the form take the width of the scroll area, so the fields stretch instead of keeping
    // their preferred size.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget(scroll);
    auto* form = new QFormLayout(body);

    for (const Row& row : kRows) {
        Field field;
        field.column = QString::fromLatin1(row.column);
        // For example, the column "inn" gives the object name "company_inn".
        const QString object_name = QStringLiteral("company_") + field.column;
        QWidget* widget = nullptr;
        if (row.kind == Kind::Address) {
            field.text = dialog_form::make_text_box(60, object_name, body);
            widget = field.text;
        } else {
            field.line = new QLineEdit(body);
            field.line->setObjectName(object_name);
            if (row.placeholder)
                field.line->setPlaceholderText(QString::fromUtf8(row.placeholder));
            widget = field.line;
        }
        // Both columns must stay Kind::Line in the table, because field.line is used here without
        // a check. Each validator is owned by its line edit and goes with it.
        if (field.column == QLatin1String("inn"))
            field.line->setValidator(new InnValidator(field.line));
        else if (field.column == QLatin1String("phone"))
            field.line->setValidator(new PhoneValidator(field.line));
        form->addRow(QString::fromUtf8(row.label), widget);
        fields_.append(field);
    }
    scroll->setWidget(body);
    layout->addWidget(scroll);
    dialog_form::add_ok_cancel(layout, this);

    // Stored text is shown as it is, even where it would not pass the field's validator.
    const Record company = db_->get_company_info();
    // Kept as the state the user started from; accept() hands it to the save and to the conflict
    // handling.
    as_read_ = company;
    for (const Field& field : fields_) {
        const QString value = company.text(field.column);
        if (field.text)
            field.text->setPlainText(value);
        else
            field.line->setText(value);
    }
    // Typing starts in the first field, at the start of its text.
    if (!fields_.isEmpty() && fields_.first().line) {
        // setText() leaves the cursor at the end, which would scroll a long name to its tail.
        fields_.first().line->setCursorPosition(0);
        fields_.first().line->setFocus();
    }
}

// Closes the dialog only after a successful save; on a failure it stays open with the typed text.
void CompanyInfoDialog::accept()
{
    FieldMap map;
    for (const Field& field : fields_) {
        // trimmed() removes white space at the two ends only: the line breaks inside an address stay.
        const QString value = field.text ? field.text->toPlainText().trimmed() : field.line->text().trimmed();
        // Blank fields are put in the map too, as empty text, so clearing a field reaches the
        // store.
        map.set(field.column, value);
    }
    try {
        db_->save_company_info(map, as_read_);
    } catch (const std::exception& e) {
        // True means the conflict has been handled there, so the general warning below is skipped.
        if (edit_conflict::handle(this, e, as_read_))
            return;
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось сохранить сведения о предприятии: %1").arg(error_text(e)));
        return;
    }
    BaseDialog::accept();
}

void MainWindow::edit_company_info()
{
    // Declared outside the try block so that it outlives it. The dialog also has a parent, but
    // deleting it here first removes it from the parent's children, so it is not deleted twice.
    std::unique_ptr<CompanyInfoDialog> dialog;
    try {
        dialog = std::make_unique<CompanyInfoDialog>(db, this);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось открыть сведения о предприятии: %1").arg(error_text(e)));
        return;
    }
    // Accepted comes only after a completed save, so a cancelled dialog leaves the status bar
    // alone.
    if (ui::exec_dialog(*dialog) == QDialog::Accepted)
        show_status(QStringLiteral("Сведения о предприятии обновлены"));
}
