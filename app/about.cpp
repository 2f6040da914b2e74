// The about window: name, version, technologies and the program's two web links.
#include "app/help_texts.h"
#include "app/main_window.h"
#include "app/ui_seams.h"

#include <QMessageBox>

// Four text blocks are joined with the same rule between neighbours. The call to arg() binds
// tighter than +, so it fills only the links block, where %1 and %2 each occur twice: once as the
// link's target, once as its visible text. Both addresses go into one arg() call because chained
// calls would search the first address for markers too: a "%20" in it would be taken as one.
QString help::about_html()
{
    const QString rule = QStringLiteral("<hr style=\"border: 1px solid #1976D2;\">");
    return QStringLiteral("<h2 style=\"color: #1976D2;\">🚚 Корвелла v10.0.0</h2>"
                          "<table cellpadding=\"3\">"
                          "<tr><td><b>📦 Версия:</b></td><td>10.0.0 (Профессиональная версия)</td></tr>"
                          "<tr><td><b>📅 Дата выпуска:</b></td><td>2026</td></tr>"
                          "<tr><td><b>⚙️ Технологии:</b></td><td>Qt 5, SQLite 3</td></tr>"
                          "</table>")
        + rule
        + QStringLiteral("<p><i>Учет парка грузовых автомобилей, водителей, доходов и затрат небольшого "
                         "автотранспортного предприятия с контролем сроков документов и замены масла.</i></p>")
        + rule
        + QStringLiteral("<h3 style=\"color: #1976D2;\">🔗 Полезные ссылки:</h3>"
                         "<table align=\"center\" cellpadding=\"8\"><tr>"
                         "<td align=\"center\"><b>🌐 Сайт программы:</b><br><a href=\"%1\">%1</a></td>"
                         "<td align=\"center\"><b>👥 Группа ВКонтакте:</b><br><a href=\"%2\">%2</a></td>"
                         "</tr></table>")
              .arg(QLatin1String(help::kSiteUrl), QLatin1String(help::kCommunityUrl))
        + rule
        + QStringLiteral("<p style=\"font-size: 10px; color: #666;\">"
                         "Присоединяйтесь к группе ВК для новостей и обновлений!</p>");
}

// BaseDialog::show_about_from_help() looks this up by its name and empty parameter list, so a
// rename still compiles but leaves dialogs with their small box.
void MainWindow::show_about()
{
    // Lives on the stack, so it is gone once exec_dialog() returns.
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("about_box"));
    box.setWindowTitle(QStringLiteral("ℹ️ О программе"));
    box.setTextFormat(Qt::RichText);
    box.setText(help::about_html());
    box.setStandardButtons(QMessageBox::Ok);
    // The message box's label opens its links in the system's web browser.
    ui::exec_dialog(box);
}
