#include "web/service.h"

namespace web {

void addPages(Service &service)
{
    service.page("GET", "/", [](const httplib::Request &, httplib::Response &response, Caller &caller) {
        response.set_content(
            QStringLiteral("<!DOCTYPE html><html lang=\"ru\"><meta charset=\"utf-8\"><title>Ruvex</title>"
                           "<p>%1</p><form method=\"post\" action=\"/vyhod\"><input type=\"hidden\" name=\"csrf\" "
                           "value=\"%2\"><button>Выйти</button></form></html>")
                .arg(caller.name.toHtmlEscaped(), QString::fromStdString(caller.csrf))
                .toStdString(),
            "text/html; charset=utf-8");
    });
}

} // namespace web
