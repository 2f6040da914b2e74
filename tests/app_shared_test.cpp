// The shared pieces every screen uses: money, mileage and phone texts, value helpers,
// the four input validators, the clickable label, the base dialog and the record tabs' actions.
#include "app/base_dialog.h"
#include "app/clickable_label.h"
#include "app/date_field.h"
#include "app/dialog_form.h"
#include "app/formatters.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "app/validators.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QClipboard>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QtTest>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <limits>
#include <memory>
#include <string>

// A stand-in for the main window: it offers show_about().
class AboutOwner : public QWidget
{
    Q_OBJECT
public:
    int shown = 0;
public slots:
    void show_about() { ++shown; }
};

class AppSharedTest : public QObject
{
    Q_OBJECT

private slots:
    void currency_data();
    void currency();
    void currency_short_data();
    void currency_short();
    void formatters_ignore_the_desktop_locale();
    void mileage_data();
    void mileage();
    void phone_data();
    void phone();
    void safe_float_values();
    void plate_length();
    void validators_data();
    void validators();
    void typing_into_fields();
    void money_field_paste_data();
    void money_field_paste();
    void cut_paste_says_so();
    void typing_a_date_data();
    void typing_a_date();
    void tab_leaves_the_date_field();
    void windows_fit_the_screen();
    void clickable_label();
    void base_dialog_help();
    void record_actions_order_and_refusals();
    void record_table_fit_data();
    void record_table_fit();
    void record_table_fit_of_each_text_data();
    void record_table_fit_of_each_text();
    void record_table_refill();
    void record_table_sorts_by_value();
    void record_table_fill_reaches_the_screen();
};

void AppSharedTest::currency_data()
{
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("no value") << QVariant() << "0,00 ₽";
    QTest::newRow("zero") << QVariant(0.0) << "0,00 ₽";
    QTest::newRow("grouped") << QVariant(1234567.891) << "1 234 567,89 ₽";
    QTest::newRow("negative") << QVariant(-1500) << "-1 500,00 ₽";
    QTest::newRow("carry") << QVariant(999.999) << "1 000,00 ₽";
    QTest::newRow("exact half down to even") << QVariant(0.125) << "0,12 ₽";
    QTest::newRow("exact half up to even") << QVariant(0.375) << "0,38 ₽";
    QTest::newRow("just above half") << QVariant(0.005) << "0,01 ₽";
    QTest::newRow("thousand") << QVariant(1000) << "1 000,00 ₽";
    QTest::newRow("integer column") << QVariant(qlonglong(12345)) << "12 345,00 ₽";
    QTest::newRow("hundred") << QVariant(100.5) << "100,50 ₽";
    QTest::newRow("three digits") << QVariant(123) << "123,00 ₽";
    QTest::newRow("negative millions with a fraction") << QVariant(-1234567.5) << "-1 234 567,50 ₽";
    // The longest text there is: 309 integer digits, every one of them exact.
    QTest::newRow("largest amount") << QVariant(-std::numeric_limits<double>::max())
                                    << "-"
            + group_thousands(QStringLiteral(
                "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171"
                "540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508"
                "455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858"
                "368"))
            + ",00 ₽";
    // Found by the fuzz targets: no "-0,00 ₽", no "inf" or "nan" of the C library.
    QTest::newRow("rounds to zero from below") << QVariant(-0.001) << "0,00 ₽";
    QTest::newRow("infinity") << QVariant(qInf()) << "∞ ₽";
    QTest::newRow("minus infinity") << QVariant(-qInf()) << "-∞ ₽";
    QTest::newRow("not a number") << QVariant(qQNaN()) << "— ₽";
}

void AppSharedTest::currency()
{
    QFETCH(QVariant, amount);
    QFETCH(QString, text);
    QCOMPARE(format_currency(amount), text);
}

void AppSharedTest::currency_short_data()
{
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QString>("text");
    QTest::newRow("no value") << QVariant() << "0 ₽";
    QTest::newRow("millions") << QVariant(1234567.89) << "1 234 568 ₽";
    QTest::newRow("negative thousands") << QVariant(-2500) << "-2 500 ₽";
    QTest::newRow("below thousand") << QVariant(999.5) << "999.50 ₽";
    QTest::newRow("negative small") << QVariant(-12.3) << "-12.30 ₽";
    QTest::newRow("just below") << QVariant(999.99) << "999.99 ₽";
    QTest::newRow("thousand") << QVariant(1000) << "1 000 ₽";
    QTest::newRow("half to even") << QVariant(2500.5) << "2 500 ₽";
    QTest::newRow("rounds to zero from below") << QVariant(-0.001) << "0.00 ₽";
    QTest::newRow("infinity") << QVariant(qInf()) << "∞ ₽";
}

void AppSharedTest::currency_short()
{
    QFETCH(QVariant, amount);
    QFETCH(QString, text);
    QCOMPARE(format_currency_short(amount), text);
}

