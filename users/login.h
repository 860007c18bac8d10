#pragma once

#include <QDialog>

// The user list: the main window. (Placeholder until the window is built.)
class TdlgLogin : public QDialog {
    Q_OBJECT
public:
    explicit TdlgLogin(QWidget *parent = nullptr) : QDialog(parent) { setObjectName(QStringLiteral("dlgLogin")); }
};
