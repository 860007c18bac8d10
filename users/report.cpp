/*
 * Builds the learner's and the group's reports as HTML and lays them out on A4 pages through
 * QTextDocument, for a printer or a PDF file. The same printLearnerReport serves both targets:
 * writeLearnerReportPdf hands it to writePdf as a callback, which collects the pages in memory and
 * only then writes the file. The learner's report mixes two sources, the Progress passed in and
 * the ticket and topic datasets of the data module as they stand, so a caller must have both on
 * the same learner. The group's report gets its figures afresh from groupProgress.
 */
#include "users/report.h"

#include "data/dmmain.h"
#include "data/errors.h"
#include "practice/ticketleds.h"
#include "users/userfile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace {

// Only a key: the img tag and addResource must use the same one for the charts to appear.
const QString chartsResource = QStringLiteral("ruvex://charts.png");

QString escaped(const QString &text)
{
    // Names and other stored texts pass through here, so that a "<" or "&" in them shows as a
    // character and does not become markup.
    return text.toHtmlEscaped();
}

QString percent(double value)
{
    // One decimal, with a point whatever the locale: 14.2857 gives "14.3 %". The chances are in
    // whole per cent instead, from figureText.
    return QString::number(value, 'f', 1) + QStringLiteral(" %");
}

QString page(const QString &title, const QString &body)
{
    // The title is escaped here but the body goes in as ready HTML, so whoever builds it escapes
    // its texts. Both are put in by one arg call, which does not search the inserted text for
    // markers, so a "%1" inside the body stays as it is.
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"
                          "<body style=\"font-family: 'Liberation Sans', Arial; font-size: 10pt\">"
                          "<h2>%1</h2>%2</body></html>")
        .arg(escaped(title), body);
}

