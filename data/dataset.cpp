/*
 * Keeps a query's rows in memory behind a cursor, writes changes back one row at a time and
 * re-reads detail datasets when their master moves. The rows held are an unbroken window of the
 * list starting at m_head: readPage() extends it downwards, readBefore() upwards, and readFrom()
 * replaces it. Each row carries its key behind the field values, and paging, updates and deletes
 * all rest on that key. Leaving a row posts its open change first, so a move can write and throw.
 * Moves, posts and cancels end in refreshDetails(), which goes through the DataSource to its
 * active details and from them to their own.
 */
#include "data/dataset.h"

#include "data/dialect.h"

#include "data/errors.h"
#include "data/server.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThreadPool>
#include <QUuid>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace {

// Statements here reach their connection by name through this function, so an unknown name ends as
// an Error before any SQL is tried.
QSqlDatabase openConnection(const QString &name)
{
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid())
        throw Error(QStringLiteral("Нет соединения с базой данных"));
    // A closed connection is opened again, as every dataset's opening tries;
    // so is one a server dropped.
    if (!db.isOpen() && !db.open()) {
        if (dialect::onServer(db))
            throw server::lostError(server::reasonOf(db.lastError()));
        throw databaseError(db.lastError());
    }
    return db;
}

// A statement prepared (or, with text, run as text: one round trip to a
// server, where a prepared one takes three), again on a dropped connection.
QSqlQuery statement(QSqlDatabase db, const QString &sql, bool asText)
{
    QSqlQuery q;
    server::againIfLost(db, [&]() -> std::optional<QSqlError> {
        // Made anew in each attempt: a query built on the dropped connection stays tied to it.
        q = QSqlQuery(db);
        // Qt's PostgreSQL driver reads a forward-only result row by row, and a
        // second statement meanwhile (a field's declared type) would lose it.
        q.setForwardOnly(!dialect::onServer(db));
        return (asText ? q.exec(sql) : q.prepare(sql)) ? std::nullopt : std::optional(q.lastError());
    });
    return q;
}

QSqlQuery prepare(QSqlDatabase db, const QString &sql)
{
    return statement(db, sql, false);
}

// Executes a query already prepared and bound. On a second attempt q belongs to the dropped
// connection, so its text is prepared again and its values are copied over by position. The new
// query is moved into the caller's q, so the caller reads its results from the same variable
// either way.
void run(QSqlDatabase db, QSqlQuery &q)
{
    bool first = true;
    server::againIfLost(db, [&]() -> std::optional<QSqlError> {
        if (!std::exchange(first, false)) { // on the connection opened again
            QSqlQuery again = prepare(db, q.lastQuery());
            const QVariantList values = q.boundValues();
            for (int i = 0; i < values.size(); ++i)
                again.bindValue(i, values.at(i));
            q = std::move(again);
        }
        return q.exec() ? std::nullopt : std::optional(q.lastError());
    });
}

// A statement without parameters, run as text.
QSqlQuery runText(QSqlDatabase db, const QString &sql)
{
    return statement(db, sql, true);
}

// Whether the database can be asked for a field's value as find() compares
// it: not for Null, a calculated field, nor, without a case-blind comparison
// that both engines make alike, a search that ignores case.
bool askable(const Field *f, const QVariant &value, Qt::CaseSensitivity cs)
{
    const QString text = value.toString();
    // Text whose lower and upper case are the same has no letters to fold, so equality in SQL
    // gives the same answer: "123" can be asked for without regard to case, "Иван" cannot.
    return !value.isNull() && !f->isCalculated() && (cs == Qt::CaseSensitive || text.toLower() == text.toUpper());
}

bool hasIdParameter(const QString &sql)
{
    // A plain, case-sensitive search of the text: the parameter has to be written in capitals to
    // be seen and bound.
    return sql.contains(QLatin1String(":ID"));
}

// SQLite's affinity rules applied to a declared type.
enum class Affinity { Integer, Text, Blob, Real, Numeric, None };

// The order of the tests is part of the rules, as the first match wins: "BIGINT" is Integer,
// "VARCHAR(20)" Text, and "FLOATING POINT" Integer too, because "INT" is looked for before "FLOA".
// What matches nothing, such as "DATETIME", is Numeric. An empty type is kept apart as None, for
// binds().
Affinity affinityOf(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.isEmpty())
        return Affinity::None;
    if (t.contains(QLatin1String("INT")))
        return Affinity::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return Affinity::Text;
    if (t.contains(QLatin1String("BLOB")))
        return Affinity::Blob;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Affinity::Real;
    return Affinity::Numeric;
}

// An expression column of a view has no declared type and binds to anything.
bool binds(FieldType type, Affinity a)
{
    if (a == Affinity::None)
        return true;
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return a == Affinity::Integer;
    case FieldType::Text:
        return a == Affinity::Text;
    // Numeric is accepted as well because a type such as "DECIMAL(10,2)" contains none of the
    // words that make a column Real.
    case FieldType::Float:
        return a == Affinity::Real || a == Affinity::Numeric;
    case FieldType::Blob:
        return a == Affinity::Blob;
    case FieldType::Any:
        return true;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- Field

Field::Field(Dataset *dataset, const QString &name, FieldType type, int size, bool calculated)
    : m_dataset(dataset), m_name(name), m_type(type), m_size(size), m_calculated(calculated)
{
}

// While onCalcFields runs, the row read is the one being computed, which need not be in m_rows
// yet; otherwise it is the row under the cursor. Without a current row the value is an invalid
// QVariant, which the as...() methods turn into 0 or an empty value.
QVariant Field::value() const
{
    const Dataset::Row *row = m_dataset->m_inCalc ? m_dataset->m_calcRow : nullptr;
    if (!row) {
        if (m_dataset->m_cursor < 0)
            return QVariant();
        row = &m_dataset->m_rows[m_dataset->m_cursor];
    }
    return row->value(m_index);
}

bool Field::isNull() const
{
    return value().isNull();
}

int Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    bool ok = false;
    const int i = v.toInt(&ok);
    if (ok)
        return i;
    // Reached when toInt() fails, as it does for text with a fraction. In the default rounding
    // mode nearbyint() takes halves to the even number: the text "2.5" gives 2 and "3.5" gives 4.
    // Text that is no number gives 0, the same as Null.
    const double d = v.toDouble(&ok);
    return ok ? int(std::nearbyint(d)) : 0;
}

