/*
 * Builds the status page and fills it by querying the handset one value after another.
 * DisplayRefresh opens a link operation, reads the four identity texts and then branches on
 * Sy.PhoneType to decide whether signal, battery and clock are queried, disabled or hidden. The
 * static index functions turn percentages into positions in two rows of hidden labels, whose
 * pictures are copied to the visible icons. After a query the code asks PortLost before touching
 * the widgets, so a lost connection leaves the last values standing. cmdUhrSync_Click sets the
 * handset's clock in an operation of its own and reads it back.
 */
#include "pagediv.h"

#include "controls/mdlkonverter_windows.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "link/mdlphone.h"
#include "msgbox.h"
#include "settings/resstrings.h"
#include "settings/sy.h"
#include "text/mdlkonverter.h"
#include "timebase.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Our own status icons: rising bars for the signal, a filling cell for the battery.
QPixmap signalIcon(int bars) {
    QPixmap pm(32, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    for (int i = 0; i < 5; ++i) {
        // Bars grow from 4 to 20 in steps of 4. The top moves up with the height, so all of them
        // end on the same base line.
        const int h = 4 + i * 4;
        p.setPen(Qt::black);
        p.setBrush(i < bars ? QColor(0x2e, 0x7d, 0x32) : QColor(0xdd, 0xdd, 0xdd));
        p.drawRect(2 + i * 6, 23 - h, 4, h - 1);
    }
    return pm;
}

QPixmap batteryIcon(int fifths) {
    QPixmap pm(36, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 30, 15);
    p.drawRect(31, 7, 3, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(fifths <= 1 ? QColor(0xc6, 0x28, 0x28) : QColor(0x2e, 0x7d, 0x32));
    // The filling is 6 pixels wide for one fifth and 28 for five, which just fits the cell's
    // outline. One fifth or less is drawn in red.
    p.drawRect(3, 4, fifths * 27 / 5 + 1, 12);
    return pm;
}

QLabel* newLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// An index outside the sources, such as the -1 of the index functions, keeps the present picture.
// The chosen index is also recorded in the "source" property.
void copyIcon(QLabel* target, const QVector<QLabel*>& sources, int index) {
    if (index < 0 || index >= sources.size())
        return;
    target->setPixmap(sources[index]->pixmap());
    target->setProperty("source", index);
}

} // namespace

PageDIV::PageDIV(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fraDIV"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* box = new QGroupBox(QStringLiteral("Informationen"), this);
    frame->addWidget(box);
    auto* outer = new QVBoxLayout(box);

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 130);
    // The table holds the addresses of the member pointers, so the loop can create each value
    // label and store it in its member.
    const struct {
        const char* pre;
        const char* preText;
        QLabel** value;
        const char* name;
    } rows[] = {{"Label4", "Hersteller", &lblHersteller, "lblHersteller"},
                {"Label5", "Typ", &lblTyp, "lblTyp"},
                {"Label6", "Version", &lblVersion, "lblVersion"},
                {"Label7", "Seriennummer", &lblSerNr, "lblSerNr"}};
    int r = 0;
    for (const auto& row : rows) {
        grid->addWidget(newLabel(box, QLatin1String(row.pre), QString::fromUtf8(row.preText)), r,
                        0);
        *row.value = newLabel(box, QLatin1String(row.name), QStringLiteral("?"));
        (*row.value)->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(*row.value, r++, 1, 1, 2);
    }
    lblRxQualPre =
        newLabel(box, QStringLiteral("lblRxQualPre"), QStringLiteral("Empfangsqualität"));
    imgRx = newLabel(box, QStringLiteral("imgRx"), QString());
    lblRxQual = newLabel(box, QStringLiteral("lblRxQual"), QString());
    lblAkkuPre = newLabel(box, QStringLiteral("lblAkkuPre"), QStringLiteral("Akku"));
    imgBat = newLabel(box, QStringLiteral("imgBat"), QString());
    lblAkku = newLabel(box, QStringLiteral("lblAkku"), QString());
    imgRx->setFixedSize(36, 24);
    imgBat->setFixedSize(36, 24);
    grid->addWidget(lblRxQualPre, r, 0);
    grid->addWidget(imgRx, r, 1);
    grid->addWidget(lblRxQual, r++, 2);
    grid->addWidget(lblAkkuPre, r, 0);
    grid->addWidget(imgBat, r, 1);
    grid->addWidget(lblAkku, r++, 2);
    grid->setColumnStretch(2, 1);
    outer->addLayout(grid);

    // Here the index equals the number of lit bars, from 0 to 5. The battery pictures below are
    // shifted by one: index 0 shows one fifth and index 4 a full cell.
    for (int i = 0; i <= 5; ++i) {
        auto* src = newLabel(box, QStringLiteral("imgRxSource_%1").arg(i), QString());
        src->setPixmap(signalIcon(i));
        src->hide();
        imgRxSource << src;
    }
    for (int i = 0; i <= 4; ++i) {
        auto* src = newLabel(box, QStringLiteral("imgBatSource_%1").arg(i), QString());
        src->setPixmap(batteryIcon(i + 1));
        // The source labels are never laid out or shown; they only hold the pictures for copyIcon.
        src->hide();
        imgBatSource << src;
    }
    outer->addStretch(1);

    picXPfraUhr = new QWidget(box);
    picXPfraUhr->setObjectName(QStringLiteral("picXPfraUhr"));
    auto* clockBox = new QVBoxLayout(picXPfraUhr);
    clockBox->setContentsMargins(0, 0, 0, 0);
    fraUhr = new QGroupBox(QStringLiteral("Uhr"), picXPfraUhr);
    fraUhr->setObjectName(QStringLiteral("fraUhr"));
    clockBox->addWidget(fraUhr);
    auto* clock = new QGridLayout(fraUhr);
    const char* pre[] = {"PC", "Telefon",
                         "Hinweis: Das Gigaset unterstützt keine Sekundenanzeige, daher immer 00",
                         "Telefonuhr nach PC stellen"};
    for (int i = 0; i < 4; ++i)
        lblUhrPre << newLabel(fraUhr, QStringLiteral("lblUhrPre_%1").arg(i),
                              QString::fromUtf8(pre[i]));
    lblUhrPre[2]->setWordWrap(true);
    txtTimePC = new QLineEdit(fraUhr);
    txtTimePC->setObjectName(QStringLiteral("txtTimePC"));
    txtTimePhone = new QLineEdit(fraUhr);
    txtTimePhone->setObjectName(QStringLiteral("txtTimePhone"));
    // Both times are for display only; the button sends the PC's time as it is at the click, not
    // the text of these boxes.
    for (QLineEdit* edit : {txtTimePC, txtTimePhone}) {
        edit->setReadOnly(true);
        edit->setMinimumWidth(180);
    }
    cmdUhrSync = new QPushButton(QStringLiteral("Stellen"), fraUhr);
    cmdUhrSync->setObjectName(QStringLiteral("cmdUhrSync"));
    cmdUhrSync->setToolTip(QStringLiteral("Stellt die Uhr des Telefons entsprechend der PC Uhr"));
    lblUhrPre[0]->setBuddy(txtTimePC);
    lblUhrPre[1]->setBuddy(txtTimePhone);
    clock->addWidget(lblUhrPre[0], 0, 0);
    clock->addWidget(txtTimePC, 0, 1);
    clock->addWidget(lblUhrPre[1], 1, 0);
    clock->addWidget(txtTimePhone, 1, 1);
    clock->addWidget(lblUhrPre[3], 0, 2);
    clock->addWidget(cmdUhrSync, 1, 2);
    clock->addWidget(lblUhrPre[2], 2, 0, 1, 3);
    clock->setColumnStretch(1, 1);
    outer->addWidget(picXPfraUhr);
    connect(cmdUhrSync, &QPushButton::clicked, this, &PageDIV::cmdUhrSync_Click);
}

