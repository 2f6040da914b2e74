// ModuleManager: discovery, loading and registration of the plug-in modules.
#include "module_manager/module_manager.h"

#include "app/main_window.h"
#include "app/ui_seams.h"
#include "store/user_folders.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#ifdef Q_OS_LINUX
#include <elf.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(modules_log, "korvella.modules")

namespace {

QString& plugin_folder_override()
{
    static QString folder;
    return folder;
}

std::function<void(const QString&)>& console_hook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// The few diagnostic lines of the program go to standard output, not to the log.
void print_console_line(const QString& line)
{
    if (console_hook()) {
        console_hook()(line);
        return;
    }
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toUtf8().toStdString());
}

// A module file is mapped into memory as it lies on disk: a file cut short (an interrupted copy) maps
// pages past its end, and touching them ends the process (SIGBUS). So the file must be a shared
// library of this machine's kind whose program headers and loadable segments all lie inside it.
void check_module_file(const QString& path)
{
#ifdef Q_OS_LINUX
    using Ehdr = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
    using Phdr = std::conditional_t<sizeof(void*) == 8, Elf64_Phdr, Elf32_Phdr>;
    constexpr unsigned char elf_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("файл модуля не открывается: %1").arg(file.errorString()));
    const quint64 size = quint64(file.size());
    const QByteArray head = file.read(sizeof(Ehdr));
    if (head.size() < int(sizeof(Ehdr)) || !head.startsWith(QByteArray(ELFMAG, SELFMAG)))
        fail(QStringLiteral("файл модуля не является библиотекой (повреждён или недописан)"));
    Ehdr header;
    std::memcpy(&header, head.constData(), sizeof header);
    if (header.e_ident[EI_CLASS] != elf_class || header.e_type != ET_DYN)
        fail(QStringLiteral("файл модуля собран не для этой системы"));
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0)
        fail(QStringLiteral("файл модуля повреждён: неверные заголовки программы"));
    const quint64 headers_end = quint64(header.e_phoff) + quint64(header.e_phnum) * sizeof(Phdr);
    if (headers_end > size)
        fail(QStringLiteral("файл модуля недописан: %1 байт из %2").arg(size).arg(headers_end));
    file.seek(qint64(header.e_phoff));
    const QByteArray table = file.read(qint64(header.e_phnum) * qint64(sizeof(Phdr)));
    for (int i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        std::memcpy(&segment, table.constData() + i * sizeof(Phdr), sizeof segment);
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC)
            continue;
        const quint64 end = quint64(segment.p_offset) + quint64(segment.p_filesz);
        if (end < quint64(segment.p_offset) || end > size)
            fail(QStringLiteral("файл модуля недописан: %1 байт из %2").arg(size).arg(end));
    }
#else
    Q_UNUSED(path)
#endif
}

// What tells one copy of a module file from another: its size and modification time.
QString file_identity(const QString& path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1 %2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

// The start-up's notes on the modules, in the user's "logs" folder: the marker of the module being
// loaded right now, and the modules turned off because a start ended while loading them.
QString state_file(const char* name)
{
    return QDir(user_subfolder(QStringLiteral("logs"))).filePath(QLatin1String(name));
}

// Lines "{module file path}\t{identity}".
QMap<QString, QString> read_entries(const QString& path)
{
    QMap<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const int tab = line.lastIndexOf(QLatin1Char('\t'));
        if (tab > 0)
            entries.insert(line.left(tab), line.mid(tab + 1));
    }
    return entries;
}

QByteArray entries_text(const QMap<QString, QString>& entries)
{
    QByteArray text;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        text += (it.key() + QLatin1Char('\t') + it.value() + QLatin1Char('\n')).toUtf8();
    return text;
}

// Writes the text into a file of that name made here (never through a link put in its place).
bool write_new_file(const QString& path, const QByteArray& text)
{
#ifdef Q_OS_UNIX
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
#else
    QFile file(path);
    return file.open(QIODevice::NewOnly) && file.write(text) == text.size();
#endif
}

