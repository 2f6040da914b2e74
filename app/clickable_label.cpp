// A label that looks like a link and reports left-button presses.
#include "app/clickable_label.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("color: #1976D2; font-weight: bold; text-decoration: underline;"));
}

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    // The press is not handed on to QLabel: the label only reports it.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}