void PageDIV::setServices(QWidget* busyWindow, QLabel* sta) {
    // A null window falls back to the page, so there is always something to disable during an
    // exchange.
    m_busyWindow = busyWindow ? busyWindow : this;
    m_sta.setLabel(sta);
}

OperationSinks PageDIV::sinks() {
    // The window is set anew for each operation, so a later setServices takes effect with the next
    // one.
    m_busy.setWindow(m_busyWindow);
    return ReplacedSinks({sinkOf(m_sta), nullptr, &m_busy}, m_replaced);
}

void PageDIV::status(const QString& text) {
    // Writes to the sinks of the running operation, not to m_sta directly, so it belongs inside
    // the lifetime of a LinkOperation.
    SetStatus(LinkOperation::sinks().status, StatusText(text));
}

QString PageDIV::ClockText(const QDateTime& dateTime) {
    return dateTime.toString(QStringLiteral("dd.MM.yyyy  HH:mm:ss"));
}

int PageDIV::SignalIconIndex(int level) {
    if (level < 1 || level > 100)
        return -1;
    // Steps of 20 with the first one ending at 19: 19 gives 1, 20 gives 2, 79 gives 4 and 80 gives
    // 5. The limit is needed for 100, which would otherwise give 6. A level of 0 has already been
    // turned into -1.
    return level <= 19 ? 1 : std::min(5, level / 20 + 1);
}

