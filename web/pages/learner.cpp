/*
 * Keeps one exercise per learner as JSON text in her row of Veb_Sessiya, and reads bank questions
 * for the pages. kept() returns the session with the version the row had, and save() writes only
 * while the row still has that version. start() and drop() write whatever the version but raise
 * it, so a request holding an older copy can no longer save over them.
 */
#include "web/pages/learner.h"

#include "data/dataset.h"
#include "data/errors.h"
#include "data/writes.h"

#include <QDateTime>
#include <QJsonDocument>

namespace web {

Question questionOf(Connection &db, int id)
{
    // The values are taken by index below, so the order of the columns must not change without the
    // indexes.
    const QList<QVariantList> rows = selectRows(
        db.connectionName(),
        QStringLiteral("select BILET, NomerPP, TEMA, vopros, variant1, variant2, variant3, variant4, variant5, Otvet, "
                       "Comment, coalesce(octet_length(kartinka), 0) > 0 from AB where ID = ?"),
        {id});
    if (rows.isEmpty())
        throw Error(QStringLiteral("Вопроса %1 нет в банке.").arg(id));
    const QVariantList &r = rows.first();
    Question q;
    q.id = id;
    q.ticket = r.value(0).toInt();
    q.position = r.value(1).toInt();
    q.topic = r.value(2).toInt();
    q.text = r.value(3).toString();
    // Blank variants are left out. With the first three filled and the last two blank the list
    // holds three, and Otvet numbers them unchanged.
    for (int k = 4; k <= 8; ++k)
        if (!r.value(k).toString().trimmed().isEmpty())
            q.variants << r.value(k).toString();
    q.right = r.value(9).toInt();
    q.explanation = r.value(10).toString();
    q.picture = r.value(11).toBool();
    return q;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The caller is held by reference, so a Learner must not outlive the request it was made for. The
// store works on the same connection.
Learner::Learner(Caller &c) : caller(c), store(c.db) {}

std::optional<Kept> Learner::kept()
{
    const QList<QVariantList> rows =
        selectRows(caller.db.connectionName(),
                   QStringLiteral("select Sostoyanie, Versiya from Veb_Sessiya where User_ID = ?"), {caller.learner});
    // No row and a blank text mean the same; the blank one is what drop() leaves.
    if (rows.isEmpty() || rows.first().value(0).toString().isEmpty())
        return std::nullopt;
    // Keys missing from the text read as 0, false or empty, which are also the defaults of Kept.
    const QJsonObject o = QJsonDocument::fromJson(rows.first().value(0).toString().toUtf8()).object();
    const QVector<int> ids = store.bankQuestionIds();
    Kept k;
    k.session =
        ExerciseSession::restored(o[u"session"].toObject(), QSet<int>(ids.begin(), ids.end()), clockSeededDraw());
    // Comes from the same select as the text, so the two belong together.
    k.version = rows.first().value(1).toInt();
    k.lastPosition = o[u"lastPosition"].toInt();
    k.lastRight = o[u"lastRight"].toBool();
    k.lastRightVariant = o[u"lastRightVariant"].toInt();
    k.extraNote = o[u"extraNote"].toString();
    return k;
}

// The keys must match those kept() reads. The version stays out, being a column that SQL counts
// up.
QString Learner::stateOf(const Kept &k) const
{
    QJsonObject o;
    o[u"session"] = k.session.saved();
    o[u"lastPosition"] = k.lastPosition;
    o[u"lastRight"] = k.lastRight;
    o[u"lastRightVariant"] = k.lastRightVariant;
    o[u"extraNote"] = k.extraNote;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void Learner::start(ExerciseSession session)
{
    // The one under way is left as the leaving page leaves it.
    if (std::optional<Kept> before = kept(); before && before->session.keepsAnswersWhenLeft())
        before->session.store(store, caller.learner);
    // Its token from the start: a finish run twice from two pages stores once.
    session.token = LearnerStore::newToken();
    session.startedMs = nowMs();
    Kept k;
    k.session = std::move(session);
    const QString state = stateOf(k);
    // A row already there gets the new text and a raised version: at 7 it becomes 8, and a request
    // that read 7 before can no longer save the old exercise over the new one.
    WriteRunner(caller.db).forUser(caller.learner, [&] {
        execSql(caller.db.connectionName(),
                QStringLiteral("insert into Veb_Sessiya (User_ID, Sostoyanie) values (?, ?) on conflict (User_ID) do "
                               "update set Sostoyanie = excluded.Sostoyanie, Versiya = Veb_Sessiya.Versiya + 1, "
                               "Izmeneno = now()"),
                {caller.learner, state});
    });
}

// Two requests may both have read version 4. The first update makes it 5; the second finds no row
// with 4, gets no value back and returns false.
bool Learner::save(Kept &k)
{
    const QString state = stateOf(k);
    QVariant version;
    WriteRunner(caller.db).forUser(caller.learner, [&] {
        version =
            execSql(caller.db.connectionName(),
                    QStringLiteral("update Veb_Sessiya set Sostoyanie = ?, Versiya = Versiya + 1, Izmeneno = now() "
                                   "where User_ID = ? and Versiya = ? returning Versiya"),
                    {state, caller.learner, k.version});
    });
    if (version.isNull())
        return false;
    // Taken over so that the same Kept can be saved again within this request.
    k.version = version.toInt();
    return true;
}

void Learner::drop()
{
    // No version is compared, so the exercise goes even if another page has just changed it. The
    // row stays with a blank text, and its version counts on.
    WriteRunner(caller.db).forUser(caller.learner, [&] {
        execSql(caller.db.connectionName(),
                QStringLiteral("update Veb_Sessiya set Sostoyanie = '', Versiya = Versiya + 1, Izmeneno = now() "
                               "where User_ID = ?"),
                {caller.learner});
    });
}

// Rows are counted whether ticked or not: a learner who unticked everything has rows, so her ticks
// are left alone and the list comes back empty.
QVector<int> Learner::tickedQuestions()
{
    const QString sql = QStringLiteral("select count(*) from TEMY where USER_ID = ?");
    if (execSql(caller.db.connectionName(), sql, {caller.learner}).toInt() == 0)
        WriteRunner(caller.db).forUser(caller.learner, [&] {
            // Two first requests at once may both find no rows; the conflict clause lets the later
            // one pass without an error.
            execSql(caller.db.connectionName(),
                    QStringLiteral("insert into TEMY (USER_ID, TEMA_ID, CHECKED) select ?, ID, 1 from TEMY_NAMES "
                                   "on conflict do nothing"),
                    {caller.learner});
        });
    QVector<int> ids;
    for (const QVariantList &row :
         selectRows(caller.db.connectionName(),
                    QStringLiteral("select ID from AB where TEMA in (select TEMA_ID from TEMY where CHECKED = 1 and "
                                   "USER_ID = ?) order by ID"),
                    {caller.learner}))
        ids << row.value(0).toInt();
    return ids;
}

} // namespace web
