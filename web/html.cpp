/*
 * Builds pages as strings of UTF-8, from the inside out. Plain text is escaped where it enters the
 * markup, while finished markup (a form's inner part and attributes, a page's body) is put in
 * unchanged, so its maker must have escaped it already. postButton() wraps its button with form(),
 * and page() uses postButton() for the sign-out.
 */
#include "web/html.h"

#include <QStringList>

namespace html {

std::string escape(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    // Going byte by byte is enough: in UTF-8 the bytes of a longer character are all 0x80 or above
    // and match no case. One pass turns a<b into a&lt;b; escaping that result again would give
    // a&amp;lt;b, so text must be escaped just once.
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string escape(const QString &text)
{
    return escape(text.toStdString());
}

std::string lines(const QString &text)
{
    std::string out;
    // Split before escaping, or the <br> would be escaped too. Empty parts are kept, so a blank
    // line between two others gives <br><br>.
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i)
            out += "<br>";
        out += escape(parts[i]);
    }
    return out;
}

std::string form(const std::string &action, const std::string &csrf, const std::string &inner,
                 const std::string &attributes)
{
    // attributes follows the action's closing quote directly, so it must bring its own leading
    // space, as postButton()'s does.
    return "<form method=\"post\" action=\"" + escape(action) + "\"" + attributes +
           "><input type=\"hidden\" name=\"csrf\" value=\"" + escape(csrf) + "\">" + inner + "</form>";
}

std::string postButton(const std::string &action, const std::string &csrf, const QString &caption,
                       const std::string &name, const std::string &value, const std::string &classes)
{
    std::string button = "<button type=\"submit\"";
    if (!classes.empty())
        button += " class=\"" + escape(classes) + "\"";
    // Without a name the value is dropped, and the form posts the csrf field alone.
    if (!name.empty())
        button += " name=\"" + escape(name) + "\" value=\"" + escape(value) + "\"";
    return form(action, csrf, button + ">" + escape(caption) + "</button>", " class=\"inline\"");
}

std::string page(const QString &title, const std::string &body, const QString &name, const std::string &csrf)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<meta name=\"color-scheme\" content=\"light dark\">"
                      "<title>" +
                      escape(title) +
                      " — Ruvex</title>"
                      "<link rel=\"stylesheet\" href=\"/static/ruvex.css\">"
                      "<script src=\"/static/ruvex.js\" defer></script></head><body>"
                      "<header><a class=\"home\" href=\"/\">Ruvex</a>";
    // An empty name means no sign-out form, and csrf is then unused.
    if (!name.isEmpty())
        out += "<span class=\"who\">" + escape(name) + "</span>" +
               postButton("/vyhod", csrf, QStringLiteral("Выйти"), {}, {}, "quiet");
    // The live region is there, empty, from the start, because screen readers announce changes to
    // a region they already know.
    out += "</header><main id=\"main\"><h1>" + escape(title) + "</h1>" + body +
           "</main><div id=\"live\" class=\"visually-hidden\" role=\"status\" aria-live=\"assertive\"></div>"
           "</body></html>\n";
    return out;
}

} // namespace html
