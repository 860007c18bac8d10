#pragma once

// The pages' HTML: every text from the bank or a learner goes through
// escape(); a page is the layout around a body, Russian, for a phone first.

#include <QString>

#include <string>

namespace html {

// Text as HTML text or an attribute's value: & < > " ' made entities.
std::string escape(const QString &text);
std::string escape(const std::string &utf8);

// Lines of text as paragraphs' lines: escaped, each line break a <br>.
std::string lines(const QString &text);

// The whole page: title, the learner's name and sign-out (when name is not
// empty; csrf goes with the sign-out's form), the body as it is.
std::string page(const QString &title, const std::string &body, const QString &name = QString(),
                 const std::string &csrf = std::string());

// A form that posts to action, with the hidden csrf field, around inner.
std::string form(const std::string &action, const std::string &csrf, const std::string &inner,
                 const std::string &attributes = std::string());

// A POST button alone in a form of its own: name=value sent with it.
std::string postButton(const std::string &action, const std::string &csrf, const QString &caption,
                       const std::string &name = std::string(), const std::string &value = std::string(),
                       const std::string &classes = std::string());

} // namespace html
