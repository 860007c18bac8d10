#pragma once

class QFileDialog;

// Settings of the two file dialogs of the user list window.
void configureUserFileDialogs(QFileDialog *saveDialog, QFileDialog *openDialog);
// The whole save action: the dialog, the file, the message. (Placeholder until built.)
void saveUserFile(QFileDialog *saveDialog);
// The whole load action: the dialog, the file, the import in one transaction.
void openUserFile(QFileDialog *openDialog);
