// The floor under the program's start: what any start of a window like ours costs on this machine and
// platform, with none of the program's own work. The toolkit starts with the program's style and fonts,
// a main window of twelve empty tabs under the program's tab titles (so the same fonts, the colour
// pictograms included, are loaded), then a message box; once the box is on screen the line
// "korvella: notice after {ms} ms" goes to the error stream, as the program writes it with
// KORVELLA_STARTUP_TIMING set. korvella-bench starts both and compares them.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

namespace {

const QElapsedTimer since_process_start = [] {
    QElapsedTimer t;
    t.start();
    return t;
}();

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The program's own two fonts, registered as the program registers them at start; the report fonts
    // are only chosen then and read when a report is drawn.
    const QString fonts = QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/");
    QFontDatabase::addApplicationFont(fonts + QStringLiteral("korvella_symbols.ttf"));
    if (QFontDatabase::addApplicationFont(fonts + QStringLiteral("korvella_emoji.ttf")) != -1)
        QFont::insertSubstitution(QGuiApplication::font().family(), QStringLiteral("Korvella Emoji"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("🚚 Корвелла v10.0.0 (Профессиональная версия)"));
    window.setMinimumSize(1200, 700);
    window.showMaximized();
    auto* tabs = new QTabWidget(&window);
    for (const char* title : {"📊 Обзор", "🚚 ТС", "👨 Водители", "📋 Назначения", "💰 Доходы", "💸 Расходы", "💼 Налоги",
                              "🔧 Техобслуживание", "🛢️ Замена моторного масла", "📦 Требуется",
                              "🏗️ Инфраструктура", "📚 Справка"})
        tabs->addTab(new QWidget, QString::fromUtf8(title));
    window.setCentralWidget(tabs);
    window.menuBar()->addMenu(QStringLiteral("Файл"));
    window.statusBar()->showMessage(QStringLiteral("Готово к работе"));

    QTimer::singleShot(0, [] {
        std::fprintf(stderr, "korvella: notice after %.1f ms\n", since_process_start.nsecsElapsed() / 1e6);
        std::fflush(stderr);
    });
    QMessageBox::information(
        &window, QStringLiteral("Важные события"),
        QStringLiteral(
            "⚠️ ВАЖНЫЕ СОБЫТИЯ\n\n🔴 СРОЧНАЯ ЗАМЕНА МАСЛА:\n• A100AA77: …\n"));
    return 0;
}
