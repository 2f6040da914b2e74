// The text of the start-up notice of important events.
#pragma once

#include "store/record.h"

#include <QList>
#include <QString>

// Urgent oil changes, soon oil changes, then every other upcoming event, each part in the list's order.
QString build_important_events_text(const QList<Record>& events);