QString ticketGrid(TdmMain &dm)
{
    QString html = QStringLiteral("<table cellspacing=\"2\" cellpadding=\"4\">");
    for (int row = 0; row < 4; ++row) {
        html += QStringLiteral("<tr>");
        for (int col = 0; col < 10; ++col) {
            // Tickets run from 1 to 40, ten in a row: row 2, column 4 is ticket 25.
            const int t = row * 10 + col + 1;
            // The status field is read only after locate has found the ticket. One that is not in
            // the dataset still gets its cell, coloured by the index for not found.
            const bool found = dm.qBilety->locate(QStringLiteral("Bilet"), t);
            const QColor c = ticketLedColour(ticketLedIndex(found, found ? dm.qBiletyStatus->asInteger() : 0));
            html += QStringLiteral("<td bgcolor=\"%1\" align=\"center\" width=\"28\">%2</td>").arg(c.name()).arg(t);
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

QString topicTable(TdmMain &dm)
{
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
                                  "<tr><th>№</th><th>Наименование</th><th>вопросов</th><th>% проверено</th>"
                                  "<th>% ошибок</th></tr>");
    Dataset *q = dm.qTemy;
    // Rows are read by number through valueAt, so the loop does not step the dataset from record
    // to record.
    for (int row = 0; row < q->recordCount(); ++row) {
        // Formats the value as its field prescribes and then escapes it. The five cells go into
        // the row by a single arg call, so a per cent sign followed by a digit in a topic's name
        // is not taken for a marker.
        auto cell = [&](const char *field) {
            const Field *f = q->fieldByName(QLatin1String(field));
            return escaped(Field::displayText(q->valueAt(row, f), f->displayFormat()));
        };
        // One line a row: a line never splits across two pages.
        html += QStringLiteral("<tr><td>%1</td><td nowrap>%2</td><td align=\"right\">%3</td><td align=\"right\">%4</td>"
                               "<td align=\"right\">%5</td></tr>")
                    .arg(cell("Tema"), cell("Name"), cell("QuestQty"), cell("Answers"), cell("Errors"));
    }
    return html + QStringLiteral("</table>");
}

// The exams of the last 30 days, one row each: the totals above count them all.
QString examTable(const Progress &p)
{
    // Never having sat an exam is told apart from having sat none lately, which is checked after
    // the loop.
    if (p.exams.isEmpty())
        return QStringLiteral("<p>Экзаменов не было.</p>");
    // Stored as ISO text: compared as text, only the rows shown are parsed.
    const QString since = QDate::currentDate().addDays(-29).toString(Qt::ISODate);
    QString rows;
    for (const ExamStore::Exam &e : p.exams) {
        // The bound is a bare date, and a text that goes on after the same date sorts after it, so
        // exams of the first day are kept. With 29 days taken off, today is the thirtieth.
        if (e.date < since)
            continue;
        const QDateTime when = QDateTime::fromString(e.date, Qt::ISODate);
        // Time is shown as minutes and seconds, with the seconds padded to two digits: 605 s is
        // 10:05, and 3700 s is 61:40, with no hours split off. The reason of a failure goes in
        // with the last arg, so a per cent sign in it cannot catch a later value.
        rows += QStringLiteral("<tr><td nowrap>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td>"
                               "<td align=\"right\">%4:%5</td><td nowrap>%6</td></tr>")
                    .arg(when.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                    .arg(e.questions)
                    .arg(e.errors)
                    .arg(e.seconds / 60)
                    .arg(e.seconds % 60, 2, 10, QLatin1Char('0'))
                    .arg(e.passed ? QStringLiteral("сдан") : QStringLiteral("не сдан: ") + escaped(e.reason));
    }
    if (rows.isEmpty())
        return QStringLiteral("<p>За последние 30 дней экзаменов не было.</p>");
    return QStringLiteral("<p>За последние 30 дней:</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
                          "<tr><th>Дата</th><th>Вопросов</th><th>Ошибок</th><th>Время</th><th>Итог</th></tr>") +
           rows + QStringLiteral("</table>");
}

// The document on A4 pages: a writer of the PDF or a printer.
void render(QTextDocument &document, QPagedPaintDevice *device)
{
    // The reports set no page size on the document, so print breaks it into pages by the size and
    // margins given to the device here.
    device->setPageSize(QPageSize(QPageSize::A4));
    device->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    document.print(device);
}

void writePdf(const QString &path, const std::function<void(QPagedPaintDevice *)> &paint)
{
    // Made in memory, then written unbuffered: the PDF engine does not stop
    // at a failed write, and a full disk must fail the write itself and
    // leave an existing file as it was.
    QByteArray bytes;
    {
        // The inner block destroys the writer, then the buffer it writes to, so both are finished
        // before bytes goes to the file.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Ruvex"));
        // Set before paint runs, because the layout is measured at the device's resolution.
        writer.setResolution(300);
        paint(&writer);
    }
    // An exception thrown while painting skips this line, and the file at path is not touched.
    writeWholeFile(path, bytes);
}

} // namespace

QString learnerReportHtml(TdmMain &dm, const Progress &p)
{
    QString body;
    body += QStringLiteral("<p><b>%1</b><br>Дата: %2</p>")
                .arg(escaped(p.name), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Line feeds become breaks only after escaping, otherwise the <br> tags themselves would be
    // escaped and printed as text. coverageText needs no escaping, being fixed words and numbers.
    body += QStringLiteral("<p><b>%1</b><br>%2<br>Экзамены: сдано %3, не сдано %4</p>")
                .arg(escaped(readinessText(p)).replace(u'\n', QStringLiteral("<br>")), coverageText(p))
                .arg(p.examsPassed())
                .arg(p.exams.size() - p.examsPassed());
    // The charts and the tickets first, on the first page; the long tables after.
    body += QStringLiteral("<h3>Последние 30 дней</h3><p><img src=\"%1\" width=\"520\"></p>").arg(chartsResource);
    // This and the topic table read the datasets of dm, while the exams below come from p.
    body += QStringLiteral("<h3>Билеты</h3>") + ticketGrid(dm);
    body += QStringLiteral("<h3>Темы</h3>") + topicTable(dm);
    body += QStringLiteral("<h3>Экзамены</h3>") + examTable(p);
    return page(QStringLiteral("Отчёт об успеваемости"), body);
}

void printLearnerReport(TdmMain &dm, QPagedPaintDevice *device, const Progress &p, const QImage &charts)
{
    QTextDocument document;
    // Given to the document directly, the image is found under its key and needs no file on disk.
    document.addResource(QTextDocument::ImageResource, QUrl(chartsResource), charts);
    document.setHtml(learnerReportHtml(dm, p));
    render(document, device);
}

void writeLearnerReportPdf(TdmMain &dm, const QString &path, const Progress &p, const QImage &charts)
{
    // Capturing by reference is enough, as writePdf calls the function before it returns.
    writePdf(path, [&](QPagedPaintDevice *device) { printLearnerReport(dm, device, p, charts); });
}

QString groupReportHtml(TdmMain &dm, const QDate &today)
{
    QString html =
        QStringLiteral("<p>Дата: %1</p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
                       "<tr><th>Ученик</th><th>Отвечено</th><th>Ошибок</th><th>Экзамены сдано / не сдано</th>"
                       "<th>Если заниматься по плану</th></tr>")
            .arg(today.toString(QStringLiteral("dd.MM.yyyy")));
    // The list comes sorted by name. Errors are a share of the questions answered, not of the
    // bank: 350 answered of 800 with 300 right give "43.8 %" and "14.3 %". The chance by plan is
    // for each learner's own exam day, and reads "Мало данных" while the answers are too few.
    for (const auto &[user, p] : groupProgress(*dm.learnerStore, today))
        html += QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td><td align=\"right\">%3</td>"
                               "<td align=\"center\">%4 / %5</td><td align=\"right\">%6</td></tr>")
                    .arg(escaped(p.name), percent(p.answeredPercent()), percent(p.errorsPercent()))
                    .arg(p.examsPassed())
                    .arg(p.exams.size() - p.examsPassed())
                    .arg(escaped(figureText(p.outlook.byPlan, p.outlook.enoughData)));
    html += QStringLiteral("</table>");
    // Who deleted, renamed, cleared or reset what, for the instructor.
    if (const QList<TdmMain::AuditEntry> audit = dm.Audit(); !audit.isEmpty()) {
        // The log gets its heading and table only when it has entries, so an empty one leaves no
        // trace in the report.
        html += QStringLiteral("<h2>Журнал изменений</h2><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
                               "width=\"100%\"><tr><th>Когда</th><th>Кто</th><th>Что</th></tr>");
        for (const TdmMain::AuditEntry &e : audit)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>")
                        .arg(escaped(e.when), escaped(e.who), escaped(e.what));
        html += QStringLiteral("</table>");
    }
    return page(QStringLiteral("Успеваемость учеников"), html);
}

void writeGroupReportPdf(TdmMain &dm, const QString &path, const QDate &today)
{
    // The figures are gathered inside the callback, so a failure thrown while reading them also
    // comes before the file is written.
    writePdf(path, [&](QPagedPaintDevice *device) {
        QTextDocument document;
        document.setHtml(groupReportHtml(dm, today));
        render(document, device);
    });
}
