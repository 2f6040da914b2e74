// The three fixed kinds of infrastructure cost; every article belongs to one of them.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class InfraCategoryType
{
public:
    static const InfraCategoryType PURCHASE;
    static const InfraCategoryType SALARY;
    static const InfraCategoryType BUILDING;

    // The code stored with an article ("purchase", "salary", "building").
    QString code() const { return QString::fromUtf8(code_); }
    // The name shown in lists.
    QString display_name() const { return QString::fromUtf8(display_name_); }

    // The three kinds in their fixed order.
    static QList<InfraCategoryType> members();
    static std::optional<InfraCategoryType> get_by_code(const QString& code);
    // The display name of the code; a code of no kind is returned as it is.
    static QString get_display_name(const QString& code);
    // (code, display name) pairs for filter lists: ("Все", "Все"), then the three kinds.
    static QList<QPair<QString, QString>> get_all_for_combo();

    bool operator==(const InfraCategoryType& other) const { return code() == other.code(); }
    bool operator!=(const InfraCategoryType& other) const { return !(*this == other); }

private:
    constexpr InfraCategoryType(const char* code, const char* display_name)
        : code_(code)
        , display_name_(display_name)
    {
    }

    const char* code_;
    const char* display_name_;
};

inline const InfraCategoryType InfraCategoryType::PURCHASE {"purchase", "Покупки на содержание ремонт"};
inline const InfraCategoryType InfraCategoryType::SALARY {"salary", "Зарплата сотрудников"};
inline const InfraCategoryType InfraCategoryType::BUILDING {"building", "Содержание зданий и территории"};
