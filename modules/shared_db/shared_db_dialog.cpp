// The window "🌐 Общая база".
#include "modules/shared_db/shared_db_dialog.h"

#include "app/ui_seams.h"
#include "store/database_manager.h"
#include "store/database_transfer.h"
#include "store/server_session.h"
#include "store/user_folders.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <stdexcept>

namespace shared_db {

namespace {

// Sums the rows over the tables of a copy, so two tables with 3 and 4 rows read as 2 tables and 7
// rows. The wording says the counts and sums were verified, but nothing is checked here: pass only
// the figures returned by a finished copy.
QString figures_text(const transfer::Figures& figures)
{
    qint64 rows = 0;
    for (const transfer::TableFigures& t : figures)
        rows += t.rows;
    return QStringLiteral("таблиц: %1, строк: %2; число строк и суммы каждой таблицы проверены")
        .arg(figures.size())
        .arg(rows);
}

} // namespace

// The password check comes before the folder or the file is touched, so a refused address leaves
// an earlier server.conf as it was.
void save_server_choice(const QString& uri)
{
    const QString path = server_config_path();
    if (uri.trimmed().isEmpty()) {
        // A file that is not there already means the local file, so choosing it twice is no error;
        // only a removal that fails throws.
        if (QFile::exists(path) && !QFile::remove(path))
            throw std::runtime_error(QStringLiteral("не удалось удалить %1").arg(path).toStdString());
        return;
    }
    // redacted() serves as the detector: an address it would change for display is taken to hold a
    // password.
    if (ServerSession::redacted(uri) != uri)
        throw std::runtime_error("пароль в адресе не сохраняется: укажите его в ~/.pgpass или введите при запуске");
    make_folder(user_folder());
    // The text goes to a temporary file that replaces server.conf at commit(), so a failure on the
    // way keeps the old choice. The results of write() need no test: QSaveFile remembers a failed
    // write and commit() then returns false.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // The mode is narrowed to the owner before any text is written.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write("# The server of the shared database, used from the next start (written by \"Общая база\").\n");
    file.write("server = " + uri.trimmed().toUtf8() + "\n");
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
    // Set once more under the final name, now that commit() has put the file in place.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// The dialog keeps a reference to db, which must outlive it. The label is filled once, here, and
// describes the database open now, not the choice for the next start.
SharedDbDialog::SharedDbDialog(DatabaseManager& db, QWidget* parent)
    : QDialog(parent)
    , db_(db)
{
    setWindowTitle(QStringLiteral("🌐 Общая база"));
    setObjectName(QStringLiteral("shared_db_dialog"));
    setMinimumWidth(640);
    auto* layout = new QVBoxLayout(this);
    where_ = new QLabel(this);
    where_->setObjectName(QStringLiteral("shared_db_where"));
    where_->setWordWrap(true);
    where_->setText(db.is_server()
                        ? QStringLiteral("Данные на сервере: %1").arg(db.server_display())
                        : QStringLiteral("Данные в локальном файле: %1").arg(QDir::toNativeSeparators(db.db_path())));
    layout->addWidget(where_);
    auto* form = new QFormLayout;
    uri_edit_ = new QLineEdit(this);
    uri_edit_->setObjectName(QStringLiteral("shared_db_uri"));
    uri_edit_->setPlaceholderText(QStringLiteral("postgresql://пользователь@сервер:5432/korvella"));
    // The field starts from the configured choice, so after a save it can differ from the label
    // above until the program is restarted.
    uri_edit_->setText(DatabaseManager::server_choice().uri);
    form->addRow(QStringLiteral("Адрес сервера:"), uri_edit_);
    layout->addLayout(form);
    auto* hint = new QLabel(QStringLiteral("Пароль не сохраняется: его берут из ~/.pgpass или спрашивают при запуске. "
                                           "Выбранный сервер используется со следующего запуска программы."),
                            this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: gray;"));
    layout->addWidget(hint);
    // Each button made here runs its action through guarded(), so an exception becomes a message
    // and does not escape into Qt's event loop. The click handler copies the action pointer,
    // because the lambda's parameters are gone by the time of a click.
    const auto button = [&](const char* name, const QString& text, void (SharedDbDialog::*action)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, action] { guarded([this, action] { (this->*action)(); }); });
        layout->addWidget(b);
        return b;
    };
    button("shared_db_test", QStringLiteral("🔌 Проверить подключение"), &SharedDbDialog::test_connection);
    button("shared_db_save", QStringLiteral("💾 Использовать со следующего запуска"), &SharedDbDialog::save_choice);
    // Disabled on a server, since this copy reads the local file at db_.db_path(). The opposite
    // copy below stays enabled in both cases: without an open server session it takes the address
    // from the field.
    button("shared_db_to_server", QStringLiteral("⬆️ Перенести данные файла на сервер"),
           &SharedDbDialog::copy_file_to_server)
        ->setEnabled(!db.is_server());
    button("shared_db_to_file", QStringLiteral("⬇️ Сохранить базу сервера в файл"),
           &SharedDbDialog::copy_server_to_file);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Throws on an empty field, so the actions that need a server stop before doing anything.
// save_choice() reads the field directly, because there an empty address is a valid choice.
QString SharedDbDialog::uri() const
{
    const QString text = uri_edit_->text().trimmed();
    if (text.isEmpty())
        throw std::runtime_error("укажите адрес сервера");
    return text;
}

// The messages are decoded as UTF-8, which matches the toStdString() used where this file throws.
// Code that calls the public actions directly gets their exceptions itself.
void SharedDbDialog::guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), QString::fromUtf8(e.what()));
    }
}

