// The "📊 Обзор" tab: the period's figures on nine cards, the upcoming events, the period's
// operations and the quick-access buttons.
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "dashboard/overview_models.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

struct Card
{
    const char* title;
    const char* field;
    const char* style;
};

const Card kCards[] = {
    {"💰 Доходы", "total_income",
     "background-color: #E8F5E9; border: 2px solid #4CAF50; border-radius: 10px; padding: 5px;"},
    {"💸 Расходы (без налогов)", "total_expense",
     "background-color: #FFF3E0; border: 2px solid #FF9800; border-radius: 10px; padding: 5px;"},
    {"⛽ Дизельное топливо", "diesel_expense",
     "background-color: #E3F2FD; border: 2px solid #2196F3; border-radius: 10px; padding: 5px;"},
    {"🏢 Инфраструктура", "total_infrastructure",
     "background-color: #F3E5F5; border: 2px solid #9C27B0; border-radius: 10px; padding: 5px;"},
    {"📈 Прибыль (с налогами)", "total_profit",
     "background-color: #FFFDE7; border: 2px solid #FFEB3B; border-radius: 10px; padding: 5px;"},
    {"📊 Рентабельность", "rentability",
     "background-color: #FFEBEE; border: 2px solid #F44336; border-radius: 10px; padding: 5px;"},
    {"💼 Налоги", "total_taxes",
     "background-color: #E0F2F1; border: 2px solid #009688; border-radius: 10px; padding: 5px;"},
    {"🚚 Активных ТС", "active_vehicles",
     "background-color: #F9FBE7; border: 2px solid #CDDC39; border-radius: 10px; padding: 5px;"},
    {"⏰ Событий сегодня", "events_today",
     "background-color: #FCE4EC; border: 2px solid #E91E63; border-radius: 10px; padding: 5px;"},
};

QFont arial(int points)
{
    QFont font(QStringLiteral("Arial"), points);
    font.setBold(true);
    return font;
}

QTableView* make_list_view(QAbstractItemModel* model, const QString& name)
{
    auto* view = new QTableView;
    view->setObjectName(name);
    view->setModel(model);
    view->setItemDelegate(new record_tab::FittingDelegate(view));
    view->horizontalHeader()->setStretchLastSection(true);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fitting columns looks at the first rows only, so a long period stays quick to show.
    view->horizontalHeader()->setResizeContentsPrecision(500);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return view;
}

// Keeps every text of a list whole: the columns fit their texts, and the last one stretches over the room
// that is left; where the texts need more room than the list has, the last column keeps its text's width
// and the list scrolls sideways instead of cutting the text. Re-arranged whenever the list changes size.
class WholeTextColumns : public QObject
{
public:
    explicit WholeTextColumns(QTableView* view)
        : QObject(view)
        , view_(view)
    {
        setObjectName(kName);
        view->viewport()->installEventFilter(this);
    }

    static constexpr const char* kName = "whole_text_columns";

    // After a fill: measure the texts again.
    void fit()
    {
        QHeaderView* header = view_->horizontalHeader();
        header->setStretchLastSection(false);
        record_tab::fit_columns(view_);
        const int last = header->count() - 1;
        last_width_ = last < 0 ? 0 : header->sectionSize(last);
        arrange();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            arrange();
        return false;
    }

private:
    void arrange()
    {
        QHeaderView* header = view_->horizontalHeader();
        const int last = header->count() - 1;
        if (last < 0)
            return;
        int others = 0;
        for (int i = 0; i < last; ++i)
            others += header->isSectionHidden(i) ? 0 : header->sectionSize(i);
        const bool room = view_->viewport()->width() - others >= last_width_;
        if (room == header->stretchLastSection())
            return;
        header->setStretchLastSection(room);
        if (!room)
            header->resizeSection(last, last_width_);
    }

    QTableView* view_;
    int last_width_ = 0;
};

