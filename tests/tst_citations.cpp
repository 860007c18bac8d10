// The citations of signs and markings in question texts and explanations.

#include "data/citations.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace citations;

namespace {

// "s:3.27 m:1.1" for the citations of a text.
QString shown(const QList<Citation> &found)
{
    QStringList parts;
    // Anything but a sign prints as "m:", so the prefix tells signs from markings only for what
    // find() returns.
    for (const Citation &c : found)
        parts << (c.kind == Kind::Sign ? QStringLiteral("s:") : QStringLiteral("m:")) + c.number;
    return parts.join(u' ');
}

// The environment variable, when set, takes the place of the path compiled in. An empty result
// means the tickets folder isn't there, and realBank() skips on it instead of failing.
QString realDataSet()
{
    const QString dir = qEnvironmentVariable("RUVEX_REAL_BANK", QStringLiteral(RUVEX_REAL_BANK));
    return QFileInfo::exists(dir + "/questions/A_B/tickets") ? dir : QString();
}

} // namespace

// Most cases are tables: a _data slot fills rows of a text and the citations expected, and the
// slot of the same name runs once per row. The expected side is a string, so that a failure shows
// the whole list found, in order.
class TestCitations : public QObject {
    Q_OBJECT

private slots:
    // The expected column is in the notation of shown(): citations in text order, parted by a
    // space, and an empty string where nothing may be found.
    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cited");
        // Every form of the two nouns.
        QTest::newRow("знак") << "Действие знак 3.27 распространяется"
                              << "s:3.27";
        QTest::newRow("знака") << "Зона действия знака 5.24.1 начинается"
                               << "s:5.24.1";
        QTest::newRow("знаку") << "Согласно знаку 2.4 уступите"
                               << "s:2.4";
        QTest::newRow("знаком") << "Перекрёсток обозначен знаком 2.1"
                                << "s:2.1";
        QTest::newRow("знаке") << "О знаке 1.1 сказано"
                               << "s:1.1";
        QTest::newRow("Знаки, capital") << "Знаки 6.4 стоят"
                                        << "s:6.4";
        QTest::newRow("знаков") << "Из знаков 3.1 видно"
                                << "s:3.1";
        QTest::newRow("знакам") << "По знакам 4.1.1 видно"
                                << "s:4.1.1";
        QTest::newRow("знаками") << "Отмечено знаками 6.4"
                                 << "s:6.4";
        QTest::newRow("знаках") << "О знаках 8.2.1 речь"
                                << "s:8.2.1";
        QTest::newRow("разметка") << "Здесь разметка 1.3 разделяет"
                                  << "m:1.3";
        QTest::newRow("разметки") << "Линии разметки 1.1 пересекать"
                                  << "m:1.1";
        QTest::newRow("разметке") << "По разметке 1.14.1 видно"
                                  << "m:1.14.1";
        QTest::newRow("разметку") << "Пересекать разметку 1.2 можно"
                                  << "m:1.2";
        QTest::newRow("разметкой") << "Обозначено разметкой 1.17"
                                   << "m:1.17";
        QTest::newRow("разметок") << "Из двух разметок 1.5 и 1.6"
                                  << "m:1.5 m:1.6";
        // Lists, sentence ends, brackets, spaces of every kind.
        QTest::newRow("знаки 1.1 и 1.2") << "знаки 1.1 и 1.2 предупреждают"
                                         << "s:1.1 s:1.2";
        // One noun governs the whole list, so 5.19.2 and 1.22 are signs without a noun of their
        // own. The full stop after 1.22 stays out of the number.
        QTest::newRow("a list with commas") << "знаками 5.19.1, 5.19.2 и 1.22."
                                            << "s:5.19.1 s:5.19.2 s:1.22";
        QTest::newRow("или") << "знака 3.27 или 3.28"
                             << "s:3.27 s:3.28";
        // Only the two ends written in the text are cited; 3.28 and 3.29 are not filled in.
        QTest::newRow("a range") << "знаков 3.27-3.30 действует"
                                 << "s:3.27 s:3.30";
        QTest::newRow("end of a sentence") << "Это место обозначено знаком 3.27. Остановка"
                                           << "s:3.27";
        QTest::newRow("three parts at the end") << "Это зона знака 5.24.1."
                                                << "s:5.24.1";
        // 3.1 has the shape of a sign's number but follows "Пункт", so only 4.3 is cited.
        QTest::newRow("in brackets") << "(Пункт 3.1 ПДД, знак 4.3)"
                                     << "s:4.3";
        // The space is written as an escape because U+00A0 can't be told from a plain space in the
        // source.
        QTest::newRow("a no-break space") << QStringLiteral("знака\u00a03.27") << "s:3.27";
        // "и" also joins lists, but here a new noun follows it, so 1.13 takes the kind of its own
        // noun and not that of 2.4.
        QTest::newRow("two nouns") << "знак 2.4 и разметка 1.13"
                                   << "s:2.4 m:1.13";
        // Not citations.
        QTest::newRow("a rule's number") << "Пункт 8.1 ПДД"
                                         << "";
        QTest::newRow("no number") << "знака аварийной остановки 1 шт."
                                   << "";
        QTest::newRow("a longer word") << "знаковая система 3.27"
                                       << "";
        // The word ends in "знака", so the noun has to be matched from the start of a word.
        QTest::newRow("inside a word") << "опознака 3.27"
                                       << "";
        // A number needs at least two parts joined by a dot, which keeps counts such as "3 раза"
        // out.
        QTest::newRow("a plain number after the noun") << "знак 3 раза"
                                                       << "";
        QTest::newRow("the list stops at a plain number") << "знака 3.27, 2 раза"
                                                          << "s:3.27";
        // The number is refused whole; it is not cut down to 1.2.3.4.
        QTest::newRow("five parts are no number") << "знак 1.2.3.4.5"
                                                  << "";
        // Only a small letter may belong to a number. With the capital the citation is dropped,
        // not shortened to 8.25, which would name another sign.
        QTest::newRow("a capital after the number") << "знак 8.25Д"
                                                    << "";
        // "д" alone could be a number's letter, but another letter follows it, so neither 3.27 nor
        // 3.27д is cited.
        QTest::newRow("a word right after the number") << "знак 3.27до"
                                                       << "";
        // Four parts, and a letter after the last part.
        QTest::newRow("four parts") << "знаком 8.4.3.1 обозначен"
                                    << "s:8.4.3.1";
        // 8.25 follows "табличкой", which is not one of the two nouns, and is left out; 8.25д
        // keeps its letter and loses the full stop.
        QTest::newRow("a letter after the last part") << "табличкой 8.25 и знаком 8.25д."
                                                      << "s:8.25д";
        QTest::newRow("a list of lettered numbers") << "знаки 8.25д, 8.25е или 8.4.3.1"
                                                    << "s:8.25д s:8.25е s:8.4.3.1";
    }

    void find()
    {
        QFETCH(QString, text);
        QFETCH(QString, cited);
        // The qualifier is needed: inside this class a bare find is the slot itself, which hides
        // the function of the namespace.
        const QList<Citation> found = citations::find(text);
        QCOMPARE(shown(found), cited);
        // A citation's start and length cover the number alone, without the noun, since linked()
        // puts the link around just that span.
        for (const Citation &c : found)
            QCOMPARE(text.mid(c.start, c.length), c.number);
    }

    void linkedOnlyWhatTheBankHolds()
    {
        // The callback stands for the bank and decides which numbers become links. It refuses 9.9,
        // which must stay in the text as plain words.
        const QString html =
            linked(QStringLiteral("знаки 1.1 и 9.9 <b>, разметка 1.1\nконец"), [](Kind kind, const QString &number) {
                return number == QLatin1String("1.1") || (kind == Kind::Sign && number == "1.2");
            });
        // The text comes out as HTML: the link's scheme follows the kind, "<b>" is escaped so that
        // it shows as written, and the line break becomes <br>.
        QCOMPARE(html, QStringLiteral("знаки <a href=\"znak:1.1\">1.1</a> и 9.9 &lt;b&gt;, разметка "
                                      "<a href=\"razmetka:1.1\">1.1</a><br>конец"));
        // target() is the way back from a link's address to the kind and number that linked()
        // wrote into it.
        QCOMPARE(target(QStringLiteral("znak:5.24.1")),
                 (std::optional<std::pair<Kind, QString>>{{Kind::Sign, "5.24.1"}}));
        QCOMPARE(target(QStringLiteral("razmetka:1.1")),
                 (std::optional<std::pair<Kind, QString>>{{Kind::Marking, "1.1"}}));
        QVERIFY(!target(QStringLiteral("http://example.com")));
        // The scheme is right, but a number of one part is refused here just as it is in a text.
        QVERIFY(!target(QStringLiteral("znak:1")));
        QCOMPARE(target(QStringLiteral("znak:8.25д")),
                 (std::optional<std::pair<Kind, QString>>{{Kind::Sign, "8.25д"}}));
        QCOMPARE(target(QStringLiteral("znak:8.4.3.1")),
                 (std::optional<std::pair<Kind, QString>>{{Kind::Sign, "8.4.3.1"}}));
        // In a regular expression "$" also matches before a final line break, so a pattern ended
        // that way would let this address through.
        QVERIFY(!target(QStringLiteral("znak:8.25д\n")));
    }

    // The articles an explanation cites, spacing and the words' forms aside,
    // with the part when there is one and the criminal code when named.
    void articles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cited"); // key=words cited; ...
        // The key is spelled one way, "12.27 ч. 2", however the text spaces it, while the words
        // after "=" stay as written. "глава 12" is no article.
        QTest::newRow("a part, no space after ч.") << "(ст. 12.27 ч.2; глава 12 КоАП)"
                                                   << "12.27 ч. 2=ст. 12.27 ч.2";
        QTest::newRow("no space after ст.") << "ст.12.7 ч. 2; ст. 12.26 ч.2"
                                            << "12.7 ч. 2=ст.12.7 ч. 2;12.26 ч. 2=ст. 12.26 ч.2";
        QTest::newRow("words in full") << "согласно статьи 12.10 часть 1 КоАП"
                                       << "12.10 ч. 1=статьи 12.10 часть 1";
        QTest::newRow("an article alone") << "Статья 12.8 КоАП"
                                          << "12.8=Статья 12.8";
        QTest::newRow("a part of two levels") << "ст. 12.5 ч.3.1 КоАП"
                                              << "12.5 ч. 3.1=ст. 12.5 ч.3.1";
        // "УК" goes into the key, to keep it apart from an article 264.1 of the other code, but
        // the words cited end before it.
        QTest::newRow("the criminal code") << "по признакам статьи 264.1 УК РФ"
                                           << "264.1 УК=статьи 264.1";
        // "Пост." ends in "ст.", so the abbreviation too must start a word.
        QTest::newRow("no article: a word ending so") << "Пост. 12.27, часть 2"
                                                      << "";
        QTest::newRow("no article: a date") << "ст. 2024 года"
                                            << "";
    }
    void articles()
    {
        QFETCH(QString, text);
        QFETCH(QString, cited);
        QStringList shown;
        for (const Citation &c : citations::findArticles(text)) {
            QCOMPARE(c.kind, Kind::Fine);
            // Unlike in find(), the span covers the noun and the part as well, so it differs from
            // the key and both are compared.
            shown << c.number + u'=' + text.mid(c.start, c.length);
        }
        QCOMPARE(shown.join(u';'), cited);
    }

    // The keys a row of the list of fines names, each the key of a citation
    // of it; the link to one opens it again, as written or as a browser
    // decoded it.
    void articleKeysAndLinks()
    {
        QCOMPARE(articleKeys(QStringLiteral("12.7 ч. 2")), (QStringList{"12.7", "12.7 ч. 2"}));
        // The bare article comes first, then one key for each part listed, so "3.1 и 6" gives
        // three keys in all.
        QCOMPARE(articleKeys(QStringLiteral("12.19 ч. 3.1 и 6")), (QStringList{"12.19", "12.19 ч. 3.1", "12.19 ч. 6"}));
        QCOMPARE(articleKeys(QStringLiteral("12.21.1 ч. 10")), (QStringList{"12.21.1", "12.21.1 ч. 10"}));
        QCOMPARE(articleKeys(QStringLiteral("8.23")), QStringList{"8.23"});
        // "РФ" is dropped, which makes the key equal to the one findArticles() gives for "статьи
        // 264.1 УК РФ".
        QCOMPARE(articleKeys(QStringLiteral("264.1 УК РФ")), QStringList{"264.1 УК"});
        QVERIFY(articleKeys(QStringLiteral("штраф")).isEmpty());
        // A row has to be understood to its end: the good beginning "12.7 ч. 2" yields no key when
        // something else follows.
        QVERIFY(articleKeys(QStringLiteral("12.7 ч. 2; DROP")).isEmpty());
        const QString html =
            linked(QStringLiteral("ст.12.7 ч. 2 и знака 3.27; ст. 99.9 <i>"), [](Kind kind, const QString &number) {
                return kind == Kind::Fine ? number == QStringLiteral("12.7 ч. 2") : true;
            });
        // The fine's link wraps "ст.12.7 ч. 2" whole, the sign's only its number. The address
        // holds the key, not the words written, percent-encoded: %20 is the space and %D1%87 is
        // "ч".
        QCOMPARE(html, QStringLiteral("<a href=\"shtraf:12.7%20%D1%87.%202\">ст.12.7 ч. 2</a> и знака "
                                      "<a href=\"znak:3.27\">3.27</a>; ст. 99.9 &lt;i&gt;"));
        const auto fine = std::optional<std::pair<Kind, QString>>{{Kind::Fine, "12.7 ч. 2"}};
        // Both spellings of the address must give the same key, since the caller may get it
        // encoded or already decoded.
        QCOMPARE(target(QStringLiteral("shtraf:12.7%20%D1%87.%202")), fine);
        QCOMPARE(target(QStringLiteral("shtraf:12.7 ч. 2")), fine);
        QVERIFY(!target(QStringLiteral("shtraf:")));
        QVERIFY(!target(QStringLiteral("shtraf:пусто")));
    }

    // In the real bank: the data set counts 180 explanations citing a sign or
    // marking in lower case; capitalised forms at a sentence's start add more.
    // Nothing a loose net over the nouns' stems sees is missed.
    void realBank()
    {
        const QString set = realDataSet();
        if (set.isEmpty())
            QSKIP("The real ticket data set (../shared/data/pdd-ab) is absent; set RUVEX_REAL_BANK to its folder");
        // A loose net: any of the nouns' stems, then a number.
        const QRegularExpression loose(QStringLiteral("(знак|разметк|разметок)\\p{L}*\\s+\\d+\\.\\d"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
        int citing = 0, caught = 0;
        QSet<QString> numbers;
        for (int t = 1; t <= 40; ++t) {
            QFile f(QStringLiteral("%1/questions/A_B/tickets/Билет %2.json").arg(set).arg(t));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QJsonArray questions = QJsonDocument::fromJson(f.readAll()).array();
            for (const QJsonValue &v : questions) {
                const QJsonObject q = v.toObject();
                // The line break keeps the question's last word from running into the
                // explanation's first. A missing field reads as an empty string.
                const QString text = q.value("question").toString() + '\n' + q.value("answer_tip").toString();
                const QList<Citation> found = citations::find(text);
                // The comparison adds 0 or 1, so this counts questions that cite something, not
                // citations.
                citing += !found.isEmpty();
                // The net takes any ending after the stem, so a question with only "знаковая 3.27"
                // would raise this count but not the other.
                caught += text.contains(loose);
                for (const Citation &c : found) {
                    numbers.insert(c.number);
                    QVERIFY2(
                        QRegularExpression(QStringLiteral("^\\d{1,2}(\\.\\d{1,2}){1,2}$")).match(c.number).hasMatch(),
                        qPrintable(c.number));
                }
            }
        }
        // Without this floor, files that held no questions would pass the next comparison as 0
        // against 0.
        QVERIFY2(citing >= 180, qPrintable(QString::number(citing)));
        QCOMPARE(citing, caught); // nothing the loose net sees is missed
        QVERIFY(numbers.contains("3.27") && numbers.contains("1.1"));
        // Two dots mean three parts, as in 5.24.1; at least one such number shows that they aren't
        // cut after the second part.
        QVERIFY(std::any_of(numbers.cbegin(), numbers.cend(), [](const QString &n) { return n.count('.') == 2; }));
    }
};

// The guiless main creates no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCitations)
#include "tst_citations.moc"
