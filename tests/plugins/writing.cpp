// A plug-in that fails in the middle of its own writes: on_install after a note written inside the
// store's transaction, run after a commit and a transaction it began itself, with something that is no
// std::exception. Nothing of either may stay in the file or keep it locked.
#include "noting_plugin.h"
#include "store/database_manager.h"

#include <stdexcept>

namespace {
class Writer : public NotingPlugin
{
public:
    static constexpr const char* display_name = "Пишущий модуль";
    Writer(DatabaseManager* db, MainWindow* w)
        : NotingPlugin(w, QStringLiteral("Writer"))
        , db_(db)
    {
    }
    void on_install() override
    {
        db_->with_connection([](Connection& c) {
            c.exec(
                QStringLiteral("INSERT INTO calendar_notes (date, note) VALUES ('2025-01-01', 'модуль: установка')"));
            throw std::runtime_error("сбой после записи");
        });
    }
    void run() override
    {
        db_->with_connection([](Connection& c) {
            c.commit();
            c.exec(QStringLiteral("BEGIN IMMEDIATE"));
            c.exec(QStringLiteral("INSERT INTO calendar_notes (date, note) VALUES ('2025-01-01', 'модуль: запуск')"));
            throw 42;
        });
    }

private:
    DatabaseManager* db_;
};
} // namespace

KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Writer))
