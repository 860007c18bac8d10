#pragma once

#include <QDialog>

// The ticket exam window. (Placeholder until built.)
class TdlgBilety : public QDialog {
    Q_OBJECT
public:
    explicit TdlgBilety(QWidget *owner) : QDialog(owner) { setObjectName(QStringLiteral("dlgBilety")); }
};
