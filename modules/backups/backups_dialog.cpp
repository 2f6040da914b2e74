// The window of the backups module.
#include "modules/backups/backups_dialog.h"

#include "app/main_window.h"
#include "app/ui_seams.h"
#include "modules/backups/automatic_copy.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/database_transfer.h"
#include "store/server_session.h"
#include "store/user_folders.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace backups {

namespace {

const QString error_title = QStringLiteral("Ошибка");

QString stamp_text(const QDateTime& stamp)
{
    return stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "512 Б", "48,0 КБ", "12,4 МБ": one decimal with a comma, as the program writes numbers.
QString size_text(qint64 bytes)
{
    // Sizes below 1024 bytes stay whole, so 1023 gives "1023 Б" and 1024 is the first to read "1,0
    // КБ".
    if (bytes < 1024)
        return QStringLiteral("%1 Б").arg(bytes);
    // The floating divisor keeps the fraction for the one decimal shown: 1536 bytes gives 1.5 and
    // so "1,5 КБ".
    const double kib = bytes / 1024.0;
    if (kib < 1024.0)
        return QString::number(kib, 'f', 1).replace('.', ',') + QStringLiteral(" КБ");
    // Megabytes are the largest unit, so a file of 3 GB by 1024s reads "3072,0 МБ".
    return QString::number(kib / 1024.0, 'f', 1).replace('.', ',') + QStringLiteral(" МБ");
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could then
    // press one of them, starting a copy or a restore by accident.
    b->setAutoDefault(false);
    return b;
}

// A wait cursor while a long check or copy runs on the window's thread.
struct BusyCursor
{
    // Qt keeps override cursors on a stack, so each set needs its own restore. Doing it in the
    // destructor keeps the pair matched when a copy or check throws or the method returns early.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The context is kept by reference and must outlive the window. The widgets are built first and
// filled last, because reload() writes to both status_ and table_.
BackupsDialog::BackupsDialog(BackupsContext& context, QWidget* parent)
    : BaseDialog(parent)
    , context_(context)
{
    setWindowTitle(QStringLiteral("💾 Резервные копии"));
    setModal(true);
    resize(820, 480);

    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("backups_status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto* where = new QLabel(QStringLiteral("Папка с копиями: %1").arg(QDir::toNativeSeparators(folder())), this);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where->setWordWrap(true);
    layout->addWidget(where);

    // The column numbers are fixed across the class: reload() fills 0 to 2 and set_check_cell()
    // fills 3, so a new column means changing both.
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("backups_table"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Дата и время"), QStringLiteral("Вид"), QStringLiteral("Размер"), QStringLiteral("Проверка")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // restore_selected() works on one current row, so no more than one may be selected.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);

    auto* row = new QHBoxLayout;
    QPushButton* create = button(QStringLiteral("💾 Создать копию сейчас"), QStringLiteral("backups_create"), this);
    QPushButton* check = button(QStringLiteral("🔍 Проверить копии"), QStringLiteral("backups_check"), this);
    QPushButton* restore
        = button(QStringLiteral("♻️ Восстановить"), QStringLiteral("backups_restore"), this);
    QPushButton* open = button(QStringLiteral("📂 Открыть папку"), QStringLiteral("backups_open_folder"), this);
    for (QPushButton* b : {create, check, restore, open})
        row->addWidget(b);
    row->addStretch();
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Each button is a guarded action: a failure the action did not word itself still ends in "Ошибка".
    const auto guarded = [this](void (BackupsDialog::*action)()) {
        // The inner lambda holds its own copy of the member pointer, so it stays valid after the
        // constructor and its local `guarded` are gone. The catch matters because Qt does not
        // support exceptions leaving a slot into the event loop.
        return [this, action] {
            try {
                (this->*action)();
            } catch (const std::exception& e) {
                ui::warning(this, error_title, error_text(e));
            }
        };
    };
    connect(create, &QPushButton::clicked, this, guarded(&BackupsDialog::create_copy));
    connect(check, &QPushButton::clicked, this, guarded(&BackupsDialog::check_copies));
    connect(restore, &QPushButton::clicked, this, guarded(&BackupsDialog::restore_selected));
    connect(open, &QPushButton::clicked, this, guarded(&BackupsDialog::open_folder));

    reload();
}

QString BackupsDialog::folder() const
{
    return user_subfolder(QStringLiteral("backups"));
}

// Rebuilds the table from the folder on disk, keeping one rule the other methods rely on: table
// row i shows copies_.at(i). The plug-in also calls it when the automatic copy finishes while the
// window is open, so it must stay callable at any moment of the window's life.
void BackupsDialog::reload()
{
    status_->setText(context_.automatic_status);
    status_->setStyleSheet(context_.automatic_failed ? QStringLiteral("color: #D32F2F;") : QString());

    copies_ = list_copies(folder());
    const QDateTime now = clock_seam::now();
    // Dropping to zero rows first deletes the old items and with them the selection, so a caller
    // that still needs a chosen row has to find and select it again.
    table_->setRowCount(0);
    table_->setRowCount(copies_.size());
    for (int row = 0; row < copies_.size(); ++row) {
        const CopyFile& copy = copies_.at(row);
        // A copy made while the clock was set ahead: its date is not when it was made.
        auto* when = new QTableWidgetItem(dated_in_future(copy, now)
                                              ? stamp_text(copy.stamp) + QStringLiteral(" (дата в будущем)")
                                              : stamp_text(copy.stamp));
        when->setToolTip(copy.file_name);
        table_->setItem(row, 0, when);
        table_->setItem(row, 1, new QTableWidgetItem(kind_text(copy.kind)));
        auto* size = new QTableWidgetItem(size_text(copy.size));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(row, 2, size);
        // The cache answers only while the file's size and modification time match those it was
        // checked with; otherwise the cell falls back to "не проверена".
        set_check_cell(row, context_.cached_check(copy));
    }
    // The check column keeps the rest of the width, whatever its reasons say.
    for (int column = 0; column < 3; ++column)
        table_->resizeColumnToContents(column);
}

// Three states are told apart: no value means not checked, ok means sound, and anything else shows
// its reason in red.
void BackupsDialog::set_check_cell(int row, const std::optional<CheckResult>& check)
{
    QTableWidgetItem* item;
    if (!check) {
        item = new QTableWidgetItem(QStringLiteral("не проверена"));
        item->setForeground(QBrush(QColor("#757575")));
    } else if (check->ok) {
        item = new QTableWidgetItem(QStringLiteral("✅ в порядке"));
    } else {
        item = new QTableWidgetItem(QStringLiteral("❌ повреждена: %1").arg(check->reason));
        item->setForeground(QBrush(QColor("#D32F2F")));
    }
    // The table takes ownership of the item and deletes the one it replaces, so the cell can be
    // rewritten on its own without a full reload.
    table_->setItem(row, 3, item);
}

// Returns true only if it really waited. In that case reload() has rebuilt copies_ and the table,
// so row numbers and references taken before the call no longer hold.
bool BackupsDialog::wait_for_automatic_copy()
{
    if (!context_.automatic || !context_.automatic->running())
        return false;
    status_->setText(QStringLiteral("⏳ Создаётся автоматическая копия. Дождитесь её окончания…"));
    status_->setStyleSheet(QString());
    // The wait keeps handling events, so a click could start a second action inside this one. The
    // search covers nested children too, which disables the Close button as well.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setEnabled(false);
    {
        BusyCursor busy;
        context_.automatic->wait();
    }
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setEnabled(true);
    // Replaces the waiting text with the outcome kept in the context and lists the new file.
    reload();
    return true;
}

void BackupsDialog::create_copy()
{
    // One copy at a time: the day's copy, if it is still being made, comes first.
    wait_for_automatic_copy();
    // The name is stamped after the wait, so it carries the time this copy is begun and not the
    // time of the click.
    const QString path = QDir(folder()).filePath(copy_file_name(CopyKind::Manual, clock_seam::now()));
    try {
        // The cursor lives inside the try block, so it is already restored when the handler shows
        // its warning.
        BusyCursor busy;
        make_folder(folder());
        write_checked_copy(*context_.db, path);
        // write_checked_copy() throws unless the check passed, so reaching this line is proof
        // enough to record the copy as good without reading it again.
        context_.remember_check(path, {true, QString()});
    } catch (const std::exception& e) {
        reload();
        ui::warning(this, error_title, QStringLiteral("Не удалось создать бэкап: %1").arg(error_text(e)));
        return;
    }
    reload();
    ui::information(this, QStringLiteral("Успех"), QStringLiteral("Резервная копия создана:\n%1").arg(path));
}

void BackupsDialog::check_copies()
{
    {
        BusyCursor busy;
        for (const CopyFile& copy : copies_) {
            // Copies with a valid cached result are skipped, so a second press reads only new or
            // changed files.
            if (!context_.cached_check(copy))
                context_.remember_check(copy.path, check_database_file(copy.path));
        }
    }
    reload();
}

// Runs from the cheapest refusal to the irreversible step: selection, the wait for the automatic
// copy, a fresh check, the server's layout test, the question, and only then the replacement. Each
// refusal returns with the database untouched.
void BackupsDialog::restore_selected()
{
    int row = table_->currentRow();
    // A table can keep a current row while nothing is selected, so the row number alone does not
    // show that the user chose a copy.
    if (row < 0 || row >= copies_.size() || table_->selectedItems().isEmpty()) {
        ui::warning(this, error_title, QStringLiteral("Выберите копию для восстановления"));
        return;
    }
    // Taken by value, because the wait below may replace copies_.
    const QString chosen = copies_.at(row).path;
    // The database is not replaced under the day's copy while it is being read.
    if (wait_for_automatic_copy()) {
        // The copy is found again by path: the new automatic copy may have shifted the rows, and
        // the removal of the oldest ones may have taken the chosen file away.
        int again = -1;
        for (int i = 0; i < copies_.size(); ++i) {
            if (copies_.at(i).path == chosen)
                again = i;
        }
        if (again < 0) {
            ui::warning(this, error_title, QStringLiteral("Выбранной копии больше нет в папке"));
            return;
        }
        row = again;
        table_->selectRow(row);
    }
    // A copy of the entry, not a reference, since reload() replaces copies_ further down while the
    // entry is still in use.
    const CopyFile copy = copies_.at(row);
    const QString when = stamp_text(copy.stamp);

    CheckResult check;
    {
        BusyCursor busy;
        // Checked anew even when a cached result exists, because all current data is about to be
        // replaced by this file's content.
        check = check_database_file(copy.path);
    }
    context_.remember_check(copy.path, check);
    set_check_cell(row, check);
    if (!check.ok) {
        ui::warning(this, error_title, QStringLiteral("Копию от %1 нельзя восстановить: %2").arg(when, check.reason));
        return;
    }
    // The server takes only what this program and its modules describe: a copy with a newer module's
    // column, or of an older layout, is refused here, before anything is asked or touched.
    const bool on_server = context_.db->is_server();
    if (on_server) {
        QString difference;
        {
            BusyCursor busy;
            difference = transfer::file_difference(copy.path);
        }
        if (!difference.isEmpty()) {
            ui::warning(this, error_title,
                        QStringLiteral("Копию от %1 нельзя восстановить на сервер: %2").arg(when, difference));
            return;
        }
    }

    // One moment serves both the file name in the question and the restore itself. If the question
    // appears at 10:00:00 and is answered at 10:01:30, the safety copy is still stamped 10:00:00,
    // as the user was told.
    const QDateTime now = clock_seam::now();
    const QString safety_name = copy_file_name(CopyKind::BeforeRestore, now);
    // All values go into one arg() call, which substitutes them in a single pass, so a percent
    // sign inside a value is not taken for a placeholder.
    const QString question = on_server
        ? QStringLiteral("Восстановить базу данных на сервере %1 из копии от %2 (%3)?\n\n"
                         "Все данные на сервере будут заменены данными этой копии — у всех рабочих мест, "
                         "которые работают с этим сервером. Текущие данные сервера будут сохранены как %4, "
                         "по ней восстановление можно отменить.")
              .arg(ServerSession::host_of(context_.db->server_session()->uri()), when, kind_text(copy.kind).toLower(),
                   safety_name)
        : QStringLiteral("Восстановить базу данных из копии от %1 (%2)?\n\n"
                         "Все текущие данные программы будут заменены данными этой копии. "
                         "Текущая база данных будет сохранена как %3, по ней восстановление можно отменить.")
              .arg(when, kind_text(copy.kind).toLower(), safety_name);
    // "No" is the default button, so a stray Enter leaves the data alone.
    if (ui::question(this, QStringLiteral("Подтверждение восстановления"), question, QMessageBox::Yes | QMessageBox::No,
                     QMessageBox::No)
        != QMessageBox::Yes)
        return;

    RestoreOutcome outcome;
    try {
        BusyCursor busy;
        outcome = on_server ? restore_into_server(*context_.db, copy.path, folder(), now)
                            : restore_database(*context_.db, copy.path, folder(), now);
    } catch (const std::exception& e) {
        // The safety copy may have been written before the failure, so the list is read again.
        reload();
        ui::warning(this, error_title, QStringLiteral("Не удалось восстановить базу данных: %1").arg(error_text(e)));
        return;
    }
    // Recorded before reload() so that the safety copy appears in the table with its result at
    // once.
    context_.remember_check(outcome.safety_copy, outcome.safety_check);
    reload();

    // Every tab shows the restored data at once, in the restored theme.
    MainWindow* window = context_.main_window;
    // The lambda holds `when` by reference, so it has to run before this method returns.
    window->guarded([window, &when, on_server] {
        window->apply_theme();
        window->refresh_all_tabs();
        window->refresh_all_comboboxes();
        window->show_status(on_server ? QStringLiteral("База данных на сервере восстановлена из копии от %1").arg(when)
                                      : QStringLiteral("База данных восстановлена из копии от %1").arg(when));
    });
}

void BackupsDialog::open_folder()
{
    // The folder may not exist before the first copy is made; a failure to create it is thrown to
    // the guarded handler.
    make_folder(folder());
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder())))
        ui::warning(this, error_title, QStringLiteral("Не удалось открыть папку %1").arg(folder()));
}

} // namespace backups
