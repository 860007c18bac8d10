#include "data/dmmain.h"

#include "data/dialect.h"
#include "data/server.h"

#include "data/errors.h"
#include "data/schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <cmath>

TdmMain *dmMain = nullptr;

namespace {
int g_busyTimeoutMs = 5000;
TdmMain::GuiHooks g_hooks;

void reportFailure(QObject *sender, const std::exception &e)
{
    if (g_hooks.failure)
        g_hooks.failure(sender, e);
}
} // namespace

void TdmMain::setGuiHooks(GuiHooks hooks)
{
    g_hooks = std::move(hooks);
}

// ---------------------------------------------------------------- Connection

namespace {
QString g_server; // the connection string of the server in place of the file
} // namespace

void Connection::setServer(const QString &conninfo)
{
    g_server = conninfo;
}

QString Connection::server()
{
    return g_server;
}

Connection::Connection(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
    if (!g_server.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        try {
            server::configure(db, server::parse(g_server));
        } catch (const Error &) {
            // open() parses it again and says why, through the one start-up path.
        }
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // An existing file only (mode=rw): a missing one must fail, not appear empty.
    db.setDatabaseName(QStringLiteral("file:%1?mode=rw").arg(fileName()));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyTimeoutMs));
}

int Connection::busyTimeout()
{
    return g_busyTimeoutMs;
}

void Connection::setBusyTimeout(int ms)
{
    g_busyTimeoutMs = ms;
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(objectName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(objectName());
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(objectName(), false);
}

void Connection::open()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    if (!g_server.isEmpty()) {
        server::parse(g_server); // a string that is refused says why
        if (!db.open())
            throw Error(QStringLiteral("Не удаётся подключиться к серверу базы данных.\n%1").arg(server::reasonOf(db.lastError())));
        return;
    }
    if (!db.open()) {
        throw databaseError(db.lastError());
    }
}

void Connection::close()
{
    database().close();
}

bool Connection::isOpen() const
{
    return database().isOpen();
}

namespace {
void check(bool ok, const QSqlDatabase &db)
{
    if (!ok) {
        throw databaseError(db.lastError());
    }
}
} // namespace

void Connection::beginTrans()
{
    QSqlDatabase db = database();
    // The write lock is taken at once, under the busy timeout. A deferred
    // transaction would read first and then, wanting to write while another
    // process holds the lock, fail at once instead of waiting. A connection
    // a server dropped is opened again first: nothing was under way.
    QSqlQuery q(db);
    if (!q.exec(dialect::beginWrite(db))) {
        if (!server::reopenIfLost(db, q.lastError()))
            throw databaseError(q.lastError());
        QSqlQuery again(db);
        if (!again.exec(dialect::beginWrite(db)))
            throw databaseError(again.lastError());
    }
    server::setInTransaction(objectName(), true);
}

void Connection::commitTrans()
{
    QSqlDatabase db = database();
    server::setInTransaction(objectName(), false);
    if (!db.commit()) {
        const QSqlError error = db.lastError();
        if (server::lostConnection(db))
            throw server::lostError(error.text());
        throw databaseError(error);
    }
}

void Connection::rollbackTrans()
{
    QSqlDatabase db = database();
    server::setInTransaction(objectName(), false);
    // A lost connection took its transaction with it.
    if (!db.isOpen())
        return;
    check(db.rollback(), db);
}

// ---------------------------------------------------------------- TdmMain

