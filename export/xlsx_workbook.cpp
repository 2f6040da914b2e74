// XlsxWorkbook over libxlsxwriter. The rows wait in memory until save(), which writes the whole workbook
// to a temporary file beside the target and renames it over the target only once the writer has
// finished: a failed save leaves whatever was at the path before exactly as it was.
#include "export/xlsx_workbook.h"

#include "store/system_reason.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTime>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef KORVELLA_HAVE_XLSXWRITER
#include <xlsxwriter.h>

Q_LOGGING_CATEGORY(export_log, "korvella.export")
#endif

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
    sheets_[current_].rows.append(cells);
}

#ifdef KORVELLA_HAVE_XLSXWRITER

namespace {

[[noreturn]] void fail(lxw_error error, const QString& detail = QString())
{
    QString reason = QString::fromUtf8(lxw_strerror(error));
    if (!detail.isEmpty())
        reason += QStringLiteral(" (%1)").arg(detail);
    throw std::runtime_error(reason.toStdString());
}

// A system failure on the file: the reason in Russian with the file's name; the writer's and the
// system's own texts go to the log.
[[noreturn]] void fail_system(lxw_error error, int error_number, const QString& file)
{
    qCWarning(export_log).noquote() << lxw_strerror(error) << file << ":"
                                    << QString::fromLocal8Bit(std::strerror(error_number));
    throw std::runtime_error(
        QStringLiteral("не удалось записать %1: %2").arg(file, system_reason(error_number)).toUtf8().toStdString());
}

// Writes one value into its cell: numbers as numbers, truth values as booleans, no value as no cell,
// everything else (dates included) as the text it reads as.
lxw_error write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return LXW_NO_ERROR;
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Bool:
        return worksheet_write_boolean(sheet, row, column, value.toBool(), nullptr);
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
            return worksheet_write_number(sheet, row, column, number, nullptr);
        break;
    }
    case QMetaType::QDate:
        return worksheet_write_string(sheet, row, column, value.toDate().toString(Qt::ISODate).toUtf8().constData(),
                                      nullptr);
    case QMetaType::QDateTime:
        return worksheet_write_string(
            sheet, row, column, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8().constData(),
            nullptr);
    default:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    return worksheet_write_string(sheet, row, column, text.constData(), nullptr);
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

    lxw_workbook* workbook = workbook_new(temporary_native.constData());
    if (!workbook)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

    // The first failure while filling the sheets; the workbook is still closed to free it, and its file dropped.
    lxw_error error = LXW_NO_ERROR;
    for (const Sheet& sheet : sheets_) {
        const QByteArray name = sheet.title.toUtf8();
        error = workbook_validate_sheet_name(workbook, name.constData());
        if (error != LXW_NO_ERROR)
            break;
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, name.constData());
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
    const lxw_error closed = workbook_close(workbook);
    const int close_errno = errno;
    if (error != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        std::remove(temporary_native.constData());
        if (error != LXW_NO_ERROR)
            fail(error);
        // A file the system could not write (a full disk, a folder in the way, no right): the
        // writer's own text ("Zip generic error ZIP_ERRNO") says nothing to the user.
        if (close_errno != 0)
            fail_system(closed, close_errno, path);
        fail(closed);
    }

    // A file that was there keeps its permission bits; a new one has the usual ones the writer gave it.
    struct stat existing;
    if (::stat(target_native.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::chmod(temporary_native.constData(), existing.st_mode & 07777);
    sync_file(temporary_native);
    if (std::rename(temporary_native.constData(), target_native.constData()) != 0) {
        const int rename_errno = errno;
        std::remove(temporary_native.constData());
        fail_system(LXW_ERROR_CREATING_XLSX_FILE, rename_errno, path);
    }
}

#else

void XlsxWorkbook::save(const QString&) const
{
    throw std::runtime_error("this build carries no XLSX writer (libxlsxwriter)");
}

#endif
