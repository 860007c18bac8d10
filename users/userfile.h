#pragma once

// Writing the current user's ".ruvex" file and reading one back into the
// database, through the data module's datasets. The format itself lives in
// users/ruvexformat.h.

#include "users/ruvexformat.h"

#include <QtGlobal>

class QFileDialog;
class TdmMain;
class QString;

// Settings of the two file dialogs of the user list window.
void configureUserFileDialogs(QFileDialog *saveDialog, QFileDialog *openDialog);
// The whole save action: the proposed name, the dialog, the file, the message.
void saveUserFile(TdmMain &dm, QFileDialog *saveDialog);
// The whole load action: the dialog, the file, the import in one transaction.
void openUserFile(TdmMain &dm, QFileDialog *openDialog);

// What the save action writes for the current user.
RuvexFile::UserFileData currentUserFileData(TdmMain &dm);
// Writes the current user's file; throws Error with the system's message.
void writeUserFile(TdmMain &dm, const QString &path);
// The bytes in place of the file, all or nothing: on any failure (a full
// disk too) the old file stays byte for byte and Error is thrown.
void writeWholeFile(const QString &path, const QByteArray &bytes);
// Larger files are refused as of another format without being read.
inline constexpr qint64 maxFileSize = 1 << 20;
// Reads a file into the database, as the load action does after its dialog:
// a file that cannot be read or has the wrong version throws Error before
// anything changes; every later failure is rolled back and reported in a box.
void loadUserFile(TdmMain &dm, const QString &path);
