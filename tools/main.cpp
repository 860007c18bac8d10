// ruvex-bank: creates, imports and checks question-bank databases.

#include "tools/bank.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A command-line tool: drawing and converting pictures needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("ruvex-bank"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    return bank::runBank(QGuiApplication::arguments().mid(1), out, err, &in);
}
