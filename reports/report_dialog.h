// ReportDialog: the choice of one report type, a period and four options, then a preview of the report
// or its export to a PDF file.
#pragma once

#include "store/record.h"

#include <QDialog>

#include <functional>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;

class ReportDialog : public QDialog
{
    Q_OBJECT
public:
    // The eight report types in the order of the type list.
    static const QStringList report_types;

    ReportDialog(const DatabaseManager& db, QWidget* parent = nullptr);

    // A new report data record from the widgets and the store: type, start, end, the four options,
    // rows (a QList<Record>) and total. Store failures pass to the caller.
    Record collect_data() const;

public slots:
    void on_quick_period();
    void preview();
    // "export" in the design; a reserved word in C++.
    void export_report();

private:
    void setup_ui();
    void load_company_info();
    // Collects the data for an action; a store failure is shown and gives no value.
    bool collect_for_action(Record& data);

    const DatabaseManager& db_;
    QComboBox* type_combo = nullptr;
    QDateEdit* start_date = nullptr;
    QDateEdit* end_date = nullptr;
    QRadioButton* current_month = nullptr;
    QRadioButton* last_month = nullptr;
    QRadioButton* current_year = nullptr;
    QRadioButton* all_time = nullptr;
    QCheckBox* group_by_cat = nullptr;
    QCheckBox* show_totals = nullptr;
    QCheckBox* signature = nullptr;
    QCheckBox* landscape = nullptr;
    QLabel* company_label = nullptr;
};

namespace pdf_reports::testing {
// With a hook set, the preview button hands the collected record to it instead of opening the preview.
void set_preview_hook(std::function<void(const Record&)> hook);
} // namespace pdf_reports::testing