void AppSharedTest::formatters_ignore_the_desktop_locale()
{
    // On a Russian desktop the toolkit switches the C library to the user's locale, whose decimal mark
    // is a comma. Build that locale in a temporary folder and format under it.
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start("localedef", {"-i", "ru_RU", "-f", "UTF-8", locales.filePath("ru_RU.UTF-8")});
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit
        || !QFileInfo(locales.filePath("ru_RU.UTF-8")).isDir())
        QSKIP("the Russian locale cannot be built here (package locales)");
    const QByteArray old_locpath = qgetenv("LOCPATH");
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    const std::string old_numeric = std::setlocale(LC_NUMERIC, nullptr);
    QVERIFY(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"));
    const bool comma = std::localeconv()->decimal_point == std::string(",");
    const QStringList texts = {format_currency(1234567.891), format_currency(0.125), format_currency_short(999.5),
                               format_currency_short(1234567.89), format_mileage(123456.0)};
    std::setlocale(LC_NUMERIC, old_numeric.c_str());
    qputenv("LOCPATH", old_locpath);
    QVERIFY(comma);
    QCOMPARE(texts, (QStringList {"1 234 567,89 ₽", "0,12 ₽", "999.50 ₽", "1 234 568 ₽", "123 456"}));
}

void AppSharedTest::mileage_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("no value") << QVariant() << "";
    QTest::newRow("zero") << QVariant(0) << "0";
    QTest::newRow("six digits") << QVariant(123456) << "123 456";
    QTest::newRow("million") << QVariant(1000000) << "1 000 000";
    QTest::newRow("negative") << QVariant(-1234567) << "-1 234 567";
    QTest::newRow("interval") << QVariant(38000) << "38 000";
    QTest::newRow("half to even") << QVariant(1000.5) << "1 000";
    QTest::newRow("rounds to zero from below") << QVariant(-0.4) << "0";
    QTest::newRow("infinity") << QVariant(-qInf()) << "-∞";
    QTest::newRow("not a number") << QVariant(qQNaN()) << "—";
}

void AppSharedTest::mileage()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(format_mileage(value), text);
}

void AppSharedTest::phone_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("text");
    QTest::newRow("no value") << QVariant() << "";
    QTest::newRow("empty") << QVariant(QString("")) << "";
    QTest::newRow("eleven from 8") << QVariant("89991234567") << "+7 (999) 123-45-67";
    QTest::newRow("eleven from +7") << QVariant("+7 999 123 45 67") << "+7 (999) 123-45-67";
    QTest::newRow("ten") << QVariant("9991234567") << "+7 (999) 123-45-67";
    QTest::newRow("typed with brackets") << QVariant("8 (999) 123-45-67") << "+7 (999) 123-45-67";
    QTest::newRow("short") << QVariant("12345") << "12345";
    QTest::newRow("eleven from 1") << QVariant("19991234567") << "19991234567";
    QTest::newRow("twelve") << QVariant("+7 999 123 45 678") << "+7 999 123 45 678";
    QTest::newRow("digits outside the basic plane") << QVariant("𝟗𝟗𝟗1234567") << "+7 (𝟗𝟗𝟗) 123-45-67";
}

void AppSharedTest::phone()
{
    QFETCH(QVariant, input);
    QFETCH(QString, text);
    QCOMPARE(format_phone(input), text);
}

void AppSharedTest::safe_float_values()
{
    QCOMPARE(safe_float(QVariant()), 0.0);
    QCOMPARE(safe_float(QVariant(qlonglong(7))), 7.0);
    QCOMPARE(safe_float(QVariant(2.5)), 2.5);
    QCOMPARE(safe_float(QVariant(" 15.5 ")), 15.5);
    QCOMPARE(safe_float(QVariant("1e3")), 1000.0);
    QCOMPARE(safe_float(QVariant("15,5")), 0.0);
    QCOMPARE(safe_float(QVariant("abc")), 0.0);
    QCOMPARE(safe_float(QVariant("")), 0.0);
    // Text that the toolkit reads as no finite number is no decimal number either.
    for (const char* text : {"inf", "-inf", "nan", "1e999"})
        QCOMPARE(safe_float(QVariant(text)), 0.0);
}

void AppSharedTest::plate_length()
{
    QCOMPARE(validate_license_plate("А12"), false);
    QCOMPARE(validate_license_plate("А123"), true);
    QCOMPARE(validate_license_plate(""), false);
}