// The list of turned-off modules, replaced whole in one step (a link in its place is replaced, not
// followed).
bool write_entries(const QString& path, const QMap<QString, QString>& entries)
{
    if (entries.isEmpty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QDir().mkpath(QFileInfo(path).path());
    const QString next = path + QStringLiteral(".new");
    QFile::remove(next);
    if (!write_new_file(next, entries_text(entries))) {
        QFile::remove(next);
        return false;
    }
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(next);
        return false;
    }
    return true;
}

// The loading marker, written on every start for every module: without the flush to disk (a process
// that ends leaves what it wrote to the system), and never through a link put in its place.
bool write_marker(const QString& path, const QString& module_file, const QString& identity)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    return write_new_file(path, entries_text({{module_file, identity}}));
}

// The plug-in class of a module: among the classes with a display name, the first by class name in
// plain code order (byte order of UTF-8 is code-point order); equal names keep the module's order.
const KorvellaPluginClass* pick_plugin_class(const KorvellaModule& module)
{
    const KorvellaPluginClass* chosen = nullptr;
    for (int i = 0; i < module.class_count; ++i) {
        const KorvellaPluginClass& c = module.classes[i];
        if (!c.display_name)
            continue;
        const char* name = c.class_name ? c.class_name : "";
        if (!chosen || std::strcmp(name, chosen->class_name ? chosen->class_name : "") < 0)
            chosen = &c;
    }
    return chosen;
}

// A plug-in's run may throw anything; the main window's guard reports std::exception.
void run_plugin(korvella::Plugin* plugin)
{
    try {
        plugin->run();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        fail(QStringLiteral("неизвестная ошибка в подключаемом модуле"));
    }
}

} // namespace

namespace module_manager_testing {
void set_plugin_folder(const QString& folder)
{
    plugin_folder_override() = folder;
}

void set_console_hook(std::function<void(const QString&)> hook)
{
    console_hook() = std::move(hook);
}
} // namespace module_manager_testing

ModuleManager::ModuleManager(MainWindow* main_window_, DatabaseManager* db_)
    : QObject(main_window_)
    , main_window(main_window_)
    , db(db_)
{
    if (main_window->modules_menu)
        modules_menu = main_window->modules_menu;
    else
        modules_menu = main_window->menuBar()->addMenu(QStringLiteral("🧩 Подключаемые модули"));
    load_modules();
}

ModuleManager::~ModuleManager() = default;

QString ModuleManager::plugin_folder()
{
    if (!plugin_folder_override().isEmpty())
        return plugin_folder_override();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modules");
}

QString ModuleManager::module_file_name()
{
#ifdef Q_OS_WIN
    return QStringLiteral("module.dll");
#else
    return QStringLiteral("module.so");
#endif
}

void ModuleManager::load_modules()
{
    const QString folder = plugin_folder();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("Не удалось создать папку модулей %1").arg(folder));
        return;
    }
    // A marker still there: the last start ended while it loaded that module (a crash in the library's
    // own start, its factory or its on_install). That module stays off until its file changes or the
    // user asks for it again.
    QMap<QString, QString> disabled = read_entries(state_file("modules_disabled"));
    const QMap<QString, QString> crashed = read_entries(state_file("module_loading"));
    for (auto it = crashed.begin(); it != crashed.end(); ++it)
        disabled.insert(it.key(), it.value());
    if (!crashed.isEmpty()) {
        write_entries(state_file("modules_disabled"), disabled);
        QFile::remove(state_file("module_loading"));
    }

    QStringList skipped;
    // The file system's own order: plug-ins appear in the menu in the order of the folder listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        if (!entry.isDir())
            continue;
        const QString module_file = entry.filePath() + QLatin1Char('/') + module_file_name();
        if (!QFileInfo(module_file).isFile())
            continue;
        const auto off = disabled.constFind(module_file);
        if (off != disabled.constEnd()) {
            if (*off == file_identity(module_file)) {
                skipped << module_file;
                qCWarning(modules_log).noquote()
                    << QStringLiteral("Модуль %1 отключён: при прошлом запуске программа завершилась при его загрузке")
                           .arg(module_file);
                continue;
            }
            // A new copy of the module was installed: it is tried again.
            disabled.remove(module_file);
            write_entries(state_file("modules_disabled"), disabled);
        }
        load_single_module(module_file);
    }

    for (const QString& module_file : skipped) {
        const QString name = QFileInfo(QFileInfo(module_file).path()).fileName();
        const auto answer = ui::question(
            main_window, QStringLiteral("Подключаемые модули"),
            QStringLiteral("Модуль %1 отключён: при прошлом запуске программа завершилась при его загрузке\n\n"
                           "Попробовать загрузить его снова при следующем запуске?")
                .arg(name),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            disabled.remove(module_file);
            write_entries(state_file("modules_disabled"), disabled);
        }
    }
}

