// Pieces every record dialog builds its form from.
#include "app/dialog_form.h"

#include "app/formatters.h"
#include "app/ui_seams.h"
#include "store/date_text.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolTip>

#include <algorithm>

namespace {

// A money field that reads a text the way a person writes a sum: the decimal point typed as "." where
// the locale's separator is the comma (the Russian one; without it the point would be dropped and
// 1234.5 taken as 12345), groups of thousands split by spaces, and the rouble sign or "руб." around it,
// so a pasted "500 ₽" or "1 234,56" is taken as typed. A sum outside the field's range is refused
// with a tip that names the range, never left at the minimum without a word.
class MoneySpinBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString& text, int& pos) const override
    {
        const QString original = text;
        const int original_pos = pos;
        normalize(text, pos);
        const QValidator::State state = QDoubleSpinBox::validate(text, pos);
        if (state == QValidator::Invalid) {
            bool number = false;
            const double value = locale().toDouble(body(text), &number);
            if (number && (value < minimum() || value > maximum()))
                show_range();
            text = original;
            pos = original_pos;
        }
        return state;
    }

    void fixup(QString& text) const override
    {
        // Editing ends on a sum the field cannot hold (below its minimum): the field goes back to its
        // last value, and says why.
        bool number = false;
        const double value = locale().toDouble(body(text), &number);
        if (number && (value < minimum() || value > maximum()))
            show_range();
        QDoubleSpinBox::fixup(text);
    }

    // The tip of the last refusal, for whoever wants to show it again (tests read it).
    QString range_text() const
    {
        return QStringLiteral("Сумма должна быть от %1 до %2")
            .arg(format_currency(minimum()), format_currency(maximum()));
    }

private:
    QString body(const QString& text) const
    {
        QString b = text;
        if (b.startsWith(prefix()))
            b.remove(0, prefix().size());
        return b.trimmed();
    }

    // Removes the blanks and rouble signs of a written sum and turns its decimal point into the locale's;
    // the cursor keeps its place among the characters that stay.
    void normalize(QString& text, int& pos) const
    {
        const int start = text.startsWith(prefix()) ? prefix().size() : 0;
        QString rest = text.mid(start);
        int rest_pos = std::max(0, pos - start);
        static const QRegularExpression currency(QStringLiteral("(?:₽|руб\\.?|р\\.)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // Each removed piece moves the cursor back by the part of it that lay before the cursor.
        const auto remove_matches = [&rest, &rest_pos](const QRegularExpression& pattern) {
            for (QRegularExpressionMatch m = pattern.match(rest); m.hasMatch(); m = pattern.match(rest)) {
                const int from = m.capturedStart();
                const int length = m.capturedLength();
                if (rest_pos > from)
                    rest_pos -= std::min(length, rest_pos - from);
                rest.remove(from, length);
            }
        };
        remove_matches(currency);
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        remove_matches(blanks);
        const QChar point = locale().decimalPoint();
        if (point != QLatin1Char('.')) {
            // "1.234,56": the points group the thousands; otherwise a point is the decimal one.
            if (rest.contains(point))
                remove_matches(QRegularExpression(QStringLiteral("\\.")));
            else
                rest.replace(QLatin1Char('.'), point);
        }
        text = text.left(start) + rest;
        pos = start + std::min<int>(rest_pos, rest.size());
    }

    void show_range() const
    {
        QToolTip::showText(mapToGlobal(QPoint(0, height())), range_text(), const_cast<MoneySpinBox*>(this));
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

void watch_cut_pastes(QWidget* root)
{
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        if (edit->property("korvella_paste_watch").toBool())
            continue;
        edit->setProperty("korvella_paste_watch", true);
        // The user's own edits only (a loaded value is no paste). At the limit, holding the start of a
        // clipboard text it does not hold whole: the field's limit cut a paste.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            const QString clipboard = QApplication::clipboard()->text();
            if (text.size() < edit->maxLength() || clipboard.size() < 2 || text.contains(clipboard)
                || !text.contains(clipboard.left(std::min<int>(64, edit->maxLength()))))
                return;
            ui::information(edit->window(), QStringLiteral("Вставка обрезана"),
                            QStringLiteral("Поле вмещает не больше %1 символов: из вставленного текста (%2 символов) "
                                           "оставлено только то, что поместилось.")
                                .arg(edit->maxLength())
                                .arg(clipboard.size()));
        });
    }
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
