#pragma once

#include <QDialog>
#include <QVariant>

// The questions of one exercise, positions 1..Count (index 0 is unused).
struct TExercise {
    int Count = 0;
    int QuestionIds[21] = {};
    int Choices[21] = {};
    int ErrorFlags[21] = {};
};

// The question window: one exercise of up to 20 questions. (Placeholder until built.)
class TdlgMain : public QDialog {
    Q_OBJECT
public:
    explicit TdlgMain(QWidget *owner);

    int ErrorCount = -1;
    int CurrentPosition = 1;
    TExercise Exercise;

    void PrepareButtons();
    void ShowQuestion();
    QVariant QuestionField(const QString &name);
};