int PageDIV::BatteryIconIndex(int level) {
    if (level < 0 || level > 100)
        return -1;
    // Here the upper bound belongs to the step: 20 gives 0, 21 and 40 give 1, 41 gives 2 and 100
    // gives 4. Unlike the signal, a level of 0 is valid and shows the lowest picture.
    return level <= 20 ? 0 : (level - 1) / 20;
}

bool PageDIV::refreshSignal() {
    status(QStringLiteral("Abfrage Feldstärke..."));
    const SignalReading reading = GetSignalLevel();
    if (PortLost())
        return false;
    // A level outside 1 to 100 changes only the text and leaves the old icon.
    copyIcon(imgRx, imgRxSource, SignalIconIndex(reading.Level));
    lblRxQual->setText(reading.Text);
    return true;
}

bool PageDIV::refreshBattery() {
    status(QStringLiteral("Abfrage Akku..."));
    int16_t level = 0;
    // A failed query is no empty battery: "?" and the icon stays.
    if (!TryGetBatteryLevel(level)) {
        if (!PortLost())
            lblAkku->setText(QStringLiteral("?"));
        // The result tells whether the port is still there, not whether the level was read, so a
        // mere failed query lets the refresh go on.
        return !PortLost();
    }
    copyIcon(imgBat, imgBatSource, BatteryIconIndex(level));
    lblAkku->setText(QString::number(level) + QLatin1Char('%'));
    return true;
}

void PageDIV::showClock(bool ok, const QDateTime& phone) {
    if (ok) {
        // The PC's time is taken now, after the handset has answered, so that the two times shown
        // lie close together. If the query failed both boxes show "?", as one time alone allows no
        // comparison.
        txtTimePC->setText(ClockText(timebase::now()));
        txtTimePhone->setText(ClockText(phone));
    } else {
        txtTimePC->setText(QStringLiteral("?"));
        txtTimePhone->setText(QStringLiteral("?"));
    }
}

void PageDIV::clockNotSupported() {
    fraUhr->setTitle(QStringLiteral("Uhr (Fernsteuerung nicht vom Tel. unterstützt)"));
    for (QWidget* w : std::initializer_list<QWidget*>{fraUhr, txtTimePC, txtTimePhone, cmdUhrSync})
        w->setEnabled(false);
    for (QLabel* label : lblUhrPre)
        label->setEnabled(false);
    // The PC's time is still filled in, although the box is disabled.
    txtTimePC->setText(ClockText(timebase::now()));
    txtTimePhone->setText(QStringLiteral("Vom Tel. nicht unterstützt"));
}

