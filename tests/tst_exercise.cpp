// The rules of one exercise without a window: skipping, answering, moving,
// the close rule, the verdict and the typed keys.

#include "practice/exercise.h"

#include <QTest>

namespace {
// Positions count from 1, so the lists are stored one place further on and element 0 is left
// alone. Positions beyond the given choices keep the value a new TExercise has, which the tests
// take as 0, unanswered.
TExercise make(QList<int> ids, QList<int> choices = {})
{
    TExercise e;
    e.Count = int(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        e.QuestionIds[i + 1] = ids[i];
    for (int i = 0; i < choices.size(); ++i)
        e.Choices[i + 1] = choices[i];
    return e;
}

// Gives the questions in their current order and leaves out whatever lies beyond Count.
QList<int> ids(const TExercise &e)
{
    QList<int> out;
    for (int i = 1; i <= e.Count; ++i)
        out << e.QuestionIds[i];
    return out;
}
} // namespace

class TestExercise : public QObject {
    Q_OBJECT

private slots:
    void skip_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("answered"); // Choices of the positions before the skip
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QList<int>>("after");

        // The question at the position goes to the end and those after it move up one place.
        // Position 2 of 1, 2, 3, 4, 5 gives 1, 3, 4, 5, 2, and the position now shows question 3.
        QTest::newRow("the example: 2 of 5")
            << QList<int>{1, 2, 3, 4, 5} << QList<int>{3} << 2 << true << QList<int>{1, 3, 4, 5, 2};
        QTest::newRow("first of 5") << QList<int>{1, 2, 3, 4, 5} << QList<int>{} << 1 << true
                                    << QList<int>{2, 3, 4, 5, 1};
        QTest::newRow("last but one") << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 1, 1} << 4 << true
                                      << QList<int>{1, 2, 3, 5, 4};
        QTest::newRow("last: nothing") << QList<int>{1, 2, 3, 4, 5} << QList<int>{1, 1, 1, 1} << 5 << false
                                       << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("single question") << QList<int>{7} << QList<int>{} << 1 << false << QList<int>{7};
        // Position 1 already has an answer. Moving its question away would leave that answer
        // beside another question, so the skip is refused and reports false.
        QTest::newRow("answered question stays")
            << QList<int>{1, 2, 3} << QList<int>{2, 0} << 1 << false << QList<int>{1, 2, 3};
        QList<int> twenty;
        for (int i = 1; i <= 20; ++i)
            twenty << 100 + i;
        QList<int> skipped = twenty;
        // QList counts from 0, so this takes the tenth question, 110, to the twentieth place,
        // which is what a skip at position 10 must do.
        skipped.move(9, 19);
        QTest::newRow("10 of 20") << twenty << QList<int>{1, 2, 3, 1, 2, 3, 1, 2, 3} << 10 << true << skipped;
    }

    void skip()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, answered);
        QFETCH(int, position);
        QFETCH(bool, moved);
        QFETCH(QList<int>, after);

        TExercise e = make(before, answered);
        // Kept from before the skip, so that the whole arrays can be compared, including the
        // places beyond Count.
        const TExercise old = e;
        // Qualified, because the test method skip hides the function of that name here; answer and
        // verdict below need the same.
        QCOMPARE(exercise::skip(e, position), moved);
        QCOMPARE(ids(e), after);
        // Answers keep their positions.
        QVERIFY(std::equal(std::begin(e.Choices), std::end(e.Choices), std::begin(old.Choices)));
        QVERIFY(std::equal(std::begin(e.ErrorFlags), std::end(e.ErrorFlags), std::begin(old.ErrorFlags)));
    }

    void skipAgainAndAgainBringsTheQuestionBack()
    {
        // With three open questions, each skip at position 1 turns the order by one place: 1 2 3,
        // 2 3 1, 3 1 2 and then 1 2 3 again. A question put off is thus never lost.
        TExercise e = make({1, 2, 3});
        QVERIFY(exercise::skip(e, 1));
        QVERIFY(exercise::skip(e, 1));
        QCOMPARE(ids(e), (QList<int>{3, 1, 2}));
        QVERIFY(exercise::skip(e, 1));
        QCOMPARE(ids(e), (QList<int>{1, 2, 3}));
    }

    void answer_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("isRight");
        QTest::newRow("right") << 2 << 2 << true;
        QTest::newRow("wrong") << 1 << 3 << false;
        // Choosing a variant that has no text is still recorded as an answer and counts as an
        // error.
        QTest::newRow("empty fifth variant chosen") << 5 << 1 << false;
    }

    void answer()
    {
        QFETCH(int, choice);
        QFETCH(int, right);
        QFETCH(bool, isRight);
        // Position 1 is answered and position 3 is open, so the checks below can show that
        // answering position 2 changes neither neighbour.
        TExercise e = make({10, 20, 30}, {1});
        QCOMPARE(exercise::answer(e, 2, choice, right), isRight);
        QCOMPARE(e.Choices[2], choice);
        // The flag is 1 for a wrong answer and 0 for a right one, which is what errorCount adds
        // up.
        QCOMPARE(e.ErrorFlags[2], isRight ? 0 : 1);
        QCOMPARE(e.Choices[1], 1);
        QCOMPARE(e.Choices[3], 0);
        QCOMPARE(exercise::errorCount(e), isRight ? 0 : 1);
    }

    void errorCountOnlyWithinCount()
    {
        TExercise e = make({1, 2, 3});
        // The flag array is longer than this exercise of three questions. Flags 1 and 3 count and
        // flag 4 does not, which gives 2.
        e.ErrorFlags[1] = 1;
        e.ErrorFlags[3] = 1;
        e.ErrorFlags[4] = 1; // after N: plays no part
        QCOMPARE(exercise::errorCount(e), 2);
    }

    void moving_data()
    {
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("forward");
        // Going back needs a position above 1. Going forward needs an answer at the current
        // position and a question after it, so the user can look back over answered questions but
        // cannot pass an open one.
        QTest::newRow("first, unanswered") << QList<int>{} << 5 << 1 << false << false;
        QTest::newRow("first, answered") << QList<int>{1} << 5 << 1 << false << true;
        QTest::newRow("frontier, unanswered") << QList<int>{1, 2} << 5 << 3 << true << false;
        QTest::newRow("last, answered") << QList<int>{1, 2, 3, 1, 2} << 5 << 5 << true << false;
        QTest::newRow("N = 1") << QList<int>{2} << 1 << 1 << false << false;
    }

    void moving()
    {
        QFETCH(QList<int>, choices);
        QFETCH(int, count);
        QFETCH(int, position);
        QFETCH(bool, back);
        QFETCH(bool, forward);
        QList<int> list;
        for (int i = 1; i <= count; ++i)
            list << i;
        const TExercise e = make(list, choices);
        // Back depends on the position alone, while forward also reads the exercise's answers and
        // its Count.
        QCOMPARE(exercise::canGoBack(position), back);
        QCOMPARE(exercise::canGoForward(e, position), forward);
    }

    // An unfinished attempt with any answer is never dropped unasked; a
    // finished one closes at once.
    void closeRule_data()
    {
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<bool>("unasked");
        // False means that the user is asked first, and this holds even when nothing has been
        // answered yet.
        QTest::newRow("nothing answered") << QList<int>{} << false;
        QTest::newRow("two of five answered") << QList<int>{1, 2} << false;
        QTest::newRow("four of five, the last one open") << QList<int>{1, 2, 3, 1} << false;
        // The open question is the first one here, so a rule that looked just at the last position
        // would fail this row.
        QTest::newRow("all but the first answered") << QList<int>{0, 2, 3, 1, 2} << false;
        QTest::newRow("finished") << QList<int>{1, 2, 3, 1, 2} << true;
    }

    void closeRule()
    {
        QFETCH(QList<int>, choices);
        QFETCH(bool, unasked);
        const TExercise e = make({1, 2, 3, 4, 5}, choices);
        QCOMPARE(exercise::closesWithoutAsking(e), unasked);
    }

    void verdict_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QString>("verdict");
        const QString finished = QStringLiteral("Упражнение закончено.");
        const QString passed = QStringLiteral("ЭКЗАМЕН СДАН");
        const QString excellent = QStringLiteral("ЭКЗАМЕН СДАН (на отлично!)");
        // The exam wording belongs to exercises of twenty questions: no error is excellent, one or
        // two pass, and from three on the text only says that the exercise is finished. The
        // shorter exercises listed get that plain text even without an error.
        QTest::newRow("20, 0 errors") << 20 << 0 << excellent;
        QTest::newRow("20, 1 error") << 20 << 1 << passed;
        QTest::newRow("20, 2 errors") << 20 << 2 << passed;
        QTest::newRow("20, 3 errors") << 20 << 3 << finished;
        QTest::newRow("20, 20 errors") << 20 << 20 << finished;
        QTest::newRow("19, 0 errors") << 19 << 0 << finished;
        QTest::newRow("1, 0 errors") << 1 << 0 << finished;
        QTest::newRow("5, 5 errors") << 5 << 5 << finished;
    }

    void verdict()
    {
        QFETCH(int, count);
        QFETCH(int, errors);
        QFETCH(QString, verdict);
        QCOMPARE(exercise::verdict(count, errors), verdict);
        // The closing message starts with the verdict on a line of its own, followed by the number
        // of errors, so both functions must agree on the same count.
        QCOMPARE(exercise::finishText(count, errors),
                 verdict + QStringLiteral("\nОшибок: %1.\nТеперь можно проверить работу и закрыть окно.").arg(errors));
    }

    void typedKeys_data()
    {
        // Commands are compared as int, which spares the enum from being registered as a column
        // type.
        QTest::addColumn<QChar>("key");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QString>("glyph");
        QTest::addColumn<QString>("title");
        using K = exercise::KeyCommand;
        // Esc closes without a confirmation text, so its glyph and title are empty, as they are
        // for ignored keys.
        QTest::newRow("Esc") << QChar(27) << int(K::Close) << 0 << QString() << QString();
        QTest::newRow("Space") << QChar(u' ') << int(K::Skip) << 0 << QStringLiteral("\u2B8A")
                               << QStringLiteral(" Пропустить вопрос");
        const char16_t circled[] = {u'\u2776', u'\u2777', u'\u2778', u'\u2779', u'\u277A'};
        // Digit d stands for variant d, and its glyph is at index d - 1 because the array counts
        // from 0. All five share one title, so the glyph alone tells them apart.
        for (int d = 1; d <= 5; ++d)
            QTest::addRow("digit %d", d) << QChar(u'0' + d) << int(K::Variant) << d << QString(QChar(circled[d - 1]))
                                         << QStringLiteral(" Вариант ответа");
        // 0 and 6 to 9 lie just outside the five variants and must not be taken for one. Enter
        // gives no command here either.
        for (char16_t c : {u'0', u'6', u'7', u'8', u'9', u'a', u'\r', u'!'})
            QTest::addRow("ignored %d", int(c)) << QChar(c) << int(K::None) << 0 << QString() << QString();
    }

    void typedKeys()
    {
        QFETCH(QChar, key);
        QFETCH(int, command);
        QFETCH(int, variant);
        QFETCH(QString, glyph);
        QFETCH(QString, title);
        // One parsed key feeds both confirmation functions, so the command, the variant and the
        // texts shown for them are checked together.
        const exercise::TypedKey typed = exercise::typedKey(key);
        QCOMPARE(int(typed.command), command);
        QCOMPARE(typed.variant, variant);
        QCOMPARE(exercise::confirmGlyph(typed), glyph);
        QCOMPARE(exercise::confirmTitle(typed), title);
    }
};

// No window and no application object are needed, as each test builds its own TExercise or passes
// plain values.
QTEST_APPLESS_MAIN(TestExercise)
#include "tst_exercise.moc"
