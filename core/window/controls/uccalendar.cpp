/*
 * A date picker made of a month view with month and year lists, which can also read dates from and
 * write them to a text box. The month view's selected date is the current value; the lists are
 * brought in line with it by a timer and by the setters, and a choice in a list flows back into
 * the view. A second date, the confirmed one, changes only through setValue, Today and
 * construction, and Cancel returns to it. A clicked day therefore stays provisional until the
 * owner sets it. While the picker is visible, an application-wide event filter catches Escape for
 * its window.
 */
#include "uccalendar.h"

#include "accessiblenames.h"

#include "msgbox.h"
#include "settings/debuglog.h"
#include "text/mdlkonverter.h"
#include "timebase.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

namespace {
const char* const kMonths[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                               "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
}

// A locale pattern such as "dd.MM.yy" becomes "dd.MM.yyyy", so the century is always written out.
// The test for four letters comes first because the replacement would otherwise double an existing
// "yyyy".
QString ucCalendar::shortDateFormat() {
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

ucCalendar::ucCalendar(QWidget* parent)
    : QWidget(parent), mvw(new QCalendarWidget(this)), cmbMonth(new QComboBox(this)),
      cmbYear(new QComboBox(this)), imgCancel(new QLabel(this)), tmrUpdateCombos(new QTimer(this)) {
    mvw->setObjectName(QStringLiteral("mvw"));
    cmbMonth->setObjectName(QStringLiteral("cmbMonth"));
    cmbYear->setObjectName(QStringLiteral("cmbYear"));
    imgCancel->setObjectName(QStringLiteral("imgCancel"));
    tmrUpdateCombos->setObjectName(QStringLiteral("tmrUpdateCombos"));

    mvw->setDateRange(minimumDate(), maximumDate());
    mvw->setNavigationBarVisible(false);
    mvw->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    for (const char* m : kMonths)
        cmbMonth->addItem(QString::fromUtf8(m));
    for (int y = minimumDate().year(); y <= maximumDate().year(); ++y)
        cmbYear->addItem(QString::number(y));
    imgCancel->setPixmap(style()->standardIcon(QStyle::SP_DialogCloseButton).pixmap(12, 12));
    imgCancel->setScaledContents(true);
    imgCancel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so its mouse release is picked up in eventFilter. The two
    // lists are watched there for focus.
    imgCancel->installEventFilter(this);
    cmbMonth->installEventFilter(this);
    cmbYear->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    NameAfter(this, QStringLiteral("Kalender"));
    NameAfter(cmbMonth, QStringLiteral("Monat"));
    NameAfter(cmbYear, QStringLiteral("Jahr"));
    // The month view hands its focus to the grid of days inside.
    NameAfter(mvw, QStringLiteral("Tage"));
    if (QWidget* days = mvw->focusProxy())
        NameAfter(days, QStringLiteral("Tage"));

    tmrUpdateCombos->setInterval(50);
    connect(tmrUpdateCombos, &QTimer::timeout, this, &ucCalendar::listsFollow);
    // activated fires only for a choice by the user, not when listsFollow sets the index in code,
    // so the two directions do not feed each other.
    connect(cmbMonth, &QComboBox::activated, this, [this] { monthViewFollowsLists(); });
    connect(cmbYear, &QComboBox::activated, this, [this] { monthViewFollowsLists(); });
    connect(mvw, &QCalendarWidget::clicked, this, &ucCalendar::dayClicked);
    // Focus mostly lands on a child, which the control's own focus events never see.
    connect(qApp, &QApplication::focusChanged, this, &ucCalendar::focusMoved);

    // Place the children: lists on top, cancel picture top right, month view below.
    const int listH = cmbMonth->sizeHint().height();
    cmbMonth->setGeometry(2, 2, 100, listH);
    cmbYear->setGeometry(104, 2, 64, listH);
    const QSize mv = mvw->sizeHint();
    mvw->setGeometry(2, listH + 4, std::max(mv.width(), 200), mv.height());

    // The view must hold its date before listsFollow copies it into the lists, and the confirmed
    // date is taken from the view after that.
    setMonthView(QDate::currentDate());
    listsFollow();
    // The confirmed date starts as the date shown, so an early Cancel keeps it.
    m_confirmed = mvw->selectedDate();
    OptimizeSize();
}

bool ucCalendar::inRange(const QDate& d) const {
    return d.isValid() && d >= minimumDate() && d <= maximumDate();
}

void ucCalendar::setMonthView(const QDate& d) {
    // A view that never reports the date would loop: bound the retries.
    for (int i = 0; i < 3 && mvw->selectedDate() != d; ++i)
        mvw->setSelectedDate(d);
    // The page follows the date the view really holds, not the one asked for, so page and
    // selection agree even if the view did not take the date.
    mvw->setCurrentPage(mvw->selectedDate().year(), mvw->selectedDate().month());
}

// The flag makes monthViewFollowsLists ignore changes made here; without it a half-updated pair,
// new month with old year, could be written back into the view.
void ucCalendar::listsFollow() {
    m_updating = true;
    const QDate d = mvw->selectedDate();
    cmbMonth->setCurrentIndex(d.month() - 1);
    cmbYear->setCurrentText(QString::number(d.year()));
    m_updating = false;
}

void ucCalendar::monthViewFollowsLists() {
    if (m_updating)
        return;
    const int year = cmbYear->currentText().toInt();
    const int month = cmbMonth->currentIndex() + 1;
    // The first of the month serves as a probe: an empty or unreadable year or a list without a
    // selection gives an invalid date, and the view keeps what it has.
    const QDate first(year, month, 1);
    if (!first.isValid())
        return;
    // A day beyond the month's end takes the month's last day.
    const int day = std::min(mvw->selectedDate().day(), first.daysInMonth());
    // With 31 January selected, choosing February 2023 gives min(31, 28) and so 28 February.
    setMonthView(QDate(year, month, day));
}

// The timer is started before the pause and the signal. The confirmed date is not touched, so
// Cancel after a click goes back to the date before it.
void ucCalendar::dayClicked(QDate d) {
    tmrUpdateCombos->start();
    Pause(0.1);
    emit UserDateClicked(d);
}

void ucCalendar::Cancel() {
    // The value is put back before the signal goes out, so a receiver of UserCancel already reads
    // the restored date.
    setValue(m_confirmed);
    emit UserCancel();
}

void ucCalendar::Value2TxtBox(QLineEdit* txt) const {
    txt->setText(QLocale().toString(mvw->selectedDate(), shortDateFormat()));
}

void ucCalendar::showRangeMessage() const {
    const QString f = shortDateFormat();
    MsgBox::show(QStringLiteral("Es können nur Datumswerte zwischen ") +
                     QLocale().toString(minimumDate(), f) + QStringLiteral(" und ") +
                     QLocale().toString(maximumDate(), f) + QStringLiteral(" verarbeitet werden."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Exclamation, QStringLiteral("Korvo"));
}

// Looks backwards from this year for one that has the day: 29 February asked for in 2025 gives
// 2024. Eight years are enough even across a century without a leap day, such as from 1903 back to
// 1896. A day that no year has, like 31 April, returns an invalid date.
QDate ucCalendar::LastYearWith(int day, int month) {
    int year = timebase::now().date().year();
    for (int tries = 0; tries < 8; ++tries, --year)
        if (QDate(year, month, day).isValid())
            return QDate(year, month, day);
    return QDate();
}

QDate ucCalendar::typedDate(const QString& text) const {
    QDateTime parsed;
    if (TryParseDate(text, parsed))
        return parsed.date();
    // The short form without a year is accepted only when m_yearNotStored is set; otherwise text
    // the general parser refuses is simply invalid.
    if (!m_yearNotStored)
        return QDate();
    // Read alone, a day and month belong to this year, which may lack the day.
    static const QRegularExpression dayMonth(QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.?$"));
    const QRegularExpressionMatch m = dayMonth.match(text.simplified());
    return m.hasMatch() ? LastYearWith(m.captured(1).toInt(), m.captured(2).toInt()) : QDate();
}

// Works silently: text that is unreadable or out of range returns false and stays in the box as
// typed. An empty box counts as accepted and leaves the calendar's value alone. On success the box
// gets the date back in the four-digit-year format.
bool ucCalendar::TakeTxtBox(QLineEdit* txt) {
    const QString text = txt->text();
    if (text.isEmpty())
        return true;
    const QDate d = typedDate(text);
    // inRange also refuses an invalid date, so this one test covers both failures and keeps
    // setValue below from showing its range message.
    if (!inRange(d))
        return false;
    setValue(d);
    txt->setText(QLocale().toString(d, shortDateFormat()));
    return true;
}

void ucCalendar::TellRefused(const QLineEdit* txt) const {
    const QString text = txt->text();
    // The text is read again to tell the two reasons apart: a valid date here can only have been
    // out of range, while anything else gets the explanation of the format. Call this only after a
    // refusal.
    const QDate d = typedDate(text);
    if (d.isValid()) {
        showRangeMessage();
        DebugTrace(QStringLiteral("Warning"), QStringLiteral("Let ucCalendar.Validate2TxtBox=") +
                                                  QLocale().toString(d, shortDateFormat()) +
                                                  QStringLiteral(" out of range. SourceControl=") +
                                                  txt->objectName() + QStringLiteral(" Content=") +
                                                  text + QStringLiteral(" >Exit."));
        return;
    }
    const QChar q(u'"');
    MsgBox::show(q + text + q + QStringLiteral(" ist keine gültige Datumseingabe.\r\n\r\n") +
                     QStringLiteral("Die aktuellen Ländereinstellungen Ihres Windows verlangen "
                                    "Formatierungen nach dem Muster ") +
                     QLocale().toString(QDate(2004, 12, 31), shortDateFormat()) +
                     QStringLiteral(" für den 31. Dezember 2004\r\n") +
                     QStringLiteral("Geben Sie ein Datum manuell nach diesem Muster ein oder "
                                    "verwenden Sie den Kalender."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Information, QStringLiteral("Korvo"));
}

bool ucCalendar::Validate2TxtBox(QLineEdit* txt) {
    // Unlike TakeTxtBox, this refuses an empty box and shows the format message for it.
    if (!txt->text().isEmpty() && TakeTxtBox(txt))
        return true;
    TellRefused(txt);
    const QString text = txt->text();
    // Selecting the whole text lets the user type over the refused entry at once.
    txt->setSelection(0, static_cast<int>(text.size()));
    return false;
}

void ucCalendar::PopUpAt(QPoint wanted) {
    QWidget* room = parentWidget();
    // The parent is enlarged first because qBound needs an upper limit not below 0. In a parent
    // 400 wide, a calendar 210 wide asked for at x 300 is placed at x 190.
    if (room->width() < width() || room->height() < height())
        room->resize(room->size().expandedTo(size()));
    move(qBound(0, wanted.x(), room->width() - width()),
         qBound(0, wanted.y(), room->height() - height()));
    raise();
    show();
}

void ucCalendar::Today() {
    setMonthView(QDate::currentDate());
    listsFollow();
    // Today also becomes the date Cancel returns to.
    m_confirmed = mvw->selectedDate();
}

QDate ucCalendar::Value() const {
    return mvw->selectedDate();
}

void ucCalendar::setValue(const QDate& d) {
    // A refused date leaves view, lists and confirmed date as they were. An invalid date lands
    // here too and is logged without a value.
    if (!inRange(d)) {
        showRangeMessage();
        DebugTrace(QStringLiteral("Warning"),
                   QStringLiteral("Let ucCalendar.Value=") +
                       (d.isValid() ? QLocale().toString(d, shortDateFormat()) : QString()) +
                       QStringLiteral(" out of range. Exit."));
        return;
    }
    setMonthView(d);
    listsFollow();
    m_confirmed = mvw->selectedDate();
}

// The size comes from the month view's rectangle plus a margin, so the view must be placed before
// this is called. The cancel picture is then set from the new width.
void ucCalendar::OptimizeSize() {
    const QRect mv = mvw->geometry();
    resize(mv.x() + mv.width() + 5, mv.y() + mv.height() + 3);
    const int h = std::max(1, cmbMonth->height() - 3);
    imgCancel->setGeometry(width() - h - 10, cmbMonth->y(), h, h);
    update();
}

void ucCalendar::resizeEvent(QResizeEvent*) {
    const QRect mv = mvw->geometry();
    const QSize want(mv.x() + mv.width() + 5, mv.y() + mv.height() + 3);
    // The control imposes its own size on whoever resizes it. The inner resize() can bring another
    // resize event, which finds the size already right and goes no further.
    if (size() != want)
        resize(want);
    const int h = std::max(1, cmbMonth->height() - 3);
    imgCancel->setGeometry(width() - h - 10, cmbMonth->y(), h, h);
}

void ucCalendar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QColor(0x80, 0x80, 0xFF)); // &HFF8080 is BGR
    // A one-pixel outline extends one pixel beyond the given width and height, so 1 is taken off
    // to keep the right and lower edges inside the widget.
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void ucCalendar::focusInEvent(QFocusEvent* event) {
    tmrUpdateCombos->start();
    QWidget::focusInEvent(event);
}

void ucCalendar::focusOutEvent(QFocusEvent* event) {
    tmrUpdateCombos->stop();
    QWidget::focusOutEvent(event);
}

void ucCalendar::showEvent(QShowEvent* event) {
    // Escape anywhere in the window closes the open picker alone.
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void ucCalendar::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

// ShortcutOverride is included because Qt sends it before the key press; accepting it keeps a
// shortcut bound to Escape from taking the key first. Escape with a modifier and events for other
// windows pass through.
bool ucCalendar::escapeInMyWindow(QObject* watched, QEvent* event) const {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
        static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier)
        return false;
    auto* target = qobject_cast<QWidget*>(watched);
    return target && isVisible() && target->window() == window();
}

void ucCalendar::focusMoved(QWidget* old, QWidget* now) {
    auto inside = [this](const QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // While a list has the focus the timer must rest, or listsFollow would set the list back to
    // the view's date before the user has finished choosing.
    if (now == cmbMonth || now == cmbYear) {
        tmrUpdateCombos->stop();
        return;
    }
    // The timer starts when focus enters from outside or moves into the month view, and stops when
    // focus leaves the picker. Other moves inside leave it as it is.
    if (inside(now) && (!inside(old) || mvw->isAncestorOf(now)))
        tmrUpdateCombos->start();
    else if (inside(old) && !inside(now))
        tmrUpdateCombos->stop();
}

bool ucCalendar::eventFilter(QObject* watched, QEvent* event) {
    if (escapeInMyWindow(watched, event)) {
        event->accept();
        // One press of Escape can arrive as both ShortcutOverride and KeyPress. Both are consumed,
        // but only the second cancels, so UserCancel is not sent twice.
        if (event->type() == QEvent::KeyPress)
            Cancel();
        return true;
    }
    if (watched == imgCancel && event->type() == QEvent::MouseButtonRelease) {
        Cancel();
        return true;
    }
    if ((watched == cmbMonth || watched == cmbYear) && event->type() == QEvent::FocusIn)
        tmrUpdateCombos->stop();
    return QWidget::eventFilter(watched, event);
}
