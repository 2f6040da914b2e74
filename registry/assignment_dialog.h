// AssignmentDialog: adds an assignment of a driver to a vehicle, or edits one.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <QDate>
#include <QString>

#include <optional>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QTextEdit;

class AssignmentDialog : public BaseDialog
{
    Q_OBJECT
public:
    explicit AssignmentDialog(DatabaseManager* db, QWidget* parent = nullptr,
                              std::optional<qint64> assignment_id = std::nullopt);

    // The assignment as the form holds it, ready for add_assignment / update_assignment.
    FieldMap field_map() const;

private:
    // What a date field showed right after loading, and the stored text it came from: an automatic
    // assignment's start or end carries the time of the vehicle operation, and a field the user did
    // not change writes that text back, so the calendar date (and the time) stay as they were.
    struct LoadedDate
    {
        QString text;
        QDate shown;
    };

    void load_assignment();
    void end_toggled(bool checked);
    bool validate();
    void accept() override;
    static QString written_date(const QDateEdit* edit, const std::optional<LoadedDate>& loaded);

    DatabaseManager* db_;
    std::optional<qint64> assignment_id_;
    // The row as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
    std::optional<LoadedDate> loaded_start_;
    std::optional<LoadedDate> loaded_end_;

    QComboBox* driver_;
    QComboBox* vehicle_;
    QDateEdit* assignment_date_;
    QCheckBox* has_end_;
    QDateEdit* unassignment_date_;
    QTextEdit* notes_;
};