double Field::asFloat() const
{
    const QVariant v = value();
    return v.isNull() ? 0.0 : v.toDouble();
}

QString Field::asString() const
{
    const QVariant v = value();
    return v.isNull() ? QString() : v.toString();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    return v.isNull() ? QByteArray() : v.toByteArray();
}

// Shortens text to the field's size counted in characters, where a surrogate pair is one character
// and is never split. With a size of 2, "a😀b" becomes "a😀", which is three QChars. A size of 0 or
// less sets no limit.
QString Field::cut(const QString &text) const
{
    QString result = QStringLiteral("");
    int characters = 0;
    for (qsizetype i = 0; i < text.size() && (m_size <= 0 || characters < m_size); ++characters) {
        const qsizetype width =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        result += text.mid(i, width);
        i += width;
    }
    return result;
}

QString Field::displayText(const QVariant &value, const QString &format)
{
    if (value.isNull())
        return QString();
    // This is the one format acted on: one decimal, with the system locale's separator, so 2.5
    // shows as "2,5" in a Russian locale. With other formats the value is shown as it converts to
    // text.
    if (format == QLatin1String("0.0"))
        return QLocale::system().toString(value.toDouble(), 'f', 1);
    return value.toString();
}

QString Field::displayText() const
{
    return displayText(value(), m_displayFormat);
}

