// Pieces every record dialog builds its form from.
#include "app/dialog_form.h"

#include "store/date_text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLabel>
#include <QTextEdit>

namespace {

// A money field that also takes the decimal point typed as "." where the locale's separator is the
// comma (the Russian one): without it the point would be dropped and 1234.5 taken as 12345.
class MoneySpinBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString& text, int& pos) const override
    {
        const QChar point = locale().decimalPoint();
        if (point != QLatin1Char('.'))
            text.replace(QLatin1Char('.'), point);
        return QDoubleSpinBox::validate(text, pos);
    }
};

} // namespace

namespace dialog_form {

QDialogButtonBox* add_ok_cancel(QBoxLayout* layout, QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

QLabel* add_required_hint(QBoxLayout* layout)
{
    auto* hint = new QLabel(QStringLiteral("* - обязательные поля"));
    hint->setObjectName(QStringLiteral("required_hint"));
    hint->setStyleSheet(QStringLiteral("color: #666; font-size: 10px;"));
    layout->addWidget(hint);
    return hint;
}

QDoubleSpinBox* make_money_spin(double minimum, double maximum, const QString& object_name, QWidget* parent)
{
    auto* spin = new MoneySpinBox(parent);
    spin->setObjectName(object_name);
    spin->setDecimals(2);
    spin->setRange(minimum, maximum);
    spin->setPrefix(QStringLiteral("₽ "));
    spin->setValue(minimum);
    return spin;
}

QTextEdit* make_text_box(int max_height, const QString& object_name, QWidget* parent)
{
    auto* edit = new QTextEdit(parent);
    edit->setObjectName(object_name);
    edit->setMaximumHeight(max_height);
    // Tab moves on to the next field, as in every other field of a form; a tab character is not typed.
    edit->setTabChangesFocus(true);
    return edit;
}

void set_date_from_text(QDateEdit* edit, const QString& text)
{
    if (text.isEmpty())
        return;
    // A stamp's date counts too: replacing it with the field's default would change the record on OK.
    const QDate date = date_of_text(text);
    if (date.isValid())
        edit->setDate(date);
}

QString date_text(const QDateEdit* edit)
{
    return edit->date().toString(QStringLiteral("yyyy-MM-dd"));
}

int width_for_title(const QWidget* dialog, int at_least)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // The window's icon on the left and up to three buttons on the right.
    constexpr int kTitleBarRoom = 140;
    return qMax(at_least, QFontMetrics(font).horizontalAdvance(dialog->windowTitle()) + kTitleBarRoom);
}

} // namespace dialog_form
