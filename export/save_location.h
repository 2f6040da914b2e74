// Where the program proposes to save a file it writes for the user (the workbook, a report, a copy of the
// preview): the save dialog opens in the folder the user last saved into during this session, at first
// the user folder's "exports", with a suggested name; a name typed without an extension gets one.
#pragma once

#include <QString>

class QWidget;

namespace save_location {

// Asks for the path; empty when the user cancelled. extension is the file kind's own, with its dot
// (".pdf", ".xlsx"), added when the chosen name has none.
QString ask(QWidget* parent, const QString& caption, const QString& suggested_name, const QString& filter,
            const QString& extension);

// The folder the next dialog opens in.
QString start_folder();

// The workbook's suggested name: "korvella_{yyyy-MM-dd}.xlsx", today's date.
QString workbook_file_name();

namespace testing {
// Forgets the last folder, so the next dialog opens in "exports" again.
void forget_last_folder();
} // namespace testing

} // namespace save_location
