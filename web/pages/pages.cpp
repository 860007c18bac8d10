/*
 * Renders the menu, ticket, exam, topic, mode and statistics pages, serves pictures and static
 * files, and ties addresses to handlers. The pages post their choices as bilet, tema, rezhim and
 * den, names that must agree with what the POST handlers read. addPages is the one table that
 * joins the two sides, the exercise handlers included. Reading a page can write too, since
 * tickedQuestions creates a new learner's topic rows.
 */
#include "web/pages/pages.h"

#include "data/dataset.h"
#include "data/errors.h"
#include "practice/choice.h"
#include "practice/ticketstatus.h"
#include "users/progress.h"
#include "web/html.h"
#include "web/pages/learner.h"

#include <QCryptographicHash>
#include <QFile>

namespace web {

namespace {

// Only the caption is escaped; href and classes must be literals that need no escaping.
std::string link(const char *href, const QString &caption, const char *classes = "button")
{
    return std::string("<a class=\"") + classes + "\" href=\"" + href + "\">" + html::escape(caption) + "</a>";
}

void home(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    Learner l(caller);
    std::string body;
    // A finished exercise stays in the row until another replaces it, so having one is not enough
    // to offer going on.
    const std::optional<Kept> k = l.kept();
    if (k && !k->session.finished())
        body += "<p>" + link("/vopros", QStringLiteral("Продолжить упражнение"), "button primary") + "</p>";
    body += "<nav class=\"menu\" aria-label=\"Разделы\">" + link("/bilety", QStringLiteral("Билеты")) +
            link("/ekzamen", QStringLiteral("Экзамен")) + link("/temy", QStringLiteral("Темы")) +
            link("/rezhimy", QStringLiteral("Обучение")) + link("/statistika", QStringLiteral("Статистика")) + "</nav>";
    send(res, QStringLiteral("Подготовка к экзамену"), body, caller);
}

void tickets(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    QHash<int, int> status;
    // A row whose status is null is kept as -1, so the ticket still counts as present in the
    // table.
    for (const QVariantList &row :
         selectRows(caller.db.connectionName(), QStringLiteral("select Bilet, Status from Bilety where User_ID = ?"),
                    {caller.learner}))
        status.insert(row.value(0).toInt(), row.value(1).isNull() ? -1 : row.value(1).toInt());
    // The order must match the indexes ticketLedIndex returns.
    static const char *const leds[] = {"led-green", "led-yellow", "led-red", "led-grey"};
    std::string grid = "<div class=\"tickets\">";
    // All the tickets share one form, and the name and value of the button pressed tell which was
    // chosen.
    for (int t = 1; t <= bank::kTickets; ++t) {
        // Presence is passed separately, because a ticket without a row and one with a null status
        // both give -1 as the value.
        const int led = ticketLedIndex(status.contains(t), status.value(t, -1));
        // The number shown is the status itself, except that a grey ticket gets a dash. The label
        // says it in words, so the light is hidden from screen readers.
        grid += "<button type=\"submit\" name=\"bilet\" value=\"" + std::to_string(t) + "\" class=\"ticket " +
                leds[led] + "\" aria-label=\"" + html::escape(ticketLedText(t, led, status.value(t))) +
                "\"><span class=\"number\">" + std::to_string(t) + "</span><span class=\"led\" aria-hidden=\"true\">" +
                (led == LedGrey ? std::string("–") : std::to_string(status.value(t))) + "</span></button>";
    }
    grid += "</div>";
    send(res, QStringLiteral("Билеты"), html::form("/bilety", caller.csrf, grid), caller);
}

// Nothing starts here: the session is made by the POST behind the button, so reading the rules
// costs no exam time.
void examStart(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    const std::string body =
        "<p>" + html::lines(exam::rulesText()) + "</p>" +
        html::postButton("/ekzamen", caller.csrf, QStringLiteral("Начать экзамен"), {}, {}, "primary");
    send(res, QStringLiteral("Экзамен"), body, caller);
}

void topics(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    Learner l(caller);
    // Called for the rows it creates, not for its result, and so before the select below.
    l.tickedQuestions(); // a new learner's topics, as the desktop makes them
    std::string list = "<ul class=\"topics\">";
    // The column name is quoted because user is a reserved word in SQL.
    for (const QVariantList &row :
         selectRows(caller.db.connectionName(),
                    QStringLiteral("select ID, Name, QuestQty, AnswerQty, ErrorQty from ANSWERS where \"user\" = ? "
                                   "order by ID"),
                    {caller.learner})) {
        // The answered count is column 3 and the total column 2, so they are taken in the opposite
        // order to the select.
        list += "<li><button type=\"submit\" name=\"tema\" value=\"" + std::to_string(row.value(0).toInt()) +
                "\"><span class=\"name\">" + html::escape(row.value(1).toString()) + "</span><span class=\"figures\">" +
                html::escape(QStringLiteral("Отвечено %1 из %2, ошибок %3")
                                 .arg(row.value(3).toInt())
                                 .arg(row.value(2).toInt())
                                 .arg(row.value(4).toInt())) +
                "</span></button></li>";
    }
    list += "</ul>";
    const std::string body =
        "<p>Двадцать случайных вопросов выбранной темы.</p>" + html::form("/temy", caller.csrf, list);
    send(res, QStringLiteral("Темы"), body, caller);
}

// The learning modes as the topic window offers them, over the ticked topics.
struct ModeRow {
    QuestionChoice::Mode mode;
    // A UTF-16 literal, which lets the table be constexpr; it becomes a QString only when shown.
    const char16_t *caption;
};
// The order here is the order of the buttons and does not depend on the enum's values, which are
// what the form posts.
constexpr ModeRow modeRows[] = {
    {QuestionChoice::Random, u"Случайные вопросы"}, {QuestionChoice::Mistakes, u"Работа над ошибками"},
    {QuestionChoice::Review, u"Повторение"},        {QuestionChoice::Plan, u"План на сегодня"},
    {QuestionChoice::Marathon, u"Марафон"},         {QuestionChoice::Changes, u"Изменения выпуска"},
    {QuestionChoice::Favourites, u"Избранное"},
};

std::string modesForm(Caller &caller, const QuestionChoice::Counts &counts)
{
    std::string buttons = "<div class=\"menu\">";
    for (const ModeRow &m : modeRows) {
        // Those a learner meets only now and then, when they hold any.
        if ((m.mode == QuestionChoice::Changes || m.mode == QuestionChoice::Favourites) && counts.modes[m.mode] == 0)
            continue;
        // The other modes keep their button at a count of 0. If pressing it finds no questions,
        // startChoice shows the reason.
        buttons += "<button type=\"submit\" name=\"rezhim\" value=\"" + std::to_string(int(m.mode)) + "\">" +
                   html::escape(QString::fromUtf16(m.caption)) + " <span class=\"count\">(" +
                   std::to_string(counts.modes[m.mode]) + ")</span></button>";
    }
    buttons += "</div>";
    return html::form("/rezhimy", caller.csrf, buttons) +
           (counts.marathon.isEmpty() ? std::string() : "<p>" + html::escape(counts.marathon) + "</p>");
}

void modes(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    Learner l(caller);
    // Built from the same ticked questions and day as startMode uses, so the counts speak of the
    // questions a press would choose from.
    QuestionChoice choice(l.store, caller.learner, l.tickedQuestions(), QDate::currentDate(), clockSeededDraw);
    send(res, QStringLiteral("Обучение"), modesForm(caller, choice.counts()), caller);
}

void statistics(const httplib::Request &, httplib::Response &res, Caller &caller)
{
    Learner l(caller);
    const Progress p = progressOf(l.store, caller.learner, caller.name, QDate::currentDate());
    std::string body = "<section aria-labelledby=\"chance\"><h2 id=\"chance\">Вероятность сдать</h2><p>" +
                       html::lines(readinessText(p)) + "</p></section>";
    const QString plan = planText(p);
    // The button appears only when the plan has a number for today and it is above zero. It posts
    // the mode without den, which startMode takes as no day given.
    body += "<section aria-labelledby=\"plan\"><h2 id=\"plan\">План</h2><p>" +
            html::escape(plan.isEmpty() ? QStringLiteral("День экзамена не задан: плана нет.") : plan) + "</p>" +
            (p.planToday && *p.planToday > 0
                 ? html::postButton("/rezhimy", caller.csrf, QStringLiteral("Заниматься по плану"), "rezhim",
                                    std::to_string(int(QuestionChoice::Plan)))
                 : std::string()) +
            "</section>";
    // With no day set the date turns into an empty string and the field is blank. The field is not
    // required, so the learner can also send it empty.
    body +=
        html::form("/statistika", caller.csrf,
                   "<label for=\"day\">День экзамена</label><input type=\"date\" id=\"day\" name=\"den\" value=\"" +
                       html::escape(p.examDate.toString(Qt::ISODate)) + "\"><button type=\"submit\">Задать</button>");
    body += "<section aria-labelledby=\"done\"><h2 id=\"done\">Ответы</h2><p>" + html::escape(coverageText(p)) +
            "</p><p>" +
            html::escape(QStringLiteral("Экзаменов: %1, сдано: %2").arg(p.exams.size()).arg(p.examsPassed())) +
            "</p></section>";
    send(res, QStringLiteral("Статистика"), body, caller);
}

// The exam day set (or none), as the statistics window sets it.
void setExamDay(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    // Passed on without a validity check, unlike in startMode, because no day is a choice here as
    // well.
    const QDate day = examDayOf(req);
    Learner(caller).store.setExamDate(caller.learner, day);
    redirect(res, "/statistika");
}

// Bytes the browser keeps: asked again after maxAge seconds, and then its
// tag tells whether they are still the same (a new release may change a picture).
void cached(const httplib::Request &req, httplib::Response &res, const std::string &bytes, const char *type,
            const char *cacheControl)
{
    // Made from the bytes alone, so it stays the same over a restart and changes with the content.
    // The quotes are part of an ETag's syntax; 32 of the hash's 64 hex digits are kept.
    const std::string tag = "\"" +
                            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                                .toHex()
                                .left(32)
                                .toStdString() +
                            "\"";
    // set_header adds to the headers instead of replacing, so a value set earlier has to go first
    // or both would be sent.
    res.headers.erase("Cache-Control");
    res.set_header("Cache-Control", cacheControl);
    res.set_header("ETag", tag);
    // The header is compared whole, so only a request naming exactly this tag gets the short reply
    // without a body; anything else gets the bytes in full.
    if (req.get_header_value("If-None-Match") == tag)
        res.status = 304;
    else
        res.set_content(bytes, type);
}

void picture(const httplib::Request &req, httplib::Response &res, Caller &caller)
{
    // The route's pattern lets through one to four digits only, so the conversion cannot fail and
    // the largest number is 9999.
    const int id = std::stoi(req.matches[1]);
    const QByteArray bytes =
        execSql(caller.db.connectionName(), QStringLiteral("select kartinka from AB where ID = ?"), {id}).toByteArray();
    // A question that does not exist and one without a picture both give no bytes and the same 404
    // page.
    if (bytes.isEmpty()) {
        res.status = 404;
        return send(res, QStringLiteral("Нет рисунка"), "<p>У этого вопроса нет рисунка.</p>", caller);
    }
    // Private keeps the picture out of shared caches; 86400 seconds is one day, after which the
    // browser asks again with its tag.
    cached(req, res, bytes.toStdString(), "image/jpeg", "private, max-age=86400");
}

// The style sheet and the script, built into the program, read once.
httplib::Server::Handler staticFile(const char *resource, const char *type)
{
    // Read when the handler is made, not on each request, and copied into the lambda, which
    // outlives this call. The type is captured as a pointer, so it has to be a literal.
    QFile f(QString::fromLatin1(resource));
    const std::string text = f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    return [text, type](const httplib::Request &req, httplib::Response &res) {
        cached(req, res, text, type, "public, max-age=3600");
    };
}

} // namespace

// To be called once while the service is being set up. The static files go through open, and their
// handlers get no Caller; the others go through page and receive one.
void addPages(Service &service)
{
    service.open("GET", "/static/ruvex.css", staticFile(":/web/static/ruvex.css", "text/css; charset=utf-8"));
    service.open("GET", "/static/ruvex.js", staticFile(":/web/static/ruvex.js", "text/javascript; charset=utf-8"));
    // One function type for all the pages, so a new one needs this signature and a row here. An
    // address may stand twice when the methods differ: GET shows the page and POST acts on its
    // form.
    const struct {
        const char *method, *pattern;
        void (*page)(const httplib::Request &, httplib::Response &, Caller &);
    } pages[] = {
        {"GET", "/", home},
        {"GET", "/bilety", tickets},
        {"GET", "/ekzamen", examStart},
        {"GET", "/temy", topics},
        {"GET", "/rezhimy", modes},
        {"GET", "/statistika", statistics},
        {"POST", "/statistika", setExamDay},
        {"GET", R"(/kartinka/(\d{1,4}))", picture},
        {"POST", "/bilety", startTicket},
        {"POST", "/ekzamen", startExam},
        {"POST", "/temy", startTopic},
        {"POST", "/rezhimy", startMode},
        {"GET", "/vopros", question},
        {"POST", "/otvet", answer},
        {"POST", "/dalee", goOn},
        {"POST", "/propusk", putOff},
        {"POST", "/prervat", leave},
    };
    for (const auto &p : pages)
        service.page(p.method, p.pattern, p.page);
}

} // namespace web
