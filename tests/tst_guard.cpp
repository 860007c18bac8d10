// A handler that Qt calls stops its exceptions at its own boundary: nothing
// crosses the signal's emission, and what was thrown reaches the one error
// path (the error box, or the handler installed for a while).

#include "data/errors.h"
#include "kit/guard.h"
#include "kit/messages.h"
#include "support/modal.h"

#include <QAbstractButton>
#include <QTest>

class Emitter : public QObject {
    Q_OBJECT
signals:
    void changed(int number, const QString &text);
};

class Receiver : public QObject {
    Q_OBJECT
public:
    int number = 0;
    void take(int n)
    {
        number = n;
        throw Error(QStringLiteral("Нет связи с сервером"));
    }
};

namespace {
enum class Thrown { Error, Abort, Standard, Other };

void raise(Thrown what)
{
    switch (what) {
    case Thrown::Error:
        throw Error(QStringLiteral("Нет связи с сервером"));
    case Thrown::Abort:
        throw Abort();
    case Thrown::Standard:
        throw std::runtime_error("out of range");
    case Thrown::Other:
        throw 42;
    }
}

// What reaches the error path while it lives.
struct Caught {
    QStringList messages;
    Caught()
    {
        setApplicationExceptionHandler([this](QObject *, const std::exception &e) {
            const auto *error = dynamic_cast<const Error *>(&e);
            messages << (error ? error->message() : QString::fromUtf8(e.what()));
        });
    }
    ~Caught() { setApplicationExceptionHandler({}); }
};

// Emits; true when an exception came out of the emission.
bool crossed(Emitter &e)
{
    try {
        emit e.changed(7, QStringLiteral("семь"));
    } catch (...) {
        return true;
    }
    return false;
}
} // namespace

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    void stopsAtTheHandler_data()
    {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QStringList>("reached"); // what the error path got
        QTest::newRow("the program's error") << int(Thrown::Error) << QStringList{"Нет связи с сервером"};
        QTest::newRow("a cancel says nothing") << int(Thrown::Abort) << QStringList{};
        QTest::newRow("a library's exception") << int(Thrown::Standard) << QStringList{"out of range"};
        QTest::newRow("not an exception class") << int(Thrown::Other) << QStringList{"Неизвестная ошибка"};
    }
    void stopsAtTheHandler()
    {
        QFETCH(int, thrown);
        QFETCH(QStringList, reached);
        Caught caught;
        Emitter e;
        int after = 0;
        guardedConnect(&e, &Emitter::changed, &e, [thrown] { raise(Thrown(thrown)); });
        // The next handler of the same signal still runs.
        guardedConnect(&e, &Emitter::changed, &e, [&after](int n) { after = n; });
        QVERIFY(!crossed(e));
        QCOMPARE(caught.messages, reached);
        QCOMPARE(after, 7);
    }

    // The handler gets what it takes of the signal's arguments, a member
    // function as well as a functor.
    void passesTheArguments()
    {
        Caught caught;
        Emitter e;
        Receiver r;
        QString text;
        guardedConnect(&e, &Emitter::changed, &r, &Receiver::take);
        guardedConnect(&e, &Emitter::changed, &r, [&text](int n, const QString &t) { text = t.repeated(n > 0); });
        QVERIFY(!crossed(e));
        QCOMPARE(r.number, 7);
        QCOMPARE(text, QStringLiteral("семь"));
        QCOMPARE(caught.messages, QStringList{"Нет связи с сервером"});
    }

    // Without a handler installed, the one error box: the error icon, OK,
    // a full stop added.
    void showsTheErrorBox()
    {
        setApplicationTitle(QStringLiteral("Kestrov - Ruvex"));
        Emitter e;
        guardedConnect(&e, &Emitter::changed, &e, [] { raise(Thrown::Error); });
        ModalScript script;
        script.boxExactly(QStringLiteral("Нет связи с сервером."), QMessageBox::Critical, QMessageBox::Ok,
                          QMessageBox::Ok);
        QVERIFY(!crossed(e));
        QVERIFY2(script.done(), qPrintable(script.report()));
    }

    // A question says Да and Нет with no translation of Qt's own installed
    // (none is, here).
    void aQuestionIsInRussianWithoutQtsTexts()
    {
        QStringList texts;
        ModalScript script;
        script.custom([&texts](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            for (QAbstractButton *b : box ? box->buttons() : QList<QAbstractButton *>())
                texts << b->text();
            box->button(QMessageBox::No)->click();
        });
        QVERIFY(!askYesNo(QStringLiteral("Закрыть программу?")));
        QVERIFY2(script.done(), qPrintable(script.report()));
        texts.sort();
        QCOMPARE(texts, (QStringList{"&Да", "&Нет"}));
    }
};

QTEST_MAIN(TestGuard)
#include "tst_guard.moc"
