#pragma once
// The handset simulator's line end: bytes from the host go in through receive(), bytes to
// the host come out through transmit(). Transports (in-process port, pseudo-terminal) sit
// on top of this.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>
#include <memory>

// Whatever answers while the handset's data channel is switched on (the OBEX server).
class DataChannelPeer {
public:
    virtual ~DataChannelPeer() = default;
    // Bytes from the host; the reply bytes (possibly empty until a packet is complete).
    virtual QByteArray feed(const QByteArray& bytes) = 0;
    // The channel was switched on or off: forget any half-received packet and session.
    virtual void reset() = 0;
};

struct SimReceived {
    qint64 ms; // since the simulator started
    QByteArray bytes;
};