void fit_whole_texts(QTableView* view)
{
    // Found by name: the class has no meta-object of its own to be found by.
    auto* columns = static_cast<WholeTextColumns*>(
        view->findChild<QObject*>(QLatin1String(WholeTextColumns::kName), Qt::FindDirectChildrenOnly));
    if (!columns)
        columns = new WholeTextColumns(view);
    columns->fit();
}

QGroupBox* list_group(const QString& title, QWidget* list)
{
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addWidget(list);
    return group;
}

} // namespace

void MainWindow::setup_overview_tab()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* period = new QGroupBox(QStringLiteral("Период для статистики"));
    auto* period_row = new QHBoxLayout(period);
    period_row->setContentsMargins(10, 5, 10, 5);
    overview_start_date
        = record_tab::make_date_edit(record_tab::default_period_start(), QStringLiteral("overview_start_date"));
    overview_end_date = record_tab::make_date_edit(clock_seam::today(), QStringLiteral("overview_end_date"));
    period_row->addWidget(new QLabel(QStringLiteral("С:")));
    period_row->addWidget(overview_start_date);
    period_row->addWidget(new QLabel(QStringLiteral("По:")));
    period_row->addWidget(overview_end_date);
    auto* refresh = record_tab::add_button(period_row, QStringLiteral("🔄 Обновить"));
    refresh->setObjectName(QStringLiteral("overview_refresh_button"));
    period_row->addStretch();
    layout->addWidget(period);

    auto* stats = new QGroupBox(QStringLiteral("Статистика за период"));
    auto* grid = new QGridLayout(stats);
    grid->setContentsMargins(10, 5, 10, 5);
    grid->setVerticalSpacing(5);
    int i = 0;
    for (const Card& card : kCards) {
        auto* frame = new QFrame;
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        frame->setStyleSheet(QString::fromUtf8(card.style));
        frame->setObjectName(QStringLiteral("stat_card_%1").arg(QLatin1String(card.field)));
        auto* inner = new QVBoxLayout(frame);
        inner->setContentsMargins(5, 5, 5, 5);
        inner->setSpacing(2);
        auto* title = new QLabel(QString::fromUtf8(card.title));
        title->setAlignment(Qt::AlignCenter);
        title->setFont(arial(9));
        auto* value = new QLabel(QStringLiteral("0"));
        value->setAlignment(Qt::AlignCenter);
        value->setFont(arial(12));
        value->setObjectName(QStringLiteral("stat_value_%1").arg(QLatin1String(card.field)));
        inner->addWidget(title);
        inner->addWidget(value);
        stat_cards.insert(QLatin1String(card.field), value);
        grid->addWidget(frame, i / 3, i % 3);
        ++i;
    }
    layout->addWidget(stats);

    events_model = new EventsModel(this);
    operations_model = new OperationsModel(this);
    events_table = make_list_view(events_model, QStringLiteral("events_table"));
    operations_table = make_list_view(operations_model, QStringLiteral("operations_table"));
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setMinimumHeight(300);
    splitter->addWidget(list_group(QStringLiteral("📅 Предстоящие события (7 дней)"), events_table));
    operations_group = list_group(QStringLiteral("🔄 Последние операции"), operations_table);
    splitter->addWidget(operations_group);
    layout->addWidget(splitter, 1);

    auto* quick = new QGroupBox(QStringLiteral("Быстрый доступ"));
    quick->setObjectName(QStringLiteral("overview_quick_access"));
    auto* quick_row = new QHBoxLayout(quick);
    quick_row->setContentsMargins(5, 3, 5, 3);
    quick_row->setSpacing(3);
    struct Quick
    {
        const char* text;
        const char* keys;
        void (MainWindow::*action)();
    };
    const Quick buttons[] = {
        {"➕ ТС", "Ctrl+N", &MainWindow::add_vehicle},
        {"👨 Водитель", "Ctrl+D", &MainWindow::add_driver},
        {"💰 Доход", "Ctrl+I", &MainWindow::add_income},
        {"💸 Расход", "Ctrl+E", &MainWindow::add_expense},
        {"💼 Налог", "Ctrl+T", &MainWindow::add_tax},
        {"🏗️ Инфраструктура", nullptr, &MainWindow::add_infrastructure_expense},
        {"📅 Календарь", "Ctrl+L", &MainWindow::open_calendar},
        {"🖩 Калькулятор", "Ctrl+K", &MainWindow::open_calculator},
        {"⚙️ Настройки", nullptr, &MainWindow::open_settings},
    };
    for (const Quick& q : buttons) {
        QPushButton* button
            = record_tab::add_button(quick_row, QString::fromUtf8(q.text),
                                     q.keys ? QStringLiteral("Горячая клавиша: ") + QLatin1String(q.keys) : QString());
        button->setMaximumHeight(25);
        if (q.action)
            connect_guarded(button, &QPushButton::clicked, q.action);
    }
    quick_row->addStretch();
    layout->addWidget(quick);

    // Connected only now, so that setting the initial dates does not recompute twice.
    connect_guarded(overview_start_date, &QDateEdit::dateChanged, &MainWindow::update_overview_stats);
    connect_guarded(overview_end_date, &QDateEdit::dateChanged, &MainWindow::update_overview_stats);
    connect_guarded(refresh, &QPushButton::clicked, &MainWindow::update_overview_stats);

    // The cards, the lists and the buttons need more height than the smallest window has; in a short
    // window the tab scrolls instead of squeezing them over each other.
    auto* scroll = new QScrollArea(tab_widget);
    scroll->setObjectName(QStringLiteral("overview_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    tab_widget->addTab(scroll, QStringLiteral("📊 Обзор"));
    update_overview_stats();
    // The two lists share the width in proportion to the width of their texts (400 each when both are
    // alike), so the events' long details fit as soon as the window allows.
    const auto texts_width = [](const QTableView* view) {
        const QHeaderView* header = view->horizontalHeader();
        int width = 0;
        for (int i = 0; i < header->count(); ++i)
            width += header->isSectionHidden(i) ? 0 : header->sectionSize(i);
        return qMax(width, 1);
    };
    const int events_width = texts_width(events_table);
    const int operations_width = texts_width(operations_table);
    splitter->setSizes({800 * events_width / (events_width + operations_width),
                        800 * operations_width / (events_width + operations_width)});
}

void MainWindow::update_overview_stats()
{
    const QString start = overview_start_date->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = overview_end_date->date().toString(QStringLiteral("yyyy-MM-dd"));
    // The list shown so far goes before the new one is read: a period of decades holds millions of
    // rows, and two of them at once would double what the overview needs. (Nothing is painted in between;
    // when the read fails the list stays empty under the failure's message.)
    operations_model->set_operations(OperationList());
    // The figures and the operations list come from one read of the period's ledgers.
    DatabaseManager::Overview overview = db->get_overview(start, end);
    const Record& stats = overview.stats;

    for (const char* money :
         {"total_income", "total_expense", "diesel_expense", "total_infrastructure", "total_profit", "total_taxes"})
        stat_cards.value(QLatin1String(money))->setText(format_currency(stats.value(QLatin1String(money))));
    stat_cards.value(QStringLiteral("rentability"))
        ->setText(QString::number(stats.number(QStringLiteral("rentability")), 'f', 1) + QStringLiteral(" %"));
    stat_cards.value(QStringLiteral("active_vehicles"))
        ->setText(QString::number(stats.integer(QStringLiteral("active_vehicles"))));
    QLabel* today = stat_cards.value(QStringLiteral("events_today"));
    const qint64 events_today = stats.integer(QStringLiteral("events_today"));
    today->setStyleSheet(events_today == 0 ? QStringLiteral("color: #999;")
                                           : QStringLiteral("color: #E91E63; font-weight: bold;"));
    today->setText(QString::number(events_today));

    events_model->set_events(db->get_upcoming_events(7));
    fit_whole_texts(events_table);

    operations_model->set_operations(std::move(overview.operations));
    operations_group->setTitle(QStringLiteral("🔄 Последние операции (всего: %1)").arg(operations_model->rowCount()));
    fit_whole_texts(operations_table);
}
