#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QObject;
class QWidget;

// The application title: caption of every box and window.
QString applicationTitle();
void setApplicationTitle(const QString &title);

// The window that boxes are centred over: the active one, or none.
QWidget *boxParent();

// A plain message box: the text, OK, no icon, the application title as caption.
// Every box over a window that has the property "zoom" (per cent) shows its
// text at that zoom.
// heardFirst, when given, is what a screen reader says of the box before its
// text (the box's name in place of its caption); details, when given, stand
// under the text in the same box.
void showMessage(const QString &text, const QString &heardFirst = QString(), const QString &details = QString());
// The same box for a text given as HTML with links (an explanation citing
// signs): a link, clicked or reached by Tab and Enter, goes to onLink while
// the box stays open.
void showLinkedMessage(const QString &html, const std::function<void(const QString &link)> &onLink,
                       const QString &heardFirst = QString());
// The error box: the text with a full stop added when its last character
// sorts after ".", the error icon, OK.
void showErrorBox(const QString &text, const QString &caption = applicationTitle());
QString errorBoxText(const QString &text);
// Yes/No question, Yes the default; true only for Yes.
bool askYesNo(const QString &text);
// A start screen: the text, "Начать" (the default) and "Отмена"; true to start.
bool askToStart(const QString &text);
// A store that failed for a while (the server away): "Повторить", the
// default, or "Не записывать", which asks once more; true to run it again.
bool askRetryStore(const QString &failure);

// The password box: the prompt, the typed text hidden, OK and Cancel, the
// application title as caption; nullopt for Cancel.
std::optional<QString> askPassword(const QString &prompt);

// Where a file dialog opens: the learner's Documents folder, else home (the
// program's own folder is hidden from the learner).
QString dialogFolder();

// The one error path: every exception caught on the application's behalf
// ends here, in the error box or in the handler installed for a while
// (start-up's). An Abort shows nothing.
void handleApplicationException(QObject *sender, const std::exception &error);
using ApplicationExceptionHandler = std::function<void(QObject *sender, const std::exception &error)>;
// An empty handler restores the error box.
void setApplicationExceptionHandler(ApplicationExceptionHandler handler);
