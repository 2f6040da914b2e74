// The program's clock.
#include "store/clock.h"

namespace {
// Holds the time that now() returns while it is valid; a default-constructed QDateTime is invalid,
// so the program starts on the real clock and use_real_clock() returns to it.
QDateTime g_fixed;
}

namespace clock_seam {

QDateTime now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

QString local_stamp()
{
    return now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString today_text()
{
    return today().toString(QStringLiteral("yyyy-MM-dd"));
}

void set_fixed_now(const QDateTime& fixed)
{
    g_fixed = fixed;
}

void use_real_clock()
{
    g_fixed = QDateTime();
}

} // namespace clock_seam
