// WaybillDialog: issuing a waybill ("Выписать"), closing it on return ("Закрыть") and editing it. Issuing
// fills the form by the prefill rules, refuses with the reasons and asks to confirm documents that run
// out; closing checks the return readings and shows the norm and the actual litres as they are typed.
#pragma once

#include "app/base_dialog.h"
#include "store/record.h"

#include <functional>
#include <optional>

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace waybills {

class WaybillDialog : public BaseDialog
{
    Q_OBJECT
public:
    enum class Mode { Issue, Close, Edit };
    // Issue: waybill_id has no value. Close: an open waybill. Edit: any waybill.
    WaybillDialog(const DatabaseManager& db, Mode mode, std::optional<qint64> waybill_id = std::nullopt,
                  QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    // The waybill issued, closed or edited (after acceptance).
    std::optional<qint64> waybill_id() const { return id_; }
    // Closing (or saving a closed waybill) raised the vehicle's mileage.
    bool mileage_raised() const { return mileage_raised_; }

    // Picks the vehicle and applies the prefill rules for it (issuing).
    void choose_vehicle(qint64 vehicle_id);

    // The opener's list, reloaded when a save finds the waybill changed by another seat.
    std::function<void()> reload_list;

public slots:
    void accept() override;

private:
    void build();
    void load(const Record& w);
    void apply_prefill();
    void update_computed();
    bool issue();
    bool close_or_save();

    const DatabaseManager& db_;
    Mode mode_;
    std::optional<qint64> id_;
    // The waybill as this dialog read it: a close or an edit saves over it only while it is still so.
    std::optional<Record> as_read_;
    bool closed_ = false;
    bool mileage_raised_ = false;
    int year_ = 0;
    // What the edited waybill was loaded with: a change of any of them checks the documents again.
    QVariant loaded_vehicle_, loaded_driver_;
    QString loaded_date_;

    QLabel* number_label_ = nullptr;
    QDateEdit* date_ = nullptr;
    QComboBox* vehicle_ = nullptr;
    QComboBox* driver_ = nullptr;
    QDateTimeEdit* departure_ = nullptr;
    QSpinBox* odometer_out_ = nullptr;
    QDoubleSpinBox* fuel_out_ = nullptr;
    QDoubleSpinBox* fuel_issued_ = nullptr;
    QLineEdit* route_ = nullptr;
    QDateTimeEdit* med_pre_at_ = nullptr;
    QLineEdit* med_pre_by_ = nullptr;
    QDateTimeEdit* tech_at_ = nullptr;
    QLineEdit* tech_by_ = nullptr;
    QGroupBox* return_box_ = nullptr;
    QDateTimeEdit* return_ = nullptr;
    QSpinBox* odometer_in_ = nullptr;
    QDoubleSpinBox* fuel_in_ = nullptr;
    QDoubleSpinBox* cargo_tkm_ = nullptr;
    QDoubleSpinBox* city_share_ = nullptr;
    QDoubleSpinBox* extra_pct_ = nullptr;
    QDateTimeEdit* med_post_at_ = nullptr;
    QLineEdit* med_post_by_ = nullptr;
    QLabel* computed_ = nullptr;
};

} // namespace waybills
