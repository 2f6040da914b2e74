// The fixed texts of the built-in help page and of the about window, and the program's two web
// addresses that both of them link to.
#pragma once

#include <QString>

namespace help {
// The program's web site and its community page.
inline const char* const kSiteUrl = "https://korvella.example.ru/";
inline const char* const kCommunityUrl = "https://community.example.ru/korvella";

// The anchors of the help page's eighteen sections, in order.
inline const char* const kSectionAnchors[] = {
    "overview", "vehicles",       "drivers",     "assignments", "incomes",   "expenses",
    "taxes",    "infrastructure", "maintenance", "oil",         "equipment", "salary",
    "calendar", "calculator",     "company",     "settings",    "export",    "colors",
};

QString help_page_html();
QString about_html();
} // namespace help