// A calculated field can be set only while onCalcFields runs, and goes straight into the row being
// computed without an edit state or a change mark. A stored field needs Edit or Insert. Its mark
// in m_changed is what makes post() write the column, even when the new value equals the old one.
void Field::setValue(const QVariant &value)
{
    Dataset *ds = m_dataset;
    if (ds->m_inCalc && m_calculated) {
        (*ds->m_calcRow)[m_index] = value;
        return;
    }
    if (m_calculated)
        throw Error(QStringLiteral("%1: поле %2 вычисляемое").arg(ds->objectName(), m_name));
    if (ds->m_state != Dataset::State::Edit && ds->m_state != Dataset::State::Insert)
        throw Error(QStringLiteral("%1: набор данных не в режиме правки").arg(ds->objectName()));
    ds->m_rows[ds->m_cursor][m_index] = value;
    ds->m_changed[m_index] = true;
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

Dataset::~Dataset() = default;

void Dataset::setBaseTable(const QString &table, const QString &keyField)
{
    m_table = table;
    m_keyField = keyField;
}

// The link runs both ways: through m_master this dataset asks for the ID, and through the source's
// list it is told to re-read when the master moves. The details are refreshed in the order they
// were added here.
void Dataset::setMasterSource(DataSource *source)
{
    m_master = source;
    source->m_details.append(this);
}

// Leaves the dataset open but without rows. A change under way is abandoned, not posted, because
// the row it belonged to is gone; the state is put right before the signals, so listeners do not
// see an edit without a row.
void Dataset::dropRows()
{
    m_rows.clear();
    m_head = 0;
    m_cursor = -1;
    m_eof = true;
    if (m_state != State::Inactive && m_state != State::Browse) {
        m_state = State::Browse;
        emit stateChanged();
    }
    emit rowsReset();
    emit currentChanged();
}

// A change still open in the detail is posted before its rows give way to the new master row's. If
// that post or the reading throws, DataSource::refreshDetails() catches it and drops this
// dataset's rows.
void Dataset::followMaster()
{
    checkBrowseMode();
    // A master on a new row or on none has no ID: there is nothing to read.
    if (hasIdParameter(m_sql) && parameterValue().isNull()) {
        dropRows();
        // The emptied dataset has no current ID either, so its own details must be emptied in
        // turn.
        refreshDetails();
        return;
    }
    refresh();
}

void Dataset::refreshDetails()
{
    if (m_source)
        m_source->refreshDetails();
}

Field *Dataset::addField(const QString &name, FieldType type, int size)
{
    m_owned.push_back(std::make_unique<Field>(this, name, type, size, false));
    Field *f = m_owned.back().get();
    // The index is the field's place both in the list and in every Row, so fields must be added
    // before rows are read and never reordered.
    f->m_index = int(m_fieldList.size());
    m_fieldList.append(f);
    // Declared fields turn off the automatic ones in bindFields() and turn on the check of column
    // types.
    m_fixedFields = true;
    return f;
}

Field *Dataset::addCalculatedField(const QString &name, FieldType type)
{
    Field *f = addField(name, type);
    f->m_calculated = true;
    return f;
}

Field *Dataset::findField(const QString &name) const
{
    for (Field *f : m_fieldList)
        if (f->name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field *Dataset::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return f;
    throw Error(QStringLiteral("%1: нет поля %2").arg(objectName(), name));
}

void Dataset::checkActive() const
{
    if (m_state == State::Inactive)
        throw Error(QStringLiteral("%1: набор данных закрыт").arg(objectName()));
}

// More than a check: an open edit or insertion is posted, so callers must expect the write, the
// signals and the exceptions that post() brings.
void Dataset::checkBrowseMode()
{
    if (m_state == State::Edit || m_state == State::Insert)
        post();
}

QVariant Dataset::parameterValue() const
{
    return m_master ? m_master->currentId() : QVariant();
}

// Matches fields to the result's columns on the first read after open(), which has cleared
// m_columnOfField; later pages reuse the mapping.
void Dataset::bindFields(const QSqlRecord &record)
{
    // Fields made here outlive close(), so pointers to them stay good. On the next opening the
    // list is no longer empty, and the new result must contain every one of these names.
    if (!m_fixedFields && m_fieldList.isEmpty()) {
        for (int i = 0; i < record.count(); ++i) {
            // A key called rowid gets no field of its own; its value still travels at the end of
            // each row.
            if (record.fieldName(i).compare(m_keyField, Qt::CaseInsensitive) == 0 &&
                m_keyField == QLatin1String("rowid"))
                continue;
            m_owned.push_back(std::make_unique<Field>(this, record.fieldName(i), FieldType::Any, 0, false));
            Field *f = m_owned.back().get();
            f->m_index = int(m_fieldList.size());
            m_fieldList.append(f);
        }
    }
    QVector<int> columns;
    for (Field *f : m_fieldList) {
        if (f->isCalculated()) {
            // Calculated fields have no column; readRows() skips the -1 and leaves the place for
            // calcFields() to fill.
            columns.append(-1);
            continue;
        }
        const int column = record.indexOf(f->name()); // case-insensitive
        if (column < 0)
            throw Error(QStringLiteral("%1: нет поля %2").arg(objectName(), f->name()));
        columns.append(column);
    }
    const int keyColumn = m_keyField.isEmpty() ? -1 : record.indexOf(m_keyField);
    if (!m_keyField.isEmpty() && keyColumn < 0)
        throw Error(QStringLiteral("%1: нет поля %2").arg(objectName(), m_keyField));
    if (m_fixedFields)
        checkDeclaredTypes();
    // Stored only after all checks have passed: an exception leaves the mapping empty, so the next
    // read binds and checks again.
    m_columnOfField = columns;
    m_keyColumn = keyColumn;
}

void Dataset::checkDeclaredTypes()
{
    if (m_typeSource.isEmpty())
        return;
    const QHash<QString, QString> declared = dialect::columnsOf(openConnection(m_connection), m_typeSource);
    for (Field *f : m_fieldList) {
        if (f->isCalculated())
            continue;
        // A column the type source does not list yields an empty type, and that binds to anything.
        const QString type = declared.value(f->name().toLower());
        if (!binds(f->type(), affinityOf(type)))
            throw Error(QStringLiteral("%1: поле %2 несовместимого типа %3").arg(objectName(), f->name(), type));
    }
}

// Points Field::value() and Field::setValue() at the given row while the handler runs. The pointer
// is cleared on both ways out, since the row is often a local variable: left set, it would send
// later reads to memory that is gone. Calls must not nest, as the inner one would switch the
// redirection off for the outer.
void Dataset::calcFields(Row &row)
{
    if (!onCalcFields)
        return;
    m_inCalc = true;
    m_calcRow = &row;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_inCalc = false;
        m_calcRow = nullptr;
        throw;
    }
    m_inCalc = false;
    m_calcRow = nullptr;
}

QVector<Dataset::Row> Dataset::readRows(QSqlQuery &q)
{
    if (m_columnOfField.isEmpty())
        bindFields(q.record());
    QVector<Row> rows;
    // With three fields a row has four values and the key is at index 3. Without a key field that
    // last place stays invalid.
    const int width = int(m_fieldList.size()) + 1; // the key rides last
    while (q.next()) {
        Row row(width);
        for (int i = 0; i < m_fieldList.size(); ++i)
            if (m_columnOfField[i] >= 0)
                row[i] = q.value(m_columnOfField[i]);
        if (m_keyColumn >= 0)
            row[width - 1] = q.value(m_keyColumn);
        // Comes after the stored values and the key are in place, because the handler computes
        // from them.
        calcFields(row);
        rows.append(std::move(row));
    }
    // next() returns false both at the end and on a failure; without this test a read broken off
    // halfway would pass for a complete one.
    if (q.lastError().isValid())
        throw databaseError(q.lastError());
    return rows;
}

// A statement over the dataset's connection, run: ":ID" takes the master's
// current ID, the other names their values.
QSqlQuery Dataset::runQuery(const QString &sql, const QVariantMap &values)
{
    QSqlDatabase db = openConnection(m_connection);
    // With nothing to bind, the statement can go as text, sparing the round trips of a prepared
    // one.
    if (!hasIdParameter(sql) && values.isEmpty())
        return runText(db, sql);
    QSqlQuery q = prepare(db, sql);
    // Without a current master row this binds NULL, and a comparison such as "= :ID" then matches
    // no row.
    if (hasIdParameter(sql))
        q.bindValue(QStringLiteral(":ID"), parameterValue());
    for (auto it = values.begin(); it != values.end(); ++it)
        q.bindValue(it.key(), it.value());
    run(db, q);
    return q;
}

// The statement's rows in key order after `after` (none: from the first),
// up to `until` (inclusive) or a page of them, or all that remain.
QSqlQuery Dataset::pageQuery(Reach reach, const QVariant &after, const QVariant &until)
{
    // m_sql is wrapped as a subquery, so the key conditions apply to its result whatever clauses
    // it has inside; it must return the key column. After key 200 with pages of 100, the outer
    // statement reads "WHERE key > :after ORDER BY key LIMIT 100". An ORDER BY inside m_sql does
    // not decide the order of a paged list.
    const QString key = dialect::name(openConnection(m_connection), m_keyField);
    QStringList where;
    QVariantMap values;
    if (after.isValid()) {
        where << key + QStringLiteral(" > :after");
        values.insert(QStringLiteral(":after"), after);
    }
    if (reach == Reach::UpTo) {
        where << key + QStringLiteral(" <= :until");
        values.insert(QStringLiteral(":until"), until);
    }
    QString sql = QStringLiteral("SELECT * FROM (%1) AS p").arg(m_sql);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + key;
    if (reach == Reach::Page)
        sql += QStringLiteral(" LIMIT %1").arg(m_pageSize);
    return runQuery(sql, values);
}

void Dataset::fetch()
{
    QSqlQuery q = m_pageSize > 0 ? pageQuery(Reach::Page, QVariant(), QVariant()) : runQuery(m_sql, {});
    // The members change only after this succeeds, so a failed query leaves the former rows and
    // cursor in place. Signals are left to the callers.
    QVector<Row> rows = readRows(q);
    // A page that is not full shows that the end was reached. With pages of 100, 60 rows settle
    // it, while exactly 100 leave it open until the next page comes back empty.
    m_allFetched = m_pageSize <= 0 || rows.size() < m_pageSize;
    m_lastKey = rows.isEmpty() ? QVariant() : rows.last().last();
    m_rows = std::move(rows);
    m_head = 0;
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
}

// Rows after the last read are added behind the others; keyed, they can
// neither come twice nor leave a gap when other PCs add or remove users.
bool Dataset::readPage(Reach reach, const QVariant &until)
{
    if (m_allFetched)
        return false;
    QSqlQuery q = pageQuery(reach, m_lastKey, until);
    QVector<Row> rows = readRows(q);
    // Reading up to a key says nothing about the rows after it, so the flag is left alone in that
    // case.
    if (reach != Reach::UpTo)
        m_allFetched = reach == Reach::All || rows.size() < m_pageSize;
    if (rows.isEmpty())
        return false;
    // The bound itself is taken, not the last row's key: everything up to it has been read, even
    // if the row that bore it was deleted in the meantime.
    m_lastKey = reach == Reach::UpTo ? until : rows.last().last();
    const int first = recordCount();
    // The range is announced before m_rows grows and rowsFetched() follows afterwards, so a
    // listener can bracket the insertion. With 100 rows counted and 50 arriving it is 100 to 149.
    emit rowsAboutToBeFetched(first, first + int(rows.size()) - 1);
    m_rows += std::move(rows);
    emit rowsFetched();
    return true;
}

void Dataset::fetchMore()
{
    checkActive();
    readPage(Reach::Page);
}

void Dataset::fetchAll()
{
    checkActive();
    readPage(Reach::All);
}

void Dataset::fetchUntil(int count)
{
    // Stops as soon as enough rows are counted, or when a page brings none, so the list may end up
    // shorter than asked.
    while (recordCount() < count && readPage(Reach::Page)) {
    }
}

void Dataset::open()
{
    if (isActive())
        return;
    m_columnOfField.clear();
    // Runs while the state is still Inactive: if the query fails, the dataset simply stays closed.
    // A failure in refreshDetails() comes later and leaves this dataset open.
    fetch();
    m_state = State::Browse;
    emit stateChanged();
    emit rowsReset();
    emit currentChanged();
    refreshDetails();
}

// Unlike a move or a refresh, closing does not post: a change under way is discarded with the
// rows.
void Dataset::close()
{
    if (!isActive())
        return;
    m_rows.clear();
    m_head = 0;
    // fetchUntil() does not check for a closed dataset; with this flag set, its loop ends at once.
    m_allFetched = true;
    m_cursor = -1;
    m_eof = true;
    m_state = State::Inactive;
    emit stateChanged();
    emit rowsReset();
}

// Starts over from the first row or page; the former position is not kept. An open change is
// posted first because fetch() replaces the row that holds it.
void Dataset::refresh()
{
    checkActive();
    checkBrowseMode();
    fetch();
    emit rowsReset();
    emit currentChanged();
    refreshDetails();
}

// Takes an index into the held rows, not a position in the whole list, and clamps it. A move to
// the current row does nothing, so it neither posts nor refreshes the details.
void Dataset::moveTo(int index)
{
    checkActive();
    if (m_rows.isEmpty())
        return;
    index = qBound(0, index, int(m_rows.size()) - 1);
    if (index == m_cursor)
        return;
    // Must come before the cursor changes, since post() writes the row at m_cursor.
    checkBrowseMode();
    m_cursor = index;
    emit currentChanged();
    refreshDetails();
}

// Counts from 1 over the whole list. With m_head at 300, record 251 makes readBefore(250) fetch
// the 50 rows between; m_head becomes 250 and the cursor goes to index 251 - 1 - 250 = 0.
void Dataset::setRecNo(int recNo)
{
    checkActive();
    readBefore(recNo - 1);
    fetchUntil(recNo);
    m_eof = m_rows.isEmpty();
    moveTo(recNo - 1 - m_head);
}

void Dataset::first()
{
    if (m_head > 0) {
        refresh(); // from the first page again, not the whole list above
        return;
    }
    m_eof = m_rows.isEmpty();
    moveTo(0);
}

void Dataset::next()
{
    checkActive();
    if (m_cursor + 1 >= m_rows.size() && !readPage(Reach::Page)) {
        // The end is reported only by a step beyond the last row, and the cursor stays on that
        // row. A loop over next() until the end therefore visits the last row too.
        m_eof = true;
        return;
    }
    moveTo(m_cursor + 1);
}

void Dataset::prior()
{
    // The cursor moves along with its row when rows are put in front. With m_head 300 and pages of
    // 100, m_head becomes 200 and the cursor 100, so the move below goes to index 99, the row just
    // above.
    if (m_cursor == 0 && m_head > 0)
        readBefore(m_head - m_pageSize);
    m_eof = m_rows.isEmpty();
    moveTo(m_cursor - 1);
}

void Dataset::last()
{
    checkActive();
    fetchAll();
    m_eof = m_rows.isEmpty();
    moveTo(int(m_rows.size()) - 1);
}

// Searches the held rows only and returns an index into them, or -1. Null matches Null and nothing
// else.
int Dataset::find(const Field *f, const QVariant &value, Qt::CaseSensitivity cs, int from) const
{
    for (int i = from; i < m_rows.size(); ++i) {
        const QVariant &v = m_rows[i][f->m_index];
        if (v.isNull() || value.isNull()) {
            if (v.isNull() != value.isNull())
                continue;
        } else if (v.typeId() == QMetaType::QString || value.typeId() == QMetaType::QString) {
            // One text side is enough to compare as text, so the number 5 matches "5". Case
            // sensitivity matters only here.
            if (v.toString().compare(value.toString(), cs) != 0)
                continue;
        } else if (v != value) {
            continue;
        }
        return i;
    }
    return -1;
}

bool Dataset::locate(const QString &fieldName, const QVariant &value, Qt::CaseSensitivity cs)
{
    if (!isActive())
        return false;
    const Field *f = findField(fieldName);
    if (!f)
        return false;
    checkBrowseMode();
    // Rows above the window are tried first, so the earliest match in the list wins. When
    // findBefore() succeeds it has made the window start at the match, hence index 0.
    int i = findBefore(f, value, cs) ? 0 : find(f, value, cs, 0);
    if (i < 0 && !m_allFetched) {
        const int from = int(m_rows.size());
        const int head = m_head;
        readUpToMatch(f, value, false, cs, true);
        // If m_head is unchanged, new rows were added behind the old ones, which have been
        // searched already. If it changed, the window was replaced and has to be searched from its
        // start.
        i = find(f, value, cs, m_head == head ? from : 0);
    }
    if (i < 0)
        return false;
    m_eof = false;
    moveTo(i);
    return true;
}

// Only reads: the result tells whether rows were added, and the caller has to look among them for
// the match.
bool Dataset::readUpToMatch(const QString &fieldName, const QString &text, Qt::CaseSensitivity cs)
{
    checkActive();
    const Field *f = findField(fieldName);
    return f && readUpToMatch(f, text, true, cs);
}

// The database is asked whether the rows not read yet hold the value; only
// then are they read, as far as that row. What it cannot be asked for reads
// the rest.
bool Dataset::readUpToMatch(const Field *f, const QVariant &value, bool startsWith, Qt::CaseSensitivity cs,
                            bool mayLeaveUnread)
{
    if (m_allFetched)
        return false;
    if (!askable(f, value, cs))
        return readPage(Reach::All);
    const QString text = value.toString();
    const QSqlDatabase db = openConnection(m_connection);
    const QString field = dialect::name(db, f->name());
    // Comparing a prefix of equal length gives the characters % and _ no special meaning, as LIKE
    // would. For "Ив" the test takes the first two characters of the field and compares them with
    // "Ив".
    const QString test = startsWith ? QStringLiteral("substr(%1, 1, :length) = :value").arg(field)
                                    : QStringLiteral("%1 = :value").arg(field);
    QVariantMap values{{QStringLiteral(":after"), m_lastKey}, {QStringLiteral(":value"), value}};
    if (startsWith)
        values.insert(QStringLiteral(":length"), int(text.size()));
    // Ordering by key with a limit of one gives the nearest match below the window, so no more
    // rows are read than needed to reach it.
    QSqlQuery q = runQuery(QStringLiteral("SELECT %1 FROM (%2) AS p WHERE %1 > :after AND %3 ORDER BY %1 LIMIT 1")
                               .arg(dialect::name(db, m_keyField), m_sql, test),
                           values);
    if (!q.next()) {
        if (q.lastError().isValid())
            throw databaseError(q.lastError());
        return false;
    }
    const QVariant found = q.value(0);
    if (mayLeaveUnread) {
        // Far down (more than a page between, counted no further): read
        // from there, the rows between left unread.
        QSqlQuery between = runQuery(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM (%1) AS p WHERE %2 > :after "
                                                    "AND %2 < :until LIMIT %3) AS b")
                                         .arg(m_sql, dialect::name(db, m_keyField))
                                         .arg(m_pageSize + 1),
                                     {{QStringLiteral(":after"), m_lastKey}, {QStringLiteral(":until"), found}});
        // With pages of 100 the inner limit stops the count at 101. That value means a jump; 100
        // or fewer rows between are read along with the match, which keeps the window joined.
        if (between.next() && between.value(0).toInt() > m_pageSize) {
            readFrom(found);
            return true;
        }
    }
    return readPage(Reach::UpTo, found);
}

