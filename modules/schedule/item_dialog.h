// ItemDialog: adds or edits one periodic job of a vehicle.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <functional>
#include <optional>

class DatabaseManager;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QSpinBox;

namespace schedule {

class ItemDialog : public BaseDialog
{
    Q_OBJECT
public:
    // Reads the active vehicles and, with an id, the job; a store failure there is thrown to the caller.
    ItemDialog(const DatabaseManager& db, QWidget* parent = nullptr, std::optional<qint64> item_id = std::nullopt);

    // The opener's list, reloaded when a save finds the job changed by another seat.
    std::function<void()> reload_list;

public slots:
    // Checks the input rule by rule, then saves; the dialog stays open on any failure.
    void accept() override;

private:
    void load_item();

    const DatabaseManager& db_;
    std::optional<qint64> item_id_;
    // The job as this dialog read it: an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
    QComboBox* vehicle_ = nullptr;
    QLineEdit* name_ = nullptr;
    QSpinBox* interval_km_ = nullptr;
    QSpinBox* interval_months_ = nullptr;
    QSpinBox* lead_km_ = nullptr;
    QSpinBox* lead_days_ = nullptr;
    QLineEdit* match_text_ = nullptr;
    QComboBox* anchor_ = nullptr;
    QDateEdit* last_done_date_ = nullptr;
    QSpinBox* last_done_km_ = nullptr;
    QCheckBox* active_ = nullptr;
};

} // namespace schedule
