// Every kind of save the user makes through a dialog, as cases a fault test can run one by one: how to
// open the dialog from the main window, how to fill it with a valid entry, and the start of the text its
// failure box shows. The office they run over is made by seed_office().
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class DatabaseManager;
class MainWindow;

struct SaveCase
{
    QString name;
    std::function<void(MainWindow&)> open;
    // Fills the open dialog with a valid entry (the same entry every time it is called).
    std::function<void(QDialog&)> fill;
    // "Ошибка: Не удалось сохранить …: " — the failure box's title and text up to the reason.
    QString failure;
    // The table whose rows the save adds or changes, and how many rows a successful save adds.
    QString table;
    int rows_added;
};

// One vehicle "А001АА77" with the driver "Иванов Иван Иванович" assigned, one income of today,
// the company's short name: enough for every dialog to open and every save to be valid.
void seed_office(DatabaseManager& db);

// Every save case, in the order of the tabs, then the office tools' dialogs.
QList<SaveCase> save_cases();
const SaveCase& save_case(const QString& name);

// A text the fields of the dialog hold, so a test can tell that a failed save kept the input.
QString dialog_input(QDialog& dialog);
