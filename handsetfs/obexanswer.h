#pragma once
// The answer to a GET gathered over its frames: body, application parameters and the
// announced length, and the point where a chain of frames stops making sense.

#include <QByteArray>
#include <cstdint>

namespace obex {

// Continue answers in a row that bring no body byte before the chain counts as broken.
inline constexpr int kMaxEmptyContinues = 100;

class AnswerChain {
public:
    enum class Step { More, Done, Failed };

    // `maxBytes`: more than this (or more than the announced length plus `margin`) is refused.
    AnswerChain(int64_t maxBytes, int64_t margin);

    // One frame as read: its result code (response byte or a negative program code) and its
    // data after code and length. More: ask for the next frame. Done: success, body whole.
    // Failed: code() says why; abortNeeded() whether the handset is still mid-answer.
    Step add(int16_t code, const QByteArray& data);

    int16_t code() const { return m_code; }
    bool abortNeeded() const { return m_abort; }
    const QByteArray& body() const { return m_body; }
    const QByteArray& appParams() const { return m_appParams; }
    // The object size a Length header announced, -1 without one.
    int64_t announced() const { return m_announced; }
    // Whether the body is as long as announced (true when nothing was announced).
    bool lengthMatches() const;
    int frames() const { return m_frames; }

private:
    int64_t m_max;
    int64_t m_margin;
    int64_t m_announced = -1;
    QByteArray m_body;
    QByteArray m_appParams;
    int16_t m_code = 0;
    bool m_abort = false;
    bool m_ended = false;
    int m_emptyRun = 0;
    int m_frames = 0;
};

} // namespace obex
