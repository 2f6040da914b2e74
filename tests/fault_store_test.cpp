// The store over a file it must not change: a start on a complete file writes no byte, and a file the
// user may only read opens for viewing while every save reports SQLite's refusal in its dialog.
#include "app/main_window.h"
#include "module_manager/module_manager.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/save_dialogs.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTableWidget>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// While it lives, the process acts as "nobody" (when it runs as root), so permission bits bind it as
// they bind the office's user.
class AsNobody
{
public:
    AsNobody()
    {
        if (geteuid() != 0)
            return;
        active_ = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~AsNobody()
    {
        if (active_) {
            (void)seteuid(0);
            (void)setegid(0);
        }
    }
    bool active() const { return active_ || geteuid() != 0; }

private:
    bool active_ = false;
};

} // namespace

class FaultStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void complete_file_start_writes_nothing();
    void missing_defaults_written_where_missing();
    void read_only_file_every_save_reports_data();
    void read_only_file_every_save_reports();
};

void FaultStoreTest::complete_file_start_writes_nothing()
{
    TestHome home;
    home.db();
    home.restart_store();
    const QByteArray first = file_bytes(home.db_path());
    const QDateTime modified = QFileInfo(home.db_path()).lastModified();
    for (int start = 0; start < 3; ++start) {
        home.db();
        home.restart_store();
        QCOMPARE(file_bytes(home.db_path()), first);
    }
    QCOMPARE(QFileInfo(home.db_path()).lastModified(), modified);
    QCOMPARE(scalar(home.db_path(), "SELECT seq FROM sqlite_sequence WHERE name = 'infrastructure_categories'").toInt(),
             81);
    // The next article takes the next id.
    QCOMPARE(home.db().add_infrastructure_category("purchase", "Арматура"), std::optional<qint64>(82));
}

void FaultStoreTest::missing_defaults_written_where_missing()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.set_setting("salary_percentage", "20");
    {
        Connection c(home.db_path());
        c.exec("DELETE FROM settings WHERE key IN ('theme', 'tax_categories')");
        c.exec("DELETE FROM infrastructure_categories WHERE name IN ('Уголь', 'Мелкий ремонт')");
        c.exec("UPDATE infrastructure_categories SET is_active = 0 WHERE name = 'Песок'");
    }
    home.restart_store();
    home.db();

    Connection c(home.db_path());
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM settings").toInt(), 8);
    QCOMPARE(c.scalar("SELECT value FROM settings WHERE key = 'theme'").toString(), QString("light"));
    QCOMPARE(c.scalar("SELECT value FROM settings WHERE key = 'tax_categories'").toString(),
             QString("Транспортный налог,Налог на прибыль,НДС,Налог на имущество,Земельный налог,Прочие налоги"));
    QCOMPARE(c.scalar("SELECT value FROM settings WHERE key = 'salary_percentage'").toString(), QString("20"));
    QCOMPARE(c.scalar("SELECT COUNT(*) FROM infrastructure_categories").toInt(), 81);
    // The two missing articles come back in their order, after the rest; the others keep their ids.
    QCOMPARE(c.scalar("SELECT group_concat(category_type || ':' || name, ',') FROM "
                      "(SELECT * FROM infrastructure_categories WHERE id > 81 ORDER BY id)")
                 .toString(),
             QString("purchase:Уголь,building:Мелкий ремонт"));
    QCOMPARE(c.scalar("SELECT id FROM infrastructure_categories WHERE name = 'Электроды'").toInt(), 2);
    QCOMPARE(c.scalar("SELECT is_active FROM infrastructure_categories WHERE name = 'Песок'").toInt(), 0);
}

void FaultStoreTest::read_only_file_every_save_reports_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder_only"); // the file itself writable, its folder not (no journal there)
    for (const SaveCase& c : save_cases()) {
        QTest::newRow(qPrintable(c.name + ", file read-only")) << c.name << false;
        QTest::newRow(qPrintable(c.name + ", folder read-only")) << c.name << true;
    }
}

void FaultStoreTest::read_only_file_every_save_reports()
{
    QFETCH(QString, name);
    QFETCH(bool, folder_only);
    const SaveCase& save = save_case(name);
    TestHome home;
    seed_office(home.db());
    home.restart_store();
    const QByteArray before = file_bytes(home.db_path());
    open_for_others(home.path());
    const QString data = QFileInfo(home.db_path()).absolutePath();
    if (folder_only) {
        if (geteuid() == 0) // the file "nobody"'s own, as the user's file is the user's
            QVERIFY(chown(QFile::encodeName(home.db_path()).constData(), 65534, 65534) == 0);
        chmod(QFile::encodeName(data).constData(), 0555);
    } else {
        chmod(QFile::encodeName(home.db_path()).constData(), 0444);
    }

    // The program's "modules" folder beside the test may lie where "nobody" cannot enter (a clone under
    // a folder of mode 0700): an empty one in the open home stands in for it.
    const QString modules = home.path() + "/program/modules";
    QVERIFY(QDir().mkpath(modules));
    open_for_others(home.path() + "/program");
    module_manager_testing::set_plugin_folder(modules);
    const auto own_folder = qScopeGuard([] { module_manager_testing::set_plugin_folder(QString()); });
    {
        AsNobody nobody;
        QVERIFY(nobody.active());
        MainWindow window; // a complete file the user may only read opens for viewing
        QCOMPARE(window.findChild<QTableWidget*>("incomes_table")->rowCount(), 1);
        MessageRecorder messages;
        DialogDriver dialogs;
        QString kept;
        dialogs.then([&](QDialog& d) {
            save.fill(d);
            const QString typed = dialog_input(d);
            const int result = press_ok(d);
            kept = dialog_input(d) == typed ? "kept" : "lost: " + dialog_input(d);
            return result == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        save.open(window);
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(messages.lines(), QStringList {save.failure + "attempt to write a readonly database"});
        QCOMPARE(kept, QString("kept"));
    }
    chmod(QFile::encodeName(data).constData(), 0755);
    QCOMPARE(file_bytes(home.db_path()), before);
}

QTEST_MAIN(FaultStoreTest)
#include "fault_store_test.moc"
