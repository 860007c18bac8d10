#pragma once

// Reading aloud, in Russian, through Qt's speech engines (speech-dispatcher,
// espeak-ng). The question window asks the one speaker; a test hands in its own.

#include <QString>
#include <memory>

class Speaker {
public:
    virtual ~Speaker() = default;
    // Whether an engine is there that can speak.
    virtual bool available() = 0;
    virtual void say(const QString &text) = 0;
    virtual void stop() = 0;
    virtual bool speaking() = 0;
    // Whether the learner was told once that no engine is there.
    bool toldMissing = false;

    // The program's speaker, made when first asked for.
    static Speaker &instance();
    static void setInstance(std::unique_ptr<Speaker> speaker);
};
