// Message boxes, modal dialogs, file choosers and input boxes, with the hooks tests use.
#include "app/ui_seams.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStaticText>
#include <QTextDocument>
#include <QtMath>

#include <vector>

#include <memory>

namespace ui {

namespace {

// Function-local, so that a hook set while other static objects are being built is never lost.
testing::MessageHook& message_hook_slot()
{
    static testing::MessageHook hook;
    return hook;
}
testing::DialogHook& dialog_hook_slot()
{
    static testing::DialogHook hook;
    return hook;
}
testing::FileHook& file_hook_slot()
{
    static testing::FileHook hook;
    return hook;
}
testing::TextHook& text_hook_slot()
{
    static testing::TextHook hook;
    return hook;
}

QMessageBox::Icon icon_of(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Question:
        return QMessageBox::Question;
    case MessageKind::Critical:
        return QMessageBox::Critical;
    case MessageKind::About:
        break;
    }
    return QMessageBox::NoIcon;
}

// Space kept free above and below a box that fills the screen's height: its title bar and a margin.
constexpr int kScreenMargin = 80;

// The text of a long box, line by line, each line shaped once. A label lays its whole text out anew for
// every width it is asked about and every paint, and a line with a colour pictogram costs a decoded
// picture each time (the font engine keeps no metrics of colour glyphs): the start-up notice of a
// fleet, one "✅" per vehicle, took a quarter of a second that way. A line wider than the widget wraps.
class MessageLines : public QWidget
{
public:
    MessageLines(const QString& text, const QFont& font, QWidget* parent)
        : QWidget(parent)
    {
        setFont(font);
        setObjectName(QStringLiteral("message_text"));
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            Line l;
            l.text.setText(line);
            l.text.setTextFormat(Qt::PlainText);
            l.text.prepare(QTransform(), font);
            l.natural = l.text.size();
            widest_ = qMax(widest_, qCeil(l.natural.width()));
            lines_.push_back(std::move(l));
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override { return QSize(widest_, height_at(widest_)); }
    QSize minimumSizeHint() const override { return QSize(qMin(widest_, 100), 0); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return height_at(width); }

protected:
    void resizeEvent(QResizeEvent*) override { wrap_to(width()); }
    void changeEvent(QEvent* event) override
    {
        // Measured in the font the lines were prepared in: a new font or style measures anew.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            heights_.clear();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        qreal y = 0;
        for (const Line& l : lines_) {
            const qreal h = line_height(l, l.wrapped ? l.wrapped_height : l.natural.height());
            if (y + h >= event->rect().top() && y <= event->rect().bottom())
                p.drawStaticText(QPointF(0, y), l.text);
            y += h;
        }
    }

private:
    struct Line
    {
        QStaticText text;
        QSizeF natural;
        bool wrapped = false;
        qreal wrapped_height = 0;
    };

    qreal line_height(const Line& l, qreal h) const
    {
        return l.text.text().isEmpty() ? QFontMetricsF(font()).lineSpacing() : h;
    }
    // The height of a line wider than `width`, wrapped to it (shaped once more, for that width).
    qreal wrapped_height(const Line& l, int width) const
    {
        QStaticText copy(l.text.text());
        copy.setTextFormat(Qt::PlainText);
        copy.setTextWidth(width);
        copy.prepare(QTransform(), font());
        return copy.size().height();
    }
    // The box's layout asks for the height at the same few widths again and again while it settles, and
    // each answer lays out every line wider than the width: each width is measured once.
    int height_at(int width) const
    {
        const auto known = heights_.constFind(width);
        if (known != heights_.constEnd())
            return *known;
        qreal h = 0;
        for (const Line& l : lines_)
            h += line_height(l, l.natural.width() > width ? wrapped_height(l, width) : l.natural.height());
        heights_.insert(width, qCeil(h));
        return qCeil(h);
    }
    void wrap_to(int width)
    {
        for (Line& l : lines_) {
            const bool wrap = l.natural.width() > width;
            if (!wrap && !l.wrapped)
                continue;
            l.wrapped = wrap;
            l.text.setTextWidth(wrap ? width : -1);
            l.text.prepare(QTransform(), font());
            l.wrapped_height = l.text.size().height();
        }
    }

    std::vector<Line> lines_;
    int widest_ = 0;
    mutable QHash<int, int> heights_;
};

// A plain text taller than the screen allows goes, line by line, into a scrolling area in the label's
// place, so the box stays on the screen with its buttons; its text() stays the whole text.
void fit_to_screen(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QString text = label->text();
    if (Qt::mightBeRichText(text) || text.count(QLatin1Char('\n')) < 8)
        return; // a short box as the toolkit builds it
    const QRect available = screen->availableGeometry();
    auto lines = std::make_unique<MessageLines>(text, label->font(), nullptr);
    const int text_height = lines->sizeHint().height();
    // What the box needs besides its text, measured without laying the text out.
    label->setText(QString());
    const int rest = box.sizeHint().height() - label->sizeHint().height();
    label->setText(text);
    const int room = available.height() - kScreenMargin - rest;
    if (text_height <= room)
        return;

    int row = 0, column = 0, row_span = 0, column_span = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &row_span, &column_span);
    grid->removeWidget(label);
    label->hide(); // keeps the text for text(); never laid out
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("message_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As wide as the longest line, but never wider than the box itself may grow on this screen.
    const int widest = qMin(available.width() - 480, 1000);
    scroll->setMinimumWidth(
        qMin(lines->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width(), qMax(widest, 200)));
    scroll->setFixedHeight(qMax(room, 100));
    scroll->setWidget(lines.release());
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
    grid->addWidget(scroll, row, column, row_span, column_span);
}

QMessageBox::StandardButton show(MessageKind kind, QWidget* parent, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    if (message_hook_slot())
        return message_hook_slot()(ShownMessage {kind, title, text, buttons, default_button});
    if (kind == MessageKind::About) {
        QMessageBox::about(parent, title, text);
        return QMessageBox::Ok;
    }
    const std::unique_ptr<QMessageBox> box = make_message_box(kind, parent, title, text, buttons, default_button);
    if (box->exec() == -1)
        return QMessageBox::Cancel;
    return box->standardButton(box->clickedButton());
}

} // namespace

std::unique_ptr<QMessageBox> make_message_box(MessageKind kind, QWidget* parent, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button)
{
    // As the toolkit's own static boxes: the buttons in their standard order, the default one the given
    // button, else the first that accepts.
    auto box = std::make_unique<QMessageBox>(icon_of(kind), title, text, QMessageBox::NoButton, parent);
    auto* button_box = box->findChild<QDialogButtonBox*>();
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint button = buttons & mask;
        if (!button)
            continue;
        QPushButton* added = box->addButton(static_cast<QMessageBox::StandardButton>(button));
        if (box->defaultButton())
            continue;
        if ((default_button == QMessageBox::NoButton && button_box
             && button_box->buttonRole(added) == QDialogButtonBox::AcceptRole)
            || (default_button != QMessageBox::NoButton && button == uint(default_button)))
            box->setDefaultButton(added);
    }
    fit_to_screen(*box);
    // Wide enough for its whole title: a short text would make a box whose title bar cuts the title.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        QFont title_font = box->font();
        title_font.setBold(true);
        const int title_width = QFontMetrics(title_font).horizontalAdvance(title) + 140;
        grid->addItem(new QSpacerItem(title_width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box;
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Question, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    return show(MessageKind::Critical, parent, title, text, buttons, default_button);
}

void about(QWidget* parent, const QString& title, const QString& text)
{
    show(MessageKind::About, parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void fit_window_to_screen(QWidget& window)
{
    const QWidget* parent = window.parentWidget();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Room for the frame and the title bar the window manager adds around the window.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 48;
    const int max_width = qMax(200, available.width() - kFrameWidth);
    const int max_height = qMax(150, available.height() - kFrameHeight);
    const QSize wanted = window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
    if (wanted.width() <= max_width && wanted.height() <= max_height && window.minimumWidth() <= max_width
        && window.minimumHeight() <= max_height)
        return;
    window.setMinimumSize(qMin(window.minimumWidth(), max_width), qMin(window.minimumHeight(), max_height));
    window.setMaximumSize(qMin(window.maximumWidth(), max_width), qMin(window.maximumHeight(), max_height));
    window.resize(qMin(wanted.width(), max_width), qMin(wanted.height(), max_height));
}

int exec_dialog(QDialog& dialog)
{
    if (dialog_hook_slot())
        return dialog_hook_slot()(dialog);
    fit_window_to_screen(dialog);
    return dialog.exec();
}

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (file_hook_slot())
        return file_hook_slot()(caption, dir);
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    if (file_hook_slot())
        return file_hook_slot()(caption, dir);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label, const QString& text)
{
    if (text_hook_slot())
        return text_hook_slot()(title, label, text);
    // As QInputDialog::getText, but wide enough for its whole title and a line of text.
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setInputMode(QInputDialog::TextInput);
    QFont title_font = dialog.font();
    title_font.setBold(true);
    dialog.setMinimumWidth(qMax(480, QFontMetrics(title_font).horizontalAdvance(title) + 140));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> get_password(QWidget* parent, const QString& title, const QString& label)
{
    if (text_hook_slot())
        return text_hook_slot()(title, label, QString());
    bool ok = false;
    const QString result = QInputDialog::getText(parent, title, label, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return result;
}

namespace testing {
void set_message_hook(MessageHook hook)
{
    message_hook_slot() = std::move(hook);
}
void set_dialog_hook(DialogHook hook)
{
    dialog_hook_slot() = std::move(hook);
}
void set_file_hook(FileHook hook)
{
    file_hook_slot() = std::move(hook);
}
void set_text_hook(TextHook hook)
{
    text_hook_slot() = std::move(hook);
}
MessageHook message_hook()
{
    return message_hook_slot();
}
DialogHook dialog_hook()
{
    return dialog_hook_slot();
}
TextHook text_hook()
{
    return text_hook_slot();
}
} // namespace testing

namespace {
testing::PrintHook& print_hook_slot()
{
    static testing::PrintHook hook;
    return hook;
}
} // namespace

bool exec_print_dialog(QPrinter& printer, QWidget* parent, int min_page, int max_page)
{
    if (print_hook_slot())
        return print_hook_slot()(printer);
    QPrintDialog dialog(&printer, parent);
    if (max_page > 0) {
        dialog.setMinMax(min_page, max_page);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
    }
    return exec_dialog(dialog) == QDialog::Accepted;
}

namespace testing {
void set_print_hook(PrintHook hook)
{
    print_hook_slot() = std::move(hook);
}
PrintHook print_hook()
{
    return print_hook_slot();
}
} // namespace testing

} // namespace ui
