// XlsxWorkbook over libxlsxwriter. The rows wait in memory until save(), which writes the whole workbook
// to a temporary file beside the target and renames it over the target only once the writer has
// finished: a failed save leaves whatever was at the path before exactly as it was.
#include "export/xlsx_workbook.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTime>
#include <QVector>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef KORVELLA_HAVE_XLSXWRITER
#include "store/late_library.h"

#include <xlsxwriter.h>
#endif

XlsxError::XlsxError(const QString& reason, const QString& library_text)
    : std::runtime_error(reason.toStdString())
    , library_text_(library_text)
{
}

XlsxWorkbook::XlsxWorkbook(const QString& first_sheet_title)
{
    sheets_.append(Sheet {first_sheet_title, {}});
}

void XlsxWorkbook::set_title(const QString& title)
{
    sheets_[current_].title = title;
}

void XlsxWorkbook::add_sheet(const QString& title)
{
    sheets_.append(Sheet {title, {}});
    current_ = sheets_.size() - 1;
}

void XlsxWorkbook::select_sheet(int index)
{
    if (index < 0 || index >= sheets_.size())
        throw std::out_of_range("no sheet at this index");
    current_ = index;
}

void XlsxWorkbook::append_row(const QVariantList& cells)
{
    QVariantList row = cells;
    for (QVariant& cell : row) {
        if (cell.userType() != QMetaType::QString)
            continue;
        const QString text = cell.toString();
        // Counted in characters, as the format counts them; a pictogram is never split in two.
        if (text.size() <= kMaxCellChars)
            continue;
        const QVector<uint> points = text.toUcs4();
        if (points.size() <= kMaxCellChars)
            continue;
        cell = QString::fromUcs4(points.constData(), kMaxCellChars - 1) + QStringLiteral("…");
        ++cut_cells_;
    }
    sheets_[current_].rows.append(row);
}

#ifdef KORVELLA_HAVE_XLSXWRITER

namespace {

// The writer's functions, loaded with the library by the first export: a start never loads it.
// clang-format off
#define KORVELLA_XLSX_FUNCTIONS(F) \
    F(lxw_strerror) F(workbook_add_worksheet) F(workbook_close) F(workbook_new) \
    F(workbook_validate_sheet_name) F(worksheet_write_boolean) F(worksheet_write_number) \
    F(worksheet_write_string)
// clang-format on

struct XlsxFunctions
{
    KORVELLA_LATE_POINTERS(KORVELLA_XLSX_FUNCTIONS)
};

// Throws XlsxError when the library cannot be loaded; the next export tries again.
const XlsxFunctions& xlsx()
{
    static const XlsxFunctions functions = [] {
        LateLibrary library(KORVELLA_XLSXWRITER_SONAME);
        XlsxFunctions table;
        try {
            fill_late_functions(library, table, {KORVELLA_LATE_NAMES(KORVELLA_XLSX_FUNCTIONS)});
        } catch (const LateLibrary::Unavailable& e) {
            // The user reads which library is missing; the loader's own words go to the log.
            throw XlsxError(
                QStringLiteral("не удалось загрузить библиотеку %1").arg(QLatin1String(KORVELLA_XLSXWRITER_SONAME)),
                QString::fromUtf8(e.what()));
        }
        return table;
    }();
    return functions;
}

// The reason of a system failure in the user's words.
QString system_reason(int error_number)
{
    switch (error_number) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("папка не существует");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись в эту папку");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("нет места на диске");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят другой программой");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя файла");
    case EISDIR:
        return QStringLiteral("по этому пути находится папка");
    default:
        return QStringLiteral("системная ошибка %1").arg(error_number);
    }
}

// The writer's failure in the user's words, the system's reason after it when there is one.
QString writer_reason(lxw_error error, int error_number)
{
    QString reason;
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        reason = QStringLiteral("недостаточно памяти");
        break;
    case LXW_ERROR_CREATING_XLSX_FILE:
        reason = QStringLiteral("не удалось создать файл");
        break;
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        reason = QStringLiteral("не удалось создать временный файл");
        break;
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        reason = QStringLiteral("недопустимое имя листа");
        break;
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        reason = QStringLiteral("текст длиннее, чем вмещает ячейка");
        break;
    default:
        reason = QStringLiteral("ошибка записи книги");
        break;
    }
    if (error_number != 0)
        reason += QStringLiteral(": ") + system_reason(error_number);
    return reason;
}

