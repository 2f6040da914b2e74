// The text rules of the report layout: cutting long texts and the report's own number forms.
#pragma once

#include <QString>
#include <QVariant>

namespace pdf_reports {

// The first n characters and "..." when the text is longer than n characters, else the text whole.
QString cut_at(const QString& text, int n);
// The first n characters, without dots.
QString first_chars(const QString& text, int n);
// "1,234,567.89 ₽": two decimals after a point, commas between groups of three; no value counts as 0.
QString money_form(const QVariant& amount);
// "123 456 км": whole kilometres (the fraction dropped towards zero) grouped by blanks; no value gives "".
QString mileage_form(const QVariant& kilometres);
// A date without its year: "2025-03-14" gives "03-14"; a text of five characters or fewer whole.
QString day_and_month(const QString& date);
// Any value as text: numbers in their shortest form, no value as empty text.
QString value_text(const QVariant& value);

} // namespace pdf_reports
