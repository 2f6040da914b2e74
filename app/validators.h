// Input validators for line edits: each text is either Acceptable or Invalid, never Intermediate,
// and the text and cursor are never changed, so a keystroke that breaks a rule is simply not taken.
#pragma once

#include <QValidator>

// Digits (of any script) and the characters "+ -()", at most 11 digits.
class PhoneValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Up to 12 digits (taxpayer number).
class InnValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Letters and digits of any script; the field itself limits the length.
class LicensePlateValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Digits and the Latin capitals without I, O and Q (checked upper-cased), at most 17 characters.
class VinValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
