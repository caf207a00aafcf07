// Melody names and codes per phone type, with the handset's own melodies 11 and 14.

#include "melodynames.h"
#include "settings/sy.h"

#include <QtTest>

// The functions under test take a name, number or code and read the rest from the global Sy.
// init() restores the melody table but not PhoneType, so a test that depends on the type has to
// set it before the call.
class TestMelodyNames : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // The first entry is an empty placeholder. "Melodie 3" is stored under number 14 on
        // purpose: it bears the name of a built-in melody and shows which of the two wins.
        Sy.Sounds = {SoundTableEntry{}, SoundTableEntry{QStringLiteral("Jingle"), {}, 0, 11},
                     SoundTableEntry{QStringLiteral("Melodie 3"), {}, 0, 14}};
    }

    void names_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("built-in 1") << 1 << "Melodie 1";
        QTest::newRow("built-in 10") << 10 << "Melodie 10";
        QTest::newRow("handset's own") << 11 << "Jingle";
        QTest::newRow("placeholder") << 0 << "";
        // 15 is neither built in nor in the table, so the name is formed from the number instead
        // of being left empty.
        QTest::newRow("unknown keeps its number") << 15 << "Melodie 15";
    }
    void names() {
        QFETCH(int, number);
        QTEST(GetSoundName(number), "name");
    }

    void codes_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("1 optical") << 1 << "Optisch"
                                   << "S";
        QTest::newRow("1 melody 1") << 1 << "Melodie 1"
                                    << "1";
        // Type 1 codes have a single character, so melody 10 is sent as "0".
        QTest::newRow("1 melody 10") << 1 << "Melodie 10"
                                     << "0";
        // Number 11 does not fit into one character, so type 1 has no code for this melody.
        QTest::newRow("1 handset melody") << 1 << "Jingle"
                                          << "";
        // A single character after "Melodie " is passed on as it is, which lets an unknown code
        // survive reading and writing.
        QTest::newRow("1 unknown character") << 1 << "Melodie X"
                                             << "X";
        QTest::newRow("1 two characters") << 1 << "Melodie 15"
                                          << "";
        QTest::newRow("3 melody 10") << 3 << "Melodie 10"
                                     << "10";
        // The result is 3 and not 14: the built-in name is tried before the handset's table.
        QTest::newRow("3 fixed before own list") << 3 << "Melodie 3"
                                                 << "3";
        QTest::newRow("3 handset melody") << 3 << "Jingle"
                                          << "11";
        QTest::newRow("3 placeholder") << 3 << ""
                                       << "0";
        QTest::newRow("3 unknown number") << 3 << "Melodie 15"
                                          << "15";
        // Names are matched with regard to case.
        QTest::newRow("3 lower case") << 3 << "melodie 2"
                                      << "";
        QTest::newRow("3 not letters or digits") << 3 << "Melodie 1,2"
                                                 << "";
        // Type 9 gets an empty code even for a built-in melody.
        QTest::newRow("9 nothing") << 9 << "Melodie 1"
                                   << "";
    }
    void codes() {
        QFETCH(int, type);
        QFETCH(QString, name);
        Sy.PhoneType = type;
        QTEST(GetSoundCode(name), "code");
    }

    // Read and written back unchanged, a list sends the codes it read.
    void roundTrip_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("1 S") << 1 << "S"
                             << "Optisch";
        QTest::newRow("1 0") << 1 << "0"
                             << "Melodie 10";
        QTest::newRow("1 7") << 1 << "7"
                             << "Melodie 7";
        // X stands for no known melody, yet its name still carries the character, so it can be
        // written back.
        QTest::newRow("1 X") << 1 << "X"
                             << "Melodie X";
        QTest::newRow("3 10") << 3 << "10"
                              << "Melodie 10";
        QTest::newRow("3 11") << 3 << "11"
                              << "Jingle";
        QTest::newRow("3 15") << 3 << "15"
                              << "Melodie 15";
    }
    void roundTrip() {
        QFETCH(int, type);
        QFETCH(QString, code);
        Sy.PhoneType = type;
        // The name is checked first and then serves as input for the way back, so a row fails on
        // whichever direction is wrong.
        QTEST(SoundNameFromCode(code), "name");
        QFETCH(QString, name);
        QCOMPARE(GetSoundCode(name), code);
    }
    // This case cannot be a row of roundTrip: "0" is read as melody 10 but written back as "10".
    void zeroOnTypesTwoToFourReadsAsTen() {
        Sy.PhoneType = 2;
        QCOMPARE(SoundNameFromCode(QStringLiteral("0")), QStringLiteral("Melodie 10"));
        QCOMPARE(GetSoundCode(QStringLiteral("Melodie 10")), QStringLiteral("10"));
    }
};

// No widgets are involved, so the test runs without a display.
QTEST_GUILESS_MAIN(TestMelodyNames)
#include "test_melodynames.moc"
