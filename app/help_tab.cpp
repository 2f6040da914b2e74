// The help tab: the program's own manual, one read-only rich-text page.
#include "app/help_texts.h"
#include "app/main_window.h"

#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Builds the program's built-in manual as one HTML string and shows it as a tab. Constant tables
// hold the sections and the release notes; help_page_html walks them in order, with list_html and
// contents_cell turning rows into bullets and links, and sets fixed markup around them. Section
// and note texts are plain text, escaped as they are inserted. MainWindow::setup_help_tab then
// takes the finished string, gives its pale boxes a dark text colour and hands it to a QTextEdit.
// A contents link and its section heading take their shared anchor name from the same row.
struct Section
{
    // Goes unescaped into the link and the anchor name and is read as Latin-1, so it must stay
    // plain ASCII. kSectionAnchors in help_texts.h repeats these names in the same order; rename
    // or reorder in both.
    const char* anchor;
    // Must be a pictogram, one space, then the numbered title, because help_page_html cuts it at
    // the first space.
    const char* heading;
    // Kept apart from the heading because it has no pictogram and may be shorter, as in the
    // "export" row. The section number is typed in both strings, so renumbering means editing
    // both.
    const char* contents_entry;
    // Null leaves the paragraph out; an empty string would still produce an empty one.
    const char* intro;
    // Null leaves the list out, as in the "colors" row, whose content is the table that
    // help_page_html adds after the last section.
    const char* items;
};