void AppSharedTest::validators_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");

    QTest::newRow("phone empty") << "phone"
                                 << "" << true;
    QTest::newRow("phone formatted") << "phone"
                                     << "+7 (999) 123-45-67" << true;
    QTest::newRow("phone brackets anywhere") << "phone"
                                             << ")(+ 12 -- 3+" << true;
    QTest::newRow("phone letter") << "phone"
                                  << "8999a" << false;
    QTest::newRow("phone dot") << "phone"
                               << "8.999" << false;
    QTest::newRow("phone eleven digits") << "phone"
                                         << "89991234567" << true;
    QTest::newRow("phone twelve digits") << "phone"
                                         << "899912345678" << false;
    QTest::newRow("phone arabic-indic digits") << "phone"
                                               << "٨٩٩" << true;
    QTest::newRow("phone letter outside the basic plane") << "phone"
                                                          << "8\U00010028" << false;

    QTest::newRow("inn empty") << "inn"
                               << "" << true;
    QTest::newRow("inn one digit") << "inn"
                                   << "7" << true;
    QTest::newRow("inn twelve") << "inn"
                                << "123456789012" << true;
    QTest::newRow("inn thirteen") << "inn"
                                  << "1234567890123" << false;
    QTest::newRow("inn space") << "inn"
                               << "12 34" << false;
    QTest::newRow("inn twelve digits outside the basic plane") << "inn"
                                                               << "𝟏𝟐𝟑𝟒𝟓𝟔𝟕𝟖𝟗𝟎𝟏𝟐" << true;

    QTest::newRow("plate cyrillic") << "plate"
                                    << "А123ВВ777" << true;
    QTest::newRow("plate latin lower") << "plate"
                                       << "a123bb" << true;
    QTest::newRow("plate space") << "plate"
                                 << "А123 ВВ" << false;
    QTest::newRow("plate hyphen") << "plate"
                                  << "А-123" << false;
    QTest::newRow("plate letter outside the basic plane") << "plate"
                                                          << "А\U00010400123" << true;
    QTest::newRow("plate roman numeral") << "plate"
                                         << "АⅫ" << false;

    QTest::newRow("vin empty") << "vin"
                               << "" << true;
    QTest::newRow("vin lower latin") << "vin"
                                     << "wba" << true;
    QTest::newRow("vin seventeen") << "vin"
                                   << "WBA12345678901234" << true;
    QTest::newRow("vin eighteen") << "vin"
                                  << "WBA123456789012345" << false;
    QTest::newRow("vin capital O") << "vin"
                                   << "WBO" << false;
    QTest::newRow("vin small o") << "vin"
                                 << "wbo" << false;
    QTest::newRow("vin I and Q") << "vin"
                                 << "IQ" << false;
    QTest::newRow("vin cyrillic") << "vin"
                                  << "ВА" << false;
    // "ß" upper-cases to "SS": seventeen of them would be stored as a VIN of 34 characters.
    QTest::newRow("vin sharp s") << "vin"
                                 << "WBAß" << false;
    QTest::newRow("vin ligature") << "vin"
                                  << "ﬀ" << false;
}

void AppSharedTest::validators()
{
    QFETCH(QString, validator);
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    PhoneValidator phone;
    InnValidator inn;
    LicensePlateValidator plate;
    VinValidator vin;
    const QValidator* v = validator == "phone" ? static_cast<QValidator*>(&phone)
        : validator == "inn"                   ? static_cast<QValidator*>(&inn)
        : validator == "plate"                 ? static_cast<QValidator*>(&plate)
                                               : static_cast<QValidator*>(&vin);
    QString input = text;
    int pos = input.size();
    QCOMPARE(v->validate(input, pos), acceptable ? QValidator::Acceptable : QValidator::Invalid);
    // The validators never change the text or the cursor.
    QCOMPARE(input, text);
    QCOMPARE(pos, text.size());
}

void AppSharedTest::typing_into_fields()
{
    QLineEdit plate;
    plate.setValidator(new LicensePlateValidator(&plate));
    type_text(&plate, "А123 ВВ777");
    QCOMPARE(plate.text(), QString("А123ВВ777")); // the space was not taken

    QLineEdit vin;
    vin.setValidator(new VinValidator(&vin));
    type_text(&vin, "wbaoO1");
    QCOMPARE(vin.text(), QString("wba1"));

    QLineEdit phone;
    phone.setValidator(new PhoneValidator(&phone));
    type_text(&phone, "+7 (999) 123-45-678");
    QCOMPARE(phone.text(), QString("+7 (999) 123-45-67"));
}

void AppSharedTest::money_field_paste_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<double>("value"); // the field starts at 100; a refused paste leaves it there
    QTest::addColumn<bool>("range_named");
    QTest::newRow("with the rouble sign") << "500 ₽" << 500.0 << false;
    QTest::newRow("groups and a decimal comma") << "1 234,56" << 1234.56 << false;
    QTest::newRow("groups split by no-break spaces") << "1\u00A0234\u00A0567,5" << 1234567.5 << false;
    QTest::newRow("a decimal point") << "1234.5" << 1234.5 << false;
    QTest::newRow("points grouping thousands") << "1.234,56 руб." << 1234.56 << false;
    QTest::newRow("the field's own text") << "₽ 75,00" << 75.0 << false;
    QTest::newRow("negative") << "-500" << 100.0 << true;
    QTest::newRow("above the maximum") << "20 000 000" << 100.0 << true;
    QTest::newRow("no number") << "пятьсот" << 100.0 << false;
}

