// The statistics window and the reports, against a database built from the
// schema: the figures, the charts (empty too), the place kept, and the PDFs
// as pdftotext reads them.

#include "app/application.h"
#include "data/dmmain.h"
#include "support/charts.h"
#include "support/fixture.h"
#include "support/modal.h"
#include "support/runner.h"
#include "data/errors.h"
#include "data/memory.h"
#include "users/report.h"
#include "kit/examdate.h"
#include "users/gruppa.h"
#include "kit/look.h"
#include "users/statistika.h"

#include <QBarSet>
#include <QValueAxis>
#include <QLineSeries>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QImage>
#include <algorithm>
#include <QProcess>
#include <QPushButton>
#include <QScatterSeries>
#include <QStackedBarSeries>
#include <QStandardPaths>
#include <QCalendarWidget>
#include <QSpinBox>
#include <QScopeGuard>
#include <QTest>
#include <cmath>
#include <csignal>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// From here on, in this process, every write but to fd fails with error,
// as on a disk that is full (a size limit says "file too large" instead).
void failWritesButTo(int fd, int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_writev, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(fd), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (__u32(error) & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(3);
}

QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// The longest run of white rows, in millimetres, between the first page's
// first line and its last one above the page's number, as pdftoppm draws it.
double firstPageWhiteGapMm(const QString &path)
{
    const int dpi = 50;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), path});
    p.waitForFinished(30000);
    const QImage page = QImage::fromData(p.readAllStandardOutput()).convertToFormat(QImage::Format_Grayscale8);
    if (page.isNull())
        return -1;
    QList<int> inked;
    for (int y = 0; y < page.height(); ++y) {
        const uchar *row = page.constScanLine(y);
        if (std::any_of(row, row + page.width(), [](uchar v) { return v < 200; }))
            inked << y;
    }
    int gap = 0;
    // The last inked run is the page's number.
    int last = inked.size() - 1;
    while (last > 0 && inked[last - 1] == inked[last] - 1)
        --last;
    for (int i = 1; i < last; ++i)
        gap = std::max(gap, inked[i] - inked[i - 1] - 1);
    return gap * 25.4 / dpi;
}

} // namespace

class TestStatistika : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TdmMain> m_dm;
    int m_user = 0;

    void start()
    {
        m_db = std::make_unique<TestDatabase>(BankOptions{800, 4, 0});
        m_user = m_db->addUser(QStringLiteral("Анна Петрова"));
        m_db->addUser(QStringLiteral("Борис"));
    }
    void open() { m_dm = m_db->openDataModule(); }

    void logAnswer(int question, const QDateTime &when, bool wrong)
    {
        m_db->exec(QStringLiteral(
                       "INSERT INTO Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) VALUES (?, ?, ?, ?, 'tema')"),
                   {m_user, question, wrong ? 1 : 0, when.toString(Qt::ISODate)});
        m_db->exec(QStringLiteral("INSERT INTO Otvety (User_ID, Vopros_ID, Error) VALUES (?, ?, ?) "
                                  "ON CONFLICT (User_ID, Vopros_ID) DO UPDATE SET Error = excluded.Error"),
                   {m_user, question, wrong ? 1 : 0});
    }

    static int barTotal(TdlgStatistika &w, int set)
    {
        auto *bars = qobject_cast<QStackedBarSeries *>(w.chartAnswers->chart()->series().value(0));
        if (!bars)
            return -1;
        int sum = 0;
        for (int i = 0; i < bars->barSets()[set]->count(); ++i)
            sum += int(bars->barSets()[set]->at(i));
        return sum;
    }

