// Text formatters for money, mileage and phone numbers, and two value helpers shared by the screens.
#pragma once

#include <QString>
#include <QVariant>

// "1 234 567,89 ₽": two decimals rounded from the double's exact value (halves to even),
// groups of three separated by a plain space, a decimal comma. No value gives "0,00 ₽". An amount that
// rounds to zero has no sign; infinities give "∞ ₽" and "-∞ ₽", NaN "— ₽" (the same marks below).
QString format_currency(double amount);
QString format_currency(const QVariant& amount);

// "1 234 568 ₽" from 1000 up (whole roubles), "999.50 ₽" below. No value gives "0 ₽".
QString format_currency_short(double amount);
QString format_currency_short(const QVariant& amount);

// "123 456": whole kilometres grouped by plain spaces, no unit. No value gives empty text.
QString format_mileage(double value);
QString format_mileage(const QVariant& value);

// "+7 (999) 123-45-67" for 10 digits, or 11 beginning with 7 or 8; any other text is returned unchanged.
QString format_phone(const QVariant& phone);

// Any value as a double: numbers as they are, decimal text (blanks around allowed) parsed, anything else 0.0
// (text never gives an infinity or NaN).
double safe_float(const QVariant& value);

// True when the plate has more than 3 characters.
bool validate_license_plate(const QString& plate);

// Digits of an unsigned whole-number text grouped in threes from the right by plain spaces.
QString group_thousands(const QString& digits);
