/*
 * Shows one learner's statistics in a window and hands them on as a PDF, a printout or a group
 * report. The constructor reads the progress once into m_progress, and the figures, charts and
 * learner's report all draw on that copy. A change of exam date or daily load goes first to the
 * store, then into m_progress, and then showFigures writes the labels anew. The charts are built
 * once, on opening, and are painted into a picture when a report needs them. Closing passes
 * through done, which stores the window's place.
 */
#include "users/statistika.h"
#include "kit/accessible.h"
#include "data/dmmain.h"
#include "kit/guard.h"
#include "ui_statistika.h"

#include "kit/examdate.h"
#include "kit/look.h"
#include "kit/messages.h"
#include "kit/placement.h"
#include "kit/windowguard.h"
#include "users/report.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <memory>
#include <QDateEdit>
#include <QDir>
#include <QLocale>
#include <QFileDialog>
#include <QLabel>
#include <QHash>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace {

// A view lets go of the chart it had (its own empty one at first) without
// deleting it: left, it stayed for as long as the program ran.
// A chart's text takes the application's font, which follows the desktop's:
// on a large desktop font it outgrew the fixed chart and lost the labels. It
// is in pixels like the window's (the size a chart had on a common desktop);
// the dates keep their own smaller size.
void showChart(QChartView *view, QChart *chart)
{
    QFont font = view->font();
    font.setPixelSize(12);
    chart->setTitleFont(font);
    chart->legend()->setFont(font);
    // Only axes already on the chart are reached, so callers add them before calling this.
    for (QAbstractAxis *axis : chart->axes(Qt::Vertical))
        axis->setLabelsFont(font);
    // Taken before setChart, after which the view would return the new chart. The old one is
    // deleted at the end of the function, when the view no longer uses it.
    const std::unique_ptr<QChart> previous(view->chart());
    view->setChart(chart);
}
// Holds the function that stands in for the file dialog; empty until setSavePathAsker fills it.
std::function<QString(const QString &)> &savePathAsker()
{
    static std::function<QString(const QString &)> asker;
    return asker;
}

