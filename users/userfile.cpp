#include "users/userfile.h"

#include "kit/messages.h"
#include "kit/windowguard.h"
#include "data/dialect.h"
#include "data/dmmain.h"
#include "data/errors.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstring>

using namespace RuvexFile;

namespace {

QString fileError(const QString &path, const QString &systemMessage)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral(": ") + systemMessage;
}

std::optional<int> optionalInteger(const Field *field)
{
    return field->isNull() ? std::nullopt : std::optional<int>(field->asInteger());
}

// The topic flags of line 5, from the current user's topic summary.
QString currentTopicFlags(TdmMain &dm)
{
    Dataset *q = dm.qTemy;
    QList<std::pair<int, bool>> topics;
    for (q->first(); !q->eof(); q->next())
        topics.append({dm.qTemyTema->asInteger(), dm.qTemyCHECKED->asInteger() == 1});
    return topicFlags(q->recordCount(), topics);
}

// The data of lines 7 to 46, from the current user's results and answers.
RuvexFile::TicketTable currentTicketTable(TdmMain &dm)
{
    QList<std::pair<int, int>> results;
    for (int n = 1; n <= ticketCount; ++n)
        if (dm.qBilety->locate(QStringLiteral("Bilet"), n))
            results.append({n, dm.qBiletyStatus->asInteger()});
    QList<std::pair<int, bool>> answers;
    Dataset *q = dm.qOtvety;
    for (q->first(); !q->eof(); q->next())
        answers.append({dm.qOtvetyVopros_ID->asInteger(), dm.qOtvetyError->asInteger() == 1});
    return ticketTable(results, answers);
}

// Written over what the database holds, not what this program read of it.
void LoadTicketLine(TdmMain &dm, const ParsedUserFile &file, int n, int user)
{
    if (!file.ticketErrors[n - 1].isEmpty())
        throw Error(file.ticketErrors[n - 1]);
    const TicketEntry &entry = file.data.tickets[n - 1];
    if (entry.Status >= 0)
        dm.answerLog->writeTicketResult(user, n, entry.Status);
    for (int j = 1; j <= ticketSize; ++j) {
        const Mark mark = entry.Marks[j - 1];
        if (mark != Mark::None)
            dm.answerLog->writeAnswer(user, bank::questionId(n, j), mark == Mark::Wrong ? 1 : 0);
    }
}

// Where the file's data go: an existing user to overwrite, or a free name.
struct Recipient {
    QString name;
    bool overwrite = false;
    int id = 0; // the user overwritten
};

// The names as the list showed them while the boxes were open are no longer
// the database's: another program renamed, added or deleted a user.
struct TargetMoved {};

// The user who has the name now, 0 for none; on a server his row is held
// until the import's transaction ends, so no rename slips in between.
int userNamed(TdmMain &dm, const QString &name)
{
    const QSqlDatabase db = dm.dbMain->database();
    return execSql(dm.dbMain->connectionName(),
                   QStringLiteral("select ID from Users where Name = ?") + dialect::holdingRows(db), {name})
        .toInt();
}

// Asked before the write transaction begins: while a box is open, no lock
// may keep another program from storing.
Recipient settleTarget(TdmMain &dm, const ParsedUserFile &file)
{
    Recipient target{file.data.user};
    while (dm.qUsers->locate(QStringLiteral("Name"), target.name)) {
        if (dm.Confirm(QStringLiteral("Пользователь \"") + target.name +
                       QStringLiteral("\" уже есть. Загрузить данные поверх существующих?"))) {
            target.overwrite = true;
            target.id = dm.qUsersID->asInteger();
            break;
        }
        bool ok = false;
        const QString text = QInputDialog::getText(
            boxParent(), QStringLiteral("Загрузка данных"), QStringLiteral("Введите имя пользователя:"),
            QLineEdit::Normal, dm.qUsersName->cut(QStringLiteral("новый ") + dm.qUsersName->asString()), &ok);
        if (!ok)
            throw Abort();
        target.name = dm.qUsersName->cut(text);
    }
    return target;
}

void LoadUserData(TdmMain &dm, const ParsedUserFile &file, const Recipient &target)
{
    const QString &name = target.name;
    const bool overwrite = target.overwrite;
    if (userNamed(dm, name) != (overwrite ? target.id : 0))
        throw TargetMoved();
    if (!overwrite) {
        dm.qUsers->append();
        dm.qUsersName->setValue(name);
        dm.qUsers->post();
    } else {
        dm.writes->requireUser(dm.qUsersID->asInteger());
        dm.qClearBilety->execute();
        dm.qClearOtvety->execute();
        dm.qTemy->refresh();
    }

    dm.qUsers->edit();
    dm.qUsersTema->setValue(file.data.tema.value_or(1));
    dm.qUsersTemy_Sort->setValue(file.data.temySort);
    dm.qUsersBilet->setValue(file.data.bilet.value_or(1));
    dm.qUsers->post();

    // Untick the "." positions. Only numbers of the user's own topics go into
    // the statement: the others would change nothing, and a long line of dots
    // would only make it long.
    QSet<int> ownTopics;
    for (dm.qTemy->first(); !dm.qTemy->eof(); dm.qTemy->next())
        ownTopics.insert(dm.qTemyTema->asInteger());
    QList<int> untick;
    for (int t : uncheckedTopics(file.data.topicFlags))
        if (ownTopics.contains(t))
            untick.append(t);
    dm.qCheckUncheckAllTemy->setSql(TdmMain::checkTopicsSql(untick, 0));
    dm.qCheckUncheckAllTemy->execute();
    dm.qTemy->refresh();

    const int user = dm.qUsersID->asInteger();
    for (int n = 1; n <= ticketCount; ++n)
        LoadTicketLine(dm, file, n, user);
}

