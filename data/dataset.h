#pragma once

// The dataset layer: a query's rows fetched into memory, a cursor over them,
// and edits written back as one INSERT, UPDATE or DELETE of the base table's
// row. Per-user datasets follow the current row of a master dataset. A long
// list can be read a page at a time, in key order, as it is needed, and
// opened far down without reading the rows above.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <exception>
#include <QSqlDatabase>
#include <functional>
#include <memory>

class Dataset;
class DataSource;
class QSqlQuery;

enum class FieldType { Integer, AutoInc, Text, Float, Blob, Any };

class Field {
public:
    Field(Dataset *dataset, const QString &name, FieldType type, int size, bool calculated);

    QString name() const { return m_name; }
    FieldType type() const { return m_type; }
    int size() const { return m_size; }
    bool isCalculated() const { return m_calculated; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    // Text cut to the field's size, counted in characters as the database
    // counts them (a surrogate pair is one); never null.
    QString cut(const QString &text) const;
    QString displayFormat() const { return m_displayFormat; }

    // Values of the dataset's current row. Null reads as 0 or empty text.
    QVariant value() const;
    bool isNull() const;
    int asInteger() const;
    double asFloat() const;
    QString asString() const;
    QByteArray asBytes() const;
    // The text a grid shows: "0.0" formats use the system's decimal separator.
    QString displayText() const;
    static QString displayText(const QVariant &value, const QString &format);

    // Only in edit or insert mode, or for calculated fields while they are computed.
    void setValue(const QVariant &value);

private:
    friend class Dataset;
    Dataset *m_dataset;
    QString m_name;
    FieldType m_type;
    int m_size;
    bool m_calculated;
    QString m_displayFormat;
    int m_index = -1; // column in the row vector
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(const QString &name, QObject *parent = nullptr);
    ~Dataset() override;

    void setConnectionName(const QString &name) { m_connection = name; }
    QString connectionName() const { return m_connection; }
    // The statement; a parameter ":ID" takes the master's current ID.
    void setSql(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }
    // Where posts go: the table and its key column. "rowid" serves tables
    // without a key of their own.
    void setBaseTable(const QString &table, const QString &keyField);
    // The table or view whose declared column types the fixed fields must bind to.
    void setTypeSource(const QString &object) { m_typeSource = object; }
    void setMasterSource(DataSource *source);
    DataSource *masterSource() const { return m_master; }
    // Rows read a page at a time in the order of the base table's integer key,
    // the next page when the cursor, a locate or a grid needs it; 0 (the
    // default) reads every row at once.
    void setPageSize(int rows) { m_pageSize = rows; }
    // Every row of the statement is in memory (always, without pages).
    bool allFetched() const { return m_allFetched; }
    // With pages, a locate far down the list reads from the row it finds:
    // the rows before it stay unread, counted by the database, until the
    // cursor or a grid needs them. Whether a row (0-based) is read.
    bool isRead(int row) const { return row >= m_head && row < m_head + m_rows.size(); }
    // Reads the unread rows from `row` up to the first read one; the cursor stays on its row.
    void readBefore(int row);
    // The next page after the rows read; the cursor stays.
    void fetchMore();
    void fetchAll();

    // A fixed field list is bound by name when the dataset opens; without
    // one, fields are made from the result's columns.
    Field *addField(const QString &name, FieldType type, int size = 0);
    Field *addCalculatedField(const QString &name, FieldType type);
    Field *fieldByName(const QString &name) const; // throws Error when there is none
    Field *findField(const QString &name) const;
    const QVector<Field *> &fields() const { return m_fieldList; }

    // Raised for every row each time it is read; sets the calculated fields.
    std::function<void(Dataset &)> onCalcFields;
    // Raised when a new row is begun, before the caller sets anything.
    std::function<void(Dataset &)> onNewRecord;

    void open();
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    // Runs the statement again and stands on the first row.
    void refresh();

    // The rows counted so far: with pages, not yet every row of the
    // statement, and some of them maybe not read (isRead).
    int recordCount() const { return m_head + int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty() && m_head == 0; }
    int recNo() const { return m_cursor < 0 ? 0 : m_head + m_cursor + 1; } // 1-based; 0 when empty
    void setRecNo(int recNo);
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return m_eof; }

