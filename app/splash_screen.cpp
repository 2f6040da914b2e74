// The splash screen and the painted application icon.
#include "app/splash_screen.h"

#include <QFont>
#include <QPainter>

namespace {

// The fifteen feature lines do not fit between y 220 and the status line at y 400 at a readable size,
// so the lines are 20 pixels apart and the status line, the bar and the picture's bottom move down
// by 140 pixels, keeping their distances to each other.
constexpr int kFeatureTop = 220;
constexpr int kFeatureStep = 20;
constexpr int kShift = 140;
constexpr int kHeight = 500 + kShift;

const char* const kFeatures[] = {
    "✓ Учет доходов и расходов автопарка",        "✓ Управление транспортными средствами",
    "✓ Учет водителей и расчет зарплаты",         "✓ Техобслуживание ТС и напоминания",
    "✓ Замена моторного масла по регламенту",     "✓ Формирование отчетов и аналитика",
    "✓ Календарь с заметками и праздниками",      "✓ Калькулятор для быстрых расчетов",
    "✓ Расчет заработной платы водителей",        "✓ Сведения о предприятии",
    "✓ Учет требуемого оборудования с фильтрами", "✓ Учет налогов и их влияние на рентабельность",
    "✓ Учет расходов на инфраструктуру",          "✓ Активные уведомления о замене масла",
    "✓ Подробная справка по программе",
};

QFont arial(int points, bool bold = false)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(bold);
    return font;
}

} // namespace

SplashScreen::SplashScreen()
    : QSplashScreen(paint_picture())
{
    show();
}

void SplashScreen::finish(QWidget* window)
{
    QSplashScreen::finish(window);
}

QPixmap SplashScreen::paint_picture()
{
    QPixmap picture(800, kHeight);
    picture.fill(QColor(0x15, 0x65, 0xC0));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);

    p.setFont(arial(32, true));
    p.drawText(QRect(0, 50, 800, 60), Qt::AlignCenter, QStringLiteral("Корвелла"));
    p.setFont(arial(18, true));
    p.drawText(QRect(0, 120, 800, 40), Qt::AlignCenter, QStringLiteral("Версия 10.0.0"));

    p.setFont(arial(12));
    int y = kFeatureTop;
    for (const char* line : kFeatures) {
        p.drawText(QRect(150, y, 500, 25), Qt::AlignLeft, QString::fromUtf8(line));
        y += kFeatureStep;
    }

    p.setFont(arial(10));
    p.drawText(QRect(0, 400 + kShift, 800, 30), Qt::AlignCenter, QStringLiteral("Загрузка базы данных..."));

    // The bar's outline is drawn crisp, on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(200, 435 + kShift, 400, 20));
    p.fillRect(QRect(202, 437 + kShift, 396, 16), QColor(0x4C, 0xAF, 0x50));
    p.end();
    return picture;
}

QImage render_application_icon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // The truck is drawn on a 64-unit grid and scaled, so every size shows the same picture.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x0D, 0x47, 0xA1), 2));

    p.setBrush(QColor(0x19, 0x76, 0xD2));
    p.drawRect(10, 30, 44, 20); // body
    p.drawRect(20, 20, 24, 10); // cab
    p.setBrush(QColor(0x33, 0x33, 0x33));
    p.drawEllipse(15, 45, 10, 10); // wheels
    p.drawEllipse(39, 45, 10, 10);
    p.setBrush(QColor(0xFF, 0xC1, 0x07));
    p.drawEllipse(8, 35, 6, 6); // lights
    p.drawEllipse(50, 35, 6, 6);
    p.end();
    return icon;
}

QPixmap paint_application_icon()
{
    return QPixmap::fromImage(render_application_icon(64));
}
