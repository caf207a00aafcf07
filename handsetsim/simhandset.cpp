/*
 * Plays the handset's end of a serial line. Bytes given to receive() go, at once or through a
 * timed queue, to process(), which hands them to the command side or the data side. Complete
 * command lines are answered by the interpreter and framed here; in data mode the bytes go to the
 * peer instead. Replies wait in a second timed queue and leave as transmit(). AT^SQWE switches
 * between the modes, and "+++" framed by silence returns to commands while the channel stays open.
 */
#include "simhandset.h"

#include "simat.h"
#include "text/cp1252.h"
#include "timebase.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

namespace {
// Silence the host must keep before and after "+++" for it to count as the escape.
constexpr double kGuardSeconds = 0.5;

// Bytes a receiver out of step with the sender makes of a line: never plain text.
QByteArray lineNoise(int n) {
    return QByteArray(std::max(n, 1), char(0xF8));
}
} // namespace

struct SimHandset::Impl {
    // The interpreter keeps a reference to `cfg`, so `cfg` must be declared before it. Later
    // changes to the configuration reach the interpreter through that reference.
    explicit Impl(SimHandset& q) : q(q), interp(cfg) {}

    SimHandset& q;
    SimConfig cfg;
    simat::Interpreter interp;
    timebase::Stopwatch clock;
    QVector<SimReceived> received;
    QStringList commands;
    QStringList violations;
    DataChannelPeer* peer = nullptr;
    int baud = 0;

    // Command side.
    QByteArray line;
    QByteArray echo; // echo collected for the command being received
    // Set after a CR that ended a command, in case its LF arrives with the next bytes.
    bool swallowLf = false;
    // Once set, it stays set, even across a change of line speed.
    bool dead = false;
    int silentCount = 0; // the lines silentFromCommand counts
    int probeCount = 0;

    // Data side: channelOn from AT^SQWE=3 to AT^SQWE=0; dataMode while bytes go to the peer
    // (off after the escape).
    bool channelOn = false;
    bool dataMode = false;
    // Plus signs held back from the peer until it is clear whether they are the escape or data.
    QByteArray plusRun;
    qint64 lastRxMs = -1;
    timebase::Timer escapeTimer;

    // Everything to the host leaves through this queue, in order, from a timer.
    struct Out {
        qint64 dueMs;
        QByteArray bytes;
    };
    std::deque<Out> queue;
    qint64 lineFreeAtMs = 0; // with throttling: when the line has carried what is queued
    timebase::Timer sendTimer;
    // With throttling the host's bytes, too, arrive only as fast as the line carries them.
    std::deque<Out> inQueue;
    qint64 inLineFreeAtMs = 0;
    // Busy: the host's bytes wait until then.
    qint64 busyUntilMs = 0;
    timebase::Timer inTimer;
    timebase::Timer noiseTimer;

    qint64 now() const { return clock.elapsed(); }
    bool faultApplies(const QByteArray& cmd) const {
        return cfg.faultsOnlyFor.isEmpty() ||
               cmd.trimmed().toUpper().startsWith(cfg.faultsOnlyFor.toUpper());
    }
    // A negative setting means the phone type's default, 0 means CR ends a command, and a positive
    // one demands CR LF.
    bool lfOnly() const {
        return cfg.lfTerminator < 0 ? simat::defaultLfTerminator(cfg.phoneType)
                                    : cfg.lfTerminator > 0;
    }

    // An echo leaves at once, ahead of replies still being worked out; a reply leaves after
    // its delay and after everything queued before it.
    void send(const QByteArray& bytes, qint64 delayMs, bool split, bool isEcho = false) {
        if (bytes.isEmpty())
            return;
        const qint64 t = now();
        qint64 due = t + std::max<qint64>(delayMs, 0);
        auto at = queue.end();
        if (isEcho) {
            due = t;
            // The echo goes behind pieces already due but before the first one still waiting.
            at =
                std::find_if(queue.begin(), queue.end(), [t](const Out& o) { return o.dueMs > t; });
        } else if (!queue.empty()) {
            // Keeps the queue sorted by time: a reply due at 150 behind one due at 500 is moved to
            // 500.
            due = std::max(due, queue.back().dueMs);
        }
        std::vector<Out> items;
        if (split) {
            for (char c : bytes)
                items.push_back({due, QByteArray(1, c)});
        } else {
            items.push_back({due, bytes});
        }
        // A byte takes ten bits on the line with its start and stop bit, so 96 bytes at 9600 baud
        // need 0.1 s before scaling. Echoes are exempt, as they must not wait behind replies.
        if (cfg.throttle && baud > 0 && !isEcho) {
            for (Out& o : items) {
                o.dueMs = std::max(o.dueMs, lineFreeAtMs);
                lineFreeAtMs = o.dueMs + timebase::scaledMs(o.bytes.size() * 10.0 / baud);
                // The bytes are on the wire when the last of them has arrived.
                o.dueMs = lineFreeAtMs;
            }
        }
        queue.insert(at, items.begin(), items.end());
        // An echo may now be at the front and due earlier than the running timer, and schedule()
        // leaves an active timer alone.
        sendTimer.stop();
        schedule();
    }