// After a failed import: nothing half-edited may be posted by the re-read.
void undoImport(TdmMain &dm)
{
    for (Dataset *ds : {dm.qBilety, dm.qOtvety, dm.qUsers})
        ds->cancel();
    dm.qUsers->refresh();
}

} // namespace

void configureUserFileDialogs(QFileDialog *saveDialog, QFileDialog *openDialog)
{
    const QStringList filters{QStringLiteral("Kestrov Ruvex (*.ruvex)"), QStringLiteral("Все файлы (*.*)")};
    for (QFileDialog *d : {saveDialog, openDialog}) {
        if (!d)
            continue;
        d->setOption(QFileDialog::DontUseNativeDialog);
        d->setNameFilters(filters);
        d->setDefaultSuffix(extension());
        d->setDirectory(dialogFolder());
    }
    if (saveDialog) {
        saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        saveDialog->setFileMode(QFileDialog::AnyFile);
        saveDialog->setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (openDialog) {
        openDialog->setWindowTitle(QStringLiteral("Загрузить данные пользователя"));
        openDialog->setAcceptMode(QFileDialog::AcceptOpen);
        openDialog->setFileMode(QFileDialog::ExistingFile);
    }
}

RuvexFile::UserFileData currentUserFileData(TdmMain &dm)
{
    UserFileData d;
    d.user = dm.qUsersName->asString();
    d.tema = optionalInteger(dm.qUsersTema);
    d.temySort = dm.qUsersTemy_Sort->asString();
    d.bilet = optionalInteger(dm.qUsersBilet);
    d.topicFlags = currentTopicFlags(dm);
    d.tickets = currentTicketTable(dm);
    return d;
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    // Unbuffered, so that a full disk fails the write itself: a buffered one
    // is only flushed at commit, and a failure there was taken for success.
    // A failed write leaves an existing file as it was.
    QSaveFile file(path);
    errno = 0;
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit())
        return;
    const int cause = errno; // a short write sets no error of the file's: "Unknown error"
    if (cause == ENOSPC || cause == EDQUOT)
        throw Error(fileError(path, QStringLiteral("На диске нет места: файл не записан.")));
    if (cause == EFBIG)
        throw Error(fileError(path, QStringLiteral("Файл больше, чем позволяет система: файл не записан.")));
    throw Error(fileError(path, file.error() == QFileDevice::NoError && cause ? QString::fromLocal8Bit(strerror(cause))
                                                                              : file.errorString()));
}

void writeUserFile(TdmMain &dm, const QString &path)
{
    writeWholeFile(path, formatUserFile(currentUserFileData(dm)));
}

void saveUserFile(TdmMain &dm, QFileDialog *saveDialog)
{
    if (dm.qUsers->isEmpty())
        return; // the action is disabled then; nothing to write
    saveDialog->selectFile(SafeFileName(dm.qUsersName->asString()) + QLatin1Char('.') + extension());
    if (saveDialog->exec() != QDialog::Accepted)
        return;
    const QString path = saveDialog->selectedFiles().value(0);
    if (path.isEmpty())
        return;
    writeUserFile(dm, path);
    showMessage(QStringLiteral("Данные записаны в файл ") +
                QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

void loadUserFile(TdmMain &dm, const QString &path)
{
    // Far beyond the 46 lines the writer makes; nothing larger is read, and
    // nothing but a plain file (a pipe or a device could block or never end).
    const QFileInfo info(path);
    if (info.exists() && !info.isDir() && (!info.isFile() || info.size() > maxFileSize))
        throw Error(QStringLiteral("Неверный формат файла!"));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(fileError(path, f.errorString()));
    const QByteArray bytes = f.read(maxFileSize + 1);
    if (f.error() != QFileDevice::NoError)
        throw Error(fileError(path, f.errorString()));
    f.close();
    if (bytes.size() > maxFileSize)
        throw Error(QStringLiteral("Неверный формат файла!"));

    const ParsedUserFile file = parseUserFile(bytes);
    if (!file.isOfThisFormat())
        throw Error(QStringLiteral("Неверный формат файла!"));

    // Asked again, outside the transaction, while the names it was asked by
    // have changed meanwhile.
    for (;;) {
        Recipient target;
        try {
            target = settleTarget(dm, file);
        } catch (const Abort &) {
            dm.qUsers->refresh();
            return;
        } catch (...) {
            dm.qUsers->refresh();
            showMessage(QStringLiteral("Ошибка считывания!"));
            return;
        }
        try {
            WaitCursor wait;
            // Through the write runner: a try the server's absence undid
            // starts again from the list as the database holds it.
            bool tried = false;
            dm.writes->run([&] {
                if (std::exchange(tried, true)) {
                    undoImport(dm);
                    if (target.overwrite)
                        dm.qUsers->locate(QStringLiteral("ID"), target.id);
                }
                LoadUserData(dm, file, target);
            });
            break;
        } catch (const TargetMoved &) {
            undoImport(dm);
        } catch (const Abort &) {
            undoImport(dm);
            return;
        } catch (...) {
            undoImport(dm);
            showMessage(QStringLiteral("Ошибка считывания!"));
            return;
        }
    }
    // The rows were written past the datasets.
    dm.qBilety->refresh();
    dm.qOtvety->refresh();
    showMessage(QStringLiteral("Файл данных успешно считан."));
}

void openUserFile(TdmMain &dm, QFileDialog *openDialog)
{
    if (openDialog->exec() != QDialog::Accepted)
        return;
    const QString path = openDialog->selectedFiles().value(0);
    if (path.isEmpty())
        return;
    loadUserFile(dm, path);
}
