#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Runs fn as an event handler runs (from the event loop), so that an
// exception leaving it goes to the application's error box. True once it
// has finished, false when it is still running after timeoutMs.
bool runAsHandler(const std::function<void()> &fn, int timeoutMs = 30000);

// The names and bytes of every file of a folder as one hash: equal before
// and after means that nothing was created, changed or removed.
QByteArray folderState(const QString &dir);
