// The dialogs of the driver salary calculation: the period before it and the result after it.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

class QDateEdit;

class SalaryPeriodDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit SalaryPeriodDialog(QWidget* parent = nullptr, const QString& driver_name = QString());

    // start_date and end_date as "yyyy-MM-dd"; they are not checked against each other.
    FieldMap get_dates() const;

    QDateEdit* start_date = nullptr;
    QDateEdit* end_date = nullptr;
};

class SalaryResultDialog : public BaseDialog
{
    Q_OBJECT
public:
    // result is one driver's salary record, or the all-drivers record with "drivers" and "summary".
    SalaryResultDialog(const Record& result, const QString& driver_name = QString(), QWidget* parent = nullptr);

private:
    QWidget* driver_block(const Record& salary);
};

// A percentage as shown with the salary: a point and at least one decimal, then "%": 15.0%, 12.5%.
QString format_percentage(double percentage);