// The read rows replaced by a page from `key` on; those before it counted,
// as all rows less those from it on (a count of all is the database's
// quickest, and the rows from far down on are few).
void Dataset::readFrom(const QVariant &key)
{
    // Whatever the window held is thrown away, so an open change must have been posted before;
    // locate() does so before it searches.
    const QSqlDatabase db = openConnection(m_connection);
    QSqlQuery before = runQuery(QStringLiteral("SELECT (SELECT count(*) FROM (%1) AS a) - "
                                               "(SELECT count(*) FROM (%1) AS b WHERE %2 >= :until)")
                                    .arg(m_sql, dialect::name(db, m_keyField)),
                                {{QStringLiteral(":until"), key}});
    if (!before.next())
        throw databaseError(before.lastError());
    // The match's position in the whole list: with 10000 rows in all and 150 from the key on,
    // m_head becomes 9850.
    const int head = before.value(0).toInt();
    // pageQuery() asks for keys greater than its bound, so one less brings in the row with the key
    // itself: for key 500 the bound is 499. With nothing above, no bound is needed.
    const QVariant previous = head > 0 ? QVariant(key.toLongLong() - 1) : QVariant(); // the key is an integer
    QSqlQuery q = pageQuery(Reach::Page, previous, QVariant());
    QVector<Row> rows = readRows(q);
    if (rows.isEmpty() && head > 0) { // gone meanwhile, with every row after it: the list from its start
        fetch();
        emit rowsReset();
        return;
    }
    m_allFetched = rows.size() < m_pageSize;
    m_lastKey = rows.isEmpty() ? previous : rows.last().last();
    m_rows = std::move(rows);
    m_head = head;
    m_cursor = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    emit rowsReset();
}