// Returns an empty string when the user cancels, which callers take as "do nothing".
QString askSavePath(QWidget *parent, const QString &proposed)
{
    if (savePathAsker())
        return savePathAsker()(proposed);
    QFileDialog dialog(parent, applicationTitle(), QDir(dialogFolder()).filePath(proposed),
                       QStringLiteral("PDF (*.pdf)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added only when the typed name has no extension.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// An exam's marker stands at its verdict, not at its share of right answers
// (two errors in one block fail at 90 %), a whole marker's size inside the plot.
constexpr double passedAt = 88, failedAt = 12, examMarker = 10;

// Spread over the day's place when several exams fall on one day.
double examOffset(int k, int ofDay)
{
    // Offsets lie evenly around 0, at most 0.2 apart and 0.3 from the middle, so markers stay
    // within their own day. Two exams get -0.1 and 0.1; seven get steps of 0.1 from -0.3 to 0.3.
    // The first test also avoids dividing by zero for a single exam.
    return ofDay <= 1 ? 0.0 : (k - (ofDay - 1) / 2.0) * std::min(0.6 / (ofDay - 1), 0.2);
}

QStringList dayLabels(const QVector<readiness::Day> &days)
{
    QStringList labels;
    for (const readiness::Day &d : days)
        labels << d.date.toString(QStringLiteral("dd.MM"));
    return labels;
}
} // namespace

// Returns the axis maximum and its number of ticks. For 37, steps of 1, 2 and 5 need too many
// divisions, while 10 needs four: maximum 40 with 5 ticks. For 0 the scale is 0 to 1 with 2 ticks,
// so the axis never has zero height.
AxisScale roundScale(int most)
{
    // Steps of 1, 2, 2.5 and 5 times a power of ten, at most five of them.
    const qint64 need = std::max(most, 1);
    // While power is 1 the 2.5 step is cut to 2 by integer division and merely repeats the one
    // before it, so steps remain whole numbers.
    for (qint64 power = 1;; power *= 10)
        for (const qint64 step : {power, 2 * power, 5 * power / 2, 5 * power}) {
            // Rounds up, so that the maximum is never below the tallest bar.
            const qint64 steps = (need + step - 1) / step;
            if (steps <= 5)
                return {int(step * steps), int(steps) + 1};
        }
}

// Passing an empty function brings the file dialog back.
void TdlgStatistika::setSavePathAsker(std::function<QString(const QString &)> asker)
{
    savePathAsker() = std::move(asker);
}

// The ID and name are read here once; the window stays with this user even if the current record
// changes later.
TdlgStatistika::TdlgStatistika(TdmMain *dm, QWidget *owner)
    : TdlgStatistika(dm, owner, dm->qUsersID->asInteger(), dm->qUsersName->asString())
{
}

TdlgStatistika::TdlgStatistika(TdmMain *dm, QWidget *owner, int user, const QString &name)
    : QDialog(owner), m_dm(dm), m_user(user)
{
    Ui::TdlgStatistika ui;
    ui.setupUi(this);
    setWindowTitle(applicationTitle());
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(760, 620);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    m_progress = progressOf(*m_dm->learnerStore, user, name, QDate::currentDate());

    // ui goes away with the constructor, but the widgets belong to the window, so these pointers
    // stay good as long as it does.
    laUser = ui.laUser;
    laDataEkzamena = ui.laDataEkzamena;
    deDataEkzamena = ui.deDataEkzamena;
    laNagruzka = ui.laNagruzka;
    sbNagruzka = ui.sbNagruzka;
    laReadiness = ui.laReadiness;
    laCoverage = ui.laCoverage;
    laPlan = ui.laPlan;
    chartAnswers = ui.chartAnswers;
    chartShare = ui.chartShare;
    laEmpty = ui.laEmpty;
    buPdf = ui.buPdf;
    buPrint = ui.buPrint;
    buGroup = ui.buGroup;
    buClose = ui.buClose;

    laUser->setText(QStringLiteral("Пользователь: ") + m_progress.name);
    // The exam day, set by keys alone (digits, Up and Down) or from the
    // calendar; its first day stands for none. What it shows is stored.
    deDataEkzamena->setDay(m_progress.examDate);
    // Connected after setDay, so filling the field does not count as a change by the user. Both
    // signals may report the same day; examDateChanged ignores the second.
    guardedConnect(deDataEkzamena, &QDateEdit::dateChanged, this, [this] { examDateChanged(deDataEkzamena->day()); });
    guardedConnect(deDataEkzamena, &QDateEdit::editingFinished, this,
                   [this] { examDateChanged(deDataEkzamena->day()); });
    // Set before the connection below, for the same reason.
    sbNagruzka->setValue(m_progress.load);
    sbNagruzka->setToolTip(QStringLiteral("Сколько вопросов в день даёт план на сегодня; наименьшее значение — "
                                          "по сроку: столько, чтобы успеть к дате экзамена."));
    guardedConnect(sbNagruzka, &QSpinBox::valueChanged, this, &TdlgStatistika::loadChanged);
    QFont big = font;
    big.setPixelSize(13);
    big.setBold(true);
    laReadiness->setFont(big);
    laReadiness->setToolTip(rangeHint());
    showFigures();
    for (QChartView *v : {chartAnswers, chartShare})
        v->setRenderHint(QPainter::Antialiasing);
    // The charts are paper: light in any look, dark when the learner chose
    // dark paper (in the question window). The empty note lies on them.
    m_darkCharts = m_dm && !m_dm->qUsers->isEmpty() && m_dm->DarkPaper();
    setColour(laEmpty, QPalette::WindowText, m_darkCharts ? QColor(224, 224, 224) : QColor(64, 64, 64));
    // Needs m_progress and m_darkCharts already set. A later change of date or load does not
    // rebuild the charts.
    buildCharts();

    guardedConnect(buPdf, &QPushButton::clicked, this, &TdlgStatistika::buPdfClick);
    guardedConnect(buPrint, &QPushButton::clicked, this, &TdlgStatistika::buPrintClick);
    guardedConnect(buGroup, &QPushButton::clicked, this, &TdlgStatistika::buGroupClick);
    connect(buClose, &QPushButton::clicked, this, &QDialog::reject);
    // The shortcuts press the buttons themselves, so a disabled button ignores its key too.
    for (auto [b, key] :
         {std::pair{buPdf, QKeySequence(Qt::CTRL | Qt::Key_S)}, std::pair{buPrint, QKeySequence(Qt::CTRL | Qt::Key_P)},
          std::pair{buGroup, QKeySequence(Qt::CTRL | Qt::Key_G)}}) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, b, &QPushButton::click);
        b->setToolTip(key.toString(QKeySequence::NativeText));
    }

    bool stored = false;
    const QPoint place = m_dm->places->read(m_dm->currentUser(), QStringLiteral("statistika"), &stored);
    if (stored)
        moveToStored(this, place.x(), place.y());
    else
        centreOnOwner(this);
    // Comes last because a stored place may lie outside the present screen.
    fitOnScreen(this);
}