    void schedule() {
        if (queue.empty() || sendTimer.isActive())
            return;
        sendTimer.start(std::max<qint64>(queue.front().dueMs - now(), 0));
    }

    void sendDue() {
        // One piece per tick so that split bytes really arrive apart.
        if (!queue.empty() && queue.front().dueMs <= now()) {
            // The piece is copied and taken off the queue before the signal, because a slot may
            // call receive() and so change the queue.
            QByteArray bytes = queue.front().bytes;
            queue.pop_front();
            emit q.transmit(bytes);
        }
        schedule();
    }

    void updateNoise() {
        if (cfg.endlessInput && baud > 0) {
            if (!noiseTimer.isActive())
                noiseTimer.start(2);
        } else {
            noiseTimer.stop();
        }
    }

    void reportViolation(const QString& what) {
        violations << what;
        std::fprintf(stderr, "handsetsim: VIOLATION: %s\n", qPrintable(what));
        std::fflush(stderr);
        emit q.violation(what);
    }

    QByteArray frame(const simat::Answer& a, const QByteArray& cmd) const {
        using F = simat::Answer::Final;
        if (!a.raw.isEmpty())
            return a.raw;
        if (a.final == F::Error)
            return a.cmeError >= 0 ? "\r\n+CME ERROR: " + QByteArray::number(a.cmeError) + "\r\n"
                                   : QByteArray("\r\nERROR\r\n");
        // A null body gives a bare OK. An empty body that is not null is still framed as data.
        if (a.body.isNull() || a.final == F::Nothing)
            return a.final == F::Nothing ? QByteArray() : QByteArray("\r\nOK\r\n");
        bool shortTail = a.shortTail;
        if (cfg.tail == SimConfig::Tail::Long)
            shortTail = false;
        else if (cfg.tail == SimConfig::Tail::Short)
            shortTail = true;
        else {
            // With no tail forced by the configuration, the command decides: these two get no
            // blank line before the OK, others do.
            const QByteArray up = cmd.trimmed().toUpper();
            shortTail = up.startsWith("AT^WSRE") || up.startsWith("AT^WSWE");
        }
        return "\r\n" + a.body + (shortTail ? "\r\nOK\r\n" : "\r\n\r\nOK\r\n");
    }

    void flushEcho() {
        if (!echo.isEmpty() && cfg.echo && !dead)
            send(echo, 0, cfg.split == SimConfig::Split::SingleBytes, true);
        // Cleared even when nothing was sent, so that it cannot turn up in front of a later
        // command's echo.
        echo.clear();
    }

