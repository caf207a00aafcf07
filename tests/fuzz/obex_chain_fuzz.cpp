// Whole GET answers as a handset might send them: the input is cut into frames by their
// length fields and fed to the answer chain; the last frame is then repeated, as a handset
// that keeps answering the same way would. Every chain must end, and within its limits.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "obexanswer.h"
#include "obexpacket.h"

namespace {
constexpr int64_t kMax = 4096;
constexpr int64_t kMargin = 512;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray rest(reinterpret_cast<const char*>(data), qsizetype(size));
    obex::AnswerChain chain(kMax, kMargin);
    obex::AnswerChain::Step step = obex::AnswerChain::Step::More;
    QByteArray last;
    int fed = 0;
    int emptyRun = 0;
    const auto feed = [&](const QByteArray& frame) {
        const int16_t code = static_cast<uint8_t>(frame[0]);
        const QByteArray frameData = frame.mid(3);
        const qsizetype before = chain.body().size();
        step = chain.add(code, frameData);
        ++fed;
        if (step == obex::AnswerChain::Step::More) {
            if (code != 0x90 && code != 0x10)
                std::abort(); // only a continue asks for more
            emptyRun = chain.body().size() == before ? emptyRun + 1 : 0;
            if (emptyRun > obex::kMaxEmptyContinues)
                std::abort();
        }
        if (chain.body().size() + chain.appParams().size() > kMax)
            std::abort();
        if (step != obex::AnswerChain::Step::Failed && chain.announced() >= 0 &&
            chain.body().size() + chain.appParams().size() > chain.announced() + kMargin)
            std::abort();
    };
    while (step == obex::AnswerChain::Step::More && rest.size() >= 3) {
        const int len = obex::FrameLength(rest);
        if (len <= 0)
            break;
        last = rest.left(len);
        rest.remove(0, len);
        feed(last);
    }
    // The same frame again and again: more body, more parameters or an empty continue all
    // end the chain within the limit, however the frame looks.
    const int bound = fed + int(kMax) + obex::kMaxEmptyContinues + 2;
    while (step == obex::AnswerChain::Step::More && !last.isEmpty()) {
        feed(last);
        if (fed > bound)
            std::abort();
    }
    if (step == obex::AnswerChain::Step::Done && chain.code() != 0xA0 && chain.code() != 0x20)
        std::abort();
    if (step == obex::AnswerChain::Step::Failed && chain.body().size() > kMax)
        std::abort();
    return 0;
}
