#pragma once
// The pseudo-terminal transport: the simulated handset behind a real terminal device, so
// that a program opens it like a serial port.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;
class SimHandset;

class SimPty : public QObject {
    Q_OBJECT
public:
    explicit SimPty(SimHandset& handset, QObject* parent = nullptr);
    ~SimPty() override;

    // Creates the terminal pair in raw mode; false with *error set when it cannot.
    bool open(QString* error = nullptr);
    // The device path the host opens.
    QString slavePath() const { return m_path; }
    // Whether the line speed the host set can be read back; when it cannot, the handset
    // takes every byte as sent at the first speed it answers at.
    bool speedVisible() const { return m_speedVisible; }
    // Makes the terminal reachable as `link` too (a symbolic link, replaced at once), so that
    // a restarted handset is the same device to the host; false with *error set when it
    // cannot.
    bool linkAs(const QString& link, QString* error = nullptr);
    // Closes the terminal as a pulled cable does: the host sees the line hang up, whatever
    // the handset still had to say is lost, and the device name goes with it.
    void hangUp();
    // Falls silent as a stopped handset does: the terminal stays, nothing more is read and
    // nothing more is answered.
    void stall();

signals:
    // Bytes from the host went to the handset (its answers are not out yet).
    void received();

private:
    void onReadable();
    void onWritable();
    void write(const QByteArray& bytes);
    void updateLineSpeed();
    void removeLink();

    SimHandset& m_handset;
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QString m_link;
    bool m_speedVisible = false;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_pending;
    bool m_stalled = false;
};
