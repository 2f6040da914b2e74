// Shared libraries loaded at their first use.
#include "store/late_library.h"

#include <QLibrary>

LateLibrary::LateLibrary(std::string soname)
    : soname_(std::move(soname))
{
}

std::vector<void (*)()> LateLibrary::load(const std::vector<const char*>& functions)
{
    // Never unloaded, as a linked library is not: a second load finds the library already in the process.
    QLibrary library(QString::fromStdString(soname_));
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load())
        throw Unavailable("не удалось загрузить библиотеку " + soname_ + ": " + library.errorString().toStdString());
    std::vector<void (*)()> found;
    found.reserve(functions.size());
    for (const char* name : functions) {
        const QFunctionPointer address = library.resolve(name);
        if (!address)
            throw Unavailable("в библиотеке " + soname_ + " нет функции " + name);
        found.push_back(address);
    }
    return found;
}
