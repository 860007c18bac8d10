/*
 * Runs a function from the event loop and waits for its end, and condenses a folder's files into
 * one comparable value.
 */
#include "support/handler.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

bool runAsHandler(const std::function<void()> &fn, int timeoutMs)
{
    bool finished = false;
    QTimer::singleShot(0, qApp, [&] {
        // The destructor sets the flag even when fn throws, so the wait ends then too.
        struct Done {
            bool &flag;
            ~Done() { flag = true; }
        } done{finished};
        fn();
    });
    return QTest::qWaitFor([&] { return finished; }, timeoutMs);
}

QByteArray folderState(const QString &dir)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Sorting by name makes the hash independent of the directory's own order.
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        hash.addData(name.toUtf8());
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result().toHex() + ' ' + names.join(QLatin1Char(',')).toUtf8();
}