    void command(const QByteArray& cmd) {
        if (cmd.trimmed().isEmpty()) {
            flushEcho();
            return;
        }
        // With silentFromCommand = 3 and no prefix, two commands are answered and the third and
        // all later ones are not. Blank lines do not count.
        if (cfg.silentFromPrefix.isEmpty() || cmd.startsWith(cfg.silentFromPrefix))
            ++silentCount;
        if (cfg.silentFromCommand > 0 && silentCount >= cfg.silentFromCommand)
            dead = true;
        const bool faulty = faultApplies(cmd);
        // An ignored command is neither recorded nor interpreted, so a repeat of it finds the
        // handset's state unchanged.
        if (dead || (faulty && cfg.deafTimes > 0)) {
            if (!dead)
                --cfg.deafTimes;
            echo.clear();
            return;
        }
        commands << cp1252::toUnicode(cmd);

        // The interpreter runs before the error faults are applied, so a command answered with an
        // injected ERROR may still have changed its state.
        simat::Answer a = interp.answer(cmd);
        if (!a.violation.isEmpty())
            reportViolation(a.violation);
        // With okFromProbe = 3 the first two ATZ stay unanswered and the third gets its OK.
        if (cmd.trimmed().toUpper() == "ATZ" && ++probeCount < cfg.okFromProbe)
            a.final = simat::Answer::Final::Nothing;

        QByteArray reply;
        // The order matters: silence beats injected errors, and the counted errors are used up
        // before the lasting CME error applies.
        if (a.final == simat::Answer::Final::Nothing) {
            reply.clear();
        } else if (faulty && cfg.errorTimes > 0) {
            --cfg.errorTimes;
            reply = "\r\nERROR\r\n";
        } else if (faulty && cfg.cmeError >= 0) {
            reply = "\r\n+CME ERROR: " + QByteArray::number(cfg.cmeError) + "\r\n";
        } else {
            reply = frame(a, cmd);
            // The mode changes only when the real reply goes out. After an injected error the host
            // believes the command failed, and the handset must agree.
            if (a.dataSwitch == simat::Answer::Switch::DataOn) {
                channelOn = dataMode = true;
                plusRun.clear();
                if (peer)
                    peer->reset();
            } else if (a.dataSwitch == simat::Answer::Switch::DataOff && channelOn) {
                channelOn = dataMode = false;
                if (peer)
                    peer->reset();
            }
        }

        const bool single = faulty && cfg.split == SimConfig::Split::SingleBytes;
        // The delays are added in milliseconds, while scaledMs takes seconds.
        const qint64 delay = timebase::scaledMs(
            (cfg.replyDelayMs + a.delayMs + (faulty ? cfg.lateReplyMs : 0)) / 1000.0);
        // Echo and reply leave as one piece after the reply's delay; without a reply the echo does
        // not wait.
        if (faulty && cfg.split == SimConfig::Split::Merged) {
            QByteArray all = (cfg.echo ? echo : QByteArray()) + reply;
            echo.clear();
            send(all, reply.isEmpty() ? 0 : delay, false);
        } else {
            if (!echo.isEmpty() && cfg.echo)
                send(echo, 0, single, true);
            echo.clear();
            send(reply, delay, single);
        }
    }

    void receiveCommandBytes(const QByteArray& bytes) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // Checked for each byte, because a command earlier in the same bytes may have switched
            // the data channel on; the rest then belongs to the peer.
            if (dataMode) {
                receiveData(bytes.mid(i));
                return;
            }
            const char c = bytes[i];
            echo += c;
            if (c == '\n' && swallowLf) {
                swallowLf = false;
                flushEcho();
                continue;
            }
            swallowLf = false;
            if (c == '\r' && !lfOnly()) {
                const QByteArray cmd = line;
                line.clear();
                // An LF behind the CR belongs to this command's echo, not to the next line.
                if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                    echo += '\n';
                    ++i;
                } else {
                    // If the next byte is not an LF, the flag is dropped again and that byte
                    // starts the next line.
                    swallowLf = true;
                }
                command(cmd);
            } else if (c == '\n' && lfOnly()) {
                QByteArray cmd = line;
                line.clear();
                // An LF without a CR before it ends no command here; the line is dropped and only
                // echoed.
                if (!cmd.endsWith('\r')) {
                    flushEcho();
                    continue;
                }
                // "AT\rATZ\r\n" arrives here as "AT\rATZ\r"; without the last CR and everything up
                // to the one before, "ATZ" remains. With no other CR, lastIndexOf gives -1 and the
                // whole line is kept.
                cmd.chop(1);
                // Lines that ended in CR alone never ran; only the last one counts.
                cmd = cmd.mid(cmd.lastIndexOf('\r') + 1);
                command(cmd);
            } else if (c != '\n' || !line.isEmpty()) {
                // A CR is kept in the line when only CR LF ends a command, since the check at the
                // LF looks for it. An LF at the start of a line is left out.
                line += c;
            }
        }
        // Echo what arrived without completing a command now, as a modem does.
        if (!(cfg.split == SimConfig::Split::Merged && cfg.faultsOnlyFor.isEmpty()))
            flushEcho();
    }

    void receiveData(QByteArray bytes) {
        // The LF behind the CR of the command that opened the channel is still echo and must not
        // reach the peer.
        if (swallowLf && bytes.startsWith('\n')) {
            echo += '\n';
            flushEcho();
            bytes.remove(0, 1);
        }
        swallowLf = false;
        if (bytes.isEmpty())
            return;
        // process() updates lastRxMs only after this call, so the silence is measured from the
        // previous arrival.
        const bool quietBefore = guardKept();
        const bool allPlus =
            std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '+'; });
        // The pluses may come singly or together, and only the first piece needs silence before
        // it. "+" followed by "++" qualifies; "++++" is data.
        if (allPlus && plusRun.size() + bytes.size() <= 3 && (!plusRun.isEmpty() || quietBefore)) {
            plusRun += bytes;
            if (plusRun.size() == 3)
                escapeTimer.start(timebase::scaledMs(kGuardSeconds));
            return;
        }
        // Anything else before the closing silence has passed proves the pluses were data, so they
        // go to the peer in front of the new bytes.
        escapeTimer.stop();
        bytes.prepend(plusRun);
        plusRun.clear();
        if (!peer)
            return;
        const QByteArray reply = peer->feed(bytes);
        if (reply.isEmpty())
            return;
        // Data has no command prefix to compare, so these faults apply only when they are not
        // limited to certain commands.
        const bool faulty = cfg.faultsOnlyFor.isEmpty();
        const int turnaround = peer->turnaroundMs() > 0 ? peer->turnaroundMs() : cfg.replyDelayMs;
        const double delayMs = turnaround + (faulty ? cfg.lateReplyMs : 0) + peer->lateAnswerMs();
        const QList<QByteArray> pieces = peer->replyPieces(reply);
        // With a delay of 50 ms and a gap of 20 ms, the pieces are due after 50, 70 and 90 ms,
        // before scaling.
        for (qsizetype k = 0; k < pieces.size(); ++k)
            send(pieces[k], timebase::scaledMs((delayMs + k * peer->pieceGapMs()) / 1000.0),
                 faulty && cfg.split == SimConfig::Split::SingleBytes);
        // The busy time starts when the last queued piece is due, not when the request came in.
        if (const int busyMs = peer->busyAfterMs(); busyMs > 0)
            q.busyFor(busyMs, queue.empty() ? now() : queue.back().dueMs);
    }

    // Before the first bytes have arrived, the line counts as silent.
    bool guardKept() const {
        return lastRxMs < 0 || clock.elapsed() - lastRxMs >= timebase::scaledMs(kGuardSeconds);
    }

    void escape() {
        // A stuck channel swallows the escape: the pluses vanish and data mode stays on.
        if (plusRun.size() == 3 && peer && peer->stuckDataChannel()) {
            plusRun.clear();
            return;
        }
        if (plusRun.size() == 3) {
            plusRun.clear();
            // Only dataMode ends; channelOn stays, so AT^SQWE=0 can still close the channel. No
            // reply is sent for the escape.
            dataMode = false;
            line.clear();
        }
    }
};

