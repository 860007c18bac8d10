#pragma once

// The official exams a learner sat (Ekzameny).

#include <QHash>
#include <QList>
#include <QString>

class ExamStore {
public:
    explicit ExamStore(const QString &connection) : m_connection(connection) {}

    struct Exam {
        QString date; // local, ISO 8601 ("2026-12-30T14:05:09")
        int questions = 0;
        int errors = 0; // wrong or unanswered
        int seconds = 0;
        bool passed = false;
        QString reason; // empty when passed
    };
    // A step of a transaction that the write runner holds; token: the
    // finished exam's own (AnswerLog::landed).
    void write(int user, const Exam &exam, const QString &token = QString());
    // Oldest first.
    QList<Exam> list(int user);
    // Every learner's, by user: one statement for a whole group.
    QHash<int, QList<Exam>> listAll();

private:
    QString m_connection;
};
