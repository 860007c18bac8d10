#include "practice/speech.h"

#include <QLocale>
#include <QTextToSpeech>

namespace {

class EngineSpeaker : public Speaker {
public:
    bool available() override { return engine() && engine()->state() != QTextToSpeech::Error; }
    void say(const QString &text) override
    {
        if (available())
            engine()->say(text);
    }
    void stop() override
    {
        if (m_engine)
            m_engine->stop();
    }
    bool speaking() override { return m_engine && m_engine->state() == QTextToSpeech::Speaking; }

private:
    QTextToSpeech *engine()
    {
        // Made on the first F3 only: an engine starts a speech server.
        if (!m_engine && !QTextToSpeech::availableEngines().isEmpty()) {
            m_engine = std::make_unique<QTextToSpeech>();
            m_engine->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
        }
        return m_engine.get();
    }
    std::unique_ptr<QTextToSpeech> m_engine;
};

std::unique_ptr<Speaker> &speaker()
{
    static std::unique_ptr<Speaker> one;
    return one;
}

} // namespace

Speaker &Speaker::instance()
{
    if (!speaker())
        speaker() = std::make_unique<EngineSpeaker>();
    return *speaker();
}

void Speaker::setInstance(std::unique_ptr<Speaker> s)
{
    speaker() = std::move(s);
}