// A row before the read ones whose field equals value: read from there.
bool Dataset::findBefore(const Field *f, const QVariant &value, Qt::CaseSensitivity cs)
{
    if (m_head == 0)
        return false;
    if (!askable(f, value, cs)) {
        readBefore(0);
        return false; // the rows are all read now; the caller looks among them
    }
    const QSqlDatabase db = openConnection(m_connection);
    const QString key = dialect::name(db, m_keyField);
    // The smallest matching key is taken, which is the first match in the whole list, not the one
    // nearest to the window.
    QSqlQuery q =
        runQuery(QStringLiteral("SELECT %1 FROM (%2) AS p WHERE %1 < :first AND %3 = :value ORDER BY %1 LIMIT 1")
                     .arg(key, m_sql, dialect::name(db, f->name())),
                 {{QStringLiteral(":first"), firstKey()}, {QStringLiteral(":value"), value}});
    if (!q.next()) {
        if (q.lastError().isValid())
            throw databaseError(q.lastError());
        return false;
    }
    readFrom(q.value(0));
    return true;
}

// The key the unread rows lie below.
QVariant Dataset::firstKey() const
{
    // An emptied window has no first row; the last key read still marks its place in the list.
    return m_rows.isEmpty() ? m_lastKey : m_rows.first().last();
}

