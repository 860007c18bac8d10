/*
 * Writes the pages' HTML answers and redirects, and turns request fields into a bounded number or
 * an exam day. An unusable number is simply none, while an unusable day is thrown as BadRequest,
 * which becomes a 400 page.
 */
#include "data/errors.h"
#include "web/html.h"
#include "web/pages/pages.h"

namespace web {

void send(httplib::Response &res, const QString &title, const std::string &body, const Caller &caller)
{
    res.set_content(html::page(title, body, caller.name, caller.csrf), "text/html; charset=utf-8");
}

void redirect(httplib::Response &res, const std::string &to)
{
    // 303 makes the browser follow with GET, so reloading the next page does not post the form
    // again.
    res.status = 303;
    res.set_header("Location", to);
}

std::optional<int> numberOf(const httplib::Request &req, const char *name, int low, int high)
{
    if (!req.has_param(name))
        return std::nullopt;
    bool ok = false;
    const int n = QString::fromStdString(req.get_param_value(name)).toInt(&ok);
    return ok && n >= low && n <= high ? std::optional(n) : std::nullopt;
}

QDate examDayOf(const httplib::Request &req)
{
    const QString text = QString::fromStdString(req.get_param_value("den")).trimmed();
    // A request without the field gives an empty string too, so it also ends here.
    if (text.isEmpty())
        return {};
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (!day.isValid())
        throw BadRequest(QStringLiteral("День экзамена не читается: нужен вид ГГГГ-ММ-ДД."));
    if (day < QDate::currentDate())
        throw BadRequest(QStringLiteral("День экзамена не может быть в прошлом."));
    return day;
}

} // namespace web
