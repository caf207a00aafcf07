#pragma once
// Drop-down date picker: a month calendar with month and year lists and a cancel picture.

#include <QDate>
#include <QWidget>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

class ucCalendar : public QWidget {
    Q_OBJECT
public:
    explicit ucCalendar(QWidget* parent = nullptr);

    void OptimizeSize();
    void Cancel();
    void Value2TxtBox(QLineEdit* txt) const;
    // Takes the box's date and writes it back in the short format; a refused text is told
    // and selected.
    bool Validate2TxtBox(QLineEdit* txt);
    // The two halves of Validate2TxtBox: the quiet test and taking (an empty box is
    // accepted and left as it is), and the message that tells why the box's text was refused.
    bool TakeTxtBox(QLineEdit* txt);
    void TellRefused(const QLineEdit* txt) const;
    // The box's year is not stored (the phone book's anniversary): a day and month typed
    // without a year take the last year that has that day, so "29.02." is a date in any year.
    void setYearNotStored(bool on) { m_yearNotStored = on; }
    // The day in the last year up to this one that has it: 29.02 needs a leap year.
    static QDate LastYearWith(int day, int month);
    // Opens the picker in its parent at `wanted` (the parent's coordinates), moved as far as
    // needed to lie wholly inside it; a parent too small for it grows.
    void PopUpAt(QPoint wanted);
    void Today();
    QDate Value() const;
    void setValue(const QDate& d);

    static QDate minimumDate() { return QDate(1900, 1, 1); }
    static QDate maximumDate() { return QDate(2033, 12, 31); }
    // The user's short date format with a four-digit year.
    static QString shortDateFormat();

    // For tests: the child controls.
    QCalendarWidget* monthView() const { return mvw; }
    QComboBox* monthList() const { return cmbMonth; }
    QComboBox* yearList() const { return cmbYear; }
    QTimer* updateTimer() const { return tmrUpdateCombos; }

signals:
    void UserDateClicked(QDate& date);
    void UserCancel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMonthView(const QDate& d);
    void listsFollow();
    void monthViewFollowsLists();
    void dayClicked(QDate d);
    void focusMoved(QWidget* old, QWidget* now);
    bool inRange(const QDate& d) const;
    void showRangeMessage() const;
    bool escapeInMyWindow(QObject* watched, QEvent* event) const;
    QDate typedDate(const QString& text) const;

    QCalendarWidget* mvw;
    QComboBox* cmbMonth;
    QComboBox* cmbYear;
    QLabel* imgCancel;
    QTimer* tmrUpdateCombos;
    QDate m_confirmed;
    bool m_updating = false;
    bool m_yearNotStored = false;
};
