/*
 * Opens the program's database and carries the current user's reads and writes between the windows
 * and the stores, over one connection. The constructor wires the datasets and commands, then opens
 * them; under the lobby's role only the user list opens, until signIn reopens the connection as
 * the person and toLobby leads back. The current row of qUsers is the shared state: dsUsers feeds
 * its ID to the detail datasets and commands, currentUser to the writes. Work handed to
 * WriteRunner may run more than once, so it must be repeatable. After a store the changed datasets
 * are marked stale and read again by CatchUp.
 */
#include "data/dmmain.h"
#include "data/signin.h"

#include "data/bankupdate.h"
#include "data/dialect.h"
#include "data/server.h"

#include "data/errors.h"
#include "data/schema.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {
// The lobby's user list: the names, the rest of a user's row empty.
const QString lobbyUsers = QStringLiteral(
    "select ID, Name, cast(null as integer) as Tema, cast(null as varchar(50)) as Temy_Sort, "
    "cast(null as integer) as Bilet, cast(null as integer) as Temy_Top, cast(null as integer) as Temy_Left, "
    "cast(null as integer) as Bilety_Top, cast(null as integer) as Bilety_Left, "
    "cast(null as integer) as Vopros_Top, cast(null as integer) as Vopros_Left from Spisok");

// One set for the whole process, shared by every TdmMain. Both hooks may be empty: a failure then
// goes unreported and Confirm answers no.
TdmMain::GuiHooks g_hooks;

void reportFailure(QObject *sender, const std::exception &e)
{
    if (g_hooks.failure)
        g_hooks.failure(sender, e);
}
} // namespace

// Call it before a TdmMain is built: the constructor already reports its failures to open through
// these hooks.
void TdmMain::setGuiHooks(GuiHooks hooks)
{
    g_hooks = std::move(hooks);
}

// ---------------------------------------------------------------- TdmMain

// The learners' store over the module's connection: the bank as the module
// loaded it, read again where another program changed it, and the datasets
// read again after a store.
class TdmMain::Store : public ConnectionStore {
public:
    // Dereferences three members of the module, so they must exist before the Store is made; the
    // constructor below keeps that order.
    explicit Store(TdmMain &dm) : ConnectionStore(*dm.dbMain, *dm.writes, *dm.memories), m_dm(dm) {}
    // This and the next two answer from the rows qData has loaded, not from a query, so they are
    // as fresh as the last FollowBank.
    QVector<int> bankQuestionIds() override { return m_dm.BankQuestionIds(); }
    QHash<int, int> bankVariants() override { return m_dm.BankVariants(); }
    size_t questionWords(int question) override { return m_dm.QuestionWords(question); }

protected:
    void followBank() override { m_dm.FollowBank(); }
    void stored(int user, bool tickets) override
    {
        // Stored: what follows only shows it. A failure here is no failure to
        // store; the memory catches up at its next reading, the datasets at
        // the next question shown or store.
        ConnectionStore::stored(user, tickets);
        // Marked before the reading, so a dataset whose refresh fails stays noted for the next
        // CatchUp. Tickets are marked only when the store touched them.
        m_dm.m_stale.insert(m_dm.qOtvety);
        if (tickets)
            m_dm.m_stale.insert(m_dm.qBilety);
        m_dm.CatchUp();
    }

private:
    TdmMain &m_dm;
};