void AppSharedTest::money_field_paste()
{
    QFETCH(QString, pasted);
    QFETCH(double, value);
    QFETCH(bool, range_named);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    std::unique_ptr<QDoubleSpinBox> money(dialog_form::make_money_spin(0.01, 10000000.0, "money"));
    money->show();
    money->setValue(100.0);
    QToolTip::hideText();
    QApplication::clipboard()->setText(pasted);
    money->selectAll();
    money->findChild<QLineEdit*>()->paste();
    money->interpretText();
    QLocale::setDefault(QLocale::system());
    QCOMPARE(money->value(), value);
    QCOMPARE(QToolTip::text(),
             range_named ? QString("Сумма должна быть от 0,01 ₽ до 10 000 000,00 ₽")
                         : QString());
}

void AppSharedTest::cut_paste_says_so()
{
    // A dialog's fields: one with the toolkit's own limit, one a plate's length.
    BaseDialog dialog;
    auto* note = new QLineEdit(&dialog);
    auto* plate = new QLineEdit(&dialog);
    plate->setMaxLength(9);
    plate->move(0, 40);
    dialog.show();
    MessageRecorder messages;

    QApplication::clipboard()->setText(QString(1 << 20, QChar(0x0416))); // 1 MB of "Ж"
    note->paste();
    QCOMPARE(note->text().size(), 32767);
    QCOMPARE(messages.lines(),
             QStringList {"Вставка обрезана: Поле вмещает не больше 32767 символов: из вставленного "
                          "текста (1048576 символов) оставлено только то, что поместилось."});

    // What fits is no news, nor is typing up to the limit.
    messages.clear();
    QApplication::clipboard()->setText("А123ВВ777");
    plate->paste();
    type_text(note, "x");
    QCOMPARE(plate->text(), QString("А123ВВ777"));
    QApplication::clipboard()->setText("А123ВВ7770 и ещё");
    plate->clear();
    plate->paste();
    QCOMPARE(plate->text(), QString("А123ВВ777"));
    QCOMPARE(messages.count(), 1);
}

namespace {
// A form of three fields as a dialog has them: a line, the date, a line. The window is active, so the
// keys go where focus goes, as they do for a user.
struct DateForm
{
    QWidget window;
    QLineEdit* before;
    DateField* date;
    QLineEdit* after;

    explicit DateForm(const QDate& start)
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        before = new QLineEdit(&window);
        date = new DateField(start, &window);
        after = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : {static_cast<QWidget*>(before), static_cast<QWidget*>(date), static_cast<QWidget*>(after)})
            layout->addWidget(w);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus();
    }
};
} // namespace

void AppSharedTest::typing_a_date_data()
{
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("stored");

    const QDate today(2026, 12, 21);
    QTest::newRow("with dots") << today << "01.11.2026" << QDate(2026, 11, 1);
    QTest::newRow("digits only") << today << "01112026" << QDate(2026, 11, 1);
    QTest::newRow("one-digit day and month") << today << "1.2.2025" << QDate(2025, 2, 1);
    QTest::newRow("one-digit day, two-digit month") << today << "5.11.2026" << QDate(2026, 11, 5);
    QTest::newRow("end of the month before") << today << "30.11.2026" << QDate(2026, 11, 30);
    QTest::newRow("slashes") << today << "21/12/2026" << QDate(2026, 12, 21);
    QTest::newRow("a later year") << QDate(2026, 3, 15) << "15.03.2027" << QDate(2027, 3, 15);
    QTest::newRow("31st typed while a 30-day month shows")
        << QDate(2026, 11, 21) << "31.12.2025" << QDate(2025, 12, 31);
    QTest::newRow("29 February of a leap year, typed in a common one")
        << QDate(2026, 2, 10) << "29.02.2028" << QDate(2028, 2, 29);
    QTest::newRow("31st in a month without it stays cut") << QDate(2026, 12, 21) << "31.04.2026" << QDate(2026, 4, 30);
}

// The keys a clerk types, from Tab into the field to Tab out of it, and the date the field then holds.
void AppSharedTest::typing_a_date()
{
    QFETCH(QDate, shown);
    QFETCH(QString, typed);
    QFETCH(QDate, stored);

    DateForm form(shown);
    QTest::keyClick(form.before, Qt::Key_Tab);
    QVERIFY(form.date->hasFocus());
    for (const QChar ch : typed)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form.after);
    QCOMPARE(form.date->date(), stored);
}