// One bulleted list per section: items are separated by '|'.
const Section kSections[] = {
    {"overview", "📊 1. Вкладка \"Обзор\"", "1. Вкладка \"Обзор\"",
     "Первая вкладка показывает состояние предприятия за выбранный период.",
     "Период статистики задается полями «С» и «По»; по умолчанию это последний месяц|"
     "Карточки показывают доходы, расходы, налоги, инфраструктуру, дизельное топливо, прибыль, "
     "рентабельность, число активных ТС и события на сегодня|"
     "«Предстоящие события» — сроки документов ТС и водителей на 7 дней вперед и состояние масла|"
     "«Последние операции» — все денежные движения периода, новые сверху|"
     "Кнопки быстрого доступа открывают добавление ТС, водителя, дохода, расхода, налога, "
     "инфраструктурной затраты, календарь, калькулятор и настройки"},
    {"vehicles", "🚚 2. Управление ТС", "2. Управление ТС", nullptr,
     "Госномер, марка, модель, год выпуска, VIN, категория, двигатель, масса и цвет; номер приводится к заглавным "
     "буквам и не может повторяться|"
     "Даты действия ОСАГО, техосмотра, «Платона» и калибровки тахографа — по ним строятся предстоящие события|"
     "Водитель ТС назначается прямо в карточке; прежнее назначение при этом закрывается|"
     "Текущий пробег ТС нужен для контроля замены масла"},
    {"drivers", "👨 3. Управление водителями", "3. Управление водителями", nullptr,
     "ФИО, дата рождения, телефон и адрес|"
     "Водительское удостоверение, его категория и срок действия, срок медицинской справки|"
     "Дата приема на работу; удаленный водитель скрывается из списков, его история сохраняется"},
    {"assignments", "📋 4. Назначения водителей", "4. Назначения водителей", nullptr,
     "Назначение водителя на ТС с датой начала|"
     "Снятие с ТС указанием даты снятия|"
     "ТС с открытым назначением показывает своего текущего водителя"},
    {"incomes", "💰 5. Учет доходов", "5. Учет доходов", nullptr,
     "Виды доходов берутся из настроек программы|"
     "Доход можно привязать к ТС — это основа расчета зарплаты водителя|"
     "Фильтры по периоду, виду дохода и ТС|"
     "Под таблицей — суммы по видам доходов за период"},
    {"expenses", "💸 6. Учет расходов", "6. Учет расходов", nullptr,
     "Категории расходов из настроек, в том числе «Дизельное топливо» для отдельной карточки обзора|"
     "Описание к каждому расходу|"
     "Фильтры по периоду, категории и ТС"},
    {"taxes", "💼 7. Учет налогов", "7. Учет налогов", nullptr,
     "Виды налогов из настроек программы|"
     "Налоги уменьшают прибыль и входят в расчет рентабельности|"
     "Фильтр по дате уплаты"},
    {"infrastructure", "🏢 8. Инфраструктура", "8. Инфраструктура", nullptr,
     "Закупки для базы и офиса|"
     "Зарплаты персонала, не связанного с ТС|"
     "Содержание зданий и территории|"
     "Новые статьи затрат добавляются кнопками вкладки"},
    {"maintenance", "🔧 9. Техобслуживание", "9. Техобслуживание", nullptr,
     "Вид работ вводится свободным текстом; фильтр вкладки предлагает уже введенные виды|"
     "Стоимость работ и стоимость запчастей учитываются отдельно|"
     "Пробег ТС на момент обслуживания|"
     "Исполнитель работ"},
    {"oil", "🛢️ 10. Замена моторного масла", "10. Замена моторного масла", nullptr,
     "Каждая замена записывается с пробегом; следующая замена — через заданный интервал|"
     "Красный — пробег превышен, замена срочно|"
     "Оранжевый — до замены осталось менее 5000 км|"
     "Зеленый — до замены более 5000 км|"
     "Интервал замены задается в настройках"},
    {"equipment", "📦 11. Учет оборудования", "11. Учет оборудования", nullptr,
     "Статусы: «Требуется», «В процессе», «Закуплено»|"
     "Приоритеты: высокий, средний, низкий; важное — вверху списка|"
     "Фильтры по статусу, категории и ТС"},
    {"salary", "💰 12. Расчет зарплаты", "12. Расчет зарплаты", nullptr,
     "Зарплата — процент от доходов ТС за время назначения водителя (по умолчанию 15 %)|"
     "Расчет для одного водителя на вкладке «Водители» или для всех водителей из меню «Сервис»|"
     "Детализация показывает каждый учтенный доход"},
    {"calendar", "📅 13. Календарь", "13. Календарь", nullptr,
     "Праздники России выделены красным цветом|"
     "Заметки на любую дату: добавление, редактирование, удаление|"
     "При переходе на другой год выделяются праздники этого года"},
    {"calculator", "🖩 14. Калькулятор", "14. Калькулятор", nullptr,
     "Открывается калькулятор операционной системы|"
     "Горячая клавиша Ctrl+K"},
    {"company", "🏢 15. Сведения о предприятии", "15. Сведения о предприятии", nullptr,
     "Полное и краткое наименование, юридический, фактический и почтовый адреса|"
     "ОГРН, ИНН, КПП, ОКАТО, ОКВЭД|"
     "Банковские реквизиты|"
     "Руководитель и главный бухгалтер|"
     "Телефон, электронная почта и сайт"},
    {"settings", "⚙️ 16. Настройки программы", "16. Настройки программы", nullptr,
     "Светлая или темная тема|"
     "Процент зарплаты водителей|"
     "Интервал замены масла (по умолчанию 38000 км)|"
     "Списки видов доходов, категорий расходов и видов налогов|"
     "Уведомления о важных событиях"},
    {"export", "📁 17. Экспорт и резервное копирование", "17. Экспорт", nullptr,
     "Экспорт в Excel — книга из восьми листов: сводка за последний месяц, все действующие ТС и водители, "
     "по 100 последних записей доходов, расходов, налогов, инфраструктуры и техобслуживания|"
     "В книгу не входят назначения, замены масла, оборудование, заметки календаря и сведения о предприятии|"
     "Отчеты PDF за выбранный период — все записи периода, с предварительным просмотром, печатью и "
     "сохранением, когда установлен модуль отчетов|"
     "Резервная копия базы данных сохраняется в папку «backups»"},
    {"colors", "🎨 18. Цветовая индикация масла", "18. Цветовая индикация", nullptr, nullptr},
};

