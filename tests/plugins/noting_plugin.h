// Plug-ins for the module tests. Each notes what happens to it ("construct Alpha", "run twin_a", ...)
// in the main window's property "plugin_log", where the test reads it.
#pragma once

#include "app/main_window.h"
#include "module_manager/plugin_api.h"

#include <QStringList>
#include <QVariant>

inline void note(MainWindow* window, const QString& what)
{
    QStringList log = window->property("plugin_log").toStringList();
    log << what;
    window->setProperty("plugin_log", log);
}

// A plug-in that notes its construction and each run under its name.
class NotingPlugin : public korvella::Plugin
{
public:
    NotingPlugin(MainWindow* window, const QString& name)
        : window_(window)
        , name_(name)
    {
        note(window_, QStringLiteral("construct ") + name_);
    }
    void run() override { note(window_, QStringLiteral("run ") + name_); }

protected:
    MainWindow* window_;
    QString name_;
};