TdmMain::TdmMain(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmMain"));
    const QString connection = QStringLiteral("dbMain-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    dbMain = new Connection(connection, this);

    auto makeDataset = [&](const char *name, const QString &sql) {
        auto *ds = new Dataset(QString::fromLatin1(name), this);
        ds->setConnectionName(connection);
        ds->setSql(sql);
        return ds;
    };
    auto makeCommand = [&](const char *name, const QString &sql) {
        auto *c = new Command(QString::fromLatin1(name), this);
        c->setConnectionName(connection);
        c->setSql(sql);
        return c;
    };

    // Every column but the pictures (22 MB for the real bank): each is read
    // when its question is shown.
    qData = makeDataset("qData", QStringLiteral("select ID, BILET, NomerPP, TEMA, vopros, variant1, variant2, variant3, "
                                                "variant4, variant5, Otvet, Comment from AB"));

    qINI = makeDataset("qINI", QStringLiteral("select rowid, * from INI"));
    qINI->setBaseTable(QStringLiteral("INI"), QStringLiteral("rowid"));
    qINI->setTypeSource(QStringLiteral("INI"));
    qINIItem = qINI->addField(QStringLiteral("Item"), FieldType::Text, 255);
    qINIValue = qINI->addField(QStringLiteral("Value"), FieldType::Text, 255);

    qBilety = makeDataset("qBilety", QStringLiteral("select * from Bilety where User_ID=:ID"));
    qBilety->setBaseTable(QStringLiteral("Bilety"), QStringLiteral("ID"));
    qBilety->setTypeSource(QStringLiteral("Bilety"));
    qBiletyID = qBilety->addField(QStringLiteral("ID"), FieldType::Integer);
    qBiletyUser_ID = qBilety->addField(QStringLiteral("User_ID"), FieldType::Integer);
    qBiletyBilet = qBilety->addField(QStringLiteral("Bilet"), FieldType::Integer);
    qBiletyStatus = qBilety->addField(QStringLiteral("Status"), FieldType::Integer);

    qUsers = makeDataset("qUsers", QStringLiteral("select * from Users"));
    qUsers->setBaseTable(QStringLiteral("Users"), QStringLiteral("ID"));
    qUsers->setTypeSource(QStringLiteral("Users"));
    // A school's list can be long: the start reads a few screens of it.
    qUsers->setPageSize(50);
    qUsersID = qUsers->addField(QStringLiteral("ID"), FieldType::AutoInc);
    qUsersName = qUsers->addField(QStringLiteral("Name"), FieldType::Text, 30);
    qUsersTema = qUsers->addField(QStringLiteral("Tema"), FieldType::Integer);
    qUsersTemy_Sort = qUsers->addField(QStringLiteral("Temy_Sort"), FieldType::Text, 50);
    qUsersBilet = qUsers->addField(QStringLiteral("Bilet"), FieldType::Integer);
    qUsersTemy_Top = qUsers->addField(QStringLiteral("Temy_Top"), FieldType::Integer);
    qUsersTemy_Left = qUsers->addField(QStringLiteral("Temy_Left"), FieldType::Integer);
    qUsersBilety_Top = qUsers->addField(QStringLiteral("Bilety_Top"), FieldType::Integer);
    qUsersBilety_Left = qUsers->addField(QStringLiteral("Bilety_Left"), FieldType::Integer);
    qUsersVopros_Top = qUsers->addField(QStringLiteral("Vopros_Top"), FieldType::Integer);
    qUsersVopros_Left = qUsers->addField(QStringLiteral("Vopros_Left"), FieldType::Integer);

    dsUsers = new DataSource(QStringLiteral("dsUsers"), qUsers, this);
    qBilety->setMasterSource(dsUsers);

    qOtvety = makeDataset("qOtvety", QStringLiteral("select * from Otvety where User_ID=:ID"));
    qOtvety->setBaseTable(QStringLiteral("Otvety"), QStringLiteral("ID"));
    qOtvety->setTypeSource(QStringLiteral("Otvety"));
    qOtvety->setMasterSource(dsUsers);
    qOtvetyID = qOtvety->addField(QStringLiteral("ID"), FieldType::Integer);
    qOtvetyUser_ID = qOtvety->addField(QStringLiteral("User_ID"), FieldType::Integer);
    qOtvetyVopros_ID = qOtvety->addField(QStringLiteral("Vopros_ID"), FieldType::Integer);
    qOtvetyError = qOtvety->addField(QStringLiteral("Error"), FieldType::Integer);

    qTemy = makeDataset("qTemy", QStringLiteral("select * from ANSWERS where \"user\" = :ID order by ID"));
    qTemy->setTypeSource(QStringLiteral("ANSWERS"));
    qTemy->setMasterSource(dsUsers);
    qTemyID = qTemy->addField(QStringLiteral("ID"), FieldType::AutoInc);
    qTemyCHECKED = qTemy->addField(QStringLiteral("CHECKED"), FieldType::Integer);
    qTemyUser = qTemy->addField(QStringLiteral("User"), FieldType::Integer);
    qTemyTema = qTemy->addField(QStringLiteral("Tema"), FieldType::Integer);
    qTemyName = qTemy->addField(QStringLiteral("Name"), FieldType::Text, 255);
    qTemyQuestQty = qTemy->addField(QStringLiteral("QuestQty"), FieldType::Integer);
    qTemyAnswerQty = qTemy->addField(QStringLiteral("AnswerQty"), FieldType::Integer);
    qTemyErrorQty = qTemy->addField(QStringLiteral("ErrorQty"), FieldType::Float);
    qTemyAnswers = qTemy->addCalculatedField(QStringLiteral("Answers"), FieldType::Float);
    qTemyErrors = qTemy->addCalculatedField(QStringLiteral("Errors"), FieldType::Float);
    qTemyAnswers->setDisplayFormat(QStringLiteral("0.0"));
    qTemyErrors->setDisplayFormat(QStringLiteral("0.0"));

    qNewTemy = makeCommand("qNewTemy", QStringLiteral(
        "insert into TEMY (USER_ID, TEMA_ID, CHECKED) select :ID, ID, 1 from TEMY_NAMES where true "
        "on conflict do nothing"));
    qNewTemy->setMasterSource(dsUsers);
    qCheckUncheckAllTemy = makeCommand("qCheckUncheckAllTemy",
                                       QStringLiteral("update TEMY set CHECKED = 1 where USER_ID = :ID"));
    qCheckUncheckAllTemy->setMasterSource(dsUsers);
    qClearOtvety = makeCommand("qClearOtvety", QStringLiteral("delete from Otvety where USER_ID=:ID"));
    qClearOtvety->setMasterSource(dsUsers);
    qClearBilety = makeCommand("qClearBilety", QStringLiteral("delete from Bilety where User_ID=:ID"));
    qClearBilety->setMasterSource(dsUsers);

    qTemy_Voprosy = makeDataset("qTemy_Voprosy", QStringLiteral(
        "select ID from AB where TEMA in (select TEMA_ID from TEMY where CHECKED=1 and USER_ID=:ID)"));
    qTemy_Voprosy->setTypeSource(QStringLiteral("AB"));
    qTemy_Voprosy->setMasterSource(dsUsers);
    qTemy_VoprosyID = qTemy_Voprosy->addField(QStringLiteral("ID"), FieldType::AutoInc);

    qBilety->onNewRecord = [this](Dataset &d) { qBiletyNewRecord(d); };
    qOtvety->onNewRecord = [this](Dataset &d) { qOtvetyNewRecord(d); };
    qTemy->onCalcFields = [this](Dataset &d) { qTemyCalcFields(d); };
    connect(qUsers, &Dataset::afterPost, this, &TdmMain::qUsersAfterPost);

    // Every failure goes to the application's handler; the rest still opens,
    // unless the file is locked: then each would wait the whole timeout in turn.
    bool busy = false, failed = false, upgrading = false;
    auto attempt = [&busy, &failed](QObject *sender, auto &&step) {
        if (busy)
            return;
        try {
            step();
        } catch (const Error &e) {
            busy = e.kind() == Error::Kind::Busy;
            failed = true;
            reportFailure(sender, e);
        } catch (const std::exception &e) {
            failed = true;
            reportFailure(sender, e);
        }
    };
    attempt(dbMain, [this, &upgrading] {
        dbMain->open();
        QSqlDatabase db = dbMain->database();
        // An upgrade stands only when the file then opens: a file the start
        // refuses stays as it was.
        // A server's schema of an older program is brought up to date
        // there, in its own transaction, when this role may.
        if (dialect::onServer(db))
            upgradeServerSchema(db);
        else if (needsUpgrade(db)) {
            dbMain->beginTrans();
            upgrading = true;
            upgradeSchema(db);
        }
    });
    for (Dataset *ds : {qData, qINI, qBilety, qUsers, qOtvety, qTemy, qTemy_Voprosy})
        attempt(ds, [ds] { ds->open(); });
    if (upgrading) {
        attempt(dbMain, [this, failed] { failed ? dbMain->rollbackTrans() : dbMain->commitTrans(); });
    }
}

TdmMain::~TdmMain()
{
    if (dmMain == this)
        dmMain = nullptr;
}

void TdmMain::qBiletyNewRecord(Dataset &)
{
    qBiletyUser_ID->setValue(qUsersID->asInteger());
}

void TdmMain::qOtvetyNewRecord(Dataset &)
{
    qOtvetyUser_ID->setValue(qUsersID->asInteger());
}

void TdmMain::qTemyCalcFields(Dataset &)
{
    const qint64 answered = qTemyAnswerQty->asInteger();
    const qint64 questions = qTemyQuestQty->asInteger();
    // A topic without questions cannot occur in a sound bank; it shows nothing.
    qTemyAnswers->setValue(questions == 0 ? QVariant() : QVariant(double(answered * 100) / double(questions)));
    if (answered <= 0) {
        qTemyErrors->setValue(QVariant());
        return;
    }
    const qint64 wrong = qint64(std::nearbyint(qTemyErrorQty->asFloat())); // halves to even
    qTemyErrors->setValue(double(wrong * 100) / double(answered));
}

void TdmMain::qUsersAfterPost()
{
    if (!qTemy->locate(QStringLiteral("User"), qUsersID->value()))
        qNewTemy->execute();
}

void TdmMain::store(std::initializer_list<std::pair<Field *, QVariant>> values)
{
    qUsers->edit();
    for (const auto &[field, value] : values)
        field->setValue(value);
    qUsers->post();
}

int TdmMain::CurrentTicket()
{
    const int t = qUsersBilet->asInteger();
    return t < 1 ? 1 : t;
}

void TdmMain::SetCurrentTicket(int ticket)
{
    store({{qUsersBilet, ticket}});
}

int TdmMain::LocateCurrentTopic()
{
    int t = qUsersTema->asInteger();
    if (t < 1)
        t = 1;
    qTemy->locate(QStringLiteral("ID"), t);
    return t;
}

int TdmMain::Zoom()
{
    const QString connection = dbMain->connectionName();
    if (qUsers->isEmpty() || !hasColumn(QStringLiteral("Users"), QStringLiteral("Masshtab")))
        return 100;
    return execSql(connection, QStringLiteral("select Masshtab from Users where ID = ?"), {qUsersID->asInteger()}).toInt();
}

void TdmMain::writeForUser(const std::function<void(int user)> &work)
{
    const int user = qUsersID->asInteger();
    inTransaction([&] {
        requireUser(user);
        work(user);
    });
}

void TdmMain::SetZoom(int percent)
{
    writeForUser([&](int user) {
        execSql(dbMain->connectionName(), QStringLiteral("update Users set Masshtab = ? where ID = ?"), {percent, user});
    });
}

QDate TdmMain::ExamDate(int user)
{
    if (!hasColumn(QStringLiteral("Users"), QStringLiteral("Data_ekzamena")))
        return {};
    return QDate::fromString(
        execSql(dbMain->connectionName(), QStringLiteral("select Data_ekzamena from Users where ID = ?"), {user}).toString(),
        Qt::ISODate);
}

void TdmMain::SetExamDate(const QDate &day)
{
    writeForUser([&](int user) {
        execSql(dbMain->connectionName(), QStringLiteral("update Users set Data_ekzamena = ? where ID = ?"),
                {day.isValid() ? QVariant(day.toString(Qt::ISODate)) : QVariant(QMetaType::fromType<QString>()), user});
    });
}

void TdmMain::SetCurrentTopic(int topic)
{
    store({{qUsersTema, topic}});
}

QString TdmMain::TopicSort()
{
    return qUsersTemy_Sort->asString();
}

void TdmMain::SetTopicSort(const QString &text)
{
    store({{qUsersTemy_Sort, text}});
}

void TdmMain::SaveTicketsWindowPos(int top, int left)
{
    store({{qUsersBilety_Top, top}, {qUsersBilety_Left, left}});
}

void TdmMain::SaveTopicsWindowPos(int top, int left)
{
    store({{qUsersTemy_Top, top}, {qUsersTemy_Left, left}});
}

void TdmMain::SaveQuestionWindowPos(int top, int left)
{
    store({{qUsersVopros_Top, top}, {qUsersVopros_Left, left}});
}

bool TdmMain::Confirm(const QString &question)
{
    return g_hooks.confirm && g_hooks.confirm(question);
}

QString TdmMain::checkTopicsSql(const QList<int> &topics, int value)
{
    QStringList list{QStringLiteral("0")}; // names no topic; keeps the list from being empty
    for (int t : topics)
        list << QString::number(t);
    return QStringLiteral("update TEMY set CHECKED = %1 where USER_ID = :ID and TEMA_ID in (%2)")
        .arg(value ? 1 : 0)
        .arg(list.join(QLatin1Char(',')));
}

void TdmMain::inTransaction(const std::function<void()> &work)
{
    // A server may give up a transaction that met another one (a deadlock,
    // a conflict); it is run again, a few times, before the learner hears of it.
    // A connection lost before the commit took the transaction with it: the
    // work runs again on a new one. Lost at the commit, it may have landed.
    const bool server = dialect::onServer(dbMain->database());
    for (int attempt = 1;; ++attempt) {
        dbMain->beginTrans();
        bool committing = false;
        try {
            work();
            committing = true;
            dbMain->commitTrans();
            return;
        } catch (const Error &e) {
            try {
                dbMain->rollbackTrans();
            } catch (...) {
                // the first failure is the one to show
            }
            const bool again = e.kind() == Error::Kind::Busy || (e.kind() == Error::Kind::Lost && !committing);
            if (!server || !again || attempt == maxAttempts)
                throw;
        } catch (...) {
            try {
                dbMain->rollbackTrans();
            } catch (...) {
            }
            throw;
        }
    }
}

void TdmMain::requireUser(int user)
{
    if (execSql(dbMain->connectionName(), QStringLiteral("select count(*) from Users where ID = ?"), {user}).toInt() == 0)
        throw Error(QStringLiteral("Пользователь удалён другой программой: данные не записаны."));
}

void TdmMain::writeAnswer(int user, int question, int error)
{
    execSql(dbMain->connectionName(),
            QStringLiteral("insert into Otvety (User_ID, Vopros_ID, Error) values (?, ?, ?) "
                           "on conflict (User_ID, Vopros_ID) do update set Error = excluded.Error"),
            {user, question, error});
}

void TdmMain::writeTicketResult(int user, int ticket, int errors)
{
    execSql(dbMain->connectionName(),
            QStringLiteral("insert into Bilety (User_ID, Bilet, Status) values (?, ?, ?) "
                           "on conflict (User_ID, Bilet) do update set Status = excluded.Status"),
            {user, ticket, errors});
}

void TdmMain::StoreAnswers(const QList<std::pair<int, int>> &questionError, ExerciseKind kind, int ticket)
{
    const QString when = nowText();
    int errors = 0;
    for (const auto &[question, error] : questionError)
        errors += error;
    // A ticket's result goes with its answers: a program stopped between two
    // stores left the answers without the result.
    writeForUser([&](int user) {
        for (const auto &[question, error] : questionError) {
            writeAnswer(user, question, error);
            writeLog(user, question, error, logName(kind), when);
        }
        if (ticket > 0)
            writeTicketResult(user, ticket, errors);
    });
    qOtvety->refresh();
    if (ticket > 0)
        qBilety->refresh();
}

void TdmMain::StoreExam(const QList<std::pair<int, int>> &questionError, const ExamResult &result)
{
    writeForUser([&](int user) {
        for (const auto &[question, error] : questionError) {
            writeAnswer(user, question, error);
            writeLog(user, question, error, logName(ExerciseKind::Exam), result.date);
        }
        execSql(dbMain->connectionName(),
                QStringLiteral("insert into Ekzameny (User_ID, Data, Voprosov, Oshibki, Sekund, Sdan, Prichina) "
                               "values (?, ?, ?, ?, ?, ?, ?)"),
                {user, result.date, result.questions, result.errors, result.seconds, result.passed ? 1 : 0,
                 result.reason.isNull() ? QStringLiteral("") : result.reason}); // a null text binds as NULL
    });
    qOtvety->refresh();
}

QString TdmMain::nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate).left(19);
}

