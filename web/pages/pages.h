#pragma once

// The pages' shared pieces: a page sent, a redirect, a form's number.

#include "web/service.h"

#include <QDate>
#include <QString>
#include <optional>
#include <string>

namespace web {

void send(httplib::Response &res, const QString &title, const std::string &body, const Caller &caller);
void redirect(httplib::Response &res, const std::string &to);
// A form field or query parameter as a whole number in low..high; none otherwise.
std::optional<int> numberOf(const httplib::Request &req, const char *name, int low, int high);

// The exam day of a form's field "den" (ГГГГ-ММ-ДД); null when empty.
// Throws Error for one that is no day, or one gone by.
QDate examDayOf(const httplib::Request &req);

// The pages of an exercise (web/pages/exercise.cpp): starting one, a
// question with its answer's verdict or the results, an answer, on to the
// next, put off till the end, left.
void startTicket(const httplib::Request &req, httplib::Response &res, Caller &caller);
void startExam(const httplib::Request &req, httplib::Response &res, Caller &caller);
void startTopic(const httplib::Request &req, httplib::Response &res, Caller &caller);
void startMode(const httplib::Request &req, httplib::Response &res, Caller &caller);
void question(const httplib::Request &req, httplib::Response &res, Caller &caller);
void answer(const httplib::Request &req, httplib::Response &res, Caller &caller);
void goOn(const httplib::Request &req, httplib::Response &res, Caller &caller);
void putOff(const httplib::Request &req, httplib::Response &res, Caller &caller);
void leave(const httplib::Request &req, httplib::Response &res, Caller &caller);

} // namespace web