// Extends the window upwards until it starts at the given position in the list. With m_head 300
// and row 200, the inner query takes the 100 nearest keys below the first one, in descending
// order, and the outer one turns them back to ascending. A position already inside the window
// reads nothing.
void Dataset::readBefore(int row)
{
    checkActive();
    row = qMax(0, row);
    if (row >= m_head)
        return;
    const QSqlDatabase db = openConnection(m_connection);
    const QString key = dialect::name(db, m_keyField);
    // To the top: every row above, however many others have added since.
    const QString limit = row == 0 ? QString() : QStringLiteral(" LIMIT %1").arg(m_head - row);
    QSqlQuery q =
        runQuery(QStringLiteral("SELECT * FROM (SELECT * FROM (%1) AS p WHERE %2 < :first ORDER BY %2 DESC%3) AS b "
                                "ORDER BY %2")
                     .arg(m_sql, key, limit),
                 {{QStringLiteral(":first"), firstKey()}});
    QVector<Row> rows = readRows(q);
    const int got = int(rows.size());
    // If the number differs from what was expected, the old positions no longer hold. Too few rows
    // under a limit mean the top came sooner, and without a limit everything above has been read;
    // either way the first held row is now the first of the list, so m_head becomes 0.
    const bool counted = got == m_head - row;
    m_rows = rows + m_rows;
    // Keeps the cursor on its row: index 0 becomes 100 after 100 rows are put in front. In an
    // emptied window it goes to the last row read, the one directly above the gap, or stays -1 if
    // none came.
    m_cursor = m_cursor < 0 ? got - 1 : m_cursor + got;
    m_head = counted ? row : 0;
    if (counted) {
        if (got > 0)
            emit rowsRead(row, row + got - 1);
    } else {
        emit rowsReset(); // others added or removed rows above meanwhile
        emit currentChanged();
    }
}

// Takes a position in the whole list. For a row not held it returns an invalid value instead of
// reading, so asking never starts a query.
QVariant Dataset::valueAt(int row, const Field *field) const
{
    if (!isRead(row))
        return QVariant();
    return m_rows[row - m_head].value(field->m_index);
}

// On an empty dataset editing means appending. A second call during an edit or insertion does
// nothing, so it cannot overwrite the saved copy or the change marks.
void Dataset::edit()
{
    checkActive();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    // The copy cancel() puts back without asking the database.
    m_saved = m_rows[m_cursor];
    m_changed = QVector<bool>(m_fieldList.size(), false);
    m_state = State::Edit;
    emit stateChanged();
    try {
        refreshDetails();
    } catch (...) {
        // Not left half in edit: a later post would write whatever was set meanwhile.
        m_rows[m_cursor] = m_saved;
        m_state = State::Browse;
        emit stateChanged();
        throw;
    }
}

void Dataset::append()
{
    checkActive();
    checkBrowseMode();
    // A new row goes behind every row there is: a later page would bring it twice.
    fetchAll();
    m_savedCursor = m_cursor;
    // The new row is all invalid values; its key place stays empty until post() reloads the stored
    // row.
    m_rows.append(Row(int(m_fieldList.size()) + 1));
    m_cursor = int(m_rows.size()) - 1;
    m_changed = QVector<bool>(m_fieldList.size(), false);
    m_state = State::Insert;
    emit rowsReset();
    emit stateChanged();
    emit currentChanged();
    try {
        // In the Insert state the source reports no ID, so this empties the details before the
        // handler sees the new row. What onNewRecord sets is marked as changed and is written by
        // post().
        refreshDetails();
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        cancelQuietly();
        throw;
    }
}

void Dataset::cancel()
{
    // An edit is undone from the saved copy. An insertion is undone by removing the last row,
    // which is where append() put it, so the saved cursor still points at the row that was current
    // before.
    if (m_state == State::Edit) {
        m_rows[m_cursor] = m_saved;
        m_state = State::Browse;
        emit rowChanged(m_head + m_cursor);
    } else if (m_state == State::Insert) {
        m_rows.removeLast();
        m_cursor = m_rows.isEmpty() ? -1 : qBound(0, m_savedCursor, int(m_rows.size()) - 1);
        m_state = State::Browse;
        emit rowsReset();
        emit currentChanged();
    } else {
        return;
    }
    emit stateChanged();
    // After a cancelled insertion the master has an ID again, and the details that were emptied
    // for the new row are read back.
    refreshDetails();
}

void Dataset::cancelQuietly()
{
    try {
        cancel();
    } catch (...) {
        // the first failure is the one the caller reports
    }
}

// Reads the row as it is now stored, so defaults and conversions made by the database show up in
// it. The row comes from m_table, not from m_sql: a field the table lacks stays Null here.
Dataset::Row Dataset::reloadRow(const QVariant &key)
{
    QSqlDatabase db = openConnection(m_connection);
    // SQLite leaves rowid out of "*", so it has to be named to be found in the record below.
    const bool byRowid = m_keyField == QLatin1String("rowid");
    QSqlQuery q = prepare(db, QStringLiteral("SELECT %1* FROM %2 WHERE %3 = ?")
                                  .arg(byRowid ? QStringLiteral("rowid, ") : QString(), dialect::name(db, m_table),
                                       dialect::name(db, m_keyField)));
    q.addBindValue(key);
    run(db, q);
    if (!q.next())
        throw Error(QStringLiteral("%1: записанная строка не найдена").arg(objectName()));
    const QSqlRecord record = q.record();
    Row row(int(m_fieldList.size()) + 1);
    for (int i = 0; i < m_fieldList.size(); ++i) {
        if (m_fieldList[i]->isCalculated())
            continue;
        const int column = record.indexOf(m_fieldList[i]->name());
        if (column >= 0)
            row[i] = q.value(column);
    }
    row[row.size() - 1] = q.value(record.indexOf(m_keyField));
    calcFields(row);
    return row;
}

