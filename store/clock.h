// The program's clock: local date and time, with a seam so tests can fix "now".
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace clock_seam {
// Local date and time now (or the time a test fixed).
QDateTime now();
QDate today();
// The program's stamp, e.g. "2025-03-01 14:05:09": local time, no fraction, no zone.
QString local_stamp();
// Today's local date as Date text "yyyy-MM-dd".
QString today_text();

// Tests only: make now() return a fixed time, and go back to the real clock.
void set_fixed_now(const QDateTime& fixed);
void use_real_clock();
} // namespace clock_seam
