#include "practice/question.h"

TdlgMain::TdlgMain(QWidget *owner) : QDialog(owner) { setObjectName(QStringLiteral("dlgMain")); }
void TdlgMain::PrepareButtons() {}
void TdlgMain::ShowQuestion() {}
QVariant TdlgMain::QuestionField(const QString &) { return {}; }