// The order carries meaning: help_page_html prints the last three in bold, so a note appended at
// the end turns bold and puts the first of the present three back to normal weight.
const char* const kReleaseNotes[] = {
    "Назначение водителя в карточке ТС закрывает прежнее назначение и открывает новое",
    "Удаление ТС или водителя закрывает его открытые назначения сегодняшней датой",
    "Госномер приводится к заглавным буквам; повторный номер не сохраняется",
    "Фильтры журналов по датам включают обе границы периода",
    "Зарплата водителя считается только по доходам ТС за время его назначения",
    "Рентабельность учитывает налоги и затраты на инфраструктуру",
    "Под таблицей доходов показываются суммы по видам доходов",
    "Таблица инфраструктуры сортируется по столбцам, фильтруется по виду затрат",
    "Список оборудования фильтруется по статусу, категории и ТС",
    "Сбой базы данных показывается сообщением «Ошибка» с причиной, программа продолжает работу",
    "Резервная копия создается одним действием из меню «Файл»",
    "Уведомление при запуске показывает срочные и скорые замены масла",
    "Строки журнала замены масла окрашиваются по состоянию: красный, оранжевый, зеленый",
    "Блок «Предстоящие события» на вкладке «Обзор» показывает сроки документов на 7 дней и состояние масла",
};

// Null or empty text does not give an empty list: split returns one empty string for it, which
// becomes a single blank bullet. The caller therefore tests for null first.
QString list_html(const char* items)
{
    QString html = QStringLiteral("<ul>");
    // Empty parts are kept, so a doubled or trailing '|' shows as a blank bullet: "a|b|" gives
    // three. A long item may run over several adjacent literals, which C++ joins; only '|' ends
    // it.
    for (const QString& item : QString::fromUtf8(items).split(QLatin1Char('|')))
        html += QStringLiteral("<li>") + item.toHtmlEscaped() + QStringLiteral("</li>");
    return html + QStringLiteral("</ul>");
}

// Both ends are included and neither is checked, so the range must stay within the rows of
// kSections, 0 to 17 at present.
QString contents_cell(int first, int last)
{
    QString html;
    for (int i = first; i <= last; ++i) {
        const Section& s = kSections[i];
        // Both values go into one arg() call, which fills the placeholders in a single pass, so a
        // percent sign followed by a digit in an entry would stay plain text.
        html += QStringLiteral("<a href=\"#%1\">%2</a><br>")
                    .arg(QLatin1String(s.anchor), QString::fromUtf8(s.contents_entry).toHtmlEscaped());
    }
    return html;
}

} // namespace

