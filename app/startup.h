// Start-up: log, feature flags, application object, icon, splash, main window, event loop.
#pragma once

#include <QString>

#include <functional>

class MainWindow;

struct StartupHooks
{
    // Called once the main window is built and the splash is closed, before the event loop runs.
    std::function<void(MainWindow&)> window_ready;
    // Tests only: show a start-up failure's box on every platform, the offscreen one included (the test
    // answers it through the message-box seam).
    bool failure_box_on_any_platform = false;
};

// Makes Russian (Russia) the application's default locale, so date editors and calendars show Russian
// date forms, day and month names whatever the system's locale. Money, mileage and stored texts do
// not depend on it: their formatters use no locale.
void use_russian_locale();

// Registers the program's two fonts beside the executable: fonts/korvella_symbols.ttf, the pictograms the
// colour emoji font has no glyph for, and fonts/korvella_emoji.ttf, the colour pictograms of the program's
// texts, which the interface's font then falls back to first. A missing file is skipped. `folder` replaces
// the "fonts" folder beside the executable (for tests).
void register_program_fonts(const QString& folder = QString());

// When the environment variable KORVELLA_STARTUP_TIMING is set (the benchmark sets it), writes the line
// "korvella: {moment} after {ms} ms" on the error stream, counted from the moment the program's code
// first ran; otherwise does nothing. The moments are "notice" (the important-events notice is on screen)
// and "window" (the main window is ready and the event loop runs).
void report_startup_moment(const char* moment);

// Runs the program and returns the event loop's result. A folder, log or database that cannot be
// created throws: main() turns that into status 1 with the reason on the error stream.
int run_application(int& argc, char** argv, const StartupHooks& hooks = {});

// Whether a window can be put on a screen: not on the offscreen or minimal platform, and on X11 or
// Wayland only with a display to connect to.
bool display_available();

// run_application as the process runs it: a start-up failure prints its reason on the error stream,
// shows it in a warning box "Ошибка" when a display is available (a user who starts the program from
// the desktop sees no error stream) and gives status 1.
int start_program(int& argc, char** argv, const StartupHooks& hooks = {});
