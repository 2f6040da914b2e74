// A shared library that is no module: it does not export the class list.
#include <QtGlobal>

extern "C" Q_DECL_EXPORT int fleet_size()
{
    return 3;
}
