// The main window's calendar action: one modeless calendar window at a time.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "tools/calendar_dialog.h"

void MainWindow::open_calendar()
{
    if (calendar_dialog && calendar_dialog->isVisible()) {
        if (calendar_dialog->isMinimized())
            calendar_dialog->showNormal();
        calendar_dialog->raise();
        calendar_dialog->activateWindow();
        return;
    }
    // A closed calendar is only hidden; it gives way to a new one, which starts again on today.
    if (calendar_dialog)
        calendar_dialog->deleteLater();
    calendar_dialog = nullptr;
    auto* dialog = new CalendarDialog(db, this);
    calendar_dialog = dialog;
    ui::fit_window_to_screen(*dialog);
    dialog->show();
}
