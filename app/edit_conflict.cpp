/*
 * Turns a save's EditConflict into a refreshed screen and a warning. handle() replaces the
 * caller's record first, then reloads the lists, then shows the box. Other exceptions are left to
 * the caller, told by false.
 */
#include "app/edit_conflict.h"

#include "app/main_window.h"
#include "app/ui_seams.h"
#include "store/connection.h"

#include <QApplication>
#include <QSet>
#include <QWidget>

namespace edit_conflict {

namespace {

// The parent chain comes first; a dialog with no main window above it gets one from the top-level
// widgets. Null skips the table reload in handle().
MainWindow* main_window_of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* window = qobject_cast<MainWindow*>(w))
            return window;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(w))
            return window;
    }
    return nullptr;
}

} // namespace

bool handle(QWidget* dialog, const std::exception& failure, std::optional<Record>& as_read,
            const std::function<void()>& reload_list)
{
    // The pointer form of the cast gives null on another type instead of throwing.
    const auto* conflict = dynamic_cast<const EditConflict*>(&failure);
    if (!conflict)
        return false;
    as_read = conflict->current();
    // The other seat's change is on screen behind the dialog by the time the box says so.
    if (MainWindow* window = main_window_of(dialog))
        window->reload_showing({conflict->table()});
    if (reload_list)
        reload_list();
    ui::warning(dialog, QStringLiteral("Ошибка"), QString::fromStdString(conflict->what()));
    return true;
}

} // namespace edit_conflict