// Pieces are appended in page order, and some leave tags open for a later piece to close, so
// moving a block can break the nesting. The result depends only on constants, so each call returns
// the same page.
QString help::help_page_html()
{
    QString html;
    // The version is typed out here, in the heading of the first box, in the footer and in the
    // window title set by the MainWindow constructor; all four change together.
    html += QStringLiteral("<h1 style=\"color: #1976D2;\">🚚 Корвелла v10.0.0</h1>"
                           "<h2 style=\"color: #333;\">Профессиональная версия</h2>");

    // A one-cell table serves as the coloured box. Its cell and the list stay open here: the loop
    // adds the bullets, and the closing tags follow it.
    html += QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" style=\"background-color: #E8F5E9; "
        "border-left: 5px solid #4CAF50; border-radius: 5px;\"><tr><td>"
        "<h3 style=\"color: #4CAF50;\">✅ ЧТО ИСПРАВЛЕНО В v10.0.0:</h3><ul>");
    // Signed, so that the bold test also holds for a short list: with two notes, notes - 3 is -1
    // and both are bold, where an unsigned difference would wrap around. With the present
    // fourteen, indices 11 to 13 are bold.
    const int notes = int(std::size(kReleaseNotes));
    for (int i = 0; i < notes; ++i) {
        const QString note = QString::fromUtf8(kReleaseNotes[i]).toHtmlEscaped();
        // The three changes of the oil-change and events display stand out.
        html += i >= notes - 3 ? QStringLiteral("<li><b>%1</b></li>").arg(note)
                               : QStringLiteral("<li>%1</li>").arg(note);
    }
    html += QStringLiteral("</ul></td></tr></table><br>");

    html += QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" style=\"background-color: #FFF3E0; "
        "border-left: 5px solid #FF9800; border-radius: 5px;\"><tr><td>"
        "<h3 style=\"color: #FF9800;\">🎯 НОВЫЕ ФУНКЦИИ:</h3><ul>"
        "<li>Калькулятор теперь открывает калькулятор операционной системы</li>"
        "<li>В окне «О программе» появились ссылки на сайт программы и на страницу сообщества</li>"
        "<li>Справка дополнена разделами обо всех вкладках и инструментах</li>"
        "</ul></td></tr></table><br>");

    // The two ranges put seven entries on the left and eleven on the right. Together they must
    // cover each row of kSections once: a nineteenth section would get its heading on the page but
    // no contents entry until the second range ends at 18.
    html += QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" style=\"background-color: #E3F2FD; "
                "border-radius: 5px;\"><tr><td colspan=\"2\"><h3>📋 СОДЕРЖАНИЕ</h3></td></tr>"
                "<tr><td width=\"50%\" valign=\"top\">")
        + contents_cell(0, 6) + QStringLiteral("</td><td width=\"50%\" valign=\"top\">") + contents_cell(7, 17)
        + QStringLiteral("</td></tr></table>");

    for (const Section& s : kSections) {
        // The anchor starts after the pictogram: the rich-text reader puts an anchor's name on its first
        // character alone and would split a pictogram of two UTF-16 units into two broken halves.
        const QString heading = QString::fromUtf8(s.heading);
        // In the first heading the pictogram takes two UTF-16 units, so space is 2, left(2) is the
        // pictogram and mid(3) starts at "1.". Without a space the index would be -1 and the whole
        // heading would appear twice, before and inside the anchor.
        const int space = heading.indexOf(QLatin1Char(' '));
        html += QStringLiteral("<h3 style=\"color: #1976D2;\">%1 <a name=\"%2\">%3</a></h3>")
                    .arg(heading.left(space).toHtmlEscaped(), QLatin1String(s.anchor),
                         heading.mid(space + 1).toHtmlEscaped());
        if (s.intro)
            html += QStringLiteral("<p>") + QString::fromUtf8(s.intro).toHtmlEscaped() + QStringLiteral("</p>");
        if (s.items)
            html += list_html(s.items);
    }

    // Stands outside the loop yet reads as the body of the "colors" section, which works only
    // while that row is last in kSections. The 5000 km limit is also typed in the "oil" items, so
    // the two change together.
    html += QStringLiteral(
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"8\">"
        "<tr style=\"background-color: #FFE5E5;\"><td><b style=\"color: #FF0000;\">🔴 КРАСНЫЙ</b></td>"
        "<td>Срочная замена масла (пробег превышен)</td></tr>"
        "<tr style=\"background-color: #FFF3E0;\"><td><b style=\"color: #FFA500;\">🟠 ОРАНЖЕВЫЙ</b></td>"
        "<td>Скорая замена (осталось менее 5000 км)</td></tr>"
        "<tr style=\"background-color: #E8F5E9;\"><td><b style=\"color: #00AA00;\">🟢 ЗЕЛЕНЫЙ</b></td>"
        "<td>В норме (более 5000 км до замены)</td></tr>"
        "</table>");

    html += QStringLiteral("<h3>⌨️ Горячие клавиши:</h3>"
                           "<table width=\"50%\" border=\"1\" cellspacing=\"0\" cellpadding=\"5\" "
                           "style=\"border-collapse: collapse; border-color: #ddd;\">"
                           "<tr style=\"background-color: #f2f2f2;\"><th>Клавиша</th><th>Действие</th></tr>");
    // Repeats by hand the eight keys that MainWindow::setup_shortcuts binds; a changed or added
    // key needs an edit in both places.
    const char* const shortcuts[][2] = {
        {"Ctrl+N", "Новое ТС"},    {"Ctrl+D", "Новый водитель"}, {"Ctrl+I", "Новый доход"}, {"Ctrl+E", "Новый расход"},
        {"Ctrl+T", "Новый налог"}, {"Ctrl+K", "Калькулятор"},    {"Ctrl+L", "Календарь"},   {"F1", "Справка"},
    };
    // Neither column is escaped, so these texts must not contain '<' or '&'. Key names are read as
    // Latin-1 and must be ASCII, while the actions are UTF-8.
    for (const auto& row : shortcuts)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(QLatin1String(row[0]), QString::fromUtf8(row[1]));
    html += QStringLiteral("</table>");

    // For example, incomes of 200000 with expenses of 100000, taxes of 20000 and infrastructure
    // costs of 30000 give (200000 - 150000) / 200000 * 100% = 25%.
    html += QStringLiteral("<h3>📈 Расчет рентабельности:</h3>"
                           "<p style=\"background-color: #f9f9f9; padding: 10px;\"><b>Рентабельность = (Доходы - "
                           "(Расходы + Налоги + Инфраструктура)) / Доходы * 100%</b></p>");

    html += QStringLiteral("<hr style=\"border: 1px solid #1976D2;\">");
    const QString link_style = QStringLiteral("color: #1976D2; font-size: 18px; text-decoration: none;");
    // The two addresses each occur twice, as link target and as visible text, and arg() replaces
    // every occurrence. One call for all three values keeps a percent-encoded character in an
    // address from being taken for a placeholder by a later arg().
    html
        += QStringLiteral("<h3 align=\"center\">🌐 Наши ресурсы</h3>"
                          "<table align=\"center\" cellspacing=\"10\" cellpadding=\"10\"><tr>"
                          "<td align=\"center\" style=\"background-color: #E3F2FD;\"><b>🖥️ Официальный "
                          "сайт:</b><br>"
                          "<a href=\"%1\" style=\"%3\">%1</a></td>"
                          "<td align=\"center\" style=\"background-color: #E8F5E9;\"><b>👥 Сообщество ВКонтакте:</b><br>"
                          "<a href=\"%2\" style=\"%3\">%2</a></td>"
                          "</tr></table>")
               .arg(QLatin1String(help::kSiteUrl), QLatin1String(help::kCommunityUrl), link_style);
    // This style starts with the font size and names its own grey text, so the colour replacement
    // in setup_help_tab passes it by.
    html += QStringLiteral("<p align=\"center\" style=\"font-size: 14px; color: #666; background-color: #FFF9C4;\">"
                           "⭐ Подписывайтесь, чтобы следить за обновлениями!<br>"
                           "Задавайте вопросы, предлагайте идеи, общайтесь с другими пользователями</p>");
    html += QStringLiteral("<hr style=\"border: 1px solid #1976D2;\">");
    // Fixed text throughout: the number of plug-in modules is typed here, not asked of the module
    // manager.
    html += QStringLiteral("<p align=\"center\" style=\"font-size: 12px; color: #666;\">"
                           "<b>Версия:</b> 10.0.0 (Профессиональная версия)<br>"
                           "<b>Дата выпуска:</b> 2026<br>"
                           "<b>Последние изменения:</b> Замена калькулятора на системный, обновление справки<br>"
                           "<b>Новые возможности:</b> 4 подключаемых модуля, экспорт в PDF с просмотром</p>");
    return html;
}

