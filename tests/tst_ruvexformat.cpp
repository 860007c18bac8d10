// The ".ruvex" format without a database: the code page, lines and keys,
// the parts of the file, and a whole file written and read back.

#include "data/errors.h"
#include "users/ruvexformat.h"

#include <QTest>

using namespace RuvexFile;

namespace {

// A ticket entry from its answer field as the file writes it.
TicketEntry entry(int status, const QString &answers)
{
    TicketEntry e;
    e.Status = status;
    // The field must hold at least ticketSize characters, since each one is read by position.
    // Whatever is neither a plus nor a minus becomes no answer, so the dots in the samples below
    // are just filler.
    for (int j = 0; j < ticketSize; ++j)
        e.Marks[j] = answers.at(j) == QLatin1Char('+')   ? Mark::Right
                     : answers.at(j) == QLatin1Char('-') ? Mark::Wrong
                                                         : Mark::None;
    return e;
}

// Reads the marks back through ticketLine, so the expected values can be written as the same text
// that entry() takes. Neither the key nor the status holds a comma, so everything after the first
// comma is the answer field, and the ticket number 1 passed here has no effect on it.
QString answerField(const TicketEntry &e)
{
    return ticketLine(1, e).section(QLatin1Char(','), 1);
}

// One value for every key of the file, with tickets stored at their number less one: tickets[6] is
// Bilet7. Several tests below repeat these values in their expected lines and bytes, so a change
// here has to be carried over to them.
UserFileData sampleData()
{
    UserFileData d;
    d.user = QStringLiteral("Пётр Ёлкин №2");
    d.tema = 3;
    d.temySort = QStringLiteral("-2\r\n3\r\n");
    d.topicFlags = QStringLiteral("X.X.");
    d.bilet = 7;
    // The tickets not filled in below count as having no result. They must still be written and
    // read back as "-1" with twenty dots.
    for (TicketEntry &e : d.tickets)
        e.Status = -1;
    d.tickets[0] = entry(0, QStringLiteral("++++++++++++++++++++"));
    d.tickets[6] = entry(1, QStringLiteral("+++-++++++++++++++++"));
    d.tickets[9] = entry(-1, QStringLiteral("-.+................."));
    d.tickets[39] = entry(20, QStringLiteral("--------------------"));
    return d;
}

} // namespace

