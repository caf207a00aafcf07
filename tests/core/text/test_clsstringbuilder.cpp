/*
 * Pins down a string builder whose capacity is measured in bytes while positions and lengths count
 * UTF-16 units of two bytes, so 8192 bytes hold 4096 of them. Each test builds its own object, so
 * no state passes from slot to slot. The growth tests push text past the capacity and compare both
 * the new size and the contents. The table-driven tests pair a _data slot that fills rows with the
 * slot that runs once per row. Unusable sizes are ignored silently, while bad positions raise an
 * error that errorOf turns into a value to compare.
 */
#include <QTest>

#include "text/clsstringbuilder.h"

namespace {

// The error a call raises, or none.
template <typename F> std::optional<clsStringBuilder::Error> errorOf(F call) {
    // Catches the builder's own error type alone; an exception of another type passes through and
    // fails the test, so an empty result means that the call ran to its end.
    try {
        call();
    } catch (const clsStringBuilder::Error& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

class TestClsStringBuilder : public QObject {
    Q_OBJECT
private slots:
    void newBuilder() {
        clsStringBuilder sb;
        // Percentage sizing is the default, and the step is derived from it: 25 percent of 8192 is
        // 2048.
        QCOMPARE(sb.Capacity(), 8192);
        QCOMPARE(sb.Length(), 0);
        QCOMPARE(sb.BufferBump(), 2048);
        QCOMPARE(sb.SizingMethod(), 1);
        QCOMPARE(sb.SizingPercent(), 25);
        QCOMPARE(sb.ToString(), QString());
    }

    void appendsGrowTheBuffer() {
        clsStringBuilder sb;
        QString expected;
        // 4096 characters take 8192 bytes and fill the first buffer exactly, so the 4097th forces
        // one growth by 2048 to 10240. One character fewer would leave the capacity untouched.
        for (int i = 0; i < 4097; ++i) {
            const QString c(QChar(u'a' + i % 26));
            sb.Append(c);
            expected += c;
        }
        QCOMPARE(sb.Capacity(), 10240);
        QCOMPARE(sb.Length(), 4097);
        QCOMPARE(sb.ToString(), expected);
        // 4097 + 2000 characters need 12194 bytes. One step of 2560 on top of 10240 is enough, and
        // the longer text must survive the move to the larger buffer.
        sb.Append(QString(2000, QLatin1Char('x')));
        QCOMPARE(sb.Capacity(), 12800); // the next step is a quarter of 10240
        QCOMPARE(sb.ToString(), expected + QString(2000, QLatin1Char('x')));
    }

    void charactersBeyondLatin1SurviveTheBuffer() {
        clsStringBuilder sb;
        // The last character lies outside the 16-bit range and takes two units, which must stay
        // together when the insertion shifts everything behind index 0.
        const QString text = QStringLiteral("€ü\u4E2D\U0001F600");
        QCOMPARE(sb.Append(text).Insert(1, QStringLiteral("«")).ToString(),
                 QStringLiteral("€«ü\u4E2D\U0001F600"));
        QCOMPARE(sb.Chars(0), QStringLiteral("€"));
    }

    void sizingSettings() {
        clsStringBuilder sb;
        sb.BufferBump(1001); // ignored while growing by percentage
        QCOMPARE(sb.BufferBump(), 2048);
        // Percentages of 0 and 101 and the method number 2 are out of range; each call leaves the
        // earlier setting in force without raising an error.
        sb.SizingPercent(0);
        sb.SizingPercent(101);
        sb.SizingMethod(2);
        QCOMPARE(sb.SizingPercent(), 25);
        QCOMPARE(sb.SizingMethod(), 1);
        // The step follows the percentage at once: half of 8192 is 4096.
        sb.SizingPercent(50);
        QCOMPARE(sb.BufferBump(), 4096);

        // Method 0 grows by a constant number of bytes, and from here on BufferBump accepts a
        // value.
        sb.SizingMethod(0);
        sb.BufferBump(1001);
        // An odd step is raised to the next even number, because a character takes two bytes and
        // half of one must not fit at the end of the buffer.
        QCOMPARE(sb.BufferBump(), 1002);
        sb.BufferBump(0);
        sb.BufferBump(-4);
        QCOMPARE(sb.BufferBump(), 1002);
        // The steps are counted from zero, not from the current capacity: nine steps of 1002 give
        // 9018, whereas 8192 plus one step would be 9194.
        QCOMPARE(sb.EnsureCapacity(8193), 9018); // 8193 rounded up to whole steps of 1002
    }

    void capacity() {
        clsStringBuilder sb;
        // Zero and negative capacities are ignored, so the buffer keeps its size.
        sb.Capacity(0);
        sb.Capacity(-5);
        QCOMPARE(sb.Capacity(), 8192);
        sb.Append(QStringLiteral("0123456789"));
        sb.SizingMethod(0);
        // A small step makes a capacity as low as 12 reachable; 12 is three whole steps of 4.
        sb.BufferBump(4);
        // Twelve bytes hold six characters, so the last four of the ten are lost and the length
        // shrinks with the buffer.
        sb.Capacity(12); // below the 20 bytes in use: the text is cut
        QCOMPARE(sb.Capacity(), 12);
        QCOMPARE(sb.ToString(), QStringLiteral("012345"));
        // A request below the current capacity is answered with that capacity; EnsureCapacity does
        // not shrink the buffer here.
        QCOMPARE(sb.EnsureCapacity(6), 12);
    }

    void insertAndRemove_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action"); // "insert" or "remove"
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("insertText");
        QTest::addColumn<int>("count"); // -1: omitted
        QTest::addColumn<QString>("result");
        QTest::newRow("insert at 0") << "world"
                                     << "insert" << 0 << "Hallo " << 0 << "Hallo world";
        QTest::newRow("insert at the length appends")
            << "Hallo"
            << "insert" << 5 << " Welt" << 0 << "Hallo Welt";
        QTest::newRow("insert in the middle") << "ac"
                                              << "insert" << 1 << "b" << 0 << "abc";
        // The position equal to the length is valid for both actions. For a removal it works with
        // a count of 0, as there is nothing behind it to take.
        QTest::newRow("insert nothing") << "abc"
                                        << "insert" << 3 << "" << 0 << "abc";
        QTest::newRow("remove the head") << "Hallo world"
                                         << "remove" << 0 << "" << 6 << "world";
        QTest::newRow("remove the middle") << "abcde"
                                           << "remove" << 1 << "" << 3 << "ae";
        QTest::newRow("remove nothing") << "abc"
                                        << "remove" << 3 << "" << 0 << "abc";
        QTest::newRow("remove to the end") << "abcde"
                                           << "remove" << 2 << "" << -1 << "ab";
    }
    void insertAndRemove() {
        QFETCH(QString, text);
        QFETCH(QString, action);
        QFETCH(int, start);
        QFETCH(QString, insertText);
        QFETCH(int, count);
        QFETCH(QString, result);
        clsStringBuilder sb;
        sb.Append(text);
        // The omitted count needs a call of its own, since a -1 passed to Remove is an error and
        // not a request to remove up to the end.
        if (action == QLatin1String("insert"))
            sb.Insert(start, insertText);
        else if (count < 0)
            sb.Remove(start);
        else
            sb.Remove(start, count);
        QCOMPARE(sb.ToString(), result);
        QCOMPARE(sb.Length(), int(result.size()));
    }

    void insertThatGrowsTheBuffer() {
        clsStringBuilder sb;
        // The tail takes 8000 of the 8192 bytes and the head another 400. The buffer has to grow
        // first and then move the whole tail, without losing or overwriting a part of it.
        const QString tail(4000, QLatin1Char('t'));
        sb.Append(tail);
        const QString head(200, QLatin1Char('h'));
        sb.Insert(0, head);
        QVERIFY(sb.Capacity() > 8192);
        QCOMPARE(sb.ToString(), head + tail);
    }

    void errors_data() {
        QTest::addColumn<int>("call");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("description");
        const QString range = QStringLiteral("Argument(s) out of range.");
        QTest::newRow("insert past the end") << 0 << "CStringBuilder.Insert" << range;
        QTest::newRow("insert before 0") << 1 << "CStringBuilder.Insert" << range;
        QTest::newRow("remove past the end") << 2 << "CStringBuilder.Remove" << range;
        QTest::newRow("remove negative count") << 3 << "CStringBuilder.Remove" << range;
        QTest::newRow("read at the length") << 4 << "CStringBuilder.Chars"
                                            << "Tried reading character past end of buffer.";
        QTest::newRow("assign at the length") << 5 << "CStringBuilder.Chars"
                                              << "Tried assigning character past end of buffer.";
        QTest::newRow("read before 0") << 6 << "CStringBuilder.Chars"
                                       << "Tried reading character past end of buffer.";
    }
    void errors() {
        QFETCH(int, call);
        QFETCH(QString, source);
        QFETCH(QString, description);
        clsStringBuilder sb;
        // The text has 11 characters, so 10 is the last index that can be read and 11 the last
        // position for an insertion. Remove(6, 6) would end at 12, one past the end.
        sb.Append(QStringLiteral("eleven char"));
        const auto error = errorOf([&] {
            switch (call) {
            case 0:
                sb.Insert(12, QStringLiteral("x"));
                break;
            case 1:
                sb.Insert(-1, QStringLiteral("x"));
                break;
            case 2:
                sb.Remove(6, 6);
                break;
            case 3:
                sb.Remove(0, -1);
                break;
            case 4:
                sb.Chars(11);
                break;
            case 5:
                sb.Chars(11, QStringLiteral("x"));
                break;
            case 6:
                sb.Chars(-1);
                break;
            }
        });
        // QVERIFY leaves the function when no error was raised, so the optional is not read while
        // empty.
        QVERIFY(error);
        // All the rows share one number; the source and the description tell the cases apart.
        QCOMPARE(error->Number, -2147220992);
        QCOMPARE(error->Source, source);
        QCOMPARE(error->Description, description);
        QCOMPARE(sb.ToString(), QStringLiteral("eleven char")); // nothing changed
    }

    void charsAndLength() {
        clsStringBuilder sb;
        sb.Append(QStringLiteral("abc"));
        sb.Chars(1, QStringLiteral("XYZ")); // only the first character is taken
        QCOMPARE(sb.ToString(), QStringLiteral("aXc"));
        QCOMPARE(sb.Chars(2), QStringLiteral("c"));
        QCOMPARE(sb.Chars(), QStringLiteral("a"));
        // Assigning needs at least one character, so an empty text is an error instead of a
        // deletion.
        QVERIFY(errorOf([&] { sb.Chars(0, QString()); }));

        // Setting the length cuts the text when it is shorter, is ignored when negative and
        // extends the text when it is longer.
        sb.Length(2);
        QCOMPARE(sb.ToString(), QStringLiteral("aX"));
        sb.Length(-1);
        QCOMPARE(sb.Length(), 2);
        // 5000 characters need 10000 bytes. The contents of the added part are not compared, just
        // that the old start is kept.
        sb.Length(5000); // beyond the capacity: the buffer grows
        QCOMPARE(sb.Length(), 5000);
        QVERIFY(sb.Capacity() >= 10000);
        QCOMPARE(sb.ToString().left(2), QStringLiteral("aX"));
    }
};

QTEST_GUILESS_MAIN(TestClsStringBuilder)
#include "test_clsstringbuilder.moc"
