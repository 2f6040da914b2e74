// What an edit dialog does when its save finds the row changed by another seat since the dialog read it: it
// says so, shows the other seat's change behind the dialog, and keeps the user's typed values, so that the
// user can compare and save again knowingly.
#pragma once

#include "store/record.h"

#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace edit_conflict {

// When the failure is an edit conflict: the main window's tabs that show the table reloaded (and
// reload_list, a plug-in window's own list, when given), then the box "Запись изменена другим
// пользователем. Данные обновлены." over the dialog; and as_read replaced by the row as it is now, so that the next OK saves over it.
// The dialog's fields are not touched. False, with nothing done, for any other failure.
bool handle(QWidget* dialog, const std::exception& failure, std::optional<Record>& as_read,
            const std::function<void()>& reload_list = {});

} // namespace edit_conflict