TdlgStatistika::~TdlgStatistika()
{
    // The field loses the focus as the window goes: nothing is stored then.
    deDataEkzamena->disconnect(this);
    // Child widgets are deleted by the base class, after this class's own members are gone; a
    // signal arriving then would use a destroyed m_progress.
    sbNagruzka->disconnect(this);
}

void TdlgStatistika::buildCharts()
{
    const QVector<readiness::Day> &days = m_progress.days;
    const QStringList labels = dayLabels(days);
    int most = 0;
    bool any = false;
    // No deletes are needed for what is created here: sets pass to their series, series and axes
    // to their chart, and the chart to its view.
    auto *right = new QBarSet(QStringLiteral("верно"));
    auto *wrong = new QBarSet(QStringLiteral("с ошибкой"));
    right->setColor(QColor(0, 170, 0));
    wrong->setColor(QColor(220, 30, 30));
    auto *share = new QLineSeries;
    share->setName(QStringLiteral("доля верных, %"));
    share->setPointsVisible(true); // a single day is a point
    for (int i = 0; i < days.size(); ++i) {
        *right << days[i].right;
        *wrong << days[i].wrong;
        most = std::max(most, days[i].answers());
        any = any || days[i].answers() > 0;
        // A day without answers has no share, so it gets no point instead of a false 0 %, and the
        // line runs straight across it. The bars above do take its zeros, which keeps bar i on day
        // i.
        if (days[i].answers())
            share->append(i, days[i].rightShare());
    }
    laEmpty->setVisible(!any);

    auto *bars = new QStackedBarSeries;
    bars->append(right);
    bars->append(wrong);
    auto *answers = new QChart;
    // Set before the rest, since applying a theme overrides colours and fonts chosen earlier.
    if (m_darkCharts)
        answers->setTheme(QChart::ChartThemeDark);
    answers->setTitle(QStringLiteral("Ответы по дням"));
    answers->setMargins(QMargins(4, 0, 4, 0));
    answers->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsAngle(-90);
    QFont small = x->labelsFont();
    small.setPixelSize(9);
    x->setLabelsFont(small);
    // An axis can be attached to a series only when both are already on the same chart, hence
    // addSeries, addAxis, attachAxis in this order.
    answers->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    auto *y = new QValueAxis;
    const AxisScale scale = roundScale(most);
    y->setRange(0, scale.max);
    y->setTickCount(scale.ticks);
    y->setLabelFormat(QStringLiteral("%d"));
    answers->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    showChart(chartAnswers, answers);

    // The share and the exams on the same days.
    auto *passed = new QScatterSeries;
    passed->setName(QStringLiteral("экзамен сдан"));
    passed->setColor(QColor(0, 170, 0));
    auto *failed = new QScatterSeries;
    failed->setName(QStringLiteral("экзамен не сдан"));
    failed->setColor(QColor(220, 30, 30));
    failed->setMarkerShape(QScatterSeries::MarkerShapeRectangle); // told apart by shape as well
    for (QScatterSeries *s : {passed, failed})
        s->setMarkerSize(examMarker);
    // Without any days the date only needs to be valid: the range check below then drops every
    // exam.
    const QDate first = days.isEmpty() ? QDate::currentDate() : days.first().date;
    QVector<qint64> dayOf;
    QHash<qint64, int> ofDay, seen;
    // A first pass, because examOffset needs the day's total before the first marker is placed.
    // dayOf keeps the day index of exam k for the second pass.
    for (const ExamStore::Exam &e : m_progress.exams)
        ++ofDay[dayOf.emplace_back(first.daysTo(QDateTime::fromString(e.date, Qt::ISODate).date()))];
    for (qsizetype k = 0; k < m_progress.exams.size(); ++k) {
        const ExamStore::Exam &e = m_progress.exams[k];
        const qint64 i = dayOf[k];
        // Exams outside the days shown get no marker. Two on day 5 stand at 4.9 and 5.1, seen
        // counting them from 0.
        if (i >= 0 && i < days.size())
            (e.passed ? passed : failed)
                ->append(double(i) + examOffset(seen[i]++, ofDay.value(i)), e.passed ? passedAt : failedAt);
    }
    auto *shareChart = new QChart;
    if (m_darkCharts)
        shareChart->setTheme(QChart::ChartThemeDark);
    shareChart->setTitle(QStringLiteral("Доля верных ответов и экзамены"));
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{share, passed, failed})
        shareChart->addSeries(s);
    // The same days as above, by date.
    auto *sx = new QBarCategoryAxis;
    sx->append(labels);
    sx->setLabelsAngle(-90);
    sx->setLabelsFont(small);
    auto *sy = new QValueAxis;
    sy->setRange(0, 100);
    // Five ticks give 0, 25, 50, 75 and 100.
    sy->setTickCount(5);
    sy->setLabelFormat(QStringLiteral("%d %%"));
    shareChart->addAxis(sx, Qt::AlignBottom);
    shareChart->addAxis(sy, Qt::AlignLeft);
    // Every series needs both axes; one left out would not follow the 0 to 100 scale or the dates.
    for (QAbstractSeries *s : shareChart->series()) {
        s->attachAxis(sx);
        s->attachAxis(sy);
    }
    showChart(chartShare, shareChart);
    chartAnswers->setAccessibleDescription(answersSummary(days));
    chartShare->setAccessibleDescription(shareSummary(days, m_progress.exams));
}

