// The three fixed kinds of infrastructure cost.
#include "store/infra_category_type.h"

#include "store/categories.h"

// Lists the fixed kinds of cost and finds them by code. Lookups and the filter list both walk
// members(), so a kind left out there could be neither found nor chosen.
QList<InfraCategoryType> InfraCategoryType::members()
{
    return {PURCHASE, SALARY, BUILDING};
}

std::optional<InfraCategoryType> InfraCategoryType::get_by_code(const QString& code)
{
    for (const InfraCategoryType& t : members()) {
        if (t.code() == code)
            return t;
    }
    return std::nullopt;
}

QString InfraCategoryType::get_display_name(const QString& code)
{
    const auto type = get_by_code(code);
    return type ? type->display_name() : code;
}

QList<QPair<QString, QString>> InfraCategoryType::get_all_for_combo()
{
    // The "all" text serves as the code too, so means_no_condition recognises this choice when it
    // comes back as a filter.
    QList<QPair<QString, QString>> out {{categories::all_text(), categories::all_text()}};
    for (const InfraCategoryType& t : members())
        out.append({t.code(), t.display_name()});
    return out;
}
