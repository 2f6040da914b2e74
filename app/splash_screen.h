// The splash screen shown while the main window is being built, and the painted application icon.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSplashScreen>

class SplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    // Paints the picture and shows itself.
    SplashScreen();

    // Closes the splash once the given window is on screen.
    void finish(QWidget* window);

    // The 800-wide picture: title, version, the fifteen feature lines, the status line and a full bar.
    static QPixmap paint_picture();
};

// The 64 × 64 truck icon on a transparent background.
QPixmap paint_application_icon();
// The same truck at size × size pixels (the icon files of the installed program are made from it).
QImage render_application_icon(int size);
