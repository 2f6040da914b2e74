// The system's reason for a failed file operation in the user's language: what the user reads beside
// the file's name, while the system's own (English) text goes to the log.
#pragma once

#include <QString>

// The reason for an errno value, in Russian ("Нет места на диске", "Отказано в доступе", …).
QString system_reason(int error_number);
