#include "practice/speech.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

const QLocale russian(QLocale::Russian, QLocale::Russia);

// A sound server, or an ALSA playback device. Without either the speech
// service takes the text and never finishes it.
bool soundDevice()
{
    if (qEnvironmentVariableIsSet("PULSE_SERVER"))
        return true;
    QStringList sockets{QStringLiteral("/run/pulse/native")};
    if (const QString run = qEnvironmentVariable("XDG_RUNTIME_DIR"); !run.isEmpty())
        sockets << run + QStringLiteral("/pulse/native") << run + QStringLiteral("/pipewire-0");
    for (const QString &socket : sockets)
        if (QFileInfo::exists(socket))
            return true;
    return !QDir(QStringLiteral("/dev/snd"))
                .entryList({QStringLiteral("pcmC*p")}, QDir::System | QDir::AllEntries)
                .isEmpty();
}

// Why an engine just built cannot read Russian aloud; empty when it can. An
// error of the voice of the system's own language is no matter here.
QString whyMissing(QTextToSpeech &engine)
{
    if (engine.state() == QTextToSpeech::Error && engine.errorReason() == QTextToSpeech::ErrorReason::Initialization)
        return QStringLiteral("речевая служба не отвечает");
    const QList<QLocale> voices = engine.availableLocales();
    if (std::none_of(voices.begin(), voices.end(), [](const QLocale &l) { return l.language() == QLocale::Russian; }))
        return QStringLiteral("нет голосового модуля с русским голосом (пакет speech-dispatcher-espeak-ng)");
    engine.setLocale(russian);
    return QString();
}

// An engine being built on a thread of its own: connecting to the speech
// service blocks for good when the service takes the connection and never
// answers. Shared with that thread, which may outlive the speaker.
struct Build {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    QTextToSpeech *engine = nullptr; // a working one, moved to the thread of the speaker
    QString missing;
};

void buildEngine(const std::shared_ptr<Build> &build, QThread *home)
{
    auto engine = std::make_unique<QTextToSpeech>();
    const QString missing = whyMissing(*engine);
    std::unique_lock lock(build->mutex);
    build->finished = true;
    build->missing = missing;
    if (missing.isEmpty() && !build->abandoned) {
        engine->moveToThread(home);
        build->engine = engine.release();
    }
    build->done.notify_all();
    lock.unlock();
    // One that failed connects again as it goes, and may wait for good: here, not in the speaker's thread.
    engine.reset();
}

class EngineSpeaker : public Speaker {
public:
    ~EngineSpeaker() override
    {
        if (m_build) {
            std::lock_guard lock(m_build->mutex);
            m_build->abandoned = true;
            delete m_build->engine; // built since the last look
        }
    }

    QString missing() override
    {
        if (m_engine || !m_missing.isEmpty())
            return m_missing;
        if (!m_build) {
            if (QTextToSpeech::availableEngines().isEmpty())
                return m_missing = QStringLiteral("в системе нет синтезатора речи");
            if (!soundDevice())
                return m_missing = QStringLiteral("нет звукового устройства");
            m_build = std::make_shared<Build>();
            std::thread(buildEngine, m_build, QThread::currentThread()).detach();
        }
        // The first reading waits a while; after that only what is there counts.
        std::unique_lock lock(m_build->mutex);
        const auto wait = std::chrono::milliseconds(m_waited ? 0 : answerLimitMs);
        m_waited = true;
        if (!m_build->done.wait_for(lock, wait, [this] { return m_build->finished; }))
            return QStringLiteral("речевая служба не отвечает");
        m_engine.reset(std::exchange(m_build->engine, nullptr));
        m_missing = m_build->missing;
        lock.unlock();
        m_build.reset();
        return m_missing;
    }
    void say(const QString &text) override
    {
        if (missing().isEmpty())
            m_engine->say(text);
    }
    void stop() override
    {
        if (m_engine)
            m_engine->stop();
    }
    bool speaking() override { return m_engine && m_engine->state() == QTextToSpeech::Speaking; }

private:
    std::shared_ptr<Build> m_build;
    bool m_waited = false;
    std::unique_ptr<QTextToSpeech> m_engine; // only a working one
    QString m_missing;
};

std::unique_ptr<Speaker> &speaker()
{
    static std::unique_ptr<Speaker> one;
    return one;
}

} // namespace

Speaker &Speaker::instance()
{
    if (!speaker()) {
        speaker() = std::make_unique<EngineSpeaker>();
        // An engine outliving the application object reads freed memory at exit.
        static QPointer<QCoreApplication> cleansUp;
        if (cleansUp != QCoreApplication::instance()) {
            qAddPostRoutine([] { speaker().reset(); });
            cleansUp = QCoreApplication::instance();
        }
    }
    return *speaker();
}

void Speaker::setInstance(std::unique_ptr<Speaker> s)
{
    speaker() = std::move(s);
}
