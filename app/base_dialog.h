// BaseDialog: the base of every record dialog. No "?" in the title bar; the what's-this mode
// opens the about window instead.
#pragma once

#include <QDialog>

class BaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget* parent = nullptr);

    // The parent's show_about() when it has one (the main window, where it must be a slot, since it is
    // found by name), else a small about box.
    void show_about_from_help();

protected:
    bool event(QEvent* event) override;
};