void ModuleManager::load_single_module(const QString& module_file)
{
    // Kept while the module loads, is constructed and installs: found at the next start, it means this
    // start ended inside the module. A marker that cannot be written does not stop the module.
    const QString marker = state_file("module_loading");
    if (!write_marker(marker, module_file, file_identity(module_file)))
        qCWarning(modules_log).noquote()
            << QStringLiteral("Не удалось записать отметку загрузки модуля %1").arg(marker);
    const auto loaded = qScopeGuard([&marker] { QFile::remove(marker); });
    try {
        check_module_file(module_file);
        QLibrary library(module_file);
        // Every symbol the module needs from the program is bound now: a missing one refuses the
        // module here instead of ending the program when the plug-in first calls it.
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!library.load())
            fail(library.errorString());
        using Entry = const KorvellaModule* (*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve(KORVELLA_MODULE_ENTRY));
        if (!entry)
            fail(QStringLiteral("в модуле нет функции %1").arg(QLatin1String(KORVELLA_MODULE_ENTRY)));
        const KorvellaModule* module = entry();
        if (!module)
            fail(QStringLiteral("модуль не вернул список классов"));
        if (module->api_version != korvella::plugin_api_version)
            fail(QStringLiteral("модуль собран для версии %1 интерфейса модулей, программа поддерживает версию %2")
                     .arg(module->api_version)
                     .arg(korvella::plugin_api_version));
        if (module->class_count < 0 || (module->class_count > 0 && !module->classes))
            fail(QStringLiteral("модуль вернул неверный список классов"));

        const KorvellaPluginClass* plugin_class = pick_plugin_class(*module);
        if (!plugin_class)
            return;
        const QString class_name = QString::fromUtf8(plugin_class->class_name ? plugin_class->class_name : "");
        if (!plugin_class->create)
            fail(QStringLiteral("у класса %1 нет фабрики").arg(class_name));
        std::unique_ptr<korvella::Plugin> object(plugin_class->create(db, main_window));
        if (!object)
            fail(QStringLiteral("класс %1 не создал объект").arg(class_name));
        register_module(QString::fromUtf8(plugin_class->display_name), std::move(object));
    } catch (const std::exception& e) {
        print_console_line(
            QStringLiteral("Ошибка загрузки модуля %1: %2").arg(module_file, QString::fromUtf8(e.what())));
    } catch (...) {
        print_console_line(QStringLiteral("Ошибка загрузки модуля %1: неизвестная ошибка").arg(module_file));
    }
}

void ModuleManager::register_module(const QString& display_name, std::unique_ptr<korvella::Plugin> module)
{
    QAction* action = modules_menu->addAction(display_name);
    korvella::Plugin* plugin = module.get();
    MainWindow* window = main_window;
    // A failing run is the user's action failing: a warning "Ошибка" with the reason, the program goes on.
    connect(action, &QAction::triggered, this, [window, plugin] { window->guarded([plugin] { run_plugin(plugin); }); });
    modules.push_back(std::move(module));
    display_names_.push_back(display_name);
    plugin->on_install();
}

void ModuleManager::start_modules()
{
    for (std::size_t i = 0; i < modules.size(); ++i) {
        try {
            modules[i]->on_started();
        } catch (const std::exception& e) {
            print_console_line(
                QStringLiteral("Ошибка модуля %1 при запуске: %2").arg(display_names_[i], QString::fromUtf8(e.what())));
        } catch (...) {
            print_console_line(
                QStringLiteral("Ошибка модуля %1 при запуске: неизвестная ошибка").arg(display_names_[i]));
        }
    }
}
