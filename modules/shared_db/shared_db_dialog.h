// The window "🌐 Общая база" of the shared-database plug-in.
#pragma once

#include <QDialog>

class DatabaseManager;
class QLabel;
class QLineEdit;

namespace shared_db {

// Writes server.conf in the user folder (mode 0600) with the server for the next start; an empty URI
// removes it (the local file again). A URI holding a password is refused: passwords live in ~/.pgpass.
// Throws std::runtime_error with the reason.
void save_server_choice(const QString& uri);

class SharedDbDialog : public QDialog
{
    Q_OBJECT
public:
    SharedDbDialog(DatabaseManager& db, QWidget* parent = nullptr);

    void test_connection();
    void save_choice();
    void copy_file_to_server();
    void copy_server_to_file();

private:
    void guarded(const std::function<void()>& action);
    QString uri() const;

    DatabaseManager& db_;
    QLabel* where_;
    QLineEdit* uri_edit_;
};

} // namespace shared_db
