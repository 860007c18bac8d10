#pragma once

#include "data/citations.h"
#include "data/dataset.h"
#include "data/exercisekind.h"

#include <QDate>
#include <QObject>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <QSqlDatabase>
#include <functional>
#include <optional>

// The connection to "ruvex.mdb" in the current directory. Opening never
// creates the file.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(const QString &name, QObject *parent = nullptr);
    ~Connection() override;

    QString connectionName() const { return objectName(); }
    QSqlDatabase database() const;
    void open();
    void close();
    bool isOpen() const;

    void beginTrans();
    void commitTrans();
    void rollbackTrans();

    // How long a write waits for another process's lock before it fails.
    static int busyTimeout();
    static void setBusyTimeout(int ms);
    static QString fileName() { return QStringLiteral("ruvex.mdb"); }
    // A PostgreSQL server in place of the file (a libpq connection string);
    // empty for the file, as always.
    static void setServer(const QString &conninfo);
    static QString server();
};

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

    int CurrentTicket();
    void SetCurrentTicket(int ticket);
    int LocateCurrentTopic();
    void SetCurrentTopic(int topic);
    // The current user's zoom of the question window, in per cent (100 for a
    // file too old to hold it and not upgraded, as a read-only one).
    int Zoom();
    void SetZoom(int percent);
    // A user's exam day; null when none is set (or the file is older). Set
    // for the current user.
    QDate ExamDate(int user);
    void SetExamDate(const QDate &day);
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

    // The reference of road signs and markings, when the bank has one (read
    // once: the bank does not change while the program runs).
    struct Sign {
        int id = 0;
        citations::Kind kind = citations::Kind::Sign;
        QString number, category, title, description;
    };
    bool HasSigns();
    QList<Sign> Signs(); // in the data set's order, without pictures
    std::optional<Sign> FindSign(citations::Kind kind, const QString &number);
    QByteArray SignPicture(int id); // SVG bytes; empty without one
    // A question's text or explanation as HTML, each cited sign the bank holds a link.
    QString LinkedText(const QString &text);

    // Where the user left a window that stores its place by name.
    QPoint WindowPos(const QString &window, bool *stored);
    void SaveWindowPos(const QString &window, int top, int left);

    // The picture bytes of a question; empty without one.
    QByteArray QuestionPicture(int question);

    // The results of a finished exercise, in one transaction of their own:
    // each written over the row the database holds, whatever this program
    // read before, and refused when another program deleted the user.
    // The datasets are read again afterwards.
    // Each answer also gets its row in Istoriya, under the kind's log name.
    void StoreAnswers(const QList<std::pair<int, int>> &questionError, ExerciseKind kind, int ticket = 0);
    // A finished exam: its answers and its one Ekzameny row, together.
    struct ExamResult {
        QString date; // local, ISO 8601 ("2026-12-30T14:05:09")
        int questions = 0;
        int errors = 0; // wrong or unanswered
        int seconds = 0;
        bool passed = false;
        QString reason; // empty when passed
    };
    void StoreExam(const QList<std::pair<int, int>> &questionError, const ExamResult &result);
    // The steps of those, for a transaction the caller holds.
    void requireUser(int user);
    void writeAnswer(int user, int question, int error);
    void writeTicketResult(int user, int ticket, int errors);
    void writeLog(int user, int question, int error, const QString &mode, const QString &when);
    // Now, as the log and the exam table write it (local, ISO 8601).
    static QString nowText();

    // Learning from mistakes, for the current user and the ticked topics.
    // The questions whose last answer was wrong, the oldest mistake first.
    QList<int> MistakeQuestions();
    // The log of the ticked topics' questions: question, time, wrong; oldest first.
    struct LogRow {
        int question = 0;
        QString when;
        bool wrong = false;
    };
    QList<LogRow> TickedLog();
    // Each question's answers in the log, oldest first: when (local, as
    // stored) and whether wrong.
    struct Verdict {
        QString when;
        bool wrong = false;
    };
    QHash<int, QList<Verdict>> AnswerHistory(int user);
    // A user's answers per local day from `from` on: (day as stored, right, wrong).
    struct DayCount {
        QString day; // "2026-12-30"
        int right = 0, wrong = 0;
    };
    QList<DayCount> AnswersPerDay(int user, const QString &from);
    // A user's last verdicts (Otvety): question, wrong.
    QList<std::pair<int, bool>> LastVerdicts(int user);
    struct ExamRow {
        QString date;
        int questions = 0, errors = 0, seconds = 0;
        bool passed = false;
        QString reason;
    };
    // A user's exams, oldest first.
    QList<ExamRow> Exams(int user);
    // The statistics window's place for the current user; null while never stored.
    QPoint StatisticsWindowPos(bool *stored);
    void SaveStatisticsWindowPos(int top, int left);
    // The topic window's choice and the marathon's pass, kept per user.
    struct Training {
        int mode = 0;
        QString marathonOrder;
        int marathonStart = 0; // the last log row before the pass began
    };
    Training CurrentTraining();
    void SetTrainingMode(int mode);
    // A new pass: its order, starting after the log's last row so far.
    void StartMarathon(const QString &order);
    // The questions answered in the marathon since its pass began.
    QSet<int> MarathonDone(int since);

    // The statement that sets CHECKED to value for the current user's topics
    // in the list; the list is made of integers only.
    static QString checkTopicsSql(const QList<int> &topics, int value);

private:
    bool hasColumn(const QString &table, const QString &column);
    void readSigns();
    std::optional<QList<Sign>> m_signs;
    QHash<QString, int> m_signIndex; // "z3.27" / "r1.1" -> index in m_signs

    static constexpr int maxAttempts = 5; // of a transaction a server gave up
    // The one runner of a write for the current user: one transaction, run
    // again where the server gave it up, refused for a user another program
    // deleted ("Пользователь удалён другой программой: данные не записаны.").
    void writeForUser(const std::function<void(int user)> &work);
    void inTransaction(const std::function<void()> &work);
    void store(std::initializer_list<std::pair<Field *, QVariant>> values);
};

extern TdmMain *dmMain;
