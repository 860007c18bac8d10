#pragma once

// The topic window's choice of mode and the marathon's pass, kept per user
// (Trenirovka).

#include <QString>

class WriteRunner;

class TrainingStore {
public:
    TrainingStore(const QString &connection, WriteRunner &writes) : m_connection(connection), m_writes(writes) {}

    struct Training {
        int mode = 0;
        QString marathonOrder;
        int marathonStart = 0; // the last log row before the pass began
    };
    Training read(int user);
    void setMode(int user, int mode);
    // A new pass: its order, starting after the log's last row so far.
    void startMarathon(int user, const QString &order);

private:
    QString m_connection;
    WriteRunner &m_writes;
};