// Puts the bar chart into words for screen readers, skipping days without answers.
QString TdlgStatistika::answersSummary(const QVector<readiness::Day> &days)
{
    QStringList said;
    for (const readiness::Day &d : days)
        if (d.answers())
            said << QStringLiteral("%1: ответов %2, верно %3, с ошибкой %4")
                        .arg(d.date.toString(QStringLiteral("dd.MM")))
                        .arg(d.answers())
                        .arg(d.right)
                        .arg(d.wrong);
    return said.isEmpty() ? QStringLiteral("Ответов по дням нет.") : said.join(QStringLiteral("; ")) + u'.';
}

// Rounds shares to whole percents, so 83.3 is said as 83. Exams come after all the days, not in
// between them.
QString TdlgStatistika::shareSummary(const QVector<readiness::Day> &days, const QList<ExamStore::Exam> &exams)
{
    QStringList said;
    for (const readiness::Day &d : days)
        if (d.answers())
            said << QStringLiteral("%1: верных %2 %")
                        .arg(d.date.toString(QStringLiteral("dd.MM")))
                        .arg(qRound(d.rightShare()));
    for (const ExamStore::Exam &e : exams)
        said << QStringLiteral("%1: экзамен %2, ошибок %3")
                    .arg(QDateTime::fromString(e.date, Qt::ISODate).date().toString(QStringLiteral("dd.MM")),
                         e.passed ? QStringLiteral("сдан") : QStringLiteral("не сдан"))
                    .arg(e.errors);
    return said.isEmpty() ? QStringLiteral("Ответов и экзаменов нет.") : said.join(QStringLiteral("; ")) + u'.';
}