    // Moves to the first row whose field equals value and answers true;
    // otherwise the cursor stays and the answer is false.
    bool locate(const QString &field, const QVariant &value, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    // Of the rows not read yet, reads as far as the first whose field starts
    // with text; false when none does. The cursor stays.
    bool readUpToMatch(const QString &field, const QString &text, Qt::CaseSensitivity cs);

    void edit();
    void append();
    void post();
    void cancel();
    void remove(); // deletes the current row

    // Values of a row other than the current one (grids read through this).
    QVariant valueAt(int row, const Field *field) const;

signals:
    void currentChanged(); // the cursor moved to another row, or rows were re-read
    void rowsReset();      // the whole row set was replaced
    void rowChanged(int row);
    // A page read after the others: rows first..last are about to be added, then are.
    void rowsAboutToBeFetched(int first, int last);
    void rowsFetched();
    // Rows first..last, counted before, are read now.
    void rowsRead(int first, int last);
    void stateChanged();
    void afterPost();

private:
    friend class Field;
    friend class DataSource;
    using Row = QVector<QVariant>;

    void checkActive() const;
    void checkBrowseMode();
    QVariant parameterValue() const;
    void fetch();
    QVector<Row> readRows(QSqlQuery &q);
    enum class Reach { Page, UpTo, All };
    QSqlQuery runQuery(const QString &sql, const QVariantMap &values);
    QSqlQuery pageQuery(Reach reach, const QVariant &after, const QVariant &until);
    bool readPage(Reach reach, const QVariant &until = QVariant());
    void fetchUntil(int count);
    bool readUpToMatch(const Field *field, const QVariant &value, bool startsWith, Qt::CaseSensitivity cs,
                       bool mayLeaveUnread = false);
    void readFrom(const QVariant &key);
    bool findBefore(const Field *field, const QVariant &value, Qt::CaseSensitivity cs);
    QVariant firstKey() const;
    int find(const Field *field, const QVariant &value, Qt::CaseSensitivity cs, int from) const;
    void bindFields(const class QSqlRecord &record);
    void checkDeclaredTypes();
    void calcFields(Row &row);
    Row reloadRow(const QVariant &key);
    void moveTo(int index);
    void dropRows();
    void cancelQuietly();
    // Whatever the per-user datasets depend on changed (move, edit, post,
    // cancel, re-read): each detail is read again for the master's new row.
    void refreshDetails();
    void followMaster();

    QString m_connection;
    QString m_sql;
    QString m_table;
    QString m_keyField;
    QString m_typeSource;
    DataSource *m_master = nullptr; // the dataset this one follows
    DataSource *m_source = nullptr; // the source over this one, for its details
    QVector<Field *> m_fieldList;
    std::vector<std::unique_ptr<Field>> m_owned;
    bool m_fixedFields = false;
    QVector<int> m_columnOfField; // result column per field, -1 for calculated
    int m_keyColumn = -1;         // index in Row of the key

    QVector<Row> m_rows; // the read rows, in order; m_cursor counts in them
    int m_head = 0;      // the statement's rows before them, not read
    int m_pageSize = 0;
    bool m_allFetched = true;
    QVariant m_lastKey; // every row up to this key is read
    int m_cursor = -1;
    bool m_eof = true;
    State m_state = State::Inactive;
    Row m_saved;            // the row as it was before edit
    int m_savedCursor = -1; // the cursor before append
    QVector<bool> m_changed;
    bool m_inCalc = false;
    Row *m_calcRow = nullptr;
};

// Makes one dataset the master of others: every move, edit, post, cancel or
// re-read of the master re-reads its open details onto their first rows.
class DataSource : public QObject {
    Q_OBJECT
public:
    DataSource(const QString &name, Dataset *dataset, QObject *parent = nullptr);
    Dataset *dataset() const { return m_dataset; }
    // The ID of the master's current row; Null while empty or on a new row.
    QVariant currentId() const;

private:
    friend class Dataset;
    void refreshDetails();
    Dataset *m_dataset;
    QList<Dataset *> m_details;
};

// Runs one statement with positional values ("?") on a connection; the
// first column of its first row, or null. Failures throw Error.
QVariant execSql(const QString &connection, const QString &sql, const QVariantList &values = {});
// Rows inserted, on a server by statements of many rows each (a round trip
// each): `into` is "insert into T (a, b)", `tail` what follows the values
// ("on conflict ..."); no key may come twice in `rows`.
void insertRows(const QString &connection, const QString &into, const QList<QVariantList> &rows,
                const QString &tail = QString());
// Every row of a query, each as its column values.
QList<QVariantList> selectRows(const QString &connection, const QString &sql, const QVariantList &values = {});
// The same without copying: each row handed to `row` in turn, forward only.
void forEachRow(const QString &connection, const QString &sql, const QVariantList &values,
                const std::function<void(const QSqlQuery &row)> &row);

// Reads that take seconds for a whole group, at once: each on a connection
// of its own to the same database (made in its own thread, removed after
// it; one that cannot be made, the read runs after the rest on this one);
// the first failure is thrown once every read has ended.
void readAtOnce(const QString &connection, const QList<std::function<void(const QString &own)>> &reads);

// A statement that is only executed; ":ID" takes the master's current ID.
class Command : public QObject {
    Q_OBJECT
public:
    explicit Command(const QString &name, QObject *parent = nullptr);
    void setConnectionName(const QString &name) { m_connection = name; }
    void setSql(const QString &sql) { m_sql = sql; }
    QString sql() const { return m_sql; }
    // A statement that the connection decides, in place of the one set.
    void setSqlFor(std::function<QString(const QSqlDatabase &db)> make) { m_make = std::move(make); }
    void setMasterSource(DataSource *source) { m_master = source; }
    void execute();

private:
    QString m_connection;
    QString m_sql;
    std::function<QString(const QSqlDatabase &db)> m_make;
    DataSource *m_master = nullptr;
};