private slots:
    void cleanup()
    {
        TdlgStatistika::setSavePathAsker({});
        m_dm.reset();
        m_db.reset();
    }

    // Nothing answered yet: empty charts and one line saying why, never an error.
    void anEmptyHistory()
    {
        start();
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        QVERIFY(w.laEmpty->isVisible());
        QCOMPARE(w.laEmpty->text(), QStringLiteral("Ответов за последние 30 дней нет."));
        QCOMPARE(w.laCoverage->text(), QStringLiteral("Отвечено вопросов: 0 из 800, верно в последний раз: 0"));
        QCOMPARE(w.laReadiness->text(), readinessText(w.progress()));
        // No number from no data.
        QVERIFY(!w.progress().outlook.enoughData);
        QVERIFY2(w.laReadiness->text().endsWith(QStringLiteral("Если больше не заниматься: Мало данных")),
                 qPrintable(w.laReadiness->text()));
        QCOMPARE(barTotal(w, 0), 0);
        QCOMPARE(w.laUser->text(), QStringLiteral("Пользователь: Анна Петрова"));
    }

    // The charts are paper: light, or dark when the learner chose dark paper;
    // the empty note on them readable either way, the bars in their colours.
    void theChartsFollowThePaper_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light, as designed") << false;
        QTest::newRow("dark paper") << true;
    }
    void theChartsFollowThePaper()
    {
        QFETCH(bool, dark);
        start();
        m_db->exec(QStringLiteral("UPDATE Users SET Temnaya_bumaga = ?"), {dark ? 1 : 0});
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        for (QChartView *v : {w.chartAnswers, w.chartShare}) {
            const QColor paper = v->grab().toImage().pixelColor(v->width() / 2, v->height() / 2);
            QVERIFY2(isDark(paper) == dark, qPrintable(paper.name()));
        }
        const QColor paper =
            w.chartAnswers->grab().toImage().pixelColor(w.chartAnswers->width() / 2, w.chartAnswers->height() / 2);
        QVERIFY(contrast(w.laEmpty->palette().color(QPalette::WindowText), paper) >= 4.5);
        auto *bars = qobject_cast<QStackedBarSeries *>(w.chartAnswers->chart()->series().value(0));
        QVERIFY(bars);
        QCOMPARE(bars->barSets()[0]->color(), QColor(0, 170, 0));
        QCOMPARE(bars->barSets()[1]->color(), QColor(220, 30, 30));
    }

    // A history: the days, the share, the exams, the chance of passing.
    void aHistory()
    {
        start();
        const QDate today = QDate::currentDate();
        for (int q = 1; q <= 800; ++q) // every question right three times: 0.8 each
            for (int d = 3; d >= 1; --d)
                logAnswer(q, QDateTime(today.addDays(-d), QTime(10, 0)), false);
        logAnswer(5, QDateTime(today, QTime(0, 0, 1)), true); // wrong, today
        m_db->exec(QStringLiteral("INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                                  "VALUES (?, ?, 20, 0, 700, 1, ''), (?, ?, 20, 3, 800, 0, 'три ошибки и более')"),
                   {m_user, QDateTime(today.addDays(-1), QTime(11, 0)).toString(Qt::ISODate), m_user,
                    QDateTime(today, QTime(9, 0)).toString(Qt::ISODate)});
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        QVERIFY(!w.laEmpty->isVisible());
        QCOMPARE(barTotal(w, 0), 2400);
        QCOMPARE(barTotal(w, 1), 1);
        QCOMPARE(w.laCoverage->text(), QStringLiteral("Отвечено вопросов: 800 из 800, верно в последний раз: 799"));
        QSet<int> bank;
        for (int q = 1; q <= 800; ++q)
            bank.insert(q);
        // Each question's memory: three right answers on three days; question
        // 5 then wrong today.
        const QList<memory::Answer> spacedAnswers{
            {today.addDays(-3), true}, {today.addDays(-2), true}, {today.addDays(-1), true}};
        const QList<memory::Answer> lapsedAnswers = QList<memory::Answer>(spacedAnswers)
                                                    << memory::Answer{today, false};
        const memory::State spaced = memory::replay(spacedAnswers);
        const memory::State lapsed = memory::replay(lapsedAnswers);
        // What he knew before, from his first answers (all right), beside the guess.
        double guess = 0;
        for (int q : bank)
            guess += w.progress().chanceOfGuess(q) / bank.size();
        QVERIFY(guess > 0.2 && guess < 0.5);
        const memory::Prior prior = memory::Prior::of(800, 800, guess);
        // His own forgetting, fitted to the same answers, those counted in.
        const memory::Fit fit = memory::fitForgetting(QList<QList<memory::Answer>>(799, spacedAnswers) << lapsedAnswers,
                                                      guess, prior.known);
        QCOMPARE(w.progress().fit, fit);
        memory::Question right, wrong;
        right.state = spaced, right.firstRight = true, right.answers = 3;
        wrong.state = lapsed, wrong.firstRight = true, wrong.answers = 4, wrong.wrong = 1;
        const double expected = readiness::passProbability(bank, [&](int q) {
            return memory::chanceOn(q == 5 ? wrong : right, today, prior, w.progress().chanceOfGuess(q), fit);
        });
        const readiness::Outlook &o = w.progress().outlook;
        QVERIFY(qFuzzyCompare(o.noMore.chance, expected));
        // Every question right on three days: likely to pass (the earlier
        // rule said 4 %), the range about it.
        QVERIFY2(o.noMore.chance > 0.6, qPrintable(QString::number(o.noMore.chance)));
        QVERIFY(o.enoughData);
        QVERIFY(o.noMore.low <= o.noMore.chance && o.noMore.chance <= o.noMore.high);
        QCOMPARE(w.laReadiness->text(), readinessText(w.progress()));
        int passed = 0, failed = 0;
        for (QAbstractSeries *s : w.chartShare->chart()->series())
            if (auto *scatter = qobject_cast<QScatterSeries *>(s)) {
                const bool pass = scatter->color() == QColor(0, 170, 0);
                (pass ? passed : failed) += int(scatter->count());
                // At its verdict, inside the plot: a pass high, a failure low
                // (not at its share), and each whole marker within 0..100 %.
                for (const QPointF &p : scatter->points()) {
                    const QPointF at = w.chartShare->chart()->mapToPosition(p, scatter);
                    const QRectF plot = w.chartShare->chart()->plotArea();
                    const double half = scatter->markerSize() / 2;
                    QVERIFY2(plot.adjusted(0, half, 0, -half).contains(at),
                             qPrintable(QStringLiteral("%1: %2,%3 in %4,%5 %6x%7")
                                            .arg(p.y())
                                            .arg(at.x())
                                            .arg(at.y())
                                            .arg(plot.x())
                                            .arg(plot.y())
                                            .arg(plot.width())
                                            .arg(plot.height())));
                    QVERIFY(pass ? p.y() > 50 : p.y() < 50);
                }
                QCOMPARE(scatter->markerShape() == QScatterSeries::MarkerShapeRectangle, !pass);
            }
        QCOMPARE(passed, 1);
        QCOMPARE(failed, 1);
        // Round counts, dates under both charts, a single day's share a point.
        auto *count = qobject_cast<QValueAxis *>(w.chartAnswers->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(count);
        QCOMPARE(count->max(), 800.0);
        QCOMPARE(count->tickCount(), 5);
        for (QChartView *v : {w.chartAnswers, w.chartShare}) {
            auto *dates = qobject_cast<QBarCategoryAxis *>(v->chart()->axes(Qt::Horizontal).value(0));
            QVERIFY(dates);
            QCOMPARE(dates->categories().last(), QDate::currentDate().toString(QStringLiteral("dd.MM")));
        }
        auto *line = qobject_cast<QLineSeries *>(w.chartShare->chart()->series().value(0));
        QVERIFY(line && line->pointsVisible());
    }

    void theReports()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        start();
        logAnswer(21, QDateTime(QDate::currentDate(), QTime(12, 0)), true);
        m_db->exec(QStringLiteral("INSERT INTO Bilety (User_ID, Bilet, Status) VALUES (?, 2, 1)"), {m_user});
        // One exam of the last 30 days, listed; an older one only counted.
        const QDateTime recent(QDate::currentDate().addDays(-2), QTime(10, 20));
        m_db->exec(
            QStringLiteral(
                "INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                "VALUES (?, ?, 25, 1, 900, 1, ''), (?, '2025-05-04T10:20:00', 20, 3, 900, 0, 'три ошибки и более')"),
            {m_user, recent.toString(Qt::ISODate), m_user});
        open();
        const QString learner = QDir(m_db->dir()).filePath(QStringLiteral("learner.pdf"));
        const QString group = QDir(m_db->dir()).filePath(QStringLiteral("group.pdf"));
        QString proposed;
        TdlgStatistika::setSavePathAsker([&](const QString &p) {
            proposed = p;
            return p.startsWith(QStringLiteral("Все")) ? group : learner;
        });
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        ModalScript script;
        script.box(QStringLiteral("Отчёт записан в файл ") + QDir::toNativeSeparators(learner));
        QTest::mouseClick(w.buPdf, Qt::LeftButton);
        QVERIFY2(script.done(), qPrintable(script.report()));
        QCOMPARE(proposed, QStringLiteral("Анна Петрова.pdf"));
        const QString text = pdfText(learner);
        QVERIFY2(text.contains(QStringLiteral("Анна Петрова")), qPrintable(text));
        for (const QString &words :
             {QStringLiteral("Если заниматься по плану: —"), QStringLiteral("Если больше не заниматься: Мало данных"),
              QStringLiteral("Отвечено вопросов: 1 из 800"), recent.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
              QStringLiteral("сдан"), QStringLiteral("Билеты"), QStringLiteral("Экзамены: сдано 1, не сдано 1"),
              QStringLiteral("За последние 30 дней:")})
            QVERIFY2(text.contains(words), qPrintable(words + QStringLiteral(" not in:\n") + text));
        QVERIFY2(!text.contains(QStringLiteral("04.05.2025")), qPrintable(text));
        QVERIFY(pdfPages(learner) >= 1);
        // The charts follow their heading: no half page of white before them.
        const double gap = firstPageWhiteGapMm(learner);
        QVERIFY2(gap >= 0 && gap < 15, qPrintable(QString::number(gap)));

        ModalScript again;
        again.box(QStringLiteral("Отчёт записан в файл ") + QDir::toNativeSeparators(group));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_G, Qt::ControlModifier);
        QVERIFY2(again.done(), qPrintable(again.report()));
        const QString all = pdfText(group);
        for (const QString &words : {QStringLiteral("Анна Петрова"), QStringLiteral("Борис")})
            QVERIFY2(all.contains(words), qPrintable(words + QStringLiteral(" not in:\n") + all));
        QVERIFY2(QString(all).remove(QLatin1Char(' ')).contains(QStringLiteral("1/1")),
                 qPrintable(all)); // exams passed / failed
        QCOMPARE(pdfPages(group), 1);

        // Cancel writes nothing; a folder that is gone is the error box.
        TdlgStatistika::setSavePathAsker([](const QString &) { return QString(); });
        QTest::mouseClick(w.buPdf, Qt::LeftButton);
        TdlgStatistika::setSavePathAsker([&](const QString &) { return m_db->dir() + QStringLiteral("/gone/x.pdf"); });
        ModalScript failure;
        failure.custom([](QWidget *m) {
            auto *box = qobject_cast<QMessageBox *>(m);
            QVERIFY(box && box->icon() == QMessageBox::Critical);
            box->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(w.buPdf, Qt::LeftButton);
        QVERIFY2(failure.done(), qPrintable(failure.report()));
    }

    // The exam day: kept per user, the two chances shown for that day (with
    // no more study lower the further ahead, as memory fades; by the plan
    // never lower), a day gone by said so; none again. From "не задана" typing,
    // Up and the calendar start a month ahead.
    void anExamDate()
    {
        start();
        const QDate today = QDate::currentDate();
        // Every question three days running, a third of them wrong the first
        // time: not all known before, so memory fades.
        for (int q = 1; q <= 800; ++q)
            for (int d = 3; d >= 1; --d)
                logAnswer(q, QDateTime(today.addDays(-d), QTime(10, 0)), d == 3 && q % 3 == 0);
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        const auto stored = [&] {
            return m_db->scalar(QStringLiteral("SELECT Data_ekzamena FROM Users WHERE ID = ?"), {m_user}).toString();
        };
        QCOMPARE(w.deDataEkzamena->text(), QStringLiteral("не задана"));
        const double now = w.progress().outlook.noMore.chance;
        QCOMPARE(w.laReadiness->text(), QStringLiteral("Вероятность сдать экзамен сегодня (дата экзамена не задана):\n"
                                                       "Если заниматься по плану: —\nЕсли больше не заниматься: %1")
                                            .arg(figureText(w.progress().outlook.noMore, true)));

        w.deDataEkzamena->setFocus();
        QTest::keyClick(w.deDataEkzamena, Qt::Key_Up);
        QCOMPARE(stored(), today.addDays(30).toString(Qt::ISODate));
        const QDate ahead = today.addDays(20);
        w.deDataEkzamena->setDate(ahead.addDays(-1));
        QTest::keyClick(w.deDataEkzamena, Qt::Key_Up); // the day a step on, by a key
        QCOMPARE(stored(), ahead.toString(Qt::ISODate));
        const readiness::Outlook o = w.progress().outlook;
        QVERIFY2(o.noMore.chance < now, qPrintable(QString::number(o.noMore.chance)));
        QVERIFY2(o.byPlan.chance >= o.noMore.chance,
                 qPrintable(QStringLiteral("%1 %2").arg(o.byPlan.chance).arg(o.noMore.chance)));
        QCOMPARE(w.laReadiness->text(), QStringLiteral("Вероятность сдать экзамен %1:\nЕсли заниматься по плану: "
                                                       "%2\nЕсли больше не заниматься: %3")
                                            .arg(ahead.toString(QStringLiteral("dd.MM.yyyy")),
                                                 figureText(o.byPlan, true), figureText(o.noMore, true)));

        const QDate past = today.addDays(-3);
        w.deDataEkzamena->setDate(past);
        QCOMPARE(w.progress().outlook.noMore.chance, now);
        QVERIFY(w.laReadiness->text().startsWith(
            QStringLiteral("Вероятность сдать экзамен сегодня (дата экзамена %1 прошла):")
                .arg(past.toString(QStringLiteral("dd.MM.yyyy")))));
        w.deDataEkzamena->setDate(w.deDataEkzamena->minimumDate());
        QVERIFY(m_db->scalar(QStringLiteral("SELECT Data_ekzamena FROM Users WHERE ID = ?"), {m_user}).isNull());

        // Typed into "не задана": the date typed, stored.
        const QDate typed = today.addDays(45);
        QTest::keyClicks(w.deDataEkzamena, typed.toString(QStringLiteral("ddMMyyyy")));
        QCOMPARE(w.deDataEkzamena->day(), typed);
        QCOMPARE(stored(), typed.toString(Qt::ISODate));
        // Down from none stays none; the calendar of none opens a month ahead.
        w.deDataEkzamena->setDay({});
        QTest::keyClick(w.deDataEkzamena, Qt::Key_Down);
        QCOMPARE(w.deDataEkzamena->text(), QStringLiteral("не задана"));
        QTest::mouseClick(w.deDataEkzamena, Qt::LeftButton, {},
                          QPoint(w.deDataEkzamena->width() - 6, w.deDataEkzamena->height() / 2)); // the arrow
        QCalendarWidget *calendar = w.deDataEkzamena->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        QCOMPARE(calendar->yearShown(), today.addDays(30).year());
        QCOMPARE(calendar->monthShown(), today.addDays(30).month());
        QTest::keyClick(calendar, Qt::Key_Escape);

        // The next opening shows the stored day.
        w.deDataEkzamena->setDate(ahead);
        TdlgStatistika again(m_dm.get(), nullptr);
        QCOMPARE(again.deDataEkzamena->date(), ahead);
    }

    // By ear: the charts' figures by day in words, and Tab passes the date
    // field at once (not through its day, month and year).
    void theChartsInWordsAndTheDateByTab()
    {
        start();
        const QDate today = QDate::currentDate();
        logAnswer(1, QDateTime(today.addDays(-1), QTime(10, 0)), false);
        logAnswer(2, QDateTime(today.addDays(-1), QTime(10, 1)), true);
        logAnswer(3, QDateTime(today, QTime(9, 0)), false);
        m_db->exec(QStringLiteral("INSERT INTO Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                                  "VALUES (?, ?, 20, 3, 800, 0, 'три ошибки и более')"),
                   {m_user, QDateTime(today, QTime(11, 0)).toString(Qt::ISODate)});
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        const QString yesterday = today.addDays(-1).toString(QStringLiteral("dd.MM"));
        const QString day = today.toString(QStringLiteral("dd.MM"));
        QCOMPARE(w.chartAnswers->accessibleDescription(),
                 QStringLiteral("%1: ответов 2, верно 1, с ошибкой 1; %2: ответов 1, верно 1, с ошибкой 0.")
                     .arg(yesterday, day));
        QCOMPARE(
            w.chartShare->accessibleDescription(),
            QStringLiteral("%1: верных 50 %; %2: верных 100 %; %2: экзамен не сдан, ошибок 3.").arg(yesterday, day));
        QCOMPARE(TdlgStatistika::answersSummary({}), QStringLiteral("Ответов по дням нет."));

        QApplication::setActiveWindow(&w);
        w.deDataEkzamena->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), w.deDataEkzamena);
        QTest::keyClick(w.deDataEkzamena, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != w.deDataEkzamena);
        w.deDataEkzamena->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.deDataEkzamena, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != w.deDataEkzamena);
    }

    // A desktop of a large font (16 pt), the view not following it: the
    // charts keep the window's pixel text, every date and count drawn.
    void theChartsKeepTheirLabelsOnALargeDesktopFont()
    {
        const QFont desktop = QApplication::font();
        const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
        QFont large = desktop;
        large.setPointSize(16);
        QApplication::setFont(large);
        start();
        const QDate today = QDate::currentDate();
        for (int d = 29; d >= 0; --d)
            for (int q = 1; q <= 40 + d; ++q)
                logAnswer(q, QDateTime(today.addDays(-d), QTime(10, 0)), q % 5 == 0);
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (QChartView *v : {w.chartAnswers, w.chartShare}) {
            const LabelsDrawn drawn = labelsDrawn(v);
            QCOMPARE(drawn.days, 30);
            QCOMPARE(drawn.dates, drawn.days);
            QVERIFY(drawn.ticks >= 3);
            QCOMPARE(drawn.counts, drawn.ticks);
        }
    }

    // Today's plan beside the coverage: with a day ahead only; the load by
    // default from the days left, or as the learner sets it.
    void planLine()
    {
        start();
        const QDate today = QDate::currentDate();
        for (int q = 1; q <= 100; ++q) // right once three days ago: due today
            logAnswer(q, QDateTime(today.addDays(-3), QTime(10, 0)), false);
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        w.show();
        QCOMPARE(w.laPlan->text(), QString());
        // 700 to meet in the 14 days before the last week: 50 a day; by
        // default (3 x 700 + 100) / 20 = 110 a day, raised to the 100 due
        // and the 50 new.
        w.deDataEkzamena->setDate(today.addDays(20));
        QCOMPARE(w.laPlan->text(), QStringLiteral("План на сегодня: вопросов: 150"));
        QCOMPARE(w.sbNagruzka->text(), QStringLiteral("по сроку (150)"));
        QVERIFY(w.laPlan->isVisible());
        // Drawn right-aligned in its own width, clear of the coverage's text on the same line.
        QVERIFY(w.laPlan->sizeHint().width() <= w.laPlan->width());
        const int coverageEnd = w.laCoverage->x() + w.laCoverage->fontMetrics().horizontalAdvance(w.laCoverage->text());
        const int planStart =
            w.laPlan->geometry().right() - w.laPlan->fontMetrics().horizontalAdvance(w.laPlan->text());
        QVERIFY2(coverageEnd < planStart, qPrintable(QStringLiteral("%1 %2").arg(coverageEnd).arg(planStart)));
        // Set by the learner, kept: the new ones' share and 20 of the due.
        w.sbNagruzka->setValue(70);
        QCOMPARE(w.laPlan->text(), QStringLiteral("План на сегодня: вопросов: 70"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Plan_Nagruzka FROM Trenirovka WHERE User_ID = ?"), {m_user}),
                 QVariant(70));
        w.sbNagruzka->setValue(0);
        QVERIFY(
            m_db->scalar(QStringLiteral("SELECT Plan_Nagruzka FROM Trenirovka WHERE User_ID = ?"), {m_user}).isNull());
        w.deDataEkzamena->setDate(today.addDays(-1));
        QCOMPARE(w.laPlan->text(), QString());
    }

    // The count axis in round steps, at most five of them.
    // Pictures of the window as a person sees it (RUVEX_SCREENSHOT_DIR set,
    // on a real display): the figures, the exam day's calendar from none,
    // the day asked for, the group.
    void screenshots()
    {
        const QString dir = qEnvironmentVariable("RUVEX_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("RUVEX_SCREENSHOT_DIR not set");
        start();
        const QDate today = QDate::currentDate();
        for (int q = 1; q <= 400; ++q)
            for (int d = 9; d >= 1; d -= 4)
                logAnswer(q, QDateTime(today.addDays(-d), QTime(10, 0)), d == 9 && q % 4 == 0);
        m_db->exec(QStringLiteral("UPDATE Users SET Data_ekzamena = ? WHERE ID = ?"),
                   {today.addDays(21).toString(Qt::ISODate), m_user});
        open();
        const auto root = [&](const QString &name) {
            QTest::qWait(400);
            QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QStringLiteral("root"), dir + u'/' + name});
        };
        {
            TdlgStatistika w(m_dm.get(), nullptr);
            w.show();
            root(QStringLiteral("statistika.png"));
            writeLearnerReportPdf(*m_dm, dir + QStringLiteral("/learner.pdf"), w.progress(), w.chartsPicture());
            writeGroupReportPdf(*m_dm, dir + QStringLiteral("/group.pdf"), today);
            w.deDataEkzamena->setDay({});
            QTest::mouseClick(w.deDataEkzamena, Qt::LeftButton, {},
                              QPoint(w.deDataEkzamena->width() - 6, w.deDataEkzamena->height() / 2));
            root(QStringLiteral("statistika-calendar.png"));
            QTest::keyClick(w.deDataEkzamena->calendarWidget(), Qt::Key_Escape);
        }
        {
            ModalScript script;
            script.custom([&](QWidget *m) {
                root(QStringLiteral("exam-date-asked.png"));
                qobject_cast<QDialog *>(m)->reject();
            });
            askExamDate(nullptr, QStringLiteral("План на сегодня строится к дате экзамена. Задайте её (её можно "
                                                "изменить в окне статистики)."));
            QVERIFY(script.done());
        }
        TdlgGruppa g(m_dm.get(), nullptr);
        g.show();
        root(QStringLiteral("gruppa.png"));
    }

    void roundSteps_data()
    {
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("ticks");
        QTest::newRow("nothing") << 0 << 1 << 2;
        QTest::newRow("3") << 3 << 3 << 4;
        QTest::newRow("7") << 7 << 8 << 5;
        QTest::newRow("115") << 115 << 125 << 6;
        QTest::newRow("100") << 100 << 100 << 6;
        QTest::newRow("2400") << 2400 << 2500 << 6;
    }
    void roundSteps()
    {
        QFETCH(int, most);
        QFETCH(int, max);
        QFETCH(int, ticks);
        const AxisScale s = roundScale(most);
        QCOMPARE(s.max, max);
        QCOMPARE(s.ticks, ticks);
        QCOMPARE(s.max % (s.ticks - 1), 0); // every label a whole number
    }

    // A full disk, or a file size limit: the error said, no success, and the
    // old report byte for byte.
    void aFullDiskKeepsTheOldReport_data()
    {
        QTest::addColumn<bool>("full"); // every write meets a full disk; else a size limit
        QTest::addColumn<QString>("said");
        QTest::newRow("a full disk") << true << "На диске нет места: файл не записан.";
        QTest::newRow("a file size limit") << false << "Файл больше, чем позволяет система: файл не записан.";
    }
    void aFullDiskKeepsTheOldReport()
    {
        QFETCH(bool, full);
        QFETCH(QString, said);
        start();
        open();
        const QString target = QDir(m_db->dir()).filePath(QStringLiteral("report.pdf"));
        Progress p;
        p.name = QStringLiteral("Анна Петрова");
        writeLearnerReportPdf(*m_dm, target, p, QImage());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray old = f.readAll();
        f.close();
        // The limit falls inside the last piece written: a failure that only
        // the final flush meets.
        const QString probe = QDir(m_db->dir()).filePath(QStringLiteral("probe.pdf"));
        p.name = QStringLiteral("Борис");
        writeLearnerReportPdf(*m_dm, probe, p, QImage());
        const rlim_t size = rlim_t(QFileInfo(probe).size());
        QVERIFY(QFile::remove(probe));
        QVERIFY(size > 8192);
        int pipeEnds[2];
        QCOMPARE(pipe(pipeEnds), 0);
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{size - 1, size - 1};
            if (full)
                failWritesButTo(pipeEnds[1], ENOSPC);
            else
                setrlimit(RLIMIT_FSIZE, &limit);
            QByteArray message = "no error";
            try {
                writeLearnerReportPdf(*m_dm, target, p, QImage());
            } catch (const Error &e) {
                message = e.message().toUtf8();
            }
            (void)!write(pipeEnds[1], message.constData(), size_t(message.size()));
            _exit(0);
        }
        ::close(pipeEnds[1]);
        char buffer[512] = {};
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer - 1);
        ::close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const QString message = QString::fromUtf8(buffer, n > 0 ? int(n) : 0);
        QCOMPARE(message, QDir::toNativeSeparators(target) + QStringLiteral(": ") + said);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
        QCOMPARE(QDir(m_db->dir()).entryList({QStringLiteral("report.pdf*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("report.pdf")});
    }

    void placeIsKept()
    {
        start();
        open();
        QPoint place;
        {
            TdlgStatistika w(m_dm.get(), nullptr);
            w.show();
            w.move(20, 30); // a place on the small test screen
            place = w.frameGeometry().topLeft();
            QTest::keyClick(&w, Qt::Key_Escape);
            QVERIFY(!w.isVisible());
        }
        TdlgStatistika again(m_dm.get(), nullptr);
        QCOMPARE(again.frameGeometry().topLeft(), place);
        // Kept with the other newer windows' places.
        QCOMPARE(m_db->dump(QStringLiteral("SELECT Okno FROM Okna")), QStringLiteral("statistika"));
    }

    // A place an earlier version kept in Trenirovka is still where the window opens.
    void anEarlierPlaceIsRead()
    {
        start();
        m_db->exec(
            QStringLiteral("INSERT INTO Trenirovka (User_ID, Statistika_Top, Statistika_Left) VALUES (?, 40, 25)"),
            {m_user});
        open();
        TdlgStatistika w(m_dm.get(), nullptr);
        QCOMPARE(w.frameGeometry().topLeft(), QPoint(25, 40));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TestStatistika test;
    return runTests(&test, argc, argv);
}

#include "tst_statistika.moc"
