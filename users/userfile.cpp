#include "users/userfile.h"

void configureUserFileDialogs(QFileDialog *, QFileDialog *) {}
void saveUserFile(QFileDialog *) {}
void openUserFile(QFileDialog *) {}