void TdmMain::writeLog(int user, int question, int error, const QString &mode, const QString &when)
{
    execSql(dbMain->connectionName(),
            QStringLiteral("insert into Istoriya (User_ID, Vopros_ID, Error, Data, Rezhim) values (?, ?, ?, ?, ?)"),
            {user, question, error, when, mode});
}

namespace {
// The current user's ticked topics' questions, as a join.
const char tickedQuestions[] = "join AB q on q.ID = %1 "
                               "join TEMY t on t.TEMA_ID = q.TEMA and t.USER_ID = %2 and t.CHECKED = 1 ";
} // namespace

QList<int> TdmMain::MistakeQuestions()
{
    QList<int> ids;
    const QString sql = QStringLiteral("select o.Vopros_ID from Otvety o ") +
                        QString::fromLatin1(tickedQuestions).arg(QStringLiteral("o.Vopros_ID"), QStringLiteral("o.User_ID")) +
                        QStringLiteral("where o.User_ID = ? and o.Error = 1 "
                                       "order by (select max(i.Data) from Istoriya i where i.User_ID = o.User_ID "
                                       "and i.Vopros_ID = o.Vopros_ID and i.Error = 1), o.Vopros_ID");
    for (const QVariantList &row : selectRows(dbMain->connectionName(), sql, {qUsersID->asInteger()}))
        ids << row.value(0).toInt();
    return ids;
}

