#pragma once

#include <QDialog>

// The topic practice window. (Placeholder until built.)
class TdlgTemy : public QDialog {
    Q_OBJECT
public:
    explicit TdlgTemy(QWidget *owner) : QDialog(owner) { setObjectName(QStringLiteral("dlgTemy")); }
};
