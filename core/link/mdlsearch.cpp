/*
 * Looks for the handset on the stored COM port by walking a list of line speeds, and asks the user
 * whenever it cannot go on. SearchPhone() runs as a state machine: one step opens and configures
 * the port and lets ProbeATZ() test a single speed, the next identifies the handset, and the
 * others save the result or put a question. The outcome is left in the global Sy and in the one
 * eComm() port, which later code uses. The start window, main window and settings dialog are
 * reached through searchHooks(), so the hooks must be filled in before the search runs.
 */
#include "mdlsearch.h"

#include "help.h"
#include "link/ecomm.h"
#include "link/mdlkommunikation.h"
#include "link/mdlphone.h"
#include "msgbox.h"
#include "settings/debuglog.h"
#include "settings/resstrings.h"
#include "settings/settingsstore.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QCoreApplication>
#include <QList>
#include <cstdlib>
#include <limits>

namespace {

const QString kSection = QStringLiteral("frmEinstellungen");
const QString kCrLf = QStringLiteral("\r\n");

QString app() {
    return QString::fromLatin1(kAppName);
}

QString programmstartTitle() {
    return app() + QLatin1Char(' ') + QLatin1String(kPrgVersion) + QStringLiteral(" vom ") +
           QLatin1String(kBuildDate) + QStringLiteral(" -  Programmstart");
}

MsgBox::Result ask(const QString& text, const QString& title,
                   MsgBox::Buttons buttons = MsgBox::Buttons::YesNo) {
    return MsgBox::show(text, buttons, MsgBox::Icon::Question, title);
}

// One batch of line-speed candidates: the stored speed first, then the others.
void appendBatch(QList<int>& candidates) {
    // The sign is part of the stored value: a negative speed means that commands end with LF. A
    // missing entry counts as 19200.
    int preferred =
        ReadIniInt(kSection, QStringLiteral("PrefDetectBaud"), 19200,
                   std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    // -115200 is the one negative value kept. Everything else below 19200 is raised, so a stored
    // 9600 or -19200 becomes 19200.
    if (preferred != -115200 && preferred < 19200)
        preferred = 19200;
    candidates.append(preferred);
    // Leaves out the preferred speed so that a batch holds no candidate twice. A stored 19200
    // gives 19200, 115200, -115200; a stored 57600 gives four candidates with 57600 in front.
    for (int speed : {19200, 115200, -115200})
        if (preferred != speed)
            candidates.append(speed);
}

// The default hook only asks the event loop to stop, and control comes back here, so a caller has
// to return right after this call.
void endProgram() {
    if (searchHooks().endProgram)
        searchHooks().endProgram();
}

// The start window's sinks as the search uses them; without a start window (no hook, or a
// sink left out) every call does nothing and nobody cancels.
class Screen {
public:
    // The hook may load the start window, and the sinks kept here belong to that window.
    // SearchPhone() therefore takes a new Screen in each turn of its loop instead of holding one
    // throughout.
    Screen() {
        if (searchHooks().screen)
            m_s = searchHooks().screen();
    }
    const OperationSinks& sinks() const { return m_s.sinks; }
    void setBar(int value) const { MoveGauge(m_s.sinks.progress, value); }
    void setStatus(const QString& text) const { SetStatus(m_s.sinks.status, text); }
    bool cancelled() const { return m_s.sinks.cancel && m_s.sinks.cancel->isChecked(); }
    void clearCancel() const {
        if (m_s.sinks.cancel)
            m_s.sinks.cancel->reset();
    }

private:
    SearchScreen m_s;
};

QString openFailedText(int port) {
    return PortOpenFailedText(port, eComm()) + kCrLf +
           QStringLiteral(
               "Entweder der Anschluss existiert auf Ihrem Computer nicht oder er wird "
               "bereits durch ein anderes Programm benutzt. Wenn ein anderes Programm den "
               "Port benutzt, beenden Sie das Programm bitte.") +
           kCrLf + kCrLf +
           QStringLiteral("Möchten Sie die Suche am gewählten Anschluss wiederholen?");
}

// withProductName is true when the reply did name a model but the user denied having it; the text
// then leaves out the advice about unsupported telephones.
QString foreignDeviceText(const QString& reply, bool withProductName) {
    QString text =
        QStringLiteral("Am gewählten Port wurde ein Gerät namens") + kCrLf + QLatin1Char('[') +
        reply + QLatin1Char(']') + kCrLf +
        QStringLiteral("jedoch kein bekanntes Siemens Schnurlos Telefon gefunden. Vermutlich "
                       "haben Sie den Comport gewählt, an dem ein Internet- oder Faxmodem "
                       "oder Handy angeschlossen ist");
    if (withProductName)
        return text + QLatin1Char('.') + kCrLf +
               QStringLiteral("Soll die Suche mit den gleichen Einstellungen wiederholt werden ?");
    return text + QStringLiteral(" oder ein Telefon angeschlossen, das nicht unterstützt wird.") +
           kCrLf +
           QStringLiteral(
               "Wenn Sie ein Gigaset angeschlossen haben, das in der Liste unterstützter "
               "Telefone auf der Homepage ") +
           kWebSite +
           QStringLiteral(
               " nicht aufgeführt ist und der gewählte COM Port mit Sicherheit richtig ist, "
               "wenden Sie sich an den Programmautor. Vielleicht ist es möglich, Korvo auf "
               "dieses Telefon anzupassen.") +
           kCrLf + kCrLf +
           QStringLiteral("Soll die Suche mit den gleichen Einstellungen wiederholt werden ?");
}

QString noHandsetText(int port) {
    return QStringLiteral("An COM %1 konnte kein Gigaset gefunden werde.").arg(port) + kCrLf +
           kCrLf +
           QStringLiteral(
               "Bei Gigasets mit Bluetooth Funktion MUSS Bluetooth abgeschaltet sein, wenn "
               "ein Datenkabel benutzt wird. Andernfalls wird das Telefon nicht gefunden! "
               "Gleichzeitiger Betrieb von Bluetooth und Datenkabel ist NICHT möglich!") +
           kCrLf + kCrLf +
           QStringLiteral(
               "Wenn Sie sich sicher sind, daß der gewählte Anschluss der richtige ist, "
               "schalten Sie das Gigaset einmal aus und wieder ein und ziehen Sie das Kabel "
               "einmal ab. Das hilft oftmals.") +
           kCrLf + kCrLf +
           QStringLiteral("Soll die Suche mit den gleichen Einstellungen wiederholt werden ?");
}

} // namespace

// Built on first use and shared by all callers. The initialisers go by position, so the default
// for endProgram has to stay third, as in the struct.
SearchHooks& searchHooks() {
    static SearchHooks hooks{{},
                             {},
                             [] {
                                 CloseComPort();
                                 QCoreApplication::exit(0);
                             },
                             {},
                             {},
                             {},
                             {}};
    return hooks;
}

namespace {
// The search's own waits at their own time scale (KORVO_SEARCH_TIME_SCALE, set by a test that
// runs Korvo against a simulator in another process): its short waits then last seconds and
// a simulator stalled for a second costs one try, not the search. Other waits during the
// search (a lock, the settings dialog) keep the program's scale.
class SearchWaits : public LinkWaitFactor {
public:
    SearchWaits() : LinkWaitFactor(factor()) {}
    // The ratio of the search's scale to the program's: with 1 for the search and 0.1 for the
    // program it is 10. An unset, unreadable, zero or negative variable gives 1.0, which leaves
    // the waits as they are.
    static double factor() {
        bool ok = false;
        const double scale = qEnvironmentVariable("KORVO_SEARCH_TIME_SCALE").toDouble(&ok);
        return ok && scale > 0 ? scale / timebase::scale() : 1.0;
    }
};
} // namespace

// Sends ATZ up to three times after a first one whose answer is thrown away, and returns true as
// soon as a reply contains OK. False means no answer or a cancel; the caller tells them apart by
// the cancel flag. The port must already be open and configured.
bool ProbeATZ() {
    const SearchWaits waits;
    const Screen start;
    const LinkOperation probe(start.sinks());
    ProgressSink* gauge = LinkOperation::sinks().progress;
    int bar = 0;
    auto setBar = [&](int value) {
        bar = value;
        MoveGauge(gauge, value);
    };
    // Three rounds of four steps each fill the bar exactly.
    if (gauge)
        gauge->setMaximum(12);
    setBar(0);

    const QString atz = QStringLiteral("ATZ\r");
    PurgeComInput();
    Tx(atz);
    AppendStartLog(QStringLiteral("TX:ATZ"));
    LinkPause(0.7);
    PurgeComInput(); // the answer to the first ATZ is dropped

    // The bar doubles as the clock: each step waits 0.01 s longer than the one before. Between
    // sending and reading, the first round waits 0.13 + 0.14 s and the third 0.21 + 0.22 s, so a
    // slow handset gets more time with each try.
    auto step = [&] {
        LinkPause(bar / 100.0 + 0.11);
        setBar(bar + 1);
    };
    // Cancel is looked at once per round, so a round that has begun is finished first.
    for (;;) {
        if (start.cancelled())
            return false;
        // Drops what arrived after the previous read; the text tested below is what comes in
        // during the four steps from here.
        TakeInputText();
        step();
        step();
        Tx(atz);
        AppendStartLog(QStringLiteral("TX:") + atz);
        step();
        step();
        const QString text = TakeInputText();
        AppendStartLog(QStringLiteral("RX:") + text);
        LinkPause(bar / 100.0 + 0.11);
        if (text.contains(QLatin1String("OK")))
            return true;
        // The bar stands at 4, 8 and 12 after the rounds, so this ends the probe after the third.
        if (bar > 11)
            return false;
    }
}

// Returns only when the main window or settings dialog has been asked for or the program is to
// end. Each turn of the loop runs one step, which picks its successor by setting `step`.
// `candidates` grows by a batch with every repeat and `cursor` points to the next untried entry.
void SearchPhone() {
    enum class Step { Next, Identify, Success, NoHandset, SettingsQuestion };
    QList<int> candidates;
    int cursor = 0;
    appendBatch(candidates);
    Step step = Step::Next;
    // The next line speed, or the question when none is left.
    auto noAnswer = [&] {
        if (cursor >= candidates.size() || Screen().cancelled()) {
            step = Step::NoHandset;
        } else {
            CloseComPort();
            step = Step::Next;
        }
    };

    for (;;) {
        const Screen start;
        switch (step) {
        case Step::Next: {
            start.setBar(0);
            // A cancel left standing would end the coming probe before its first round.
            start.clearCancel();
            Sy.ComNo = static_cast<int16_t>(ReadIniInt(kSection, QStringLiteral("ComPortNew"), 1,
                                                       std::numeric_limits<int16_t>::min(),
                                                       std::numeric_limits<int16_t>::max()));
            if (cursor >= candidates.size()) {
                step = Step::NoHandset;
                break;
            }
            const int candidate = candidates[cursor++];
            // The sign only selects the terminator, so -115200 gives "115200,N,8,1" with LF
            // switched on.
            Sy.ComSettings = QString::number(std::abs(candidate)) + QStringLiteral(",N,8,1");
            const bool lf = candidate == -115200;
            Sy.blnTxLfTermina = lf;
            QString status = GetResString(1036) +
                             QStringLiteral(" COM %1 mit %2 Baud")
                                 .arg(QString::number(Sy.ComNo), QString::number(candidate));
            if (lf)
                status += kCrLf + QStringLiteral("Modelle M3, S820 und neuer");
            start.setStatus(status);
            AppendStartLog(QStringLiteral("COM:%1\tSettings: ").arg(Sy.ComNo) + Sy.ComSettings +
                           (lf ? QStringLiteral(" use LF Terminator") : QString()));

            if (!eComm().IsOpen()) {
                if (!eComm().Open(ComPortName(Sy.ComNo))) {
                    DebugTrace(QStringLiteral("SearchPhone"),
                               QStringLiteral("Open failed: ") + eComm().lastError());
                    switch (ask(openFailedText(Sy.ComNo), app() + QStringLiteral(" - Problem"),
                                MsgBox::Buttons::YesNoCancel)) {
                    case MsgBox::Result::Yes:
                        // The failed open has used up a candidate. Going back to the start of the
                        // list tries it again, and the added batch follows after the old entries.
                        appendBatch(candidates);
                        cursor = 0;
                        break;
                    case MsgBox::Result::No:
                        step = Step::SettingsQuestion;
                        break;
                    // Cancel ends the program without the settings question.
                    default:
                        CloseComPort();
                        endProgram();
                        return;
                    }
                    // Leaves the outer switch. After Yes `step` is still Next, so the next turn
                    // tries to open the port again.
                    break;
                }
                {
                    // The scope ends before the speed is set, so the search's time scale covers
                    // just the initialisation. ProbeATZ() sets up its own.
                    const SearchWaits waits;
                    LinkOperation setup(start.sinks());
                    InitComPort();
                }
                AppendStartLog(QStringLiteral("eComm.InBufferSize=%1").arg(eComm().InBufferSize()));
                AppendStartLog(
                    QStringLiteral("eComm.OutBufferSize=%1").arg(eComm().OutBufferSize()));
            }
            // Needed for a port that was already open as well: after a repeated search the block
            // above is skipped, and only this call brings in the new speed.
            eComm().Configure(Sy.ComSettings);
            WriteDebugHeader();

            LinkOperation op(start.sinks());
            if (ProbeATZ())
                step = Step::Identify;
            else
                noAnswer();
            break;
        }
        case Step::Identify: {
            LinkOperation op(start.sinks());
            QString reply;
            bool identified = false;
            {
                // Keeps the search's time scale away from the message boxes that may follow.
                const SearchWaits waits;
                identified = IdentifyPhone(Sy.PhoneType, reply);
            }
            if (identified) {
                step = Step::Success;
                break;
            }
            // A loss, or no name at all: the failure was told; as a port that does not answer.
            if (PortLost() || reply.isEmpty()) {
                // Goes on with the next speed, because a garbled or missing name can come from the
                // wrong one.
                noAnswer();
                break;
            }
            QString productName;
            MsgBox::Result answer;
            // From here on something did answer, but with a name that gives no phone type. A
            // well-formed product name is shown to the user for confirmation; any other reply is
            // reported as a foreign device.
            if (ParseWPPN(reply, productName)) {
                answer =
                    ask(QStringLiteral("Hat das angeschlossene Telefon die Modellbezeichnung") +
                            kCrLf + kCrLf + productName + QLatin1Char('?'),
                        programmstartTitle());
                if (answer == MsgBox::Result::Yes) {
                    const QString text =
                        QStringLiteral("Das ") + productName +
                        QStringLiteral(" wird bisher nicht unterstützt.") + kCrLf + kCrLf +
                        QStringLiteral("Möchten Sie die korvo Seite im Internet mit "
                                       "Informationen zu dem Thema Neue Modelle aufrufen?");
                    if (ask(text, programmstartTitle()) == MsgBox::Result::Yes)
                        Help::openLink(ModelInfoUrl(productName, reply));
                    // The user has confirmed a model that is not supported, so another search
                    // could not help, whether or not the page was opened.
                    endProgram();
                    return;
                }
                answer = ask(foreignDeviceText(reply, true), programmstartTitle());
            } else {
                answer = ask(foreignDeviceText(reply, false), programmstartTitle());
            }
            if (answer == MsgBox::Result::Yes) {
                CloseComPort();
                // No SearchWaits is in force here, so its factor is applied by hand.
                Pause(0.5 * SearchWaits::factor());
                // `cursor` stays where it is: speeds left over from the current batch are tried
                // first, then the new batch.
                appendBatch(candidates);
                step = Step::Next;
            } else {
                step = Step::SettingsQuestion;
            }
            break;
        }
        case Step::Success: {
            // The handset's type now decides on the terminator, whichever candidate got the
            // answer.
            const bool lf = Sy.PhoneType >= 11 && Sy.PhoneType <= 13;
            Sy.blnTxLfTermina = lf;
            // Takes the speed from the port and puts the terminator into its sign, as
            // appendBatch() expects it. Type 12 at 115200 baud is stored as -115200 and heads the
            // next search; type 5 at the same speed is stored as 115200.
            const int baud = eComm().BaudRate();
            if (!WriteIniNum(kSection, QStringLiteral("PrefDetectBaud"),
                             static_cast<float>(lf ? -baud : baud)))
                ReportIniWriteFailure();
            {
                const SearchWaits waits;
                LinkOperation op(start.sinks());
                // Switches numbered error results off, so that failures come as a plain ERROR. The
                // reply is read only to get it out of the way of the revision query.
                const QString cmee = QStringLiteral("AT+CMEE=0\r");
                QString ignored;
                Tx(cmee);
                Rx(ignored, cmee, 1.0, false);
                LinkPause(0.1);
                QString revision;
                // A handset that does not tell its revision is not a failed search; "9999" takes
                // its place.
                Sy.PhoneSVN = GetPhoneRevision(revision) ? revision : QStringLiteral("9999");
            }
            WriteDebugHeader();
            if (searchHooks().showMainWindow)
                searchHooks().showMainWindow();
            return;
        }
        case Step::NoHandset:
            if (ask(noHandsetText(Sy.ComNo), app()) == MsgBox::Result::Yes) {
                appendBatch(candidates);
                step = Step::Next;
            } else {
                step = Step::SettingsQuestion;
            }
            break;
        // The last question: Yes leads to the settings dialog, anything else ends the program.
        // Both ways leave the search with the port closed.
        case Step::SettingsQuestion: {
            start.clearCancel();
            // Keeps the window's start timer stopped while the question is open, so that it cannot
            // begin another search behind it.
            BusyScope question(start.sinks().busy);
            Pause(0.3 * SearchWaits::factor());
            const MsgBox::Result answer = ask(GetResString(2010), app());
            CloseComPort();
            // Ended by hand after the port is closed and before closeScreen() unloads the window
            // that owns the busy sink.
            question.end();
            if (answer == MsgBox::Result::Yes) {
                if (searchHooks().closeScreen)
                    searchHooks().closeScreen();
                if (searchHooks().showSettingsDialog)
                    searchHooks().showSettingsDialog();
            } else {
                endProgram();
            }
            return;
        }
        }
    }
}