QList<TdmMain::LogRow> TdmMain::TickedLog()
{
    QList<LogRow> log;
    forEachRow(dbMain->connectionName(),
               QStringLiteral("select i.Vopros_ID, i.Data, i.Error from Istoriya i ") +
                   QString::fromLatin1(tickedQuestions).arg(QStringLiteral("i.Vopros_ID"), QStringLiteral("i.User_ID")) +
                   QStringLiteral("where i.User_ID = ? order by i.ID"),
               {qUsersID->asInteger()}, [&](const QSqlQuery &row) {
                   log.append({row.value(0).toInt(), row.value(1).toString(), row.value(2).toInt() == 1});
               });
    return log;
}

QHash<int, QList<TdmMain::Verdict>> TdmMain::AnswerHistory(int user)
{
    // In the covering index's order: a long log read at the speed of a plain scan.
    QHash<int, QList<Verdict>> answers;
    forEachRow(dbMain->connectionName(),
               QStringLiteral("select Vopros_ID, Data, Error from Istoriya where User_ID = ? order by Vopros_ID, ID"), {user},
               [&](const QSqlQuery &row) {
                   answers[row.value(0).toInt()].append({row.value(1).toString(), row.value(2).toInt() == 1});
               });
    return answers;
}

QList<TdmMain::DayCount> TdmMain::AnswersPerDay(int user, const QString &from)
{
    QList<DayCount> days;
    for (const QVariantList &row :
         selectRows(dbMain->connectionName(),
                    QStringLiteral("select substr(Data, 1, 10) as day, sum(case when Error = 0 then 1 else 0 end), sum(case when Error = 1 then 1 else 0 end) from Istoriya "
                                   "where User_ID = ? and Data >= ? group by day order by day"),
                    {user, from}))
        days.append({row.value(0).toString(), row.value(1).toInt(), row.value(2).toInt()});
    return days;
}

