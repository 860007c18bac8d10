#pragma once

#include "data/citations.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/answerlog.h"
#include "data/examstore.h"
#include "data/learnerstore.h"
#include "data/exercisekind.h"
#include "data/signstore.h"
#include "data/favourites.h"
#include "data/trainingstore.h"
#include "data/windowplaces.h"
#include "data/memorystore.h"
#include "data/writes.h"

#include <QDate>
#include <QObject>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QSqlDatabase>
#include <functional>
#include <memory>
#include <optional>

// How a learner names a bank's category: "Категории A, B, M" for A_B,
// "Категории C, D" for C_D, the folder name for any other.
QString categoryTitle(const QString &category);

// The data module: the connection, the shared datasets, the current user
// (the current row of qUsers) and small operations on that user's row.
class TdmMain : public QObject {
    Q_OBJECT
public:
    // Connects and opens the seven start-up datasets. A failure in any step
    // goes to the application's exception handler and creation goes on.
    explicit TdmMain(QObject *owner = nullptr);
    ~TdmMain() override;

    Connection *dbMain;
    Dataset *qData;
    Dataset *qINI;
    Field *qINIItem;
    Field *qINIValue;
    Dataset *qBilety;
    Dataset *qUsers;
    DataSource *dsUsers;
    Field *qBiletyUser_ID;
    Field *qBiletyBilet;
    Field *qBiletyStatus;
    Dataset *qOtvety;
    Field *qOtvetyUser_ID;
    Field *qOtvetyVopros_ID;
    Field *qOtvetyError;
    Field *qOtvetyID;
    Field *qBiletyID;
    Dataset *qTemy;
    Command *qNewTemy;
    Command *qCheckUncheckAllTemy;
    Command *qClearOtvety;
    Command *qClearBilety;
    Field *qTemyID;
    Field *qTemyCHECKED;
    Field *qTemyUser;
    Field *qTemyTema;
    Field *qTemyName;
    Field *qTemyQuestQty;
    Field *qTemyAnswerQty;
    Field *qTemyErrorQty;
    Dataset *qTemy_Voprosy;
    Field *qTemy_VoprosyID;
    Field *qUsersID;
    Field *qUsersName;
    Field *qUsersTema;
    Field *qUsersTemy_Sort;
    Field *qUsersBilet;
    Field *qUsersTemy_Top;
    Field *qUsersTemy_Left;
    Field *qUsersBilety_Top;
    Field *qUsersBilety_Left;
    Field *qUsersVopros_Top;
    Field *qUsersVopros_Left;
    Field *qTemyAnswers;
    Field *qTemyErrors;

    void qBiletyNewRecord(Dataset &dataset);
    void qOtvetyNewRecord(Dataset &dataset);
    void qTemyCalcFields(Dataset &dataset);
    void qUsersAfterPost();

    // The user list's writes, each through the write runner (run again while
    // a server is away for a moment); the list read again afterwards, on the
    // user written (after a removal, on the row that took its place).
    void AddUser(const QString &name);
    void RenameUser(const QString &name);
    void RemoveUser();
    // The settings row of the last user.
    void SetLastUser(const QString &name);
    // The current user's topics ticked (1) or not (0), and his answers cleared:
    // the topic list's statistics.
    void CheckTopics(const QList<int> &topics, int value);
    void ClearAnswers();
    // Datasets written inside work, through the runner: a try that failed
    // may have left in view what the database has not, so every later try,
    // and a failure at the end, reads them again first.
    void writeDatasets(const QList<Dataset *> &reread, const std::function<void()> &work);

    int CurrentTicket();
    void SetCurrentTicket(int ticket);
    int LocateCurrentTopic();
    void SetCurrentTopic(int topic);
    // The current user's zoom of the question window, in per cent (100 for a
    // file too old to hold it and not upgraded, as a read-only one).
    int Zoom();
    void SetZoom(int percent);
    // Whether the question window shows the right answer and the explanation
    // at once after a wrong answer (off for a file too old to hold it).
    bool AnswerAtOnce();
    void SetAnswerAtOnce(bool on);
    // The current user's paper: dark (the system's dark look, or white on
    // black) or, by default, black on white.
    bool DarkPaper();
    void SetDarkPaper(bool on);
    // A user's exam day; null when none is set (or the file is older).
    QDate ExamDate(int user);
    // Every user, in the list's order (by ID), read in one statement; and
    // what the group's figures are made of (LearnerStore::readGroup).
    using Learner = LearnerStore::Learner;
    QList<Learner> Learners();
    using Group = LearnerStore::Group;
    Group ReadGroup();
    void SetExamDate(int user, const QDate &day);
    QString TopicSort();
    void SetTopicSort(const QString &text);
    void SaveTicketsWindowPos(int top, int left);
    void SaveTopicsWindowPos(int top, int left);
    void SaveQuestionWindowPos(int top, int left);
    bool Confirm(const QString &question);

    // What the data module needs of the windows, handed in by start-up: the
    // Yes/No question behind Confirm and the handler of a failure while opening.
    struct GuiHooks {
        std::function<bool(const QString &question)> confirm;
        std::function<void(QObject *sender, const std::exception &error)> failure;
    };
    static void setGuiHooks(GuiHooks hooks);

