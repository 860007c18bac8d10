/*
 * Finds the type of the exception in flight by rethrowing it; outside a handler, the bare throw
 * terminates.
 */
#include "kit/guard.h"

#include "data/errors.h"
#include "kit/messages.h"

void handleCurrentException(QObject *sender) noexcept
{
    try {
        throw;
    } catch (const std::exception &e) {
        handleApplicationException(sender, e);
    } catch (...) {
        handleApplicationException(sender, Error(QStringLiteral("Неизвестная ошибка")));
    }
}
