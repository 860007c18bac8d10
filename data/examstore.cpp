#include "data/examstore.h"

#include "data/dataset.h"

void ExamStore::write(int user, const Exam &exam)
{
    execSql(m_connection,
            QStringLiteral("insert into Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                           "values (?, ?, ?, ?, ?, ?, ?)"),
            {user, exam.date, exam.questions, exam.errors, exam.seconds, exam.passed ? 1 : 0,
             exam.reason.isNull() ? QStringLiteral("") : exam.reason}); // a null text binds as NULL
}

QList<ExamStore::Exam> ExamStore::list(int user)
{
    QList<Exam> exams;
    for (const QVariantList &row :
         selectRows(m_connection,
                    QStringLiteral("select Data, Voprosov, Oshibki, Sekund, Sdan, Prichina from Ekzameny "
                                   "where User_ID = ? order by ID"),
                    {user}))
        exams.append({row.value(0).toString(), row.value(1).toInt(), row.value(2).toInt(), row.value(3).toInt(),
                      row.value(4).toInt() == 1, row.value(5).toString()});
    return exams;
}
