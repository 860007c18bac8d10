#pragma once

// Reading aloud, in Russian, through Qt's speech engines (speech-dispatcher,
// espeak-ng). The question window asks the one speaker; a test hands in its own.

#include <QString>
#include <memory>

class Speaker {
public:
    virtual ~Speaker() = default;
    // Why nothing can be read aloud here, for the learner ("нет звукового
    // устройства"); empty when it can. Never waits long.
    virtual QString missing() = 0;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;
    virtual bool speaking() = 0;
    // Whether the learner was told once why nothing is read.
    bool toldMissing = false;

    // The program's speaker, made when first asked for and gone before the
    // application object is.
    static Speaker &instance();
    static void setInstance(std::unique_ptr<Speaker> speaker);

    // How long the first reading waits for the speech service to answer.
    static constexpr int answerLimitMs = 5000;
};