    // What the bank is, for the About message ("Категории A, B, M, выпуск
    // 2026_q2.0"); empty for a bank that does not record it.
    QString bankIdentity();
    // The bank's category as a learner names it ("Категории A, B, M"); empty
    // for a bank that does not record it.
    QString bankCategoryTitle();
    // The bank's question IDs, as loaded, in ID order.
    QVector<int> BankQuestionIds();
    // Each question's number of answer variants (those not empty), by ID.
    QHash<int, int> BankVariants();

    // The picture bytes of a question; empty without one.
    QByteArray QuestionPicture(int question);
    // The words for the question's picture (what a sighted learner sees);
    // empty where the bank has none.
    QString PictureWords(int question);
    // A question's words, its right answer's number and words, and its
    // explanation; an empty question for one the bank has not got.
    struct Card {
        QString question, answer, explanation;
        int right = 0;
    };
    Card QuestionCard(int question);

    // The small stores beside the datasets, each with its statements; every
    // write goes through the one runner.
    std::unique_ptr<WriteRunner> writes;
    std::unique_ptr<AnswerLog> answerLog;
    std::unique_ptr<ExamStore> exams;
    std::unique_ptr<MemoryStore> memories;
    std::unique_ptr<TrainingStore> training;
    std::unique_ptr<Favourites> favourites;
    std::unique_ptr<SignStore> signs;
    std::unique_ptr<WindowPlaces> places;
    // The current row of qUsers.
    int currentUser() const;

    // The stores of a finished exercise and the figures, for a learner
    // named by ID, over this module's connection: the datasets are read again
    // after a store, and the bank where another program changed it.
    std::unique_ptr<LearnerStore> learnerStore;
    // The results of a finished exercise for the current user
    // (LearnerStore::storeAnswers); a failure after the commit is no failure
    // to store: what shows it is read again later.
    using Finished = LearnerStore::Finished;
    int StoreAnswers(const Finished &done, ExerciseKind kind, int ticket = 0);
    int StoreAnswers(const QList<std::pair<int, int>> &questionError, ExerciseKind kind, int ticket = 0);
    // A finished exam: its answers and its one Ekzameny row, together.
    int StoreExam(const Finished &done, const ExamStore::Exam &result);
    int StoreExam(const QList<std::pair<int, int>> &questionError, const ExamStore::Exam &result);
    static QString newToken() { return LearnerStore::newToken(); }
    // Reads again what a store could not read after its commit.
    void CatchUp();

    // One cheap read of the bank's release: when another program updated
    // the bank meanwhile, its questions are read again (true).
    bool FollowBank();
    // A digest of a question's words as loaded (its text, variants and right
    // answer); 0 for one the bank has not got. An answer is a verdict on
    // these words only.
    size_t QuestionWords(int question);

    // The statement that sets CHECKED to value for the current user's topics
    // in the list; the list is made of integers only.
    static QString checkTopicsSql(const QList<int> &topics, int value);

    // On a server where each person signs in as herself, the program starts
    // as the lobby, whose user list has the names only and nothing else open.
    bool inLobby() const { return m_lobby && !m_signedIn; }
    bool signedIn() const { return m_signedIn; }
    struct Person {
        QString name;
        bool instructor = false;
    };
    // The person of the list's current row, in the lobby.
    std::optional<Person> chosenPerson();
    // Signs in as the person of the list's current row: every dataset opens
    // again under her role, her topics' and training's rows made at her first
    // start. False for a password the server refused: the lobby again, the
    // same row current. The password is kept in memory only, to open the
    // connection again. Throws Error for any other failure.
    bool signIn(const QString &password);
    // Back to the lobby, the same row current.
    void signOut();
    // Whether this role may delete users at all, asked before the question.
    bool mayDeleteUsers();
    // Signed in as an instructor: whether the user is a learner he may
    // delete, asked before the question; then deleting her, through the
    // server's function (her rows and her role go, the audit says so).
    bool mayRemoveLearner(int user);
    void RemoveLearner(int user);
    // The same instructor, for the same learner: a one-time code for her
    // sign-in to the web service, to be shown once; her browsers signed out
    // (how many were), her code void.
    QString WebSignInCode(int user);
    int EndWebSessions(int user);
    // The audit of deletions, renames, cleared statistics and password
    // resets, newest first, the doer by name where the list has her: an
    // instructor's to read on a server where each signs in as herself, empty
    // for everyone else.
    struct AuditEntry {
        QString who, when, what; // when: "31.12.2026 14:05"
    };
    QList<AuditEntry> Audit();

private:
    void toLobby(int user);
    QList<Dataset *> datasets() const;
    bool m_lobby = false;
    bool m_signedIn = false;
    QString m_lobbyUser;
    QString m_usersSql;
    class Store;
    QString bankStamp();
    QString m_bankStamp; // the bank's release and when it was written, as loaded
    QSet<Dataset *> m_stale;
    bool hasColumn(const QString &table, const QString &column);
    // A yes/no column of the current user's row; false where the file has none.
    bool userFlag(const QString &column);
    void setUserFlag(const QString &column, bool on);
    // The runner's write for the current user.
    void writeForUser(const std::function<void(int user)> &work);
    void store(std::initializer_list<std::pair<Field *, QVariant>> values);
};