QList<std::pair<int, bool>> TdmMain::LastVerdicts(int user)
{
    QList<std::pair<int, bool>> verdicts;
    for (const QVariantList &row : selectRows(dbMain->connectionName(),
                                              QStringLiteral("select Vopros_ID, Error from Otvety where User_ID = ?"), {user}))
        verdicts.append({row.value(0).toInt(), row.value(1).toInt() == 1});
    return verdicts;
}

QList<TdmMain::ExamRow> TdmMain::Exams(int user)
{
    QList<ExamRow> exams;
    for (const QVariantList &row :
         selectRows(dbMain->connectionName(),
                    QStringLiteral("select Data, Voprosov, Oshibki, Sekund, Sdan, Prichina from Ekzameny "
                                   "where User_ID = ? order by ID"),
                    {user}))
        exams.append({row.value(0).toString(), row.value(1).toInt(), row.value(2).toInt(), row.value(3).toInt(),
                      row.value(4).toInt() == 1, row.value(5).toString()});
    return exams;
}

// The statistics window's place goes where the other newer windows keep
// theirs; one stored in Trenirovka by an earlier version is read until then.
QPoint TdmMain::StatisticsWindowPos(bool *stored)
{
    const QPoint place = WindowPos(QStringLiteral("statistika"), stored);
    if (*stored)
        return place;
    const QList<QVariantList> rows = selectRows(
        dbMain->connectionName(),
        QStringLiteral("select Statistika_Left, Statistika_Top from Trenirovka where User_ID = ? and Statistika_Top is not null"),
        {qUsersID->asInteger()});
    *stored = !rows.isEmpty();
    return *stored ? QPoint(rows[0].value(0).toInt(), rows[0].value(1).toInt()) : QPoint();
}

