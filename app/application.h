#pragma once

#include "kit/messages.h"

#include <QApplication>
#include <exception>
#include <functional>

// The application object: every exception that leaves an event handler ends
// here and is shown in the error box, or handed to the installed handler.
class TApplication : public QApplication {
    Q_OBJECT
public:
    using ExceptionHandler = std::function<void(QObject *sender, const std::exception &error)>;

    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Start-up replaces the default handling for a while; an empty handler restores it.
    void setExceptionHandler(ExceptionHandler handler);

    static int hintDelay() { return 100; }
    static int hintDisplayTime() { return 5000; }
};