void SharedDbDialog::test_connection()
{
    const QString address = uri();
    try {
        // Building the session is the whole test: a failure arrives as an exception, and a session
        // that opened is destroyed at the end of the block.
        ServerSession session(address);
    } catch (const std::exception& e) {
        // Rethrown for guarded() to show, naming the server by host_of() rather than by the full
        // address.
        throw std::runtime_error(QStringLiteral("Не удалось подключиться к серверу %1: %2")
                                     .arg(ServerSession::host_of(address), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    ui::information(this, QStringLiteral("Успех"),
                    QStringLiteral("Подключение к серверу %1 установлено").arg(ServerSession::host_of(address)));
}

void SharedDbDialog::save_choice()
{
    // An empty text goes through on purpose and switches back to the local file. The open database
    // is not changed by either choice.
    const QString text = uri_edit_->text().trimmed();
    save_server_choice(text);
    ui::information(
        this, QStringLiteral("Успех"),
        text.isEmpty()
            ? QStringLiteral("Со следующего запуска данные в локальном файле")
            : QStringLiteral("Со следующего запуска данные на сервере %1").arg(ServerSession::redacted(text)));
}

void SharedDbDialog::copy_file_to_server()
{
    const QString address = uri();
    // Asked once the address is known to be filled in; any answer but Yes leaves without copying.
    if (ui::question(this, QStringLiteral("Перенос данных"),
                     QStringLiteral("Перенести все данные локального файла в пустую базу на сервере %1?")
                         .arg(ServerSession::host_of(address)))
        != QMessageBox::Yes)
        return;
    // Copying does not switch the program over: it goes on with the local file until the server is
    // saved as the choice and the program restarted, as the message explains.
    const transfer::Figures figures = transfer::copy_file_to_server(db_.db_path(), address);
    ui::information(this, QStringLiteral("Успех"),
                    QStringLiteral("Данные перенесены на сервер (%1). Чтобы работать с ними, выберите сервер "
                                   "кнопкой «Использовать со следующего запуска» и перезапустите программу.")
                        .arg(figures_text(figures)));
}

void SharedDbDialog::copy_server_to_file()
{
    // With a server open, its own session's address is used and the field is ignored, so the saved
    // file comes from the database in use and not from an address being edited.
    const QString address = db_.is_server() ? db_.server_session()->uri() : uri();
    const QString path
        = ui::get_save_file_name(this, QStringLiteral("Сохранить базу сервера в файл"),
                                 user_subfolder(QStringLiteral("backups")), QStringLiteral("База данных (*.db)"));
    if (path.isEmpty())
        return;
    const transfer::Figures figures = transfer::copy_server_to_file(address, path);
    ui::information(this, QStringLiteral("Успех"),
                    QStringLiteral("База сервера сохранена в файл %1 (%2)")
                        .arg(QDir::toNativeSeparators(path), figures_text(figures)));
}

} // namespace shared_db