void TdmMain::SaveStatisticsWindowPos(int top, int left)
{
    SaveWindowPos(QStringLiteral("statistika"), top, left);
}

TdmMain::Training TdmMain::CurrentTraining()
{
    Training t;
    const QList<QVariantList> rows =
        selectRows(dbMain->connectionName(),
                   QStringLiteral("select Rezhim, Marafon, Marafon_Start from Trenirovka where User_ID = ?"),
                   {qUsersID->asInteger()});
    if (!rows.isEmpty())
        t = {rows[0].value(0).toInt(), rows[0].value(1).toString(), rows[0].value(2).toInt()};
    return t;
}

void TdmMain::SetTrainingMode(int mode)
{
    writeForUser([&](int user) {
        execSql(dbMain->connectionName(),
                QStringLiteral("insert into Trenirovka (User_ID, Rezhim) values (?, ?) "
                               "on conflict (User_ID) do update set Rezhim = excluded.Rezhim"),
                {user, mode});
    });
}

void TdmMain::StartMarathon(const QString &order)
{
    writeForUser([&](int user) {
        execSql(dbMain->connectionName(),
                QStringLiteral("insert into Trenirovka (User_ID, Marafon, Marafon_Start) "
                               "values (?, ?, (select coalesce(max(ID), 0) from Istoriya)) "
                               "on conflict (User_ID) do update set Marafon = excluded.Marafon, "
                               "Marafon_Start = excluded.Marafon_Start"),
                {user, order});
    });
}