TdmMain::TdmMain(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmMain"));
    // Qt keeps connection names for the whole process, and adding one under a name in use replaces
    // the old connection. The UUID lets several modules live side by side.
    const QString connection = QStringLiteral("dbMain-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    dbMain = new Connection(connection, this);
    writes = std::make_unique<WriteRunner>(*dbMain);
    answerLog = std::make_unique<AnswerLog>(connection);
    exams = std::make_unique<ExamStore>(connection);
    memories = std::make_unique<MemoryStore>(connection, *writes);
    memories->setReport([this](const Error &e) { reportFailure(this, e); });
    // Must come after dbMain, writes and memories, which Store takes by reference.
    learnerStore = std::make_unique<Store>(*this);
    training = std::make_unique<TrainingStore>(connection, *writes);
    favourites = std::make_unique<Favourites>(connection, *writes);
    signs = std::make_unique<SignStore>(connection);
    places = std::make_unique<WindowPlaces>(connection, *writes);

    // Nothing is opened here: the dataset learns its name, connection and statement, and is given
    // this object as its parent.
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
    qData =
        makeDataset("qData", QStringLiteral("select ID, BILET, NomerPP, TEMA, vopros, variant1, variant2, variant3, "
                                            "variant4, variant5, Otvet, Comment from AB"));

    // In SQLite * leaves the rowid out, so it is named in the select; the next line makes it the
    // key by which a changed row is found.
    qINI = makeDataset("qINI", QStringLiteral("select rowid, * from INI"));
    qINI->setBaseTable(QStringLiteral("INI"), QStringLiteral("rowid"));
    qINI->setTypeSource(QStringLiteral("INI"));
    qINIItem = qINI->addField(QStringLiteral("Item"), FieldType::Text, 255);
    qINIValue = qINI->addField(QStringLiteral("Value"), FieldType::Text, 255);

    // The parameter :ID is filled from the current row of qUsers through the master source set
    // further down, once dsUsers exists. The other statements with :ID work the same way.
    qBilety = makeDataset("qBilety", QStringLiteral("select * from Bilety where User_ID=:ID"));
    qBilety->setBaseTable(QStringLiteral("Bilety"), QStringLiteral("ID"));
    qBilety->setTypeSource(QStringLiteral("Bilety"));
    qBiletyID = qBilety->addField(QStringLiteral("ID"), FieldType::Integer);
    qBiletyUser_ID = qBilety->addField(QStringLiteral("User_ID"), FieldType::Integer);
    qBiletyBilet = qBilety->addField(QStringLiteral("Bilet"), FieldType::Integer);
    qBiletyStatus = qBilety->addField(QStringLiteral("Status"), FieldType::Integer);

    qUsers = makeDataset("qUsers", QStringLiteral("select * from Users"));
    // Kept before the lobby's statement can replace it; signIn puts it back once the person has a
    // role that may read Users.
    m_usersSql = qUsers->sql();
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

    // "user" is a reserved word in PostgreSQL, so it is quoted, and in lower case to match the
    // folded name. No base table is set: ticks are written to TEMY by a command, not through this
    // dataset.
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
    // These two are not columns of ANSWERS; qTemyCalcFields works them out from the quantities of
    // the same row.
    qTemyAnswers = qTemy->addCalculatedField(QStringLiteral("Answers"), FieldType::Float);
    qTemyErrors = qTemy->addCalculatedField(QStringLiteral("Errors"), FieldType::Float);
    qTemyAnswers->setDisplayFormat(QStringLiteral("0.0"));
    qTemyErrors->setDisplayFormat(QStringLiteral("0.0"));

    // "where true" is there for SQLite's parser, which would otherwise take the "on" of "on
    // conflict" for a join condition. Ignoring conflicts makes the command repeatable: topics the
    // user already has keep their ticks.
    qNewTemy = makeCommand(
        "qNewTemy",
        QStringLiteral("insert into TEMY (USER_ID, TEMA_ID, CHECKED) select :ID, ID, 1 from TEMY_NAMES where true "
                       "on conflict do nothing"));
    qNewTemy->setMasterSource(dsUsers);
    // CheckTopics replaces this statement with one that names the topics and the value before it
    // runs the command.
    qCheckUncheckAllTemy =
        makeCommand("qCheckUncheckAllTemy", QStringLiteral("update TEMY set CHECKED = 1 where USER_ID = :ID"));
    qCheckUncheckAllTemy->setMasterSource(dsUsers);
    qClearOtvety = makeCommand("qClearOtvety", QStringLiteral("delete from Otvety where USER_ID=:ID"));
    // The statement depends on the connection's role, so it is chosen from the connection. Both
    // forms of clearRows take :ID, so the master source below serves either.
    qClearOtvety->setSqlFor([](const QSqlDatabase &db) { return dialect::clearRows(db, QStringLiteral("Otvety")); });
    qClearOtvety->setMasterSource(dsUsers);
    qClearBilety = makeCommand("qClearBilety", QStringLiteral("delete from Bilety where User_ID=:ID"));
    qClearBilety->setSqlFor([](const QSqlDatabase &db) { return dialect::clearRows(db, QStringLiteral("Bilety")); });
    qClearBilety->setMasterSource(dsUsers);

    qTemy_Voprosy = makeDataset(
        "qTemy_Voprosy",
        QStringLiteral("select ID from AB where TEMA in (select TEMA_ID from TEMY where CHECKED=1 and USER_ID=:ID)"));
    qTemy_Voprosy->setTypeSource(QStringLiteral("AB"));
    qTemy_Voprosy->setMasterSource(dsUsers);
    qTemy_VoprosyID = qTemy_Voprosy->addField(QStringLiteral("ID"), FieldType::AutoInc);

    // Set before anything opens, so the first rows of qTemy are already read with their calculated
    // fields.
    qBilety->onNewRecord = [this](Dataset &d) { qBiletyNewRecord(d); };
    qOtvety->onNewRecord = [this](Dataset &d) { qOtvetyNewRecord(d); };
    qTemy->onCalcFields = [this](Dataset &d) { qTemyCalcFields(d); };
    connect(qUsers, &Dataset::afterPost, this, &TdmMain::qUsersAfterPost);

    // Every failure goes to the application's handler; the rest still opens,
    // unless the file is locked: then each would wait the whole timeout in turn.
    bool busy = false, failed = false, upgrading = false;
    // Once busy is set, later steps are skipped without a report of their own. By then failed is
    // true as well, since busy is set only where an exception is on its way to these handlers.
    auto attempt = [&busy, &failed](QObject *sender, auto &&step) {
        if (busy)
            return;
        try {
            step();
        } catch (const Error &e) {
            busy = busy || e.kind() == Error::Kind::Busy || e.kind() == Error::Kind::Timeout;
            failed = true;
            reportFailure(sender, e);
        } catch (const std::exception &e) {
            failed = true;
            reportFailure(sender, e);
        }
    };
    attempt(dbMain, [this, &upgrading, &busy] {
        try {
            dbMain->open();
        } catch (const Error &) {
            // A server not reached: each of the rest would wait its own time.
            busy = dialect::onServer(dbMain->database());
            throw;
        }
        QSqlDatabase db = dbMain->database();
        // An upgrade stands only when the file then opens: a file the start
        // refuses stays as it was.
        // A server's schema of an older program is brought up to date
        // there, in its own transaction, when this role may.
        if (dialect::onServer(db) && dialect::lobbyRole(db)) {
            // With m_lobby set, the loop below opens the user list alone. The login is kept
            // because signIn overwrites it on the connection and toLobby needs it again.
            m_lobby = true;
            m_lobbyUser = db.userName();
            qUsers->setSql(lobbyUsers);
        } else if (dialect::onServer(db))
            upgradeServerSchema(db);
        else if (needsUpgrade(db)) {
            // The transaction stays open past this step, so the datasets below open on the
            // upgraded schema before it is committed. The flag is set after beginTrans has
            // succeeded, so no end is attempted for a transaction that did not start.
            dbMain->beginTrans();
            upgrading = true;
            upgradeSchema(db);
        }
    });
    for (Dataset *ds : m_lobby ? QList<Dataset *>{qUsers} : datasets())
        attempt(ds, [ds] { ds->open(); });
    if (upgrading) {
        // failed is captured by value, as the outcome of the opens. If the commit itself fails,
        // attempt sets the outer flag and the bank's stamp is not taken.
        attempt(dbMain, [this, failed] { failed ? dbMain->rollbackTrans() : dbMain->commitTrans(); });
    }
    // Noted for the rows qData has just loaded; FollowBank compares the database's stamp with it
    // to see whether they are out of date.
    if (!failed)
        attempt(dbMain, [this] { m_bankStamp = bankStamp(); });
}

QList<Dataset *> TdmMain::datasets() const
{
    return {qData, qINI, qBilety, qUsers, qOtvety, qTemy, qTemy_Voprosy};
}

std::optional<TdmMain::Person> TdmMain::chosenPerson()
{
    if (!inLobby() || !qUsers->isActive() || qUsers->isEmpty())
        return std::nullopt;
    // Asked of the database rather than of the list on show, whose lobby statement lacks the
    // second column. A person deleted since the list was read gives no row, and so nullopt.
    const QList<QVariantList> rows =
        selectRows(dbMain->connectionName(), QStringLiteral("select Name, Prepodavatel from Spisok where ID = ?"),
                   {currentUser()});
    if (rows.isEmpty())
        return std::nullopt;
    return Person{rows.first().value(0).toString(), rows.first().value(1).toBool()};
}

// Reopens the same connection under the role stored for the chosen user. False means the password
// was refused, other failures are thrown; after a failed open the lobby is restored first, with
// the same person chosen.
bool TdmMain::signIn(const QString &password)
{
    // The ID and the role are read while the lobby's connection still stands: currentUser needs
    // the row of qUsers, which is closed below.
    const int user = currentUser();
    const QString role =
        execSql(dbMain->connectionName(), QStringLiteral("select Rol from Spisok where ID = ?"), {user}).toString();
    if (role.isEmpty())
        throw Error(QStringLiteral("Пользователь удалён другой программой."));
    // Closed before the connection, as no query may stay in use on a connection being closed.
    for (Dataset *ds : datasets())
        ds->close();
    QSqlDatabase db = dbMain->database();
    db.close();
    db.setUserName(role);
    db.setPassword(password);
    try {
        dbMain->open();
    } catch (const Error &e) {
        // Comes before the message is looked at, so both ways out leave the lobby open. If toLobby
        // throws, its failure reaches the caller instead. "парол" without its ending matches the
        // word in its several cases.
        toLobby(user);
        // libpq's words, in the server's language.
        if (e.message().contains(QLatin1String("password")) || e.message().contains(QStringLiteral("парол")))
            return false;
        throw;
    }
    // Set before the datasets reopen: should one of them fail, signOut still leads back to the
    // lobby, which it does only with this flag set.
    m_signedIn = true;
    qUsers->setSql(m_usersSql);
    for (Dataset *ds : datasets())
        ds->open();
    // The newly opened list need not stand on this person, and the commands below take :ID from
    // its current row.
    qUsers->locate(QStringLiteral("ID"), user);
    // Her own rows of a first start, made under her role.
    if (!qTemy->locate(QStringLiteral("User"), user)) {
        // qTemy was read before these rows existed, so it is read again after the insert.
        qNewTemy->execute();
        qTemy->refresh();
    }
    execSql(dbMain->connectionName(),
            QStringLiteral("insert into Trenirovka (User_ID) values (?) on conflict do nothing"), {user});
    return true;
}

void TdmMain::signOut()
{
    if (!m_signedIn)
        return;
    // Cleared first, so a second call does nothing even when toLobby throws. The user's ID is
    // passed by value, as toLobby closes the list it comes from.
    m_signedIn = false;
    toLobby(currentUser());
}

void TdmMain::toLobby(int user)
{
    for (Dataset *ds : datasets())
        ds->close();
    QSqlDatabase db = dbMain->database();
    db.close();
    // The connection must be closed for a changed login to take effect at the next open. The
    // person's password is removed from it along with her role.
    db.setUserName(m_lobbyUser);
    db.setPassword(QString());
    dbMain->open();
    qUsers->setSql(lobbyUsers);
    qUsers->open();
    qUsers->locate(QStringLiteral("ID"), user);
}

QList<TdmMain::AuditEntry> TdmMain::Audit()
{
    const QString connection = dbMain->connectionName();
    // Empty in the file, where the table is missing and where this role may not read it.
    // to_regclass gives null for a missing table, while has_table_privilege asked by name would
    // raise an error.
    if (!dialect::onServer(dbMain->database()) ||
        !execSql(connection, QStringLiteral("select case when to_regclass('zhurnal') is null then false "
                                            "else has_table_privilege(to_regclass('zhurnal'), 'SELECT') end"))
             .toBool())
        return {};
    QList<AuditEntry> entries;
    // The left join keeps entries whose role belongs to no user now; they show Kto itself. Newest
    // first, 500 at the most.
    for (const QVariantList &row : selectRows(
             connection, QStringLiteral("select coalesce(u.Name, z.Kto), to_char(z.Kogda, 'DD.MM.YYYY HH24:MI'), "
                                        "z.Chto from Zhurnal z left join Users u on u.Rol = z.Kto "
                                        "order by z.ID desc limit 500")))
        entries.append({row.value(0).toString(), row.value(1).toString(), row.value(2).toString()});
    return entries;
}

bool TdmMain::mayRemoveLearner(int user)
{
    // Answers false in the file and in the lobby without asking the server.
    if (!m_signedIn)
        return false;
    // Who is in which group: members of the learners' and not of the instructors'.
    const QString member =
        QStringLiteral("exists (select 1 from pg_auth_members m join pg_roles r on r.oid = m.member "
                       "join pg_roles g on g.oid = m.roleid where r.rolname = %1 and g.rolname = '%2')");
    // True when the current role is an instructor's and the user's role is a learner's but not
    // also an instructor's: someone in both groups cannot be removed. The conditions are put in as
    // text made of fixed names; the user's ID is bound.
    return execSql(dbMain->connectionName(),
                   QStringLiteral("select %1 and exists (select 1 from Users u where u.ID = ? and %2 and not %3)")
                       .arg(member.arg(QStringLiteral("current_user"), QStringLiteral("ruvex_instructors")),
                            member.arg(QStringLiteral("u.Rol"), QStringLiteral("ruvex_learners")),
                            member.arg(QStringLiteral("u.Rol"), QStringLiteral("ruvex_instructors"))),
                   {user})
        .toBool();
}

void TdmMain::RemoveLearner(int user)
{
    // Neither asks mayRemoveLearner nor reads qUsers again; both are left to the caller.
    execSql(dbMain->connectionName(), QStringLiteral("select ruvex_remove_learner(?)"), {user});
}

QString TdmMain::WebSignInCode(int user)
{
    QSqlDatabase db = dbMain->database();
    // The copied QSqlDatabase shares the connection, so the code is issued under the role now
    // signed in.
    return signin::issueCode(db, user);
}

int TdmMain::EndWebSessions(int user)
{
    QSqlDatabase db = dbMain->database();
    return signin::revokeWeb(db, user);
}

bool TdmMain::mayDeleteUsers()
{
    // In the file anyone may. In the lobby the answer is no without a query; otherwise the role's
    // DELETE privilege on the table decides, named in lower case as PostgreSQL folds it.
    QSqlDatabase db = dbMain->database();
    if (!dialect::onServer(db))
        return true;
    if (inLobby())
        return false;
    return execSql(dbMain->connectionName(), QStringLiteral("select has_table_privilege('users', 'DELETE')")).toBool();
}

TdmMain::~TdmMain() = default;

void TdmMain::qBiletyNewRecord(Dataset &)
{
    // Gives the new row the current user's ID, so it matches the User_ID=:ID condition of its own
    // dataset. qOtvetyNewRecord does the same.
    qBiletyUser_ID->setValue(qUsersID->asInteger());
}

void TdmMain::qOtvetyNewRecord(Dataset &)
{
    qOtvetyUser_ID->setValue(qUsersID->asInteger());
}

// Turns a topic's counts into percentages. With 20 questions, 7 answered and 2 wrong, Answers is
// 700 / 20 = 35.0 and Errors 200 / 7, shown as 28.6: errors are a share of the answers given, not
// of the questions.
void TdmMain::qTemyCalcFields(Dataset &)
{
    const qint64 answered = qTemyAnswerQty->asInteger();
    const qint64 questions = qTemyQuestQty->asInteger();
    // A topic without questions cannot occur in a sound bank; it shows nothing.
    qTemyAnswers->setValue(questions == 0 ? QVariant() : QVariant(double(answered * 100) / double(questions)));
    // A topic not begun shows no error share rather than 0, and the division below is kept from a
    // zero divisor.
    if (answered <= 0) {
        qTemyErrors->setValue(QVariant());
        return;
    }
    // ErrorQty is a float field, so it is brought to a whole count first: 2.5 becomes 2 and 3.5
    // becomes 4.
    const qint64 wrong = qint64(std::nearbyint(qTemyErrorQty->asFloat())); // halves to even
    qTemyErrors->setValue(double(wrong * 100) / double(answered));
}

void TdmMain::qUsersAfterPost()
{
    // Called after each post of qUsers, those made by store included, so the lookup limits the
    // insert to a user who has no topic rows yet.
    if (!qTemy->locate(QStringLiteral("User"), qUsersID->value()))
        qNewTemy->execute();
}

// Writes several fields of the current user's row in one edit and post, so a window's top and left
// are stored together. Goes through the dataset, which therefore shows the new values without a
// refresh.
void TdmMain::store(std::initializer_list<std::pair<Field *, QVariant>> values)
{
    // Read once, outside the work: a retry may find the list read anew and its cursor on somebody
    // else, so the work looks this ID up again and throws rather than write to another row.
    const int user = currentUser();
    writes->forUser(user, [&] {
        if (!qUsers->locate(QStringLiteral("ID"), user)) // a failed try read the list again
            throw Error(QStringLiteral("Пользователь удалён другой программой: данные не записаны."));
        qUsers->edit();
        for (const auto &[field, value] : values)
            field->setValue(value);
        qUsers->post();
    });
}

// Runs work as a write and keeps the datasets named in reread true to the database. Before a
// retry, and after the final failure, their unfinished edits are dropped and their rows read
// again, so work must be able to start over from freshly read rows.
void TdmMain::writeDatasets(const QList<Dataset *> &reread, const std::function<void()> &work)
{
    const auto again = [&] {
        for (Dataset *ds : reread) {
            // Taken before the refresh. If the list has shrunk from 12 rows to 10 while it stood
            // on 12, the cursor goes to 10.
            const int row = ds->recNo(); // the list stays where it stood
            ds->cancel();
            ds->refresh();
            ds->setRecNo(std::min(row, ds->recordCount()));
        }
    };
    bool tried = false;
    try {
        writes->run([&] {
            // exchange returns the old value and sets true, so the first try goes straight to work
            // and later ones read the datasets again first.
            if (std::exchange(tried, true))
                again();
            work();
        });
    } catch (...) {
        try {
            again();
        } catch (...) {
            // the write's failure is the one to show
        }
        // The inner handler has ended by now, so this rethrows the write's exception even when the
        // reading failed too.
        throw;
    }
}

// Adds the user and his topic rows in one write, so a failure leaves neither; on success the new
// user is the current one.
void TdmMain::AddUser(const QString &name)
{
    QVariant id;
    writeDatasets({qUsers}, [&] {
        const QSqlDatabase db = dbMain->database();
        id = execSql(dbMain->connectionName(),
                     QStringLiteral("insert into Users (Name) values (?)") +
                         dialect::returning(db, QStringLiteral("ID")),
                     {name});
        // The file's insert returns no key, so it is asked for at once on the same connection,
        // before another insert there could change it.
        if (!dialect::onServer(db))
            id = execSql(dbMain->connectionName(), QStringLiteral("select last_insert_rowid()"));
        // His topics, all ticked, in the same transaction.
        qUsers->refresh();
        if (!qUsers->locate(QStringLiteral("ID"), id))
            throw Error(QStringLiteral("Пользователь не добавлен."));
        // Takes :ID from the current row of qUsers, so the list had to be read again and set on
        // the new user first.
        qNewTemy->execute();
    });
    qUsers->refresh();
    qUsers->locate(QStringLiteral("ID"), id);
}

// Updates the table directly, so the list is read again afterwards and set back on the same ID,
// wherever the new name puts it.
void TdmMain::RenameUser(const QString &name)
{
    const int user = currentUser();
    writeForUser([&](int) {
        execSql(dbMain->connectionName(), QStringLiteral("update Users set Name = ? where ID = ?"), {name, user});
    });
    qUsers->refresh();
    qUsers->locate(QStringLiteral("ID"), user);
}

void TdmMain::RemoveUser()
{
    const int user = currentUser(), row = qUsers->recNo();
    writes->run([&] { execSql(dbMain->connectionName(), QStringLiteral("delete from Users where ID = ?"), {user}); });
    qUsers->refresh();
    // The row that moved up into the gap becomes current, or the last one: after removing row 5 of
    // 5 the cursor goes to min(5, 4) = 4.
    qUsers->setRecNo(std::min(row, qUsers->recordCount()));
}

void TdmMain::SetLastUser(const QString &name)
{
    const QString item = QStringLiteral("Last_User");
    // The lookup is part of the work, so a retry decides afresh between changing and adding:
    // another program may have added the row meanwhile.
    writeDatasets({qINI}, [&] {
        // Only this row is ever written; when it is missing it is added.
        if (qINI->locate(QStringLiteral("Item"), item, Qt::CaseInsensitive)) {
            qINI->edit();
        } else {
            qINI->append();
            qINIItem->setValue(item);
        }
        qINIValue->setValue(name);
        qINI->post();
    });
}

void TdmMain::CheckTopics(const QList<int> &topics, int value)
{
    // Set once outside the write, as retries run the same text. Topics not named keep their ticks.
    qCheckUncheckAllTemy->setSql(checkTopicsSql(topics, value));
    writeForUser([&](int) { qCheckUncheckAllTemy->execute(); });
}

void TdmMain::ClearAnswers()
{
    writeForUser([&](int) { qClearOtvety->execute(); });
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
    // A number below 1 counts as topic 1. The result of locate is not used: the number is returned
    // even when the user has no such topic row.
    qTemy->locate(QStringLiteral("ID"), t);
    return t;
}

int TdmMain::Zoom()
{
    const QString connection = dbMain->connectionName();
    // The column may be missing from an older file opened read-only, and a select naming it would
    // fail. Then, and with no user, the zoom is 100.
    if (qUsers->isEmpty() || !hasColumn(QStringLiteral("Users"), QStringLiteral("Masshtab")))
        return 100;
    return execSql(connection, QStringLiteral("select Masshtab from Users where ID = ?"), {qUsersID->asInteger()})
        .toInt();
}

// Whoever the cursor of qUsers stands on. Any move or refresh of the list can change the answer,
// so methods that do either copy it first.
int TdmMain::currentUser() const
{
    return qUsersID->asInteger();
}

void TdmMain::writeForUser(const std::function<void(int user)> &work)
{
    // Fixed before the run, so each retry writes for the same user even if the list has moved in
    // between.
    const int user = currentUser();
    writes->forUser(user, [&] { work(user); });
}

void TdmMain::SetZoom(int percent)
{
    writeForUser([&](int user) {
        execSql(dbMain->connectionName(), QStringLiteral("update Users set Masshtab = ? where ID = ?"),
                {percent, user});
    });
}

bool TdmMain::userFlag(const QString &column)
{
    // The column's name goes into the statement as text, since names cannot be bound, so callers
    // pass fixed names. No user, no such column or a Null all read as off.
    if (qUsers->isEmpty() || !hasColumn(QStringLiteral("Users"), column))
        return false;
    return execSql(dbMain->connectionName(), QStringLiteral("select %1 from Users where ID = ?").arg(column),
                   {qUsersID->asInteger()})
               .toInt() != 0;
}

void TdmMain::setUserFlag(const QString &column, bool on)
{
    writeForUser([&](int user) {
        execSql(dbMain->connectionName(), QStringLiteral("update Users set %1 = ? where ID = ?").arg(column),
                {on ? 1 : 0, user});
    });
}

bool TdmMain::AnswerAtOnce()
{
    return userFlag(QStringLiteral("Otvet_srazu"));
}

void TdmMain::SetAnswerAtOnce(bool on)
{
    setUserFlag(QStringLiteral("Otvet_srazu"), on);
}

bool TdmMain::DarkPaper()
{
    return userFlag(QStringLiteral("Temnaya_bumaga"));
}

void TdmMain::SetDarkPaper(bool on)
{
    setUserFlag(QStringLiteral("Temnaya_bumaga"), on);
}

QDate TdmMain::ExamDate(int user)
{
    return learnerStore->examDate(user);
}

TdmMain::Card TdmMain::QuestionCard(int question)
{
    Card c;
    const QList<QVariantList> rows =
        selectRows(dbMain->connectionName(),
                   QStringLiteral("select vopros, variant1, variant2, variant3, variant4, variant5, Otvet, Comment "
                                  "from AB where ID = ?"),
                   {question});
    if (rows.isEmpty())
        return c;
    const QVariantList &r = rows.first();
    c.question = r.value(0).toString();
    c.right = r.value(6).toInt();
    // The select puts the variants in positions 1 to 5, so Otvet is itself the index: 3 takes
    // variant3. Outside that range the answer is empty, while right keeps the stored number. An
    // unknown question gives an empty Card.
    c.answer = c.right >= 1 && c.right <= 5 ? r.value(c.right).toString() : QString();
    c.explanation = r.value(7).toString();
    return c;
}

QList<TdmMain::Learner> TdmMain::Learners()
{
    return learnerStore->learners();
}

TdmMain::Group TdmMain::ReadGroup()
{
    return learnerStore->readGroup();
}

void TdmMain::SetExamDate(int user, const QDate &day)
{
    learnerStore->setExamDate(user, day);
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
    // Without a hook the answer is no, so nothing that needs consent goes ahead in a program
    // without windows.
    return g_hooks.confirm && g_hooks.confirm(question);
}

// Topics {3, 7} with value 1 give "set CHECKED = 1 where USER_ID = :ID and TEMA_ID in (0,3,7)".
// The list is built from integers alone, so it can stand in the text; :ID is left for the master
// source.
QString TdmMain::checkTopicsSql(const QList<int> &topics, int value)
{
    QStringList list{QStringLiteral("0")}; // names no topic; keeps the list from being empty
    for (int t : topics)
        list << QString::number(t);
    return QStringLiteral("update TEMY set CHECKED = %1 where USER_ID = :ID and TEMA_ID in (%2)")
        .arg(value ? 1 : 0)
        .arg(list.join(QLatin1Char(',')));
}

int TdmMain::StoreAnswers(const QList<std::pair<int, int>> &questionError, ExerciseKind kind, int ticket)
{
    return StoreAnswers({questionError, {}, QString()}, kind, ticket);
}

int TdmMain::StoreAnswers(const Finished &done, ExerciseKind kind, int ticket)
{
    // Once the answers are stored, the Store above marks the datasets and reads them again, so
    // callers need no refresh of their own.
    return learnerStore->storeAnswers(currentUser(), done, kind, ticket);
}

int TdmMain::StoreExam(const QList<std::pair<int, int>> &questionError, const ExamStore::Exam &result)
{
    return StoreExam({questionError, {}, QString()}, result);
}

int TdmMain::StoreExam(const Finished &done, const ExamStore::Exam &result)
{
    return learnerStore->storeExam(currentUser(), done, result);
}

void TdmMain::CatchUp()
{
    // Loops over a copy, since the set is changed inside. A dataset leaves the set only after its
    // refresh succeeded; exceptions other than Error go on to the caller.
    for (Dataset *ds : QList<Dataset *>(m_stale.cbegin(), m_stale.cend())) {
        try {
            ds->refresh();
            m_stale.remove(ds);
        } catch (const Error &) {
            // read again next time
        }
    }
}

QString TdmMain::bankStamp()
{
    QSqlDatabase db = dbMain->database();
    if (!bank::hasTable(db, QStringLiteral("Bank")))
        return {};
    const QList<QVariantList> rows =
        selectRows(dbMain->connectionName(), QStringLiteral("select Reliz, Data from Bank where ID = 1"));
    // The separator keeps different pairs apart: 1 and 23 must not read like 12 and 3. A missing
    // table and an empty one both give the empty stamp, so such a bank counts as unchanged.
    return rows.isEmpty() ? QString() : rows.first().value(0).toString() + u'|' + rows.first().value(1).toString();
}

bool TdmMain::FollowBank()
{
    CatchUp();
    const QString stamp = bankStamp();
    if (stamp == m_bankStamp)
        return false;
    // The stamp is noted last: if this refresh throws, the old one stays and the next call tries
    // again. Signs read from the former bank are forgotten with it. True tells the caller that the
    // questions were read anew.
    qData->refresh();
    signs->forget();
    m_bankStamp = stamp;
    return true;
}

size_t TdmMain::QuestionWords(int question)
{
    const Field *id = qData->fieldByName(QStringLiteral("ID"));
    int row = 0;
    // Searches the loaded rows by number, leaving the dataset's cursor and the question on show
    // where they are. A question not among them gives 0.
    while (row < qData->recordCount() && qData->valueAt(row, id).toInt() != question)
        ++row;
    if (row == qData->recordCount())
        return 0;
    QStringList all;
    for (const char *name : wordColumns)
        all << qData->valueAt(row, qData->fieldByName(QLatin1String(name))).toString();
    return wordsDigest(all);
}

bool TdmMain::hasColumn(const QString &table, const QString &column)
{
    return dialect::hasColumn(dbMain->database(), table, column);
}

QString categoryTitle(const QString &category)
{
    if (category == QLatin1String("A_B"))
        return QStringLiteral("Категории A, B, M");
    if (category == QLatin1String("C_D"))
        return QStringLiteral("Категории C, D");
    // Any other category is shown by its own code, an empty one as empty text.
    return category;
}

QString TdmMain::bankCategoryTitle()
{
    QSqlDatabase db = dbMain->database();
    return categoryTitle(bank::identityOf(db).first);
}

QString TdmMain::bankIdentity()
{
    QSqlDatabase db = dbMain->database();
    const auto [category, release] = bank::identityOf(db);
    // Empty only when both parts are missing; with one of them known the text is still built, with
    // a gap for the other.
    if (category.isEmpty() && release.isEmpty())
        return {};
    return QStringLiteral("%1, выпуск %2").arg(categoryTitle(category), release);
}

QVector<int> TdmMain::BankQuestionIds()
{
    QVector<int> ids;
    const Field *id = qData->fieldByName(QStringLiteral("ID"));
    for (int row = 0; row < qData->recordCount(); ++row)
        ids << qData->valueAt(row, id).toInt();
    // qData is read without an order, so the IDs are sorted here.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QHash<int, int> TdmMain::BankVariants()
{
    QHash<int, int> variants;
    const Field *id = qData->fieldByName(QStringLiteral("ID"));
    // The five fields are looked up once, before the loop over the whole bank.
    QList<const Field *> texts;
    for (int v = 1; v <= 5; ++v)
        texts << qData->fieldByName(QStringLiteral("variant%1").arg(v));
    for (int row = 0; row < qData->recordCount(); ++row) {
        int n = 0;
        // Counts the variants that hold text; one of spaces alone does not count. A question with
        // three filled and two blank gives 3.
        for (const Field *t : std::as_const(texts))
            n += !qData->valueAt(row, t).toString().trimmed().isEmpty();
        variants.insert(qData->valueAt(row, id).toInt(), n);
    }
    return variants;
}

QString TdmMain::PictureWords(int question)
{
    QSqlDatabase db = dbMain->database();
    // Asked first, because a bank without the table would make the select fail. The text is found
    // through the picture's Kod, so questions with the same Kod share it. A question without one
    // gives an empty string.
    if (!bank::hasTable(db, QStringLiteral("Opisaniya")))
        return QString();
    return execSql(
               dbMain->connectionName(),
               QStringLiteral("select o.Tekst from Kartinki k join Opisaniya o on o.Kod = k.Kod where k.Vopros_ID = ?"),
               {question})
        .toString();
}

QByteArray TdmMain::QuestionPicture(int question)
{
    // Read from the database on each call, as qData leaves the pictures out. A question without a
    // picture and an unknown one both give an empty array.
    return execSql(dbMain->connectionName(), QStringLiteral("select kartinka from AB where ID = ?"), {question})
        .toByteArray();
}
