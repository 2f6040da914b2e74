// The system's reasons for failures, in Russian.
#include "store/system_reason.h"

#include <cerrno>

// Maps an errno value to a fixed Russian sentence through one switch. The number is passed in and
// errno itself is not read, so the caller has to save it before another call can overwrite it. A
// value without a case of its own still gets a text.
QString system_reason(int error_number)
{
    switch (error_number) {
    case ENOSPC:
        return QStringLiteral("Нет места на диске");
#ifdef EDQUOT
    // Guarded because not every platform defines this code.
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота");
#endif
    case EACCES:
    case EPERM:
        return QStringLiteral("Отказано в доступе");
    case EROFS:
        return QStringLiteral("Диск доступен только для чтения");
    case ENOENT:
        return QStringLiteral("Нет такого файла или папки");
    case EEXIST:
        return QStringLiteral("Файл уже существует");
    case ENOTDIR:
        return QStringLiteral("Часть пути не является папкой");
    case EISDIR:
        return QStringLiteral("Это папка, а не файл");
    case ELOOP:
        return QStringLiteral("Это символическая ссылка, а не файл");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода (диск повреждён или отключён)");
    case EFBIG:
        return QStringLiteral("Файл слишком велик");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case EBUSY:
        return QStringLiteral("Файл занят");
    // The process's own limit and the system-wide one read the same to the user.
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("Недостаточно памяти");
    case EXDEV:
        return QStringLiteral("Файлы лежат на разных дисках");
    default:
        // Zero lands here too: it gives "Системная ошибка 0", not an empty text.
        return QStringLiteral("Системная ошибка %1").arg(error_number);
    }
}