// Must run after the other tabs are added, as setup_ui does, because show_manual finds the help as
// the last tab, at count() - 1.
void MainWindow::setup_help_tab()
{
    // Qt's parent chain owns everything made here: the layout and the text box belong to the page,
    // and the page to the tab widget, so nothing is deleted by hand.
    auto* page = new QWidget(tab_widget);
    auto* layout = new QVBoxLayout(page);
    auto* text = new QTextEdit(page);
    text->setObjectName(QStringLiteral("help_text"));
    // Read-only, not a browser: links are shown but lead nowhere; the text can still be selected and copied.
    text->setReadOnly(true);
    // The page is a light document in either theme: its coloured boxes and headings are drawn for a light
    // page, and every box with a background also names its text colour, so no theme's text colour can
    // land white on a pale box.
    QPalette page_palette = text->palette();
    // Without a colour group, setColor covers active, inactive and disabled alike, so the page
    // stays white when the window loses focus.
    page_palette.setColor(QPalette::Base, Qt::white);
    page_palette.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
    // Colours set on the widget itself outrank inherited ones. That keeps the page light when
    // apply_theme, which the constructor calls after setup_ui, gives the window its dark palette.
    text->setPalette(page_palette);
    QString html = help::help_page_html();
    // Matches only styles that begin with background-color, so a new box must put that property
    // first or name its own text colour. Elements inside a box that set a colour, such as the
    // green and orange headings, keep it.
    html.replace(QStringLiteral("style=\"background-color:"),
                 QStringLiteral("style=\"color: #212121; background-color:"));
    text->setHtml(html);
    layout->addWidget(text);
    tab_widget->addTab(page, QStringLiteral("📚 Справка"));
}
