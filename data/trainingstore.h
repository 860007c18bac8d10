#pragma once

// The topic window's choice of mode, the marathon's pass and today's plan
// (the questions a day, the day's plan as its first round found it), kept
// per user (Trenirovka).

#include <QDate>
#include <QHash>
#include <QString>

class WriteRunner;

class TrainingStore {
public:
    TrainingStore(const QString &connection, WriteRunner &writes) : m_connection(connection), m_writes(writes) {}

    struct Training {
        int mode = 0;
        QString marathonOrder;
        int marathonStart = 0; // the last log row before the pass began
        int dailyLoad = 0;     // set by the learner; 0: the default for the days left
        QDate planDay;         // the day of the fixed plan; null for none
        QString plan;          // its questions, "17,503,2"
    };
    Training read(int user);
    void setMode(int user, int mode);
    // A new pass: its order, starting after the log's last row so far.
    void startMarathon(int user, const QString &order);
    // Every learner's questions a day that he set, by user.
    QHash<int, int> dailyLoads();
    // The questions a day (0: the default); the day's plan as it stands now.
    void setDailyLoad(int user, int load);
    void fixPlan(int user, const QDate &day, const QString &plan);

private:
    QString m_connection;
    WriteRunner &m_writes;
};
