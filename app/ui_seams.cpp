// Message boxes, modal dialogs, file choosers and input boxes, with the hooks tests use.
#include "app/ui_seams.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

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

// A text taller than the screen allows goes into a scrolling area in the label's place, so the box stays
// on the screen with its buttons; its text() stays the whole text.
void fit_to_screen(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const int text_height = label->sizeHint().height();
    const int rest = box.sizeHint().height() - text_height;
    const int room = available.height() - kScreenMargin - rest;
    if (text_height <= room)
        return;

    int row = 0, column = 0, row_span = 0, column_span = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &row_span, &column_span);
    grid->removeWidget(label);
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("message_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    label->setWordWrap(true);
    // As wide as the longest line, but never wider than the box itself may grow on this screen.
    const int widest = qMin(available.width() - 480, 1000);
    scroll->setMinimumWidth(
        qMin(label->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width(), qMax(widest, 200)));
    scroll->setFixedHeight(qMax(room, 100));
    scroll->setWidget(label);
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

int exec_dialog(QDialog& dialog)
{
    if (dialog_hook_slot())
        return dialog_hook_slot()(dialog);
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
    bool ok = false;
    const QString result = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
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
