// The save dialog's start folder, suggested name and extension rule, shared by every file the user saves.
#include "export/save_location.h"

#include "app/ui_seams.h"
#include "store/clock.h"
#include "store/user_folders.h"

#include <QDir>
#include <QFileInfo>

namespace save_location {

namespace {

QString& last_folder()
{
    static QString folder;
    return folder;
}

} // namespace

QString start_folder()
{
    if (!last_folder().isEmpty() && QFileInfo(last_folder()).isDir())
        return last_folder();
    return user_subfolder(QStringLiteral("exports"));
}

QString ask(QWidget* parent, const QString& caption, const QString& suggested_name, const QString& filter,
            const QString& extension)
{
    const QString proposed = QDir(start_folder()).filePath(suggested_name);
    QString path = ui::get_save_file_name(parent, caption, proposed, filter);
    if (path.isEmpty())
        return path;
    // "отчёт" becomes "отчёт.pdf"; a name with an extension of its own is left as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += extension;
    last_folder() = QFileInfo(path).absolutePath();
    return path;
}

QString workbook_file_name()
{
    return QStringLiteral("korvella_%1.xlsx").arg(clock_seam::today().toString(QStringLiteral("yyyy-MM-dd")));
}

namespace testing {
void forget_last_folder()
{
    last_folder().clear();
}
} // namespace testing

} // namespace save_location
