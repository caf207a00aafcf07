// Answers to the memory queries as a handset might send them: frames cut by their length
// fields gathered as the client gathers them, then read as the number of bytes. A number
// comes only from one to eight bytes after tag and length, read big-endian, below 2^63.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "irmcreplies.h"
#include "obexanswer.h"
#include "obexpacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray rest(reinterpret_cast<const char*>(data), qsizetype(size));
    obex::AnswerChain chain(4096, 512);
    obex::AnswerChain::Step step = obex::AnswerChain::Step::More;
    while (step == obex::AnswerChain::Step::More && rest.size() >= 3) {
        const int len = obex::FrameLength(rest);
        if (len <= 0)
            break;
        const QByteArray frame = rest.left(len);
        rest.remove(0, len);
        step = chain.add(static_cast<uint8_t>(frame[0]), frame.mid(3));
    }
    const QByteArray params = chain.appParams();
    const std::optional<qint64> value = irmc::MemoryAnswerValue(params);
    const QByteArray number = params.mid(2);
    uint64_t expected = 0;
    for (const char c : number)
        expected = (expected << 8) | uint8_t(c);
    const bool readable =
        !number.isEmpty() && number.size() <= 8 && (number.size() < 8 || expected >> 63 == 0);
    if (value.has_value() != readable || (value && uint64_t(*value) != expected))
        std::abort();
    return 0;
}