SimHandset::SimHandset(const SimConfig& cfg, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(*this)) {
    d->cfg = cfg;
    d->channelOn = d->dataMode = cfg.dataModeAtStart;
    d->clock.start();
    connect(&d->sendTimer, &timebase::Timer::timeout, this, [this] { d->sendDue(); });
    connect(&d->inTimer, &timebase::Timer::timeout, this, [this] {
        while (!d->inQueue.empty() && d->inQueue.front().dueMs <= d->now()) {
            // Taken off the queue before processing, since signals raised there may lead back into
            // receive().
            const QByteArray bytes = d->inQueue.front().bytes;
            d->inQueue.pop_front();
            process(bytes);
        }
        if (!d->inQueue.empty())
            d->inTimer.start(std::max<qint64>(d->inQueue.front().dueMs - d->now(), 0));
    });
    connect(&d->escapeTimer, &timebase::Timer::timeout, this, [this] { d->escape(); });
    connect(&d->noiseTimer, &timebase::Timer::timeout, this, [this] {
        if (!d->cfg.endlessInput || d->baud <= 0)
            return;
        d->noiseTimer.start(2);
        // Noise bypasses the send queue, so idle() can be true while it runs.
        emit transmit(lineNoise(64));
    });
}

// Defined here because unique_ptr needs the complete Impl to delete it.
SimHandset::~SimHandset() = default;

SimConfig& SimHandset::config() {
    return d->cfg;
}
const SimConfig& SimHandset::config() const {
    return d->cfg;
}

// Data mode and replies already queued survive the change. Setting the same speed again loses
// nothing.
void SimHandset::setLineSpeed(int baud) {
    if (baud != d->baud) {
        // A new line setting loses whatever was half received.
        d->line.clear();
        d->echo.clear();
        d->plusRun.clear();
        d->swallowLf = false;
    }
    d->baud = baud;
    d->updateNoise();
}

int SimHandset::lineSpeed() const {
    return d->baud;
}

bool SimHandset::answersAtCurrentSpeed() const {
    return d->baud > 0 && effectiveSpeeds().contains(d->baud);
}