void AppSharedTest::tab_leaves_the_date_field()
{
    DateForm form(QDate(2026, 12, 21));
    form.after->setFocus();
    QTest::keyClick(form.after, Qt::Key_Backtab);
    QVERIFY(form.date->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), form.before);
    QCOMPARE(form.date->date(), QDate(2026, 12, 21));
    QVERIFY(form.date->calendarPopup());

    // A click into the day selects it: digits typed then replace the date from the day on.
    QLineEdit* line = form.date->findChild<QLineEdit*>();
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier,
                      QPoint(line->fontMetrics().horizontalAdvance("2") / 2 + 3, line->height() / 2));
    QVERIFY(form.date->hasFocus());
    QTest::keyClicks(form.date, "05.11.2026");
    QCOMPARE(form.date->date(), QDate(2026, 11, 5));

    // Coming back with Shift+Tab, typing starts at the day all the same.
    form.after->setFocus();
    QTest::keyClick(form.after, Qt::Key_Backtab);
    QTest::keyClicks(QApplication::focusWidget(), "0302");
    QCOMPARE(form.date->date(), QDate(2026, 2, 3));
}

// The offscreen screen is 800 x 600: a window made for a larger one shrinks into it with room for its
// frame; one that fits keeps its size; a message box is as wide as its title.
void AppSharedTest::windows_fit_the_screen()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog fixed;
    fixed.setFixedSize(600, 700);
    ui::fit_window_to_screen(fixed);
    QCOMPARE(fixed.width(), 600);
    QVERIFY(fixed.height() < available.height() - 40 && fixed.maximumHeight() == fixed.height());
    QDialog large;
    large.setMinimumSize(900, 700);
    large.resize(1400, 900);
    ui::fit_window_to_screen(large);
    QVERIFY(large.width() < available.width() && large.height() < available.height() - 40);
    QDialog small;
    small.resize(300, 200);
    ui::fit_window_to_screen(small);
    QCOMPARE(small.size(), QSize(300, 200));

    const QString title = "Не удалось сохранить сведения о предприятии";
    const auto box = ui::make_message_box(ui::MessageKind::Warning, nullptr, title, "no such table");
    QFont bold = box->font();
    bold.setBold(true);
    QVERIFY(box->sizeHint().width() > QFontMetrics(bold).horizontalAdvance(title));
}