void PageDIV::DisplayRefresh() {
    LinkOperation op(sinks());
    if (!op.ok())
        return;
    // Pairs each status text with its query and label, so the four exchanges share one loop and
    // one way of handling failure.
    const struct {
        const char* text;
        bool (*query)(QString&);
        QLabel* label;
    } identity[] = {{"Abfrage Hersteller...", GetPhoneManufacturer, lblHersteller},
                    {"Abfrage Gerätename...", GetPhoneModelText, lblTyp},
                    {"Abfrage Version...", GetPhoneRevision, lblVersion},
                    {"Abfrage Seriennummer...", GetPhoneSerial, lblSerNr}};
    for (const auto& step : identity) {
        status(QString::fromUtf8(step.text));
        QString text;
        // The first failed query ends the refresh, and the later values are not asked for. The
        // status keeps the text of the step that failed instead of going on to "Bereit.".
        if (!step.query(text)) {
            // After a loss the page keeps what it showed.
            if (!PortLost())
                step.label->setText(QStringLiteral("?"));
            status(QString::fromUtf8(step.text));
            return;
        }
        step.label->setText(text);
    }
    const int type = Sy.PhoneType;
    // Type 1 gets signal, battery and clock. Types 2 to 4 get neither signal nor battery queries
    // and their icons are hidden. Any other type gets signal and battery but no clock.
    if (type == 1) {
        // Both functions return false only after a lost port, and a loss during the signal query
        // skips the battery query.
        if (!refreshSignal() || !refreshBattery()) {
            status(kConnectionLostText);
            return;
        }
        status(QStringLiteral("Abfrage Uhrzeit..."));
        QDateTime phone;
        const bool ok = GetPhoneClock(phone);
        if (PortLost()) {
            status(kConnectionLostText);
            return;
        }
        showClock(ok, phone);
    } else if (type >= 2 && type <= 4) {
        clockNotSupported();
        for (QWidget* w : std::initializer_list<QWidget*>{imgBat, imgRx, lblRxQualPre, lblAkkuPre})
            w->hide();
    } else {
        if (!refreshSignal() || !refreshBattery()) {
            status(kConnectionLostText);
            return;
        }
        clockNotSupported();
    }
    status(QStringLiteral("Bereit."));
}

void PageDIV::cmdUhrSync_Click() {
    LinkOperation op(sinks());
    if (!op.ok())
        return;
    QString year, month, day, hour, minute, second;
    SplitNowParts(year, month, day, hour, minute, second);
    // The command takes a two-digit year, so "2024" becomes "24".
    if (year.size() > 2)
        year = year.mid(2, 2);
    // For 9 March 2024, 14:05:30, with two-digit parts, this gives AT+CCLK=24/03/09,14:05:30 and a
    // closing carriage return.
    const QString command = QStringLiteral("AT+CCLK=") + year + QLatin1Char('/') + month +
                            QLatin1Char('/') + day + QLatin1Char(',') + hour + QLatin1Char(':') +
                            minute + QLatin1Char(':') + second + QLatin1Char('\r');
    Tx(command);
    QString reply;
    // Setting the clock twice after a lost reply would jump it again.
    if (!Rx(reply, command, 1.0, false, false)) {
        // The link hands back no text after a lost or refused reply: an empty box tells nothing.
        if (const auto text = FailureText(reply.isEmpty() ? GetResString(2002) + command : reply))
            MsgBox::show(*text, MsgBox::Buttons::Ok, MsgBox::Icon::None,
                         QString::fromLatin1(kAppName));
        // The status stays as it was, unless the port went away: the panels say so.
        if (PortLost())
            status(kConnectionLostText);
        return;
    }
    // Success is announced only when the reply carries no text; the read-back below follows in
    // both cases.
    if (reply.isEmpty())
        MsgBox::show(QStringLiteral("Sychronisation erfolgreich. Übernahme kann bis zu 1 Minute "
                                    "dauern.\r\n\r\nDas Gigaset unterstützt keine "
                                    "Sekundenanzeige, daher endet die angezeigte Zeit immer auf "
                                    "\"00\""),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Information,
                     QStringLiteral("Korvo  -  Zeitsychronisation"));
    // Gives the handset half a second before its clock is read back. The box then shows the time
    // the handset reports, not the one that was sent.
    LinkPause(0.5);
    QDateTime phone;
    const bool ok = GetPhoneClock(phone);
    // After a loss the boxes keep their former times; a query that merely failed puts "?" in both.
    if (!PortLost())
        showClock(ok, phone);
}