QList<int> SimHandset::effectiveSpeeds() const {
    return d->cfg.speeds.isEmpty() ? simat::defaultSpeeds(d->cfg.phoneType) : d->cfg.speeds;
}

bool SimHandset::lfMode() const {
    return d->lfOnly();
}

void SimHandset::receive(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    // Recorded on arrival, before any delay and whatever the line speed, so it shows what the host
    // sent and not what the handset understood.
    d->received.push_back({d->now(), bytes});
    const bool throttled = d->cfg.throttle && d->baud > 0;
    const int piece = d->cfg.rxPieceBytes > 0 ? d->cfg.rxPieceBytes : int(bytes.size());
    const bool busy = d->now() < d->busyUntilMs;
    // Bytes may skip the queue only when it is empty, or they would overtake earlier ones.
    if (!throttled && !busy && piece >= bytes.size() && d->inQueue.empty()) {
        process(bytes);
        return;
    }
    // Ten bytes with rxPieceBytes = 4 become pieces of 4, 4 and 2. Each is due no earlier than the
    // one before, and the gap is left out for the first piece of an empty queue.
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        qint64 due = std::max({d->now(), d->inLineFreeAtMs, d->busyUntilMs});
        if (at > 0 || !d->inQueue.empty())
            due += timebase::scaledMs(d->cfg.rxPieceGapMs / 1000.0);
        if (throttled)
            due += timebase::scaledMs(part.size() * 10.0 / d->baud);
        d->inLineFreeAtMs = due;
        d->inQueue.push_back({due, part});
    }
    // New pieces are added at the end, so a running timer is already set for the right one.
    if (!d->inTimer.isActive())
        d->inTimer.start(std::max<qint64>(d->inQueue.front().dueMs - d->now(), 0));
}

void SimHandset::process(const QByteArray& bytes) {
    d->updateNoise();
    if (!answersAtCurrentSpeed()) {
        // One noise byte answers each byte received; without garbageAtWrongSpeed the handset stays
        // silent.
        if (d->cfg.garbageAtWrongSpeed && d->baud > 0)
            d->send(lineNoise(int(bytes.size())), 0, false);
    } else if (d->dataMode) {
        d->receiveData(bytes);
    } else {
        d->receiveCommandBytes(bytes);
    }
    d->lastRxMs = d->clock.elapsed();
}

void SimHandset::busyFor(int ms, qint64 fromMs) {
    // A busy period can be extended but not shortened. A negative `fromMs` means from now.
    d->busyUntilMs = std::max(d->busyUntilMs,
                              (fromMs < 0 ? d->now() : fromMs) + timebase::scaledMs(ms / 1000.0));
}

bool SimHandset::idle() const {
    return d->queue.empty() && d->inQueue.empty() && !d->escapeTimer.isActive();
}

bool SimHandset::guardTimeKept() const {
    return d->guardKept();
}

void SimHandset::setDataPeer(DataChannelPeer* peer) {
    // The peer is not owned: it must outlive its use here or be replaced by nullptr, with which
    // data is dropped.
    d->peer = peer;
}
bool SimHandset::inDataMode() const {
    return d->dataMode;
}
const QVector<SimReceived>& SimHandset::received() const {
    return d->received;
}

QByteArray SimHandset::receivedBytes() const {
    QByteArray all;
    for (const auto& r : d->received)
        all += r.bytes;
    return all;
}

QStringList SimHandset::commands() const {
    return d->commands;
}
QStringList SimHandset::violations() const {
    return d->violations;
}

// Clears the records alone; the counters for silence and probes run on.
void SimHandset::clearRecords() {
    d->received.clear();
    d->commands.clear();
    d->violations.clear();
}

SimPhoneBook& SimHandset::phoneBook() {
    return d->interp.phoneBook();
}

// Asks the interpreter directly, without echo, faults or records, but a command that changes the
// interpreter's state still does so.
QByteArray SimHandset::answerFor(const QByteArray& commandLine) {
    const simat::Answer a = d->interp.answer(commandLine);
    if (a.final != simat::Answer::Final::Ok)
        return {};
    // A null result is kept for commands that do not end in OK, so an OK without data returns an
    // empty array that is not null.
    return a.body.isNull() ? QByteArray("") : a.body;
}

// Gives the type's default, whatever identity a particular handset is configured with.
QByteArray SimHandset::modelReply(int phoneType) {
    return simat::defaultIdentity(phoneType).model;
}

QByteArray SimHandset::productReply(int phoneType) {
    return simat::defaultIdentity(phoneType).product;
}