void AppSharedTest::clickable_label()
{
    ClickableLabel label("ссылка");
    QCOMPARE(label.text(), QString("ссылка"));
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(label.styleSheet(), QString("color: #1976D2; font-weight: bold; text-decoration: underline;"));
    QSignalSpy spy(&label, &ClickableLabel::clicked);
    QTest::mouseClick(&label, Qt::RightButton);
    QCOMPARE(spy.count(), 0);
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void AppSharedTest::base_dialog_help()
{
    MessageRecorder messages;
    // No "?" button in the title bar.
    BaseDialog plain;
    QVERIFY(!plain.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    // Without an owner that offers show_about: the small about box.
    QEvent enter(QEvent::EnterWhatsThisMode);
    QVERIFY(QCoreApplication::sendEvent(&plain, &enter));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, ui::MessageKind::About);
    QCOMPARE(messages.last().title, QString("О программе"));
    QCOMPARE(messages.last().text, QString("🚚 Корвелла v10.0.0"));

    // With the main window (here a stand-in) as parent: its show_about().
    AboutOwner owner;
    BaseDialog child(&owner);
    QVERIFY(QCoreApplication::sendEvent(&child, &enter));
    QCOMPARE(owner.shown, 1);
    QCOMPARE(messages.count(), 1);
}

void AppSharedTest::record_actions_order_and_refusals()
{
    TestHome home;
    MainWindow window;
    QTableWidget table(1, 2);
    record_tab::set_cell(&table, 0, 0, "7");
    record_tab::set_cell(&table, 0, 1, "А123ВС77");

    // What the actions did, in order; the reload notes the status line it finds, which must still be the old one.
    QStringList log;
    bool removal_fails = false;
    record_tab::Actions actions {&window,
                                 &table,
                                 [&log](std::optional<qint64> id) {
                                     log << (id ? QString("dialog %1").arg(*id) : QString("dialog new"));
                                     return std::make_unique<QDialog>();
                                 },
                                 [&] { log << "reload, status '" + window.status_bar->currentMessage() + "'"; },
                                 [&](qint64 id) {
                                     if (removal_fails)
                                         throw std::runtime_error("database is locked");
                                     log << QString("remove %1").arg(id);
                                 },
                                 record_tab::cell_question(&table, 1, "Удалить ТС"),
                                 {"Выберите для правки", "Выберите для удаления", "Добавлено", "Обновлено", "Удалено"}};

    MessageRecorder messages;
    DialogDriver dialogs;

    // No current row: the "Выберите …" warning, and neither a dialog nor a question.
    table.setCurrentCell(-1, -1);
    actions.edit();
    actions.remove();
    QCOMPARE(messages.lines(), QStringList({"Ошибка: Выберите для правки", "Ошибка: Выберите для удаления"}));
    QCOMPARE(log, QStringList());
    // A row the view made current by itself (a faint frame, nothing selected) is no choice either.
    table.selectionModel()->setCurrentIndex(table.model()->index(0, 1), QItemSelectionModel::NoUpdate);
    messages.clear();
    actions.remove();
    QCOMPARE(messages.lines(), QStringList({"Ошибка: Выберите для удаления"}));
    messages.clear();

    // A rejected dialog changes nothing; an accepted one reloads, then confirms.
    dialogs.then([](QDialog&) { return int(QDialog::Rejected); });
    actions.add();
    QCOMPARE(log, QStringList({"dialog new"}));
    QCOMPARE(window.status_bar->currentMessage(), QString());
    table.setCurrentCell(0, 1);
    dialogs.then([](QDialog&) { return int(QDialog::Accepted); });
    actions.edit();
    QCOMPARE(log, QStringList({"dialog new", "dialog 7", "reload, status ''"}));
    QCOMPARE(window.status_bar->currentMessage(), QString("Обновлено"));
    QCOMPARE(dialogs.unexpected(), 0);

    // No to the question keeps the record; Yes removes it, reloads and confirms.
    log.clear();
    window.status_bar->clearMessage();
    messages.clear();
    messages.answer_next(QMessageBox::No);
    actions.remove();
    QCOMPARE(messages.lines(), QStringList({"Подтверждение удаления: Удалить ТС А123ВС77?"}));
    QCOMPARE(log, QStringList());
    actions.remove();
    QCOMPARE(log, QStringList({"remove 7", "reload, status ''"}));
    QCOMPARE(window.status_bar->currentMessage(), QString("Удалено"));

    // A failing removal goes on to the window's guard: nothing reloaded, no confirmation.
    log.clear();
    window.status_bar->clearMessage();
    removal_fails = true;
    QVERIFY_EXCEPTION_THROWN(actions.remove(), std::runtime_error);
    QCOMPARE(log, QStringList());
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

void AppSharedTest::record_table_fit_data()
{
    QTest::addColumn<bool>("on_screen");
    QTest::addColumn<int>("rows");
    QTest::newRow("hidden, few rows") << false << 12;
    QTest::newRow("hidden, more rows than Qt measures") << false << 1500;
    QTest::newRow("on screen, more rows than Qt measures") << true << 1500;
}

// A fill's columns come out as wide as Qt's own fit makes them: repeated texts, null and empty texts,
// Cyrillic, and cells with a font or a colour of their own (a colour changes no width, a font does).
void AppSharedTest::record_table_fit()
{
    QFETCH(bool, on_screen);
    QFETCH(int, rows);
    QWidget page;
    page.resize(900, 500);
    QTableWidget* table = record_tab::make_table({"ID", "Статус", "Пусто", "Номер", "Примечания"}, "fit_table", &page);
    table->resize(900, 500);
    if (on_screen) {
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }
    table->setRowCount(rows);
    const QStringList statuses {"Требуется", "В процессе", "Закуплено", "W"};
    for (int r = 0; r < rows; ++r) {
        record_tab::set_cell(table, r, 0, QString::number(r + 1));
        record_tab::set_cell(table, r, 1, statuses.at(r % statuses.size()));
        record_tab::set_cell(table, r, 2, r % 3 == 0 ? QString() : r % 3 == 1 ? QString("") : QString(" "));
        record_tab::set_cell(table, r, 3, QString("А%1ВС77").arg(r * 37 % 1000, 3, 10, QChar('0')));
        record_tab::set_cell(table, r, 4, r % 5 ? QString("рейс") : QString("рейс ").repeated(r % 11 + 1));
    }
    // Late rows with the same text as the cached ones, but drawn in bold, in colour or aligned right.
    for (int r = rows / 2; r + 1 < rows; r += 97) {
        QFont bold = table->font();
        bold.setBold(true);
        bold.setPointSize(bold.pointSize() + 6);
        table->item(r, 1)->setFont(bold);
        table->item(r, 3)->setForeground(Qt::red);
        table->item(r + 1, 3)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    record_tab::finish_fill(table);

    QHeaderView* header = table->horizontalHeader();
    QVERIFY(table->isColumnHidden(0));
    QVERIFY(header->stretchLastSection());
    QList<int> widths;
    for (int c = 1; c < table->columnCount() - 1; ++c)
        widths << header->sectionSize(c);
    // Qt's own fit of the same cells, outside a fill: every text laid out anew.
    table->resizeColumnsToContents();
    for (int c = 1; c < table->columnCount() - 1; ++c)
        QCOMPARE(widths.at(c - 1), header->sectionSize(c));
}

void AppSharedTest::record_table_fit_of_each_text_data()
{
    QTest::addColumn<bool>("word_wrap");
    QTest::addColumn<int>("point_size");
    QTest::newRow("wrapping, the view's font") << true << 0;
    QTest::newRow("one line, the view's font") << false << 0;
    QTest::newRow("wrapping, a large font") << true << 21;
}

// Each text alone in a column comes out exactly as wide as the style's own fit makes it: the texts the
// tabs show (money, dates, plates, pictograms, Latin and Cyrillic with their kerning, blanks at either
// end) and those the style must lay out itself (line and tab breaks, soft hyphens, invisible break
// points, texts wider than the column).
void AppSharedTest::record_table_fit_of_each_text()
{
    QFETCH(bool, word_wrap);
    QFETCH(int, point_size);
    const QStringList texts {
        "1 234 567,89 ₽",
        "-2 500,00 ₽",
        "0,00 ₽",
        "138 000 км",
        "2025-03-31",
        "31.12.2024 23:59",
        "А001АА77",
        "X123YZ99",
        "WAVAWAVA To Ty",
        "ffi fl",
        "Иванов Иван Иванович",
        "Требуется",
        "🔴 Просрочено",
        "✅ Готово",
        "🚚 В рейсе 🛢️",
        "⚠️ Скоро",
        "  два пробела впереди",
        "пробел в конце ",
        "неразрывный\u00A0пробел",
        "NBSP в конце\u00A0",
        "таб\tуляция",
        "две\nстроки",
        "мяг\u00ADкий перенос",
        "ширина\u200Bнуль",
        "עברית ו русский",
        "очень длинный текст примечания, который не помещается в колонку шириной в сто пикселей и переносится",
        "i",
        "W",
        "…",
        "«кавычки» — тире",
        "Σ ∑ √ ∞",
        "🖩",
    };
    QWidget page;
    page.resize(1200, 400);
    QStringList headers;
    for (int c = 0; c < texts.size() + 2; ++c)
        headers << QString("·");
    QTableWidget* table = record_tab::make_table(headers, "each_text", &page);
    table->setWordWrap(word_wrap);
    if (point_size) {
        QFont font = table->font();
        font.setPointSize(point_size);
        table->setFont(font);
    }
    table->setRowCount(2);
    for (int c = 0; c < texts.size(); ++c) {
        record_tab::set_cell(table, 0, c + 1, texts.at(c));
        record_tab::set_cell(table, 1, c + 1, texts.at(c));
    }
    record_tab::set_cell(table, 0, 0, "1");
    record_tab::finish_fill(table);
    QHeaderView* header = table->horizontalHeader();
    QList<int> ours;
    for (int c = 1; c <= texts.size(); ++c)
        ours << header->sectionSize(c);
    // Qt's own fit from the columns' widths before the fit, as the fill found them.
    for (int c = 1; c <= texts.size(); ++c)
        header->resizeSection(c, header->defaultSectionSize());
    table->setItemDelegate(new QStyledItemDelegate(table));
    table->resizeColumnsToContents();
    for (int c = 1; c <= texts.size(); ++c)
        QVERIFY2(ours.at(c - 1) == header->sectionSize(c),
                 qPrintable(
                     QString("«%1»: %2, Qt %3").arg(texts.at(c - 1)).arg(ours.at(c - 1)).arg(header->sectionSize(c))));
}

// A refill over the cells of the last one: a cell painted or made editable since comes back plain and
// read-only, a null text turned empty (and back) is measured as such, and a new font of the view is
// measured anew rather than taken from the sizes of the last fit.
// A click on a header sorts the rows by the values the cells show: money and mileage as numbers, texts
// after them; the rows stay whole, and a refill keeps the chosen order.
void AppSharedTest::record_table_sorts_by_value()
{
    QTableWidget* table = record_tab::make_table({"ID", "Дата", "Сумма", "Пробег"}, "sorted_table");
    const QList<QStringList> rows = {
        {"1", "2025-03-02", "1 500,00 ₽", "138 000"},
        {"2", "2025-03-10", "999,00 ₽", "Заменено 10.01.2025"},
        {"3", "2025-01-31", "-2 500,00 ₽", "9 000"},
        {"4", "2024-12-31", "12 000,00 ₽", "1 000 000"},
    };
    const auto fill = [&] {
        record_tab::Fill f(table, rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c)
                record_tab::set_cell(table, r, c, rows[r][c]);
        }
        f.finish();
    };
    const auto ids = [table] {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << table->item(r, 0)->text();
        return out;
    };
    // Until a header is clicked: the store's order, and no sort arrow taking room in the headers. The rows
    // stay where they are written, with no rebuild of the whole table to keep that order.
    QSignalSpy rebuilt(table->model(), &QAbstractItemModel::layoutChanged);
    fill();
    fill();
    QCOMPARE(rebuilt.count(), 0);
    QVERIFY(table->isSortingEnabled());
    QVERIFY(!table->horizontalHeader()->isSortIndicatorShown());
    QCOMPARE(ids(), (QStringList {"1", "2", "3", "4"}));

    struct Case
    {
        int column;
        Qt::SortOrder order;
        QStringList ids;
    };
    const Case cases[] = {
        {2, Qt::AscendingOrder, {"3", "2", "1", "4"}},
        {2, Qt::DescendingOrder, {"4", "1", "2", "3"}},
        {3, Qt::AscendingOrder, {"3", "1", "4", "2"}}, // the text after the numbers
        {1, Qt::AscendingOrder, {"4", "3", "1", "2"}},
    };
    for (const Case& c : cases) {
        table->sortByColumn(c.column, c.order);
        QCOMPARE(ids(), c.ids);
    }
    QCOMPARE(table->item(0, 2)->text(), QString("12 000,00 ₽")); // row 4's cells moved with it
    // A refill after a click is sorted again, each row whole.
    fill();
    QCOMPARE(ids(), (QStringList {"4", "3", "1", "2"}));
    QCOMPARE(table->item(0, 2)->text(), QString("12 000,00 ₽"));
    delete table;
}

void AppSharedTest::record_table_refill()
{
    QTableWidget* table = record_tab::make_table({"ID", "Текст", "Пусто", "Примечания"}, "refill_table");
    const auto fill = [table](bool second) {
        record_tab::Fill rows(table, 30);
        for (int r = 0; r < 30; ++r) {
            record_tab::set_cell(table, r, 0, QString::number(r + 1));
            record_tab::set_cell(table, r, 1, second && r == 3 ? QString("другой") : QString("рейс %1").arg(r % 4));
            record_tab::set_cell(table, r, 2, second ? QString("") : QString());
            record_tab::set_cell(table, r, 3, QString("x"));
        }
        rows.finish();
    };
    const auto widths = [table] {
        QList<int> w;
        for (int c = 1; c < table->columnCount() - 1; ++c)
            w << table->horizontalHeader()->sectionSize(c);
        return w;
    };
    const auto qt_widths = [table, &widths] {
        const QList<int> ours = widths();
        table->resizeColumnsToContents();
        const QList<int> qt = widths();
        table->horizontalHeader()->setStretchLastSection(false);
        table->horizontalHeader()->setStretchLastSection(true);
        return std::make_pair(ours, qt);
    };
    fill(false);
    table->item(0, 1)->setForeground(Qt::red);
    table->item(1, 1)->setTextAlignment(Qt::AlignRight);
    table->item(2, 1)->setFlags(table->item(2, 1)->flags() | Qt::ItemIsEditable);
    fill(true);
    QVERIFY(!table->item(0, 1)->data(Qt::ForegroundRole).isValid());
    QVERIFY(!table->item(1, 1)->data(Qt::TextAlignmentRole).isValid());
    for (int r = 0; r < 3; ++r)
        QVERIFY(!(table->item(r, 1)->flags() & Qt::ItemIsEditable));
    QCOMPARE(table->item(3, 1)->text(), QString("другой"));
    QVERIFY(!table->item(5, 2)->text().isNull());
    auto [ours, qt] = qt_widths();
    QCOMPARE(ours, qt);
    fill(false);
    QVERIFY(table->item(5, 2)->text().isNull());
    std::tie(ours, qt) = qt_widths();
    QCOMPARE(ours, qt);

    QFont large = table->font();
    large.setPointSize(large.pointSize() * 3);
    table->setFont(large);
    fill(false);
    std::tie(ours, qt) = qt_widths();
    QCOMPARE(ours, qt);
    delete table;
}

void AppSharedTest::record_table_fill_reaches_the_screen()
{
    // A fill keeps the cell changes from the view until it ends: what the table shows afterwards must
    // still be the new texts, and the table must go on announcing changes made after the fill.
    QTableWidget table;
    table.setColumnCount(3);
    table.setItemDelegate(new record_tab::FittingDelegate(&table));
    table.resize(400, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const auto fill = [&table](const QString& text) {
        record_tab::Fill rows(&table, 5);
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c)
                record_tab::set_cell(&table, r, c, text);
        }
        rows.finish();
        QCoreApplication::processEvents();
    };
    fill("aaaa");
    const QImage before = table.viewport()->grab().toImage();
    QSignalSpy changes(table.model(), &QAbstractItemModel::dataChanged);
    fill("WWWW");
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>(), table.model()->index(0, 0));
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>(), table.model()->index(4, 2));
    const QImage after = table.viewport()->grab().toImage();
    QVERIFY(before != after);
    fill("aaaa");
    QCOMPARE(table.viewport()->grab().toImage(), before);

    QVERIFY(!table.model()->signalsBlocked());
    table.item(0, 0)->setText("b");
    QCOMPARE(changes.count(), 3);

    // A fill left by a failure half-way gives the model its voice back and still announces its cells.
    try {
        record_tab::Fill rows(&table, 2);
        record_tab::set_cell(&table, 0, 0, "c");
        throw std::runtime_error("failure while filling");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!table.model()->signalsBlocked());
    QCOMPARE(changes.count(), 4);
    QCOMPARE(table.rowCount(), 2);
}

QTEST_MAIN(AppSharedTest)
#include "app_shared_test.moc"