QSet<int> TdmMain::MarathonDone(int since)
{
    QSet<int> done;
    for (const QVariantList &row :
         selectRows(dbMain->connectionName(),
                    QStringLiteral("select distinct Vopros_ID from Istoriya where User_ID = ? and Rezhim = ? and ID > ?"),
                    {qUsersID->asInteger(), logName(ExerciseKind::Marathon), since}))
        done.insert(row.value(0).toInt());
    return done;
}

// Whether the file has the column: a read-only file older than the upgrade
// that added it has not.
bool TdmMain::hasColumn(const QString &table, const QString &column)
{
    const QSqlDatabase db = dbMain->database();
    QSqlQuery q(db);
    if (!q.prepare(dialect::columnsQuery(db)))
        throw databaseError(q.lastError());
    q.addBindValue(table);
    if (!q.exec())
        throw databaseError(q.lastError());
    while (q.next())
        if (q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString categoryTitle(const QString &category)
{
    if (category == QLatin1String("A_B"))
        return QStringLiteral("Категории A, B, M");
    if (category == QLatin1String("C_D"))
        return QStringLiteral("Категории C, D");
    return category;
}

QString TdmMain::bankIdentity()
{
    const QString connection = dbMain->connectionName();
    if (!hasColumn(QStringLiteral("Bank"), QStringLiteral("Reliz")))
        return {};
    const QList<QVariantList> rows = selectRows(connection, QStringLiteral("select Kategoriya, Reliz from Bank where ID = 1"));
    if (rows.isEmpty())
        return {};
    return QStringLiteral("%1, выпуск %2").arg(categoryTitle(rows.first().value(0).toString()), rows.first().value(1).toString());
}

namespace {
QString signKey(citations::Kind kind, const QString &number)
{
    return (kind == citations::Kind::Sign ? QStringLiteral("z") : QStringLiteral("r")) + number;
}
} // namespace

void TdmMain::readSigns()
{
    m_signs.emplace();
    m_signIndex.clear();
    const QString connection = dbMain->connectionName();
    // A read-only bank older than the reference has not got the table.
    if (!hasColumn(QStringLiteral("Znaki"), QStringLiteral("Nomer")))
        return;
    forEachRow(connection, QStringLiteral("select ID, Vid, Nomer, Kategoriya, Nazvanie, Opisanie from Znaki order by ID"), {},
               [this](const QSqlQuery &q) {
                   Sign s;
                   s.id = q.value(0).toInt();
                   s.kind = q.value(1).toString() == QLatin1String("znak") ? citations::Kind::Sign : citations::Kind::Marking;
                   s.number = q.value(2).toString();
                   s.category = q.value(3).toString();
                   s.title = q.value(4).toString();
                   s.description = q.value(5).toString();
                   m_signIndex.insert(signKey(s.kind, s.number), int(m_signs->size()));
                   m_signs->append(s);
               });
}

bool TdmMain::HasSigns()
{
    if (!m_signs)
        readSigns();
    return !m_signs->isEmpty();
}

QList<TdmMain::Sign> TdmMain::Signs()
{
    HasSigns();
    return *m_signs;
}

std::optional<TdmMain::Sign> TdmMain::FindSign(citations::Kind kind, const QString &number)
{
    if (!HasSigns())
        return std::nullopt;
    const auto it = m_signIndex.constFind(signKey(kind, number));
    if (it == m_signIndex.constEnd())
        return std::nullopt;
    return m_signs->at(*it);
}

QByteArray TdmMain::SignPicture(int id)
{
    return execSql(dbMain->connectionName(), QStringLiteral("select Kartinka from Znaki where ID = ?"), {id}).toByteArray();
}

QString TdmMain::LinkedText(const QString &text)
{
    return citations::linked(text, [this](citations::Kind kind, const QString &number) {
        return FindSign(kind, number).has_value();
    });
}

QPoint TdmMain::WindowPos(const QString &window, bool *stored)
{
    const QList<QVariantList> rows = selectRows(dbMain->connectionName(),
                                                QStringLiteral("select \"left\", Top from Okna where User_ID = ? and Okno = ?"),
                                                {qUsersID->asInteger(), window});
    *stored = !rows.isEmpty();
    return *stored ? QPoint(rows[0].value(0).toInt(), rows[0].value(1).toInt()) : QPoint();
}

void TdmMain::SaveWindowPos(const QString &window, int top, int left)
{
    writeForUser([&](int user) {
        execSql(dbMain->connectionName(),
                QStringLiteral("insert into Okna (User_ID, Okno, Top, \"left\") values (?, ?, ?, ?) "
                               "on conflict (User_ID, Okno) do update set Top = excluded.Top, \"left\" = excluded.\"left\""),
                {user, window, top, left});
    });
}

QByteArray TdmMain::QuestionPicture(int question)
{
    return execSql(dbMain->connectionName(), QStringLiteral("select kartinka from AB where ID = ?"), {question}).toByteArray();
}