// Writes the changed columns of the current row and replaces the row with what the database then
// holds. An Error on the way cancels the change and goes on to the caller, so the dataset is back
// in Browse and must be put into edit again for another try.
void Dataset::post()
{
    checkActive();
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (m_table.isEmpty()) {
        // Without a table there is nowhere to write; the change is undone first, so the dataset
        // does not stay in edit.
        cancel();
        throw Error(QStringLiteral("%1: набор данных только для чтения").arg(objectName()));
    }
    try {
        QSqlDatabase db = openConnection(m_connection);
        // A reference into m_rows, used until the reloaded row is assigned; nothing in between may
        // add or remove rows.
        Row &row = m_rows[m_cursor];
        QStringList columns;
        QVariantList values;
        for (int i = 0; i < m_fieldList.size(); ++i) {
            // Columns nobody set are left out: an update then does not overwrite what another
            // program wrote to them, and an insertion takes the table's defaults.
            if (!m_changed[i] || m_fieldList[i]->isCalculated())
                continue;
            columns << dialect::name(db, m_fieldList[i]->name());
            values << row[i];
        }
        QVariant key;
        if (m_state == State::Insert) {
            QString sql;
            if (columns.isEmpty()) {
                // With no columns at all, the form with a list of values would not be valid SQL.
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(dialect::name(db, m_table));
            } else {
                QStringList marks;
                for (int i = 0; i < columns.size(); ++i)
                    marks << QStringLiteral("?");
                sql =
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(dialect::name(db, m_table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            }
            const QString returning = dialect::returning(db, m_keyField);
            QSqlQuery q = prepare(db, sql + returning);
            for (const QVariant &v : values)
                q.addBindValue(v);
            run(db, q);
            // When a returning clause was added, the new key is the first value of the result;
            // otherwise the driver's last inserted ID serves.
            key = returning.isEmpty() ? q.lastInsertId() : (q.next() ? q.value(0) : QVariant());
        } else {
            // An edit that changed nothing runs no UPDATE, but the row is still reloaded by its
            // key below.
            key = row.last();
            if (!columns.isEmpty()) {
                QStringList sets;
                for (const QString &c : columns)
                    sets << c + QStringLiteral(" = ?");
                QSqlQuery q = prepare(db, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                              .arg(dialect::name(db, m_table), sets.join(QLatin1Char(',')),
                                                   dialect::name(db, m_keyField)));
                for (const QVariant &v : values)
                    q.addBindValue(v);
                q.addBindValue(key);
                run(db, q);
                // No row affected means the key is no longer in the table, for instance because
                // another program deleted the row.
                if (q.numRowsAffected() == 0)
                    throw Error(QStringLiteral("%1: строка для правки не найдена в базе данных").arg(objectName()));
            }
        }
        row = reloadRow(key);
    } catch (const Error &) {
        cancelQuietly();
        throw;
    }
    // From here on the row is stored. An exception from refreshDetails() concerns the details and
    // does not undo this write.
    m_state = State::Browse;
    emit rowChanged(m_head + m_cursor);
    emit stateChanged();
    refreshDetails();
    emit afterPost();
}

// An insertion is simply cancelled, as its row is not in the database yet. An edit is cancelled
// rather than posted, since its row is about to go.
void Dataset::remove()
{
    checkActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_rows.isEmpty())
        throw Error(QStringLiteral("%1: нет строки для удаления").arg(objectName()));
    if (m_table.isEmpty())
        throw Error(QStringLiteral("%1: набор данных только для чтения").arg(objectName()));
    QSqlDatabase db = openConnection(m_connection);
    QSqlQuery q = prepare(
        db,
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(dialect::name(db, m_table), dialect::name(db, m_keyField)));
    q.addBindValue(m_rows[m_cursor].last());
    run(db, q);
    // The list is adjusted in memory without a new query. m_lastKey stays as it is, so the next
    // page goes on from where reading had stopped even if that very row was deleted.
    m_rows.removeAt(m_cursor);
    // The next row moves up under the cursor. After the last of five rows is deleted the cursor
    // goes from 4 to 3, and after the only one to -1.
    if (m_cursor >= m_rows.size())
        m_cursor = int(m_rows.size()) - 1;
    if (m_rows.isEmpty() && m_head > 0)
        readBefore(m_head - m_pageSize); // the row above becomes the current one
    m_eof = m_rows.isEmpty();
    emit rowsReset();
    emit currentChanged();
    refreshDetails();
}

// ---------------------------------------------------------------- DataSource

DataSource::DataSource(const QString &name, Dataset *dataset, QObject *parent) : QObject(parent), m_dataset(dataset)
{
    setObjectName(name);
    // A dataset notifies one source: a second DataSource on the same dataset takes this one's
    // place.
    dataset->m_source = this;
}

// Every detail is re-read even when one fails; the first failure then goes
// on to whoever moved the master. A detail that failed keeps no rows: they
// would be the previous master row's, shown or edited as the new one's.
void DataSource::refreshDetails()
{
    std::exception_ptr failure;
    for (Dataset *detail : std::as_const(m_details)) {
        // A closed detail needs nothing now; it asks for the current ID when it is opened.
        if (!detail->isActive())
            continue;
        try {
            detail->followMaster();
        } catch (...) {
            detail->dropRows();
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// A row being inserted counts as having no ID, because it is not stored and no detail rows can
// belong to it. The field looked up is "ID" whatever the dataset's key field is, and without such
// a field the details get Null.
QVariant DataSource::currentId() const
{
    if (!m_dataset->isActive() || m_dataset->isEmpty() || m_dataset->state() == Dataset::State::Insert)
        return QVariant();
    const Field *id = m_dataset->findField(QStringLiteral("ID"));
    return id ? id->value() : QVariant();
}

// ---------------------------------------------------------------- Command

Command::Command(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

void Command::execute()
{
    QSqlDatabase db = openConnection(m_connection);
    // A maker, when set, takes precedence over the fixed text and is called at each execution with
    // the open connection, so the statement can suit its engine.
    const QString sql = m_make ? m_make(db) : m_sql;
    QSqlQuery q = prepare(db, sql);
    if (hasIdParameter(sql))
        q.bindValue(QStringLiteral(":ID"), m_master ? m_master->currentId() : QVariant());
    run(db, q);
}

// Values are bound by position. Returns the first column of the first row, or an invalid QVariant
// when the statement yields no row, which a caller has to tell from a stored value.
QVariant execSql(const QString &connection, const QString &sql, const QVariantList &values)
{
    QSqlDatabase db = openConnection(connection);
    QSqlQuery q = prepare(db, sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    run(db, q);
    return q.next() ? q.value(0) : QVariant();
}

// Every row must have as many values as the first, and at least one. No transaction is begun here:
// if a later batch fails, the earlier ones stay written unless the caller has one open.
void insertRows(const QString &connection, const QString &into, const QList<QVariantList> &rows, const QString &tail)
{
    if (rows.isEmpty())
        return;
    QSqlDatabase db = openConnection(connection);
    const qsizetype columns = rows.first().size();
    // Many rows a statement on a server, each a round trip, well under its
    // limit of bound values; in the file one statement prepared once and run
    // for each row, which SQLite does quicker than it compiles a long one.
    const qsizetype perStatement = dialect::onServer(db) ? std::max<qsizetype>(1, 900 / columns) : 1;
    const QString one = u'(' + QStringList(columns, QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
    QSqlQuery q;
    qsizetype prepared = 0; // the rows the prepared statement takes
    // With four columns a server takes 900 / 4 = 225 rows a statement, so 500 rows go as 225, 225
    // and 50. Only a change in that number prepares a new statement, which happens twice here.
    for (qsizetype from = 0; from < rows.size(); from += perStatement) {
        const qsizetype n = std::min(perStatement, rows.size() - from);
        if (n != prepared) {
            q = prepare(
                db, QStringLiteral("%1 values %2 %3").arg(into, QStringList(n, one).join(QStringLiteral(", ")), tail));
            prepared = n;
        }
        // Positions run on through all rows of the batch, in the order of the question marks.
        int i = 0;
        for (qsizetype r = from; r < from + n; ++r)
            for (const QVariant &v : rows.at(r))
                q.bindValue(i++, v);
        run(db, q);
    }
}

// The handler is given the live query standing on a row. It may read values but must not advance
// or reuse the query, as the loop below steps through the same one.
void forEachRow(const QString &connection, const QString &sql, const QVariantList &values,
                const std::function<void(const QSqlQuery &row)> &row)
{
    QSqlDatabase db = openConnection(connection);
    QSqlQuery q = prepare(db, sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    run(db, q);
    while (q.next())
        row(q);
    // Rows already handled stay handled when the reading breaks off; the exception tells the
    // caller that they were not all.
    if (q.lastError().isValid())
        throw databaseError(q.lastError());
}

// Runs each read on its own thread with its own connection, since a Qt connection may be used only
// by the thread that made it. A read must therefore use the name it is given and no other. Being
// separate connections, they do not see what the caller's transaction has not committed yet.
void readAtOnce(const QString &connection, const QList<std::function<void(const QString &own)>> &reads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(int(std::max<qsizetype>(1, reads.size())));
    std::vector<std::exception_ptr> failures(reads.size());
    // One slot for each read, so the threads write without a lock. The type is char because
    // vector<bool> packs its flags into shared bytes, where neighbouring writes would race.
    std::vector<char> unconnected(reads.size());
    // A file is named again by its absolute name: the folder it was opened
    // in need not be the current one.
    const QSqlDatabase db = openConnection(connection);
    const bool server = dialect::onServer(db);
    const QString file = server ? QString() : dialect::fileUri(db);
    for (qsizetype i = 0; i < reads.size(); ++i)
        pool.start([&, i] {
            const QString own = connection + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::Id128);
            try {
                // Declared before the clone so that it is destroyed after it: the connection is
                // removed when no handle to it remains, also when the read throws.
                struct Removed {
                    QString name;
                    ~Removed()
                    {
                        dialect::forgetCatalogue(name);
                        QSqlDatabase::removeDatabase(name);
                    }
                } removed{own};
                // The overload taking a name is the one Qt provides for cloning a connection that
                // belongs to another thread.
                QSqlDatabase clone = QSqlDatabase::cloneDatabase(connection, own);
                if (!server) {
                    QString options = clone.connectOptions();
                    // The file is named by a URI here, which SQLite reads as such only with this
                    // option.
                    if (!options.contains(QLatin1String("QSQLITE_OPEN_URI")))
                        options += QStringLiteral(";QSQLITE_OPEN_URI");
                    clone.setConnectOptions(options);
                    clone.setDatabaseName(file);
                }
                if ((!server && file.isEmpty()) || !clone.open()) {
                    unconnected[i] = true;
                    return;
                }
                reads[i](own);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
    // The tasks hold references to locals of this function, so it must not return or throw before
    // they have all ended.
    pool.waitForDone();
    // The first failure in the order of the list is passed on, not the first in time; the reads
    // left without a connection are then not run.
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    // A read that got no connection of its own (a server's limit of them,
    // say) runs after the rest, on the caller's.
    for (qsizetype i = 0; i < reads.size(); ++i)
        if (unconnected[i])
            reads[i](connection);
}

// Gathers the whole result in memory as copied values, so it remains usable after the query is
// gone; for large results forEachRow() avoids building the list.
QList<QVariantList> selectRows(const QString &connection, const QString &sql, const QVariantList &values)
{
    QList<QVariantList> rows;
    forEachRow(connection, sql, values, [&](const QSqlQuery &q) {
        QVariantList row;
        for (int c = 0; c < q.record().count(); ++c)
            row << q.value(c);
        rows << row;
    });
    return rows;
}
