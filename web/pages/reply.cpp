#include "web/html.h"
#include "web/pages/pages.h"

namespace web {

void send(httplib::Response &res, const QString &title, const std::string &body, const Caller &caller)
{
    res.set_content(html::page(title, body, caller.name, caller.csrf), "text/html; charset=utf-8");
}

void redirect(httplib::Response &res, const std::string &to)
{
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

} // namespace web
