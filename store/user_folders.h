// The per-user folder tree: Documents/Корвелла with backups, exports, logs and data.
#pragma once

#include <QString>
#include <QStringList>

// "Documents/Корвелла" in the user's home folder (the name "Documents" is fixed, not looked up).
QString user_folder();
// One of the four sub-folders by name ("backups", "exports", "logs", "data"), not created.
QString user_subfolder(const QString& name);

// Creates the user folder and its four sub-folders (with missing parents; existing ones are fine)
// and returns their full paths in the order backups, exports, logs, data.
// Throws std::runtime_error naming the folder that could not be created.
QStringList ensure_directories();

// Creates one folder with its parents, or throws std::runtime_error naming it.
void make_folder(const QString& path);

// "server.conf" in the user folder: the server of a shared database ("server = postgresql://..."), written
// with mode 0600 by the shared-database window; never holds a password.
QString server_config_path();