// Qt Test runs each function once for every row that its namesake ending in _data adds. The tests
// share no state: each builds its own data, mostly from sampleData(), and may change its copy
// freely.
class TestRuvexFormat : public QObject {
    Q_OBJECT

private slots:
    // Each of the nine characters is replaced by one underscore. Neighbours are not merged, so the
    // name keeps its length: nine in a row give nine underscores. The "kept" row holds the other
    // side of the rule, where blanks, a tab, dots, a semicolon and letters outside ASCII stay as
    // they are.
    void safeFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("double quote") << "a\"b"
                                      << "a_b";
        QTest::newRow("asterisk") << "a*b"
                                  << "a_b";
        QTest::newRow("slash") << "a/b"
                               << "a_b";
        QTest::newRow("colon") << "a:b"
                               << "a_b";
        QTest::newRow("less") << "a<b"
                              << "a_b";
        QTest::newRow("greater") << "a>b"
                                 << "a_b";
        QTest::newRow("question") << "a?b"
                                  << "a_b";
        QTest::newRow("backslash") << "a\\b"
                                   << "a_b";
        QTest::newRow("bar") << "a|b"
                             << "a_b";
        QTest::newRow("a/b:c") << "a/b:c"
                               << "a_b_c";
        QTest::newRow("all nine") << "\"*/:<>?\\|"
                                  << "_________";
        QTest::newRow("kept") << "Иван Петров, 2-й. (ß)\t€;'"
                              << "Иван Петров, 2-й. (ß)\t€;'";
        QTest::newRow("empty") << ""
                               << "";
    }
    void safeFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(SafeFileName(name), expected);
    }

    // The list gives the positions of the dots, counted from 1, after a leading 0 that is there
    // even when nothing is unticked. In "?x .-." the dots stand fourth and sixth, which gives
    // "0,4,6"; the other characters take up a position but add no number.
    void uncheckedTopicList_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("expected");
        QTest::newRow("X.X..") << "X.X.."
                               << "0,2,4,5";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("all ticked") << "XXXX"
                                    << "0";
        QTest::newRow("first") << "."
                               << "0,1";
        QTest::newRow("other characters keep") << "?x .-."
                                               << "0,4,6";
        QTest::newRow("twelfth") << "XXXXXXXXXXX."
                                 << "0,12";
    }
    void uncheckedTopicList()
    {
        QFETCH(QString, flags);
        QFETCH(QString, expected);
        QCOMPARE(UncheckedTopicList(flags), expected);
        // uncheckedTopics returns the same numbers without the leading 0, so putting it in front
        // must give the same text. This keeps the two functions in step on every row.
        QStringList numbers{QStringLiteral("0")};
        for (int t : uncheckedTopics(flags))
            numbers << QString::number(t);
        QCOMPARE(numbers.join(QLatin1Char(',')), expected);
    }

    // CR LF is one break, and a CR or LF alone is one as well. A break at the very end adds no
    // empty line, but two breaks in a row leave an empty line between them.
    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("CR alone") << "a\rb\r" << QStringList{"a", "b"};
        QTest::newRow("LF alone") << "a\nb\n" << QStringList{"a", "b"};
        QTest::newRow("mixed") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty lines") << "a\r\n\r\nb\n\nc" << QStringList{"a", "", "b", "", "c"};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("no end") << "a" << QStringList{"a"};
        QTest::newRow("empty") << "" << QStringList{};
        // The length is passed because fromUtf16 would otherwise stop at the first NUL itself and
        // the row would test nothing. The NUL is written with three octal digits so that the 2
        // after it stays a character of its own. The text is cut inside the second line, and what
        // came before the cut still counts as a line.
        QTest::newRow("NUL ends") << QString::fromUtf16(u"a=1\r\nb\0002\r\nc=3\r\n", 15) << QStringList{"a=1", "b"};
        QTest::newRow("NUL first") << QString::fromUtf16(u"\0a\r\n", 4) << QStringList{};
        // The CR has already ended the line when the NUL ends the text, so no second, empty line
        // appears and the LF behind the NUL is not seen.
        QTest::newRow("NUL after CR") << QString::fromUtf16(u"a\r\0\nb", 5) << QStringList{"a"};
    }
    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        // Inside the class the plain name means the test function, which hides the one brought in
        // by the using directive. The same holds for valueOf, parseInteger and parseTicketValue
        // below.
        QCOMPARE(RuvexFile::splitLines(text), lines);
    }

    // The key is everything before the first equals sign, compared whole and without regard to
    // case, and the first line that matches decides. A missing key and an empty value both give an
    // empty string, so the result alone can't tell them apart.
    void valueOf_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("first line wins") << QStringList{"User=a", "User=b"} << "User"
                                         << "a";
        QTest::newRow("case ignored") << QStringList{"uSeR=a"} << "User"
                                      << "a";
        QTest::newRow("case of first wins") << QStringList{"USER=a", "User=b"} << "User"
                                            << "a";
        QTest::newRow("not trimmed") << QStringList{"User= a b "} << "User"
                                     << " a b ";
        QTest::newRow("key before first =") << QStringList{"User=a=b"} << "User"
                                            << "a=b";
        QTest::newRow("key not trimmed") << QStringList{"User =a", "User=b"} << "User"
                                         << "b";
        QTest::newRow("whole key") << QStringList{"Bilet10=x", "Bilet1=y"} << "Bilet1"
                                   << "y";
        QTest::newRow("missing") << QStringList{"Tema=1"} << "User"
                                 << "";
        QTest::newRow("line without =") << QStringList{"User", "User=b"} << "User"
                                        << "b";
        // The search stops at the first matching key even when nothing follows its equals sign. It
        // does not go on to look for a later line with a value.
        QTest::newRow("empty value counts") << QStringList{"User=", "User=b"} << "User"
                                            << "";
        QTest::newRow("other keys ignored, any order") << QStringList{"x=1", "Bilet=2", "Tema=3"} << "tema"
                                                       << "3";
    }
    void valueOf()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(RuvexFile::valueOf(lines, key), value);
    }

    // The whole text must be one decimal number that fits an int, with an optional sign. Blanks
    // are not trimmed, and a number one past either kind of limit gives no value instead of
    // wrapping round: 2147483647 is read, 2147483648 is not.
    void parseInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "17" << true << 17;
        QTest::newRow("negative") << "-1" << true << -1;
        QTest::newRow("plus") << "+3" << true << 3;
        QTest::newRow("zeros") << "007" << true << 7;
        QTest::newRow("max") << "2147483647" << true << INT_MAX;
        QTest::newRow("min") << "-2147483648" << true << INT_MIN;
        QTest::newRow("too big") << "2147483648" << false << 0;
        QTest::newRow("far too big") << "99999999999999999999999" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("leading space") << " 5" << false << 0;
        QTest::newRow("trailing space") << "5 " << false << 0;
        QTest::newRow("decimal") << "1.0" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
        // An Arabic-Indic three: a digit to Unicode, but only the ASCII digits count here.
        QTest::newRow("other digits") << "٣" << false << 0;
    }
    void parseInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const std::optional<int> n = RuvexFile::parseInteger(text);
        QCOMPARE(n.has_value(), valid);
        // An empty optional must not be dereferenced, so the 0 in the rows that are not valid only
        // fills the column.
        if (valid)
            QCOMPARE(*n, value);
    }

    void ticketLineFormat()
    {
        QCOMPARE(ticketLine(7, entry(1, QStringLiteral("+++-++++++++++++++++"))),
                 QStringLiteral("Bilet7=1,+++-++++++++++++++++"));
        // The marks are left as the type sets them, so the twenty dots expected below also show
        // that a new entry starts with no answers.
        TicketEntry none;
        none.Status = -1;
        QCOMPARE(ticketLine(40, none), QStringLiteral("Bilet40=-1,...................."));
        // The filler is neither a mark nor a break, so the field keeps 20 characters.
        QVERIFY(noAnswer != '+' && noAnswer != '-' && noAnswer != '\r' && noAnswer != '\n' && noAnswer != '\0');
    }

    // These are the texts after the equals sign of a ticket line: an integer, a comma and exactly
    // twenty characters. Anything else throws, including the empty text that valueOf gives for a
    // missing line.
    void parseTicketValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answers"); // as the writer would give them back
        QTest::newRow("example") << "1,+++-++++++++++++++++" << true << 1 << "+++-++++++++++++++++";
        QTest::newRow("no result") << "-1,...................." << true << -1 << "....................";
        QTest::newRow("status 0") << "0,+..................." << true << 0 << "+...................";
        // Only the form of the status is checked, not its range, so a number above the twenty
        // questions of a ticket passes through unchanged.
        QTest::newRow("out of range still parses") << "25,...................." << true << 25 << "....................";
        // The value is split at its first comma only. The second one is the sixth character of the
        // field and reads as no answer, like the x, the blank, the question mark and the asterisk;
        // without it the field would have just nineteen characters.
        QTest::newRow("other characters are no answer")
            << "3,+x- ?,+-*+-.+-+-+-+-" << true << 3 << "+.-...+-.+-.+-+-+-+-";
        QTest::newRow("no comma") << "1+++-++++++++++++++++" << false << 0 << "";
        QTest::newRow("missing line") << "" << false << 0 << "";
        QTest::newRow("not an integer") << "a,++++++++++++++++++++" << false << 0 << "";
        QTest::newRow("empty status") << ",++++++++++++++++++++" << false << 0 << "";
        QTest::newRow("spaced status") << " 1,++++++++++++++++++++" << false << 0 << "";
        QTest::newRow("19 answers") << "1,+++++++++++++++++++" << false << 0 << "";
        QTest::newRow("21 answers") << "1,+++++++++++++++++++++" << false << 0 << "";
        QTest::newRow("no answers") << "1," << false << 0 << "";
    }
    void parseTicketValue()
    {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        QFETCH(int, status);
        QFETCH(QString, answers);
        if (!valid) {
            // A bad value is reported by the exception and yields no entry, so there is nothing
            // left to compare in these rows.
            QVERIFY_THROWS_EXCEPTION(Error, RuvexFile::parseTicketValue(value));
            return;
        }
        const TicketEntry e = RuvexFile::parseTicketValue(value);
        QCOMPARE(e.Status, status);
        QCOMPARE(answerField(e), answers);
    }

    void windows1251RoundTrip()
    {
        QByteArray all;
        // Windows-1251 gives a character to every byte but 0x98, so the other 255 must survive
        // decoding and encoding unchanged. The byte left out is tested on its own below.
        for (int b = 0; b < 256; ++b)
            if (b != 0x98)
                all.append(char(b));
        const QString text = decodeWindows1251(all);
        QCOMPARE(text.size(), all.size());
        QCOMPARE(encodeWindows1251(text), all);
        // No two bytes may decode to the same character, or the encoder could give back only one
        // of them.
        QSet<QChar> distinct(text.begin(), text.end());
        QCOMPARE(distinct.size(), text.size());

        // The letters from А to я fill the bytes C0 to FF without a gap, and the first four bytes
        // test the ends of the two alphabets. Ё, ё, №, € and the no-break space lie outside that
        // run.
        QCOMPARE(decodeWindows1251("\xC0\xDF\xE0\xFF\xA8\xB8\xB9\x88\xA0"), QStringLiteral("АЯаяЁё№€\u00A0"));
        // The unassigned byte doesn't make the round trip: it becomes the replacement character,
        // and that is written as a question mark.
        QCOMPARE(decodeWindows1251("\x98"), QString(QChar(0xFFFD)));
        QCOMPARE(encodeWindows1251(QString(QChar(0xFFFD))), QByteArray("?"));
    }

    // A character that the code page lacks costs exactly one question mark, counted by characters
    // and not by UTF-16 units. The emoji takes two units in the string but leaves one byte, and
    // half a pair standing alone leaves one too.
    void unrepresentable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The literal is split because a hex escape takes in all the hex digits that follow, and
        // the 5 would otherwise become part of the escape before it.
        QTest::newRow("Cyrillic") << "Ёж №5"
                                  << QByteArray("\xA8\xE6 \xB9"
                                                "5");
        QTest::newRow("Latin with diaeresis") << "Zoë" << QByteArray("Zo?");
        QTest::newRow("CJK") << "日本" << QByteArray("??");
        QTest::newRow("surrogate pair is one character") << "a😀b" << QByteArray("a?b");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "x" << QByteArray("?x");
        // U+0098 has the same number as the unassigned byte but must not be written as that byte.
        QTest::newRow("C1 control") << QString(QChar(0x98)) << QByteArray("?");
        QTest::newRow("question mark itself") << "?" << QByteArray("?");
    }
    void unrepresentable()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encodeWindows1251(text), bytes);
    }

    // The number in each pair chooses the position, so the order of the pairs doesn't matter: X
    // stands for a ticked topic and a dot for an unticked one.
    void topicFlagsText()
    {
        QCOMPARE(topicFlags(4, {{1, true}, {2, false}, {3, true}, {4, false}}), QStringLiteral("X.X."));
        QCOMPARE(topicFlags(4, {{4, false}, {3, true}, {2, false}, {1, true}}), QStringLiteral("X.X."));
        // Numbers outside 1..N stay out; positions that no topic fills read as "leave as is".
        QCOMPARE(topicFlags(3, {{1, false}, {5, false}, {0, false}, {-2, false}}), QStringLiteral(".??"));
        QCOMPARE(topicFlags(0, {{1, true}}), QString());
        // The question marks must not be taken for unticked topics, so only topic 1 is listed.
        QVERIFY(uncheckedTopics(QStringLiteral(".??")) == QList<int>{1});
    }

    // Question n belongs to ticket (n - 1) / 20 + 1, at place (n - 1) % 20 counted from 0, and
    // true marks a wrong answer. Question 124 gives 123 / 20 = 6 and 123 % 20 = 3, so it is the
    // fourth mark of t[6]. The numbers 20 and 21 test the border between two tickets, and 800 is
    // the last place of all.
    void ticketTableFromRows()
    {
        const TicketTable t = ticketTable(
            {{7, 1}, {7, 5}, {1, 0}, {41, 3}, {0, 2}},
            {{1, false}, {20, true}, {21, true}, {124, true}, {800, false}, {0, true}, {801, true}, {-5, false}});
        QCOMPARE(t[0].Status, 0);
        QCOMPARE(t[6].Status, 1); // the first row of a ticket
        // Tickets 2 and 40 have answers but no status row. Marks alone don't set a status, so it
        // stays at -1.
        QCOMPARE(t[1].Status, -1);
        QCOMPARE(t[39].Status, -1);
        QCOMPARE(answerField(t[0]), QStringLiteral("+..................-"));
        QCOMPARE(answerField(t[1]), QStringLiteral("-..................."));
        QCOMPARE(answerField(t[6]), QStringLiteral("...-................"));
        QCOMPARE(answerField(t[39]), QStringLiteral("...................+"));
        // The fields above cover four tickets only. Counting the marks of the whole table shows
        // that no stray row has landed in one of the others.
        int marked = 0;
        for (const TicketEntry &e : t)
            for (Mark m : e.Marks)
                marked += m != Mark::None;
        QCOMPARE(marked, 5); // 0, 801 and -5 are left out
    }

    // Six lines of general values come first and the forty tickets follow in order, so Bilet n
    // stands at index 5 + n. A value that is not set keeps its line with nothing after the equals
    // sign, and the line ends inside temySort become commas.
    void writesTheFortySixLines()
    {
        UserFileData d = sampleData();
        d.tema.reset();
        const QStringList lines = userFileLines(d);
        QCOMPARE(lines.size(), 46);
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{"Version=Kestrov Ruvex 1", "User=Пётр Ёлкин №2", "Tema=", "Temy_Sort=-2,3,", "Temy=X.X.",
                              "Bilet=7", "Bilet1=0,++++++++++++++++++++"}));
        QCOMPARE(lines.at(7), QStringLiteral("Bilet2=-1,...................."));
        QCOMPARE(lines.at(12), QStringLiteral("Bilet7=1,+++-++++++++++++++++"));
        QCOMPARE(lines.at(15), QStringLiteral("Bilet10=-1,-.+................."));
        QCOMPARE(lines.at(45), QStringLiteral("Bilet40=20,--------------------"));
        for (int n = 1; n <= 40; ++n)
            QVERIFY(lines.at(5 + n).startsWith(QStringLiteral("Bilet%1=").arg(n)));

        d.bilet.reset();
        QCOMPARE(userFileLines(d).at(5), QStringLiteral("Bilet="));
    }

    // A raw line break in the name would start a new line in the file. The false Bilet1 in it
    // would then stand before the real one and win, since the first line of a key counts. Each CR
    // and each LF in the name is therefore written as its own question mark.
    void aLineBreakInAValueStaysOnItsLine()
    {
        UserFileData d = sampleData();
        d.user = QStringLiteral("a\r\nBilet1=5,++++++++++++++++++++\nb");
        d.temySort = QStringLiteral("1\r\n2\n");
        const QByteArray bytes = formatUserFile(d);
        // With all three counts equal, every CR and every LF is part of a pair that ends one of
        // the 46 lines, so none is left inside a value.
        QCOMPARE(bytes.count("\r\n"), 46);
        QCOMPARE(bytes.count('\n'), 46);
        QCOMPARE(bytes.count('\r'), 46);
        const ParsedUserFile back = parseUserFile(bytes);
        QCOMPARE(back.data.user, QStringLiteral("a??Bilet1=5,++++++++++++++++++++?b"));
        QCOMPARE(back.data.tickets[0].Status, 0);
        // Only a full CR LF is turned into a comma and back. The lone LF at the end becomes a
        // question mark and stays one.
        QCOMPARE(back.data.temySort, QStringLiteral("1\r\n2?"));
    }

    void bytesOfTheFile()
    {
        const QByteArray bytes = formatUserFile(sampleData());
        QVERIFY(bytes.startsWith("Version=Kestrov Ruvex 1\r\nUser=\xCF\xB8\xF2\xF0 \xA8\xEB\xEA\xE8\xED \xB9"
                                 "2\r\n"));
        QVERIFY(bytes.endsWith("Bilet40=20,--------------------\r\n"));
        QCOMPARE(bytes.count("\r\n"), 46);
        // Reading stops at the first NUL, so one in the file would lose all the lines after it.
        QVERIFY(!bytes.contains('\0'));
    }

    void roundTrip()
    {
        const UserFileData d = sampleData();
        const ParsedUserFile back = parseUserFile(formatUserFile(d));
        QVERIFY(back.hasKnownVersion());
        QVERIFY(back.ticketsReadable());
        QVERIFY(back.data == d);

        UserFileData empty;
        for (TicketEntry &e : empty.tickets)
            e.Status = -1;
        const ParsedUserFile none = parseUserFile(formatUserFile(empty));
        QVERIFY(none.ticketsReadable());
        QVERIFY(none.data == empty); // null Tema and Bilet come back empty
    }

    void readingRules()
    {
        // Any order, any letter case, LF ends, lines of other keys, a later duplicate.
        QByteArray text = "bilet=5\ntemy=..\nSomething=else\nVERSION=Kestrov Ruvex 1\nuser=Ann\nTEMA=x\n"
                          "Temy_Sort=1,-2\n";
        // The tickets are written from 40 down to 1 with a CR alone at each end. The status n % 3
        // makes them differ: tickets 1 and 40 get 1, and ticket 39 gets 0.
        for (int n = 40; n >= 1; --n)
            text += QStringLiteral("bIlEt%1=%2,+...................\r").arg(n).arg(n % 3).toLatin1();
        // Both lines are well formed but come too late: ticket 1 keeps its status 1 from the loop,
        // and the name stays Ann.
        text += "Bilet1=9,--------------------\r\nUser=Bob\r\n";
        const ParsedUserFile f = parseUserFile(text);
        QVERIFY(f.hasKnownVersion());
        QVERIFY(f.ticketsReadable());
        QCOMPARE(f.data.user, QStringLiteral("Ann"));
        // A Tema that is not an integer just reads as not set, while a bad ticket line is recorded
        // as an error.
        QCOMPARE(f.data.tema, std::nullopt);
        QCOMPARE(f.data.bilet, std::optional<int>(5));
        QCOMPARE(f.data.temySort, QStringLiteral("1\r\n-2"));
        QCOMPARE(f.data.topicFlags, QStringLiteral(".."));
        QCOMPARE(f.data.tickets[0].Status, 1);
        QCOMPARE(f.data.tickets[39].Status, 1);
        QCOMPARE(f.data.tickets[38].Status, 0);
    }

    void versionAndBrokenFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("knownVersion");
        QTest::addColumn<int>("firstBadTicket"); // 0: all readable
        // Each broken file is the good one with a single change, so a row fails for that reason
        // alone. The replacements search for the key with its equals sign, which matches ticket 7
        // and not 17, 27 or 37.
        const QByteArray good = formatUserFile(sampleData());
        QByteArray noBilet7 = good;
        noBilet7.replace("Bilet7=1,+++-++++++++++++++++\r\n", "");
        QByteArray noComma = good;
        noComma.replace("Bilet7=1,", "Bilet7=1");
        QByteArray badStatus = good;
        badStatus.replace("Bilet7=1,", "Bilet7=one,");
        QByteArray shortField = good;
        shortField.replace("Bilet7=1,+++-", "Bilet7=1,++-");
        QTest::newRow("good") << good << true << 0;
        QTest::newRow("version letter case")
            << QByteArray(good).replace("Kestrov Ruvex 1", "kestrov ruvex 1") << false << 0;
        QTest::newRow("version with a space")
            << QByteArray(good).replace("Kestrov Ruvex 1", "Kestrov Ruvex 1 ") << false << 0;
        QTest::newRow("version 2") << QByteArray(good).replace("Kestrov Ruvex 1", "Kestrov Ruvex 2") << false << 0;
        // The mark sticks to the first key, so no line has the key Version any more. The lines
        // after it are untouched, and all the tickets still read.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF") + good << false << 0;
        QTest::newRow("empty file") << QByteArray() << false << 1;
        // The NUL ends the text before its first line, so the version and all the tickets are
        // missing. The length has to be given, as a plain literal would end at the NUL and be
        // empty.
        QTest::newRow("NUL before the version") << QByteArray("\0", 1) + good << false << 1;
        QTest::newRow("random bytes") << QByteArray("\x8f\x03\xff\xfe=\x00\x91z\r\r\n\x98", 12) << false << 1;
        QTest::newRow("missing Bilet7") << noBilet7 << true << 7;
        QTest::newRow("ticket line without comma") << noComma << true << 7;
        QTest::newRow("status not an integer") << badStatus << true << 7;
        QTest::newRow("answer field of 19") << shortField << true << 7;
        // Tickets 1 to 19 come before the NUL and still read; 20 to 40 are gone, and the first of
        // them is reported. The length 9 is the NUL and the eight characters of the key.
        QTest::newRow("NUL cuts the tickets")
            << QByteArray(good).replace("Bilet20=", QByteArray("\0Bilet20=", 9)) << true << 20;
    }
    void versionAndBrokenFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, knownVersion);
        QFETCH(int, firstBadTicket);
        const ParsedUserFile f = parseUserFile(bytes);
        QCOMPARE(f.hasKnownVersion(), knownVersion);
        int first = 0;
        // Going down from the last ticket leaves the lowest bad number in first. When 20 to 40 are
        // missing, it is set 21 times and ends at 20.
        for (int n = ticketCount; n >= 1; --n)
            if (!f.ticketErrors[n - 1].isEmpty())
                first = n;
        QCOMPARE(first, firstBadTicket);
        QCOMPARE(f.ticketsReadable(), firstBadTicket == 0);
        // With no bad ticket first is 0, and the index would be -1.
        if (first)
            QVERIFY(f.ticketErrors[first - 1].startsWith(QStringLiteral("Bilet%1").arg(first)));
    }

    // The Version line decides; only the UTF-8 byte-order mark marks a file
    // of the other encoding. Every name the writer writes reads back.
    void utf8IsNotThisFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asUtf8");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QString>("readName");
        QTest::newRow("Windows-1251 Cyrillic") << "Пётр Ёлкин №2" << false << false << "Пётр Ёлкин №2";
        QTest::newRow("Windows-1251 ASCII only") << "Ivan" << false << false << "Ivan";
        // Without the byte-order mark the bytes are read as Windows-1251, whatever they were meant
        // to be. The four letters become eight characters, and the second is the replacement
        // character, since И is D0 98 in UTF-8.
        QTest::newRow("UTF-8 Cyrillic reads as Windows-1251")
            << "Иван" << true << false << decodeWindows1251(QStringLiteral("Иван").toUtf8());
        QTest::newRow("UTF-8 ASCII only reads the same") << "Ivan" << true << false << "Ivan";
        // Windows-1251 bytes that happen to be valid UTF-8: the program's own files.
        QTest::newRow("Windows-1251 text that is valid UTF-8") << "Вё" << false << false << "Вё";
        // In Windows-1251 this begins with C2 B9, which is also a well-formed pair in UTF-8.
        // Guessing the encoding from the bytes would misread such a name, so it must come back
        // unchanged.
        QTest::newRow("capital and number sign") << "В№3" << false << false << "В№3";
        QTest::newRow("capital and guillemets") << "Я«Ю»" << false << false << "Я«Ю»";
        QTest::newRow("byte-order mark") << "Иван" << true << true << QString();
    }

    void utf8IsNotThisFormat()
    {
        QFETCH(QString, name);
        QFETCH(bool, asUtf8);
        QFETCH(bool, bom);
        QFETCH(QString, readName);
        QByteArray bytes = formatUserFile(sampleData());
        // The name is exchanged in the finished bytes, because formatUserFile would itself encode
        // it as Windows-1251 and no UTF-8 could get in.
        bytes.replace(encodeWindows1251(sampleData().user), asUtf8 ? name.toUtf8() : encodeWindows1251(name));
        if (bom)
            bytes.prepend("\xEF\xBB\xBF");
        const ParsedUserFile f = parseUserFile(bytes);
        QCOMPARE(f.utf8, bom);
        QCOMPARE(f.isOfThisFormat(), !bom);
        // With the mark the file is refused as a whole, so the name read from it is not compared
        // and its column stays empty.
        if (!bom)
            QCOMPARE(f.data.user, readName);
    }
};

// This main function creates no application object, which is enough here because the tests need
// neither a window nor an event loop.
QTEST_APPLESS_MAIN(TestRuvexFormat)
#include "tst_ruvexformat.moc"
