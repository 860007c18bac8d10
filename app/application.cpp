#include "app/application.h"
#include "kit/accessible.h"

#include "data/dmmain.h"
#include "kit/guard.h"
#include "kit/messages.h"

#include <QFont>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace {
// Hints come 100 ms after the mouse rests.
class HintStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return TApplication::hintDelay();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setStyle(new HintStyle);
    // The layouts name Windows fonts; these are their metric twins here.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    // What the data module needs of the windows, handed in from here.
    TdmMain::setGuiHooks({askYesNo, handleApplicationException});
    // Before the first window: a screen reader's view of it is made early.
    installQuietAccessibility();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        if (event->type() == QEvent::ToolTip && receiver->isWidgetType()) {
            // A hint goes after 5 s.
            auto *w = static_cast<QWidget *>(receiver);
            if (!w->toolTip().isEmpty()) {
                QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), w->toolTip(), w, {},
                                   hintDisplayTime());
                return true;
            }
        }
        return QApplication::notify(receiver, event);
    } catch (...) { // the last net, for a handler that is not guarded
        handleCurrentException(receiver);
    }
    return false;
}

void TApplication::setExceptionHandler(ExceptionHandler handler)
{
    setApplicationExceptionHandler(std::move(handler));
}