void TdlgStatistika::examDateChanged(const QDate &set)
{
    // Leaving the field also ends up here without a change; this keeps it from storing and
    // announcing the same date again.
    if (set == m_progress.examDate)
        return;
    // Stored first: should this throw, m_progress keeps the old date and the next signal tries
    // again.
    m_dm->SetExamDate(m_user, set);
    m_progress.setExamDate(set);
    showFigures();
    announce(this, laReadiness->text()); // heard at the date field, where the focus stays
}

void TdlgStatistika::loadChanged(int load)
{
    if (load == m_progress.load)
        return;
    m_dm->training->setDailyLoad(m_user, load);
    m_progress.load = load;
    // The date is the same; the load was assigned straight to its field, and this call lets
    // m_progress rework what depends on it before showFigures reads it.
    m_progress.setExamDate(m_progress.examDate);
    showFigures();
}

// Reads only m_progress, so it must run after every change to it.
void TdlgStatistika::showFigures()
{
    laReadiness->setText(readinessText(m_progress));
    laCoverage->setText(coverageText(m_progress));
    laPlan->setText(planText(m_progress));
    // An exam today still counts as ahead.
    const bool ahead = m_progress.examDate.isValid() && m_progress.examDate >= m_progress.today;
    // The spin box shows this text in place of its lowest value, which stands for "by the
    // deadline". The number in brackets is the load that follows from the date, given only while
    // the exam is not past.
    sbNagruzka->setSpecialValueText(ahead ? QStringLiteral("по сроку (%1)").arg(m_progress.dailyLoad())
                                          : QStringLiteral("по сроку"));
}

QImage TdlgStatistika::chartsPicture() const
{
    // Two charts of 236 pixels with a gap of 4 between them make 476; the white fill shows in the
    // gap.
    QImage picture(744, 476, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    chartAnswers->render(&p, QRectF(0, 0, 744, 236));
    chartShare->render(&p, QRectF(0, 240, 744, 236));
    return picture;
}

void TdlgStatistika::buPdfClick()
{
    const QString path = askSavePath(this, m_progress.name + QStringLiteral(".pdf"));
    if (path.isEmpty())
        return;
    // Throws when the file cannot be written, so the message below appears only after success.
    writeLearnerReportPdf(*m_dm, path, m_progress, chartsPicture());
    showMessage(QStringLiteral("Отчёт записан в файл ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void TdlgStatistika::buPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts from A4.
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(applicationTitle());
    if (dialog.exec() != QDialog::Accepted)
        return;
    printLearnerReport(*m_dm, &printer, m_progress, chartsPicture());
}

void TdlgStatistika::buGroupClick()
{
    const QString path = askSavePath(this, QStringLiteral("Все ученики.pdf"));
    if (path.isEmpty())
        return;
    {
        // The inner block ends the wait before the message appears, and also when the writing
        // throws.
        WaitCursor hourglass; // every learner's figures: seconds for a large group
        writeGroupReportPdf(*m_dm, path, QDate::currentDate());
    }
    showMessage(QStringLiteral("Отчёт записан в файл ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void TdlgStatistika::done(int result)
{
    // The window closes even when storing its place fails; the error is shown.
    const QRect frame = frameGeometry();
    try {
        // The place belongs to the current user, who need not be the learner shown (m_user). The
        // order is top, then left, though it is read back as a point with x and y.
        m_dm->places->write(m_dm->currentUser(), QStringLiteral("statistika"), frame.top(), frame.left());
    } catch (...) {
        handleCurrentException(this);
    }
    QDialog::done(result);
}
