// Shared libraries the program loads the first time it needs them rather than at every start.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

// A shared library named by its file name ("libpq.so.5"), loaded by the first call of load(). PostgreSQL's
// client library serves only a seat on a server and the XLSX writer only an export, and each brings the
// system's cryptography libraries along: linked into the program they cost every start about 11 ms.
class LateLibrary
{
public:
    // Why a library or one of its functions could not be loaded: the soname and the loader's reason.
    class Unavailable : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    explicit LateLibrary(std::string soname);

    // Loads the library (once; a library already in the process is only looked up) and returns the address
    // of each named function in the order given. Throws Unavailable when the library or any of the
    // functions is missing: a caller gets all of them or none.
    std::vector<void (*)()> load(const std::vector<const char*>& functions);

    const std::string& soname() const { return soname_; }

private:
    std::string soname_;
};

// The table of a library's functions, each under its own name and with its own type, filled in one go:
//   #define MY_FUNCTIONS(F) F(first_function) F(second_function)
//   struct MyFunctions { KORVELLA_LATE_POINTERS(MY_FUNCTIONS) };
//   fill_late_functions(library, table, {KORVELLA_LATE_NAMES(MY_FUNCTIONS)});
#define KORVELLA_LATE_POINTER(name) decltype(&::name) name = nullptr;
#define KORVELLA_LATE_POINTERS(list) list(KORVELLA_LATE_POINTER)
#define KORVELLA_LATE_NAME(name) #name,
#define KORVELLA_LATE_NAMES(list) list(KORVELLA_LATE_NAME)

// Fills `table`, a struct made of KORVELLA_LATE_POINTERS and nothing else, with the functions named in the
// same order.
template<typename Table>
void fill_late_functions(LateLibrary& library, Table& table, const std::vector<const char*>& names)
{
    static_assert(std::is_standard_layout_v<Table>, "a table of function pointers only");
    using Function = void (*)();
    if (sizeof(Table) != names.size() * sizeof(Function))
        throw std::logic_error("the table of " + library.soname() + " does not match its names");
    const std::vector<Function> found = library.load(names);
    // Each address becomes a function pointer of the type the library's header declares (all function
    // pointers have one size and representation).
    for (size_t i = 0; i < found.size(); ++i)
        std::memcpy(reinterpret_cast<char*>(&table) + i * sizeof(Function), &found[i], sizeof(Function));
}
