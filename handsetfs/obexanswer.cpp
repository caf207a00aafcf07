/*
 * Gathers the frames of one GET answer into a single body and parameter block. The caller feeds
 * add() frame by frame while it returns More; Done or Failed ends the chain for good, and one
 * object serves one answer. Size limits and a count of empty frames keep a faulty handset from
 * filling memory or going on forever.
 */
#include "obexanswer.h"

#include "obexpacket.h"
#include "obexrecodes.h"

#include <algorithm>

namespace obex {

AnswerChain::AnswerChain(int64_t maxBytes, int64_t margin) : m_max(maxBytes), m_margin(margin) {}

bool AnswerChain::lengthMatches() const {
    return m_announced < 0 || m_announced == m_body.size();
}

AnswerChain::Step AnswerChain::add(int16_t code, const QByteArray& data) {
    if (m_ended)
        return Step::Failed; // a caller that reads on after the end learns nothing new
    ++m_frames;
    const bool more = code == 0x90 || code == 0x10;
    const bool last = code == 0xA0 || code == 0x20;
    const auto fail = [&](int16_t why, bool abort) {
        m_code = why;
        m_abort = abort;
        m_ended = true;
        return Step::Failed;
    };
    // Neither continue nor success: the code itself is the reason, and no transfer is left to
    // abort.
    if (!more && !last)
        return fail(code, false);
    QList<Header> headers;
    if (!WalkHeaders(data, headers))
        return fail(recode::ProtocolError, more);
    QByteArray bodyPart;
    QByteArray params;
    for (const Header& h : headers) {
        if (h.id == HiBody || h.id == HiEndOfBody)
            bodyPart += h.value;
        else if (h.id == HiLength)
            m_announced = h.number;
        else if (h.id == HiAppParams)
            params += h.value;
    }
    // The announced length can only tighten the limit: maximum 1000, announced 300 and margin 50
    // give 350. It is checked before appending, so a refused frame adds nothing.
    int64_t limit = m_max;
    if (m_announced >= 0)
        limit = std::min(limit, m_announced + m_margin);
    if (int64_t(m_body.size()) + bodyPart.size() + m_appParams.size() + params.size() > limit)
        return fail(recode::TooLarge, more);
    m_body += bodyPart;
    m_appParams += params;
    if (last) {
        m_code = code;
        m_ended = true;
        return Step::Done;
    }
    // A handset that keeps saying "continue" without sending anything never ends.
    m_emptyRun = bodyPart.isEmpty() ? m_emptyRun + 1 : 0;
    // A hundred empty frames in a row pass, the next one fails. Application parameters alone do
    // not reset the count.
    if (m_emptyRun > kMaxEmptyContinues)
        return fail(recode::ProtocolError, true);
    m_code = code;
    return Step::More;
}

} // namespace obex