[[noreturn]] void fail(lxw_error error, int error_number = 0)
{
    QString library = QString::fromUtf8(xlsx().lxw_strerror(error));
    if (error_number != 0)
        library += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error_number)));
    throw XlsxError(writer_reason(error, error_number), library);
}

// Writes one value into its cell: numbers as numbers, truth values as booleans, no value as no cell,
// everything else (dates included) as the text it reads as.
lxw_error write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return LXW_NO_ERROR;
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Bool:
        return xlsx().worksheet_write_boolean(sheet, row, column, value.toBool(), nullptr);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // An infinity has no place in a number cell: it goes in as its text.
        if (std::isfinite(number))
            return xlsx().worksheet_write_number(sheet, row, column, number, nullptr);
        break;
    }
    case QMetaType::QDate:
        return xlsx().worksheet_write_string(sheet, row, column,
                                             value.toDate().toString(Qt::ISODate).toUtf8().constData(), nullptr);
    case QMetaType::QDateTime:
        return xlsx().worksheet_write_string(
            sheet, row, column, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(),
            nullptr);
    default:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    return xlsx().worksheet_write_string(sheet, row, column, text.constData(), nullptr);
}

// A name for the temporary file in the target's folder that no file has yet (a long file name is cut,
// so the temporary name stays within the file system's limit).
QString temporary_name_beside(const QString& target)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    for (;;) {
        const QString name = QStringLiteral("%1/.%2.%3.tmp")
                                 .arg(folder, info.fileName().left(100))
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink())
            return name;
    }
}

// Forces the file's contents to disk, so that the rename never publishes a file whose data is still
// only in the cache.
void sync_file(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void XlsxWorkbook::save(const QString& path) const
{
    // Through a symbolic link the file it points to is replaced, not the link.
    QString target = path;
    const QFileInfo target_info(path);
    if (target_info.isSymLink() && target_info.exists())
        target = target_info.canonicalFilePath();
    const QString temporary = temporary_name_beside(target);
    const QByteArray temporary_native = QFile::encodeName(temporary);
    const QByteArray target_native = QFile::encodeName(target);

    lxw_workbook* workbook = xlsx().workbook_new(temporary_native.constData());
    if (!workbook)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

    // The first failure while filling the sheets; the workbook is still closed to free it, and its file dropped.
    lxw_error error = LXW_NO_ERROR;
    for (const Sheet& sheet : sheets_) {
        const QByteArray name = sheet.title.toUtf8();
        error = xlsx().workbook_validate_sheet_name(workbook, name.constData());
        if (error != LXW_NO_ERROR)
            break;
        lxw_worksheet* worksheet = xlsx().workbook_add_worksheet(workbook, name.constData());
        if (!worksheet) {
            error = LXW_ERROR_PARAMETER_VALIDATION;
            break;
        }
        for (int row = 0; row < sheet.rows.size() && error == LXW_NO_ERROR; ++row) {
            const QVariantList& cells = sheet.rows.at(row);
            for (int column = 0; column < cells.size() && error == LXW_NO_ERROR; ++column)
                error = write_cell(worksheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                   cells.at(column));
        }
        if (error != LXW_NO_ERROR)
            break;
    }

    errno = 0;
    const lxw_error closed = xlsx().workbook_close(workbook);
    const int close_errno = errno;
    if (error != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        std::remove(temporary_native.constData());
        if (error != LXW_NO_ERROR)
            fail(error);
        // A file the system could not write (a full disk: "Zip generic error ZIP_ERRNO") has the system's reason.
        const bool file_error = closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_ZIP_FILE_OPERATION
            || closed == LXW_ERROR_ZIP_FILE_ADD || closed == LXW_ERROR_ZIP_CLOSE;
        fail(closed, file_error ? close_errno : 0);
    }

    // A file that was there keeps its permission bits; a new one has the usual ones the writer gave it.
    struct stat existing;
    if (::stat(target_native.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::chmod(temporary_native.constData(), existing.st_mode & 07777);
    sync_file(temporary_native);
    if (std::rename(temporary_native.constData(), target_native.constData()) != 0) {
        const int rename_errno = errno;
        std::remove(temporary_native.constData());
        fail(LXW_ERROR_CREATING_XLSX_FILE, rename_errno);
    }
}

#else

void XlsxWorkbook::save(const QString&) const
{
    throw XlsxError(QStringLiteral("программа собрана без библиотеки libxlsxwriter"),
                    QStringLiteral("this build carries no XLSX writer (libxlsxwriter)"));
}

#endif
