/*
 * Stores one exam result as a row of Ekzameny and reads such rows back as Exam values, for one
 * learner or for everyone in a single statement. Both readers select the columns of examColumns
 * and pass each row through examOf, so that list and the field order there must change together.
 */
#include "data/examstore.h"

#include "data/dataset.h"

void ExamStore::write(int user, const Exam &exam, const QString &token)
{
    execSql(m_connection,
            QStringLiteral("insert into Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina, Metka) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?)"),
            {user, exam.date, exam.questions, exam.errors, exam.seconds, exam.passed ? 1 : 0,
             exam.reason.isNull() ? QStringLiteral("") : exam.reason, // a null text binds as NULL
             token.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : token});
}

namespace {
const char examColumns[] = "Data, Voprosov, Oshibki, Sekund, Sdan, Prichina";

// first is the index of Data in the row: 0 where the columns stand alone, 1 in listAll, whose rows
// begin with User_ID.
ExamStore::Exam examOf(const QVariantList &row, int first = 0)
{
    return {row.value(first).toString(),  row.value(first + 1).toInt(),      row.value(first + 2).toInt(),
            row.value(first + 3).toInt(), row.value(first + 4).toInt() == 1, row.value(first + 5).toString()};
}
} // namespace

QList<ExamStore::Exam> ExamStore::list(int user)
{
    QList<Exam> exams;
    for (const QVariantList &row : selectRows(
             m_connection,
             QStringLiteral("select %1 from Ekzameny where User_ID = ? order by ID").arg(QLatin1String(examColumns)),
             {user}))
        exams.append(examOf(row));
    return exams;
}

QHash<int, QList<ExamStore::Exam>> ExamStore::listAll()
{
    QHash<int, QList<Exam>> exams;
    // Ordered by ID within a user, so appending keeps each list oldest first; a learner without
    // exams gets no key.
    for (const QVariantList &row : selectRows(
             m_connection,
             QStringLiteral("select User_ID, %1 from Ekzameny order by User_ID, ID").arg(QLatin1String(examColumns))))
        exams[row.value(0).toInt()].append(examOf(row, 1));
    return exams;
}
